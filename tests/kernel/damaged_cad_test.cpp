// Hostile CAD files read by the kernel: a small file whose product structure places a great many solids is refused
// by their count before any is placed, and a file damaged so that a face comes out with no extent is read or refused
// with a message that names the file.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/kernel.h"
#include "support/temp_folder.h"

namespace kernel {
namespace {

// A box placed twice by each of ten nested assemblies, 1024 boxes in all, from a file of 36 kB.
const std::string kNestedInstances = std::string(CENTERLINE_KERNEL_FIXTURES_DIR) + "/nested_instances.step";

// Reads the file, expecting a refusal whose message names it and holds each of the phrases.
void ExpectRefusedNamingTheFile(const std::string& path, const std::vector<std::string>& phrases) {
  try {
    ReadCadFile(path);
    ADD_FAILURE() << path << " was read";
  } catch (const KernelError& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find(path), std::string::npos) << message;
    for (const std::string& phrase : phrases) EXPECT_NE(message.find(phrase), std::string::npos) << message;
  }
}

class DamagedCadTest : public ::testing::Test {
 protected:
  void TearDown() override { SetCadReadLimits(saved_); }

  static void SetMaxSolids(double max_solids) {
    CadReadLimits limits = CurrentCadReadLimits();
    limits.max_solids = max_solids;
    limits.solids_option = "--max-solids";
    SetCadReadLimits(limits);
  }

 private:
  CadReadLimits saved_ = CurrentCadReadLimits();
};

TEST_F(DamagedCadTest, NestedInstancesAreCountedBeforeTheyArePlacedAndRefusedPastTheLimit) {
  struct Case {
    const char* name;
    double max_solids;
    std::string message;  // "" for a file that is read
  };
  const Case cases[] = {
      {"the default limit", CadReadLimits{}.max_solids,
       "places 1024 solids through its product structure, more than the limit of 200 (--max-solids raises it)"},
      {"one short of the count", 1023, "places 1024 solids through its product structure, more than the limit of 1023"},
      {"at the count", 1024, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetMaxSolids(c.max_solids);
    if (c.message.empty()) {
      EXPECT_EQ(ReadCadFile(kNestedInstances).solids.size(), 1024U);
      continue;
    }
    ExpectRefusedNamingTheFile(kNestedInstances, {c.message});
  }
}

// A box's file as the fuzzer left it (one entity's id given twice, one line's keyword garbled): the reader makes
// the solid and, from the remains, a loose face with no geometry to bound. Describing that face once asked OCCT for
// the corners of a void box, and the reader's failure came back without the file's name.
TEST(DamagedCadFileTest, AFaceWithNoExtentNeitherBreaksTheReadingNorLosesTheFilesName) {
  const std::string path = std::string(CENTERLINE_KERNEL_FIXTURES_DIR) + "/face_without_extent.step";
  try {
    const CadContents contents = ReadCadFile(path);
    ASSERT_FALSE(contents.solids.empty());
    for (const NamedSolid& solid : contents.solids) EXPECT_EQ(solid.solid.FaceCount(), 6);
  } catch (const KernelError& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_EQ(message.find("is void"), std::string::npos) << message;
  }
}

// The spline pipe's file as the fuzzer left it (a curve's definition on a face and the unit context garbled): the
// reader lets a solid through one of whose faces has no geometry to bound. Indexing its faces for the section once
// asked OCCT for the corners of that void box, after the reading, and the failure came back without the file's name.
TEST(DamagedCadFileTest, ASolidWithAFaceWithNoExtentIsRefusedNamingTheFile) {
  const std::string path = std::string(CENTERLINE_KERNEL_FIXTURES_DIR) + "/solid_face_without_extent.step";
  ExpectRefusedNamingTheFile(path, {"a face of the solid has no extent"});
}

// A free line whose curve set holds the untrimmed line instead of its trimmed piece: the reader makes an edge that
// reaches 2e100 mm each way from points and directions that all lie in range. Once it came out as a free curve.
TEST(DamagedCadFileTest, AnUntrimmedFreeLineIsRefusedAsReachingBeyondTheRange) {
  const centerline_test::TempFolder folder;
  const std::string good = (folder.path() / "line.step").string();
  CadFileWriting line;
  line.curves = {CurveShape::Line({0, 0, 0}, {10, 0, 0})};
  WriteCadFile(good, line);
  std::stringstream text;
  text << std::ifstream(good).rdbuf();
  const std::string written = text.str();
  std::smatch trimmed;
  ASSERT_TRUE(std::regex_search(written, trimmed, std::regex(R"((#\d+) = TRIMMED_CURVE\('',(#\d+),)")));
  const std::string damaged =
      std::regex_replace(written, std::regex("GEOMETRIC_CURVE_SET\\('',\\(" + trimmed[1].str() + "\\)\\)"),
                         "GEOMETRIC_CURVE_SET('',(" + trimmed[2].str() + "))");
  ASSERT_NE(damaged, written);
  const std::string path = folder.Write("damaged.step", damaged).string();
  ExpectRefusedNamingTheFile(path, {"its end", "lies beyond 1e8 mm"});
}

}  // namespace
}  // namespace kernel
