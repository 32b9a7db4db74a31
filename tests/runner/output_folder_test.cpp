#include "runner/output_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(OutputFolder, FileNamesFromObjectNamesStayInsideTheFolder) {
  struct Case {
    const char* name;
    std::string object_name;
    std::string file_name;
  };
  const Case cases[] = {
      {"plain", "SECTION_SKETCH_12", "SECTION_SKETCH_12"},
      {"path climbing out", "../../etc/passwd", "_._.._etc_passwd"},
      {"absolute path", "/tmp/x", "_tmp_x"},
      {"hidden file", ".profile", "_profile"},
      {"parent folder", "..", "_."},
      {"blanks and symbols", "a b\\c:d*e", "a_b_c_d_e"},
      {"non-ASCII bytes", "Schnitt\xc3\xa4", "Schnitt__"},
      {"empty", "", "unnamed"},
      {"long", std::string(300, 'x'), std::string(100, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(runner::SafeFileName(c.object_name), c.file_name);
  }
}

TEST(OutputFolder, SketchesWhoseNamesReduceAlikeGetDistinctFiles) {
  runner::RunResult run;
  for (const char* name : {"A/B", "A:B", "", "A_B"}) {
    runner::InstanceResult instance;
    if (*name != '\0') {
      instance.sketch.emplace();
      instance.sketch->view.name = name;
    }
    run.instances.push_back(instance);
  }
  const std::vector<std::string> names = runner::SketchFileNames(run);
  EXPECT_EQ(names, (std::vector<std::string>{"A_B.svg", "A_B-2.svg", "", "A_B-3.svg"}));
}

}  // namespace
