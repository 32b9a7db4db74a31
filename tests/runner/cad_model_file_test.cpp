// The model reader's fields that name CAD files, pick their solids and set the segments' spacing, read without a host.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "input/model_file.h"
#include "temp_folder.h"

namespace {

using runner::ModelError;

// These two constants are JSON fragments, not whole documents. Neither names a file, so a case
// built on them can only fail at the field it changes.
constexpr char kBox[] = R"({"box": {"min": [0, 0, 0], "max": [1, 1, 1]}})";
constexpr char kLines[] = R"([{"line": {"start": [0, 0, 0], "end": [40, 0, 0]}}])";

// The parts are spliced in as raw JSON. Since `extra` lands between the centerline's value and the
// closing brace, it must bring its own leading comma, as in `, "max_segment_length": 0`.
std::string ModelText(const std::string& body, const std::string& centerline, const std::string& extra = "") {
  return R"({"body": )" + body + R"(, "centerline": )" + centerline + extra + "}";
}

TEST(CadModelFile, ReadsCadBodiesCenterlinesSolidsAndSpacing) {
  runner_test::TempFolder folder;
  // Neither file holds real CAD data, so the test passes only while the model reader checks names
  // and existence and leaves the geometry unread. The upper-case extension must be accepted too.
  const std::filesystem::path part = folder.Write("models/parts/part.STEP", "ISO-10303-21;\n");
  const std::filesystem::path curves = folder.Write("models/curves.igs", "curves\n");
  // The CAD paths are relative to the model file's own folder: "parts/part.STEP" has to resolve to
  // models/parts/part.STEP.
  const std::filesystem::path model_path =
      folder.Write("models/model.json", ModelText(R"({"step": "parts/part.STEP", "solids": ["PIPE", 2]})",
                                                  R"({"iges": "curves.igs"})", R"(, "max_segment_length": 2.5)"));
  const runner::Model model = runner::ReadModelFile(model_path);
  ASSERT_TRUE(std::holds_alternative<runner::StepBody>(model.body));
  const runner::StepBody& body = std::get<runner::StepBody>(model.body);
  // Both sides are made canonical so that the comparison is of the place on disk, not of how the
  // joined path is spelled.
  EXPECT_EQ(std::filesystem::weakly_canonical(body.path), std::filesystem::weakly_canonical(part));
  // A string stays a name and a number stays a position, in the order given. Position 2 is
  // accepted here although the file has no solids to count.
  EXPECT_EQ(body.solids, (std::vector<runner::SolidSelector>{std::string("PIPE"), std::size_t{2}}));
  EXPECT_EQ(body.field, "body.step");
  ASSERT_TRUE(model.centerline_file.has_value());
  EXPECT_EQ(std::filesystem::weakly_canonical(model.centerline_file->path), std::filesystem::weakly_canonical(curves));
  EXPECT_EQ(model.centerline_file->field, "centerline.iges");
  // Curves named by file are not turned into segments at this stage, so the inline list stays
  // empty.
  EXPECT_TRUE(model.centerline.empty());
  EXPECT_EQ(model.max_segment_length, 2.5);

  // A CAD file named as the model is a model of its own, of all its solids and its free curves.
  const runner::Model cad = runner::ReadModelFile(part);
  EXPECT_EQ(cad.source, part.string());
  // Unlike the paths inside a model file, this one is kept exactly as passed in, so no canonical
  // form is needed.
  EXPECT_EQ(std::get<runner::StepBody>(cad.body).path, part);
  EXPECT_TRUE(std::get<runner::StepBody>(cad.body).solids.empty());
  ASSERT_TRUE(cad.centerline_file.has_value());
  EXPECT_EQ(cad.centerline_file->path, part);
  EXPECT_FALSE(cad.max_segment_length.has_value());
}

// The message is matched as a substring, so it may stop early where the rest varies, as "no STEP
// file at" does before the path.
struct CadFieldCase {
  const char* name;
  std::string text;
  std::string message;  // after the model file's name and ": "
};

TEST(CadModelFile, RefusesCadFieldsThatDoNotFitNamingTheField) {
  runner_test::TempFolder folder;
  // Both files exist so that the cases using them are refused for the field or the extension, not
  // for a missing file.
  folder.Write("part.step", "ISO-10303-21;\n");
  folder.Write("notes.txt", "text\n");
  const CadFieldCase cases[] = {
      {"a body with both formats", ModelText(R"({"step": "part.step", "iges": "part.step"})", kLines),
       "body: expected exactly one of \"step\" or \"iges\""},
      {"a body with an unknown field", ModelText(R"({"step": "part.step", "colour": 1})", kLines),
       "body.colour: unknown field"},
      {"an empty solid list", ModelText(R"({"step": "part.step", "solids": []})", kLines),
       "body.solids: expected a non-empty array"},
      {"a negative solid position", ModelText(R"({"step": "part.step", "solids": [-1]})", kLines),
       "body.solids[0]: expected the name of a solid's product or its position"},
      {"a missing centerline file", ModelText(kBox, R"({"step": "absent.step"})"), "centerline.step: no STEP file at"},
      {"a centerline file that is no CAD file", ModelText(kBox, R"({"iges": "notes.txt"})"),
       "centerline.iges: " + (folder.path() / "notes.txt").string() +
           " is not named as a CAD file: expected the extension .step, .stp, .iges or .igs"},
      {"solids picked for a centerline", ModelText(kBox, R"({"step": "part.step", "solids": [0]})"),
       "centerline.solids: unknown field"},
      {"a maximum segment length of zero", ModelText(kBox, kLines, R"(, "max_segment_length": 0)"),
       "max_segment_length: must be a positive finite number of millimetres, got 0"},
      {"a maximum segment length that is text", ModelText(kBox, kLines, R"(, "max_segment_length": "5")"),
       "max_segment_length: expected a number"},
  };
  for (const CadFieldCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the same model file, beside part.step and notes.txt, so their relative
    // names resolve.
    const std::filesystem::path model = folder.Write("model.json", c.text);
    try {
      runner::ReadModelFile(model);
      // This records a failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const ModelError& error) {
      // Joining the file name and the message in one search proves that the field path comes
      // directly after the file name.
      EXPECT_NE(std::string(error.what()).find(model.string() + ": " + c.message), std::string::npos) << error.what();
    }
  }
}

// Segments of a model file that miss each other are told as a CAD file's curves are: by both ends, the distance and
// the tolerance.
TEST(CadModelFile, AJointGapIsToldWithTheDistanceAndTheTolerance) {
  // The second line starts at x = 40.001 where the first ends at 40, a gap of 0.001 mm, a thousand
  // times the tolerance.
  const std::string gap = R"([{"line": {"start": [0, 0, 0], "end": [40, 0, 0]}},
                              {"line": {"start": [40.001, 0, 0], "end": [60, 0, 0]}}])";
  try {
    // No file m.json exists; the name only serves as the prefix of the error message.
    runner::ParseModel(ModelText(kBox, gap), "m.json");
    ADD_FAILURE() << "accepted";
  } catch (const ModelError& error) {
    // The whole text is compared, so the number formats count too. The error is placed at the
    // start of the later segment, not at the end of the earlier one.
    EXPECT_STREQ(error.what(),
                 "m.json: centerline[1].line.start: does not meet the end of centerline[0]: their ends (40, 0, 0) and "
                 "(40.001, 0, 0) are 0.001 mm apart, more than the tolerance of 1e-06 mm");
  }
}

}  // namespace
