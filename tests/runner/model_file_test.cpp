/*
 * Checks how model files are read, by feeding JSON to ParseModel as text or to ReadModelFile from
 * disk. Either one returns a Model, whose body is a variant and whose centerline is a list of
 * segments, or throws ModelError with the file, the field and a detail. Texts are put together by
 * ModelText from the constants below, so a change to one of those reaches many tests at once.
 * Refusals are driven by tables, and tests that need files make them in a temporary folder of
 * their own. The built-in default model is checked for its shape and against the example file that
 * spells it out.
 */
#include "input/model_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <variant>

#include "input/default_model.h"
#include "temp_folder.h"

namespace {

using runner::ModelError;
using runner::ParseModel;

// Ends at (40, 0, 0). The arc below and the joint cases further down start from that point, so
// moving it breaks their joints.
constexpr char kLine[] = R"({"line": {"start": [0, 0, 0], "end": [40, 0, 0]}})";
// A quarter circle of radius 20 about (40, 0, 20). Its through point is the middle at 45 degrees:
// x = 40 + 20 sin 45 = 54.142..., z = 20 - 20 cos 45 = 5.857.... It leaves its start along +x,
// tangent to kLine, as a tube's centerline needs.
constexpr char kArc[] =
    R"({"arc": {"start": [40, 0, 0], "through": [54.1421356237, 0, 5.85786437627], "end": [60, 0, 20]}})";
constexpr char kTube[] = R"({"tube": {"outer_radius": 5, "inner_radius": 4}})";

// Both arguments are pasted in as raw JSON, neither quoted nor checked, which lets a test pass a
// wrong value as easily as a right one.
std::string ModelText(const std::string& body, const std::string& centerline) {
  return R"({"body": )" + body + R"(, "centerline": )" + centerline + "}";
}

TEST(ModelFile, ReadsTheDocumentedForm) {
  const runner::Model model = ParseModel(ModelText(kTube, std::string("[") + kLine + ", " + kArc + "]"), "m.json");
  // Fatal on a mismatch, because std::get on another alternative would throw instead of reporting
  // the failure.
  ASSERT_TRUE(std::holds_alternative<runner::TubeBody>(model.body));
  EXPECT_EQ(std::get<runner::TubeBody>(model.body).outer_radius, 5);
  EXPECT_EQ(std::get<runner::TubeBody>(model.body).inner_radius, 4);
  ASSERT_EQ(model.centerline.size(), 2u);
  EXPECT_EQ(model.centerline[1].kind, runner::Segment::Kind::kArc);
  // Compared exactly: the through point has to be kept as parsed, not recomputed from the circle.
  EXPECT_EQ(model.centerline[1].through[0], 54.1421356237);
  EXPECT_NEAR(runner::SegmentLength(model.centerline[1]), 10 * 3.14159265358979323846, 1e-9);  // a quarter of r = 20
}

// A polyline is one line per pair of consecutive distinct points; a B-spline carries its own ends, also where they
// are not its first and last poles.
TEST(ModelFile, ReadsPolylinesAsLinesAndBSplinesWithTheirEnds) {
  // The pieces are chosen to join up: the polyline ends at (20, 0, 0), where the cubic starts, and
  // the cubic ends at (32, 5, 0), the first pole of the last spline. The cubic's 9 simple knots
  // fit its 5 poles, 5 + 3 + 1.
  const std::string centerline = R"([{"polyline": [[0, 0, 0], [10, 0, 0], [10, 0, 0], [20, 0, 0]]},
      {"bspline": {"degree": 3, "poles": [[14, 0, 0], [20, 0, 0], [26, 0, 0], [32, 6, 0], [38, 6, 0]],
                   "knots": [0, 1, 2, 3, 4, 5, 6, 7, 8], "multiplicities": [1, 1, 1, 1, 1, 1, 1, 1, 1]}},
      {"bspline": {"degree": 2, "poles": [[32, 5, 0], [42, 5, 0], [42, 15, 0]], "weights": [1, 0.7071067811865476, 1],
                   "knots": [0, 1], "multiplicities": [3, 3], "periodic": false}}])";
  const runner::Model model =
      ParseModel(ModelText(R"({"box": {"min": [0, 0, 0], "max": [1, 1, 1]}})", centerline), "m");
  // Four points with (10, 0, 0) repeated give two lines, not three, and each B-spline adds one
  // segment.
  ASSERT_EQ(model.centerline.size(), 4u);
  EXPECT_EQ(model.centerline[0].kind, runner::Segment::Kind::kLine);
  // Had the repeated point produced a line of its own, this segment would run from (10, 0, 0) to
  // itself.
  EXPECT_EQ(model.centerline[1].start, (runner::Vec3{10, 0, 0}));
  EXPECT_EQ(model.centerline[1].end, (runner::Vec3{20, 0, 0}));
  // The uniform cubic runs from (P0 + 4 P1 + P2) / 6 to (P2 + 4 P3 + P4) / 6 over its inner knot spans.
  const runner::Segment& unclamped = model.centerline[2];
  // Worked in x, the start is (14 + 4 * 20 + 26) / 6 = 20 and the end (26 + 4 * 32 + 38) / 6 = 32;
  // in y, the end is (0 + 4 * 6 + 6) / 6 = 5. The first and last poles, at x = 14 and 38, are not
  // on these ends.
  EXPECT_EQ(unclamped.kind, runner::Segment::Kind::kBSpline);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(unclamped.start[k], (runner::Vec3{20, 0, 0})[k], 1e-12);
    EXPECT_NEAR(unclamped.end[k], (runner::Vec3{32, 5, 0})[k], 1e-12);
  }
  // The middle weight is cos 45 degrees, which makes this quadratic an exact quarter circle about
  // (32, 15, 0). Without the weights it would be a parabola of another length, and the check below
  // would fail.
  EXPECT_EQ(model.centerline[3].bspline.weights.size(), 3u);
  EXPECT_NEAR(runner::SegmentLength(model.centerline[3]), 5 * 3.14159265358979323846, 1e-9);  // a quarter of r = 10
}

TEST(ModelFile, ResolvesStepPathsAgainstTheModelFolder) {
  runner_test::TempFolder folder;
  const auto step = folder.Write("models/shapes/part.step", "ISO-10303-21;\n");
  // The model lies in models/ and names its part relative to that folder, so resolving the path
  // against the temporary folder itself would miss the file.
  const auto model_path =
      folder.Write("models/model.json", ModelText(R"({"step": "shapes/part.step"})", std::string("[") + kLine + "]"));
  const runner::Model model = runner::ReadModelFile(model_path);
  ASSERT_TRUE(std::holds_alternative<runner::StepBody>(model.body));
  // The two paths may spell the same file differently, through links or dot parts, and comparing
  // paths compares their text; hence the canonical form on both sides.
  EXPECT_EQ(std::filesystem::weakly_canonical(std::get<runner::StepBody>(model.body).path),
            std::filesystem::weakly_canonical(step));
}

// Kinks and zero-length lines are the plug-in's business on a box or a STEP body; only a swept tube limits how
// sharply its centerline may turn.
TEST(ModelFile, KinksAndZeroLengthLinesAreAllowedOffATube) {
  // The outer lines turn by 90 degrees, from +x to +y, with a line of no length between them.
  const std::string kinked = R"([{"line": {"start": [0, 0, 0], "end": [10, 0, 0]}},
                                 {"line": {"start": [10, 0, 0], "end": [10, 0, 0]}},
                                 {"line": {"start": [10, 0, 0], "end": [10, 10, 0]}}])";
  const runner::Model model = ParseModel(ModelText(R"({"box": {"min": [0, 0, 0], "max": [1, 1, 1]}})", kinked), "m");
  // Unlike a repeated polyline point, an explicit line of no length stays in the centerline as a
  // segment of its own.
  EXPECT_EQ(runner::SegmentLength(model.centerline[1]), 0);
  // The centerline is the one accepted above, so the refusal can only come from the change of
  // body.
  EXPECT_THROW(ParseModel(ModelText(kTube, kinked), "m"), ModelError);
}

// Segments meet when their ends lie within 1e-6 mm of each other.
TEST(ModelFile, SegmentsApartByJustUnderTheJointGapMeet) {
  // The gap here is 9e-7 mm. The refusal table holds the counterpart at 1.1e-6 mm, and the two
  // together pin the limit from both sides.
  const std::string centerline =
      std::string("[") + kLine + R"(, {"line": {"start": [40.0000009, 0, 0], "end": [50, 0, 0]}}])";
  EXPECT_NO_THROW(ParseModel(ModelText(kTube, centerline), "m"));
}

// The host rounds a tube's kinks of up to 60 degrees, such as a through point rounded to a few decimals.
TEST(ModelFile, TubeKinksUpToSixtyDegreesAreAccepted) {
  // The first turn is about 0.0006 degrees. The second is atan(8.66 / 5), a hair under 60 degrees;
  // with 8.67 in place of 8.66 it would be about 60.03 and past the limit.
  for (const char* second : {R"({"line": {"start": [10, 0, 0], "end": [20, 0.0001, 0]}})",
                             R"({"line": {"start": [10, 0, 0], "end": [15, 8.66, 0]}})"}) {
    SCOPED_TRACE(second);
    const std::string centerline =
        std::string(R"([{"line": {"start": [0, 0, 0], "end": [10, 0, 0]}}, )") + second + "]";
    EXPECT_NO_THROW(ParseModel(ModelText(kTube, centerline), "m"));
  }
}

// Goes along the segments once, comparing each one's start tangent with the end tangent of the one
// before, and gathers on the way which kinds occur and how far the ends spread in y and z.
TEST(ModelFile, TheDefaultModelIsAValidTangentTubeOutOfOnePlane) {
  const runner::Model model = runner::DefaultModel();
  ASSERT_GE(model.centerline.size(), 8u);
  bool along_x = false, has_arc = false;
  double min_z = 0, max_z = 0, min_y = 0, max_y = 0;
  for (std::size_t i = 0; i < model.centerline.size(); ++i) {
    const runner::Segment& s = model.centerline[i];
    has_arc |= s.kind == runner::Segment::Kind::kArc;
    const runner::Vec3 t = runner::SegmentTangent(s, false);
    // A line counts in either direction along x, but a tilted one, with a tangent such as (0.6,
    // 0.8, 0), does not.
    along_x |= s.kind == runner::Segment::Kind::kLine && std::fabs(t[0]) == 1;
    for (const auto& p : {s.start, s.end}) {
      // Only the segments' ends are measured, so an arc that bulges beyond its ends adds nothing
      // to the spread.
      min_y = std::min(min_y, p[1]), max_y = std::max(max_y, p[1]);
      min_z = std::min(min_z, p[2]), max_z = std::max(max_z, p[2]);
    }
    if (i > 0) {
      const runner::Vec3 before = runner::SegmentTangent(model.centerline[i - 1], true);
      // The dot product of two unit tangents is the cosine of the kink. A cosine within 1e-12 of 1
      // allows about 1.4e-6 radians, far stricter than the 60 degrees a tube may have.
      EXPECT_NEAR(before[0] * t[0] + before[1] * t[1] + before[2] * t[2], 1.0, 1e-12) << "joint " << i;
    }
  }
  EXPECT_TRUE(along_x);
  EXPECT_TRUE(has_arc);
  EXPECT_GT(max_y - min_y, 1);  // leaves the XZ plane
  EXPECT_GT(max_z - min_z, 1);  // leaves the XY plane
}

// Every example model loads, and the bent tube example is the embedded default written out.
TEST(ModelFile, ExamplesLoad) {
  // Counted because a loop over a folder without any model would pass without having checked
  // anything.
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(CENTERLINE_EXAMPLES_DIR)) {
    if (entry.path().extension() != ".json") continue;
    SCOPED_TRACE(entry.path().string());
    EXPECT_NO_THROW(runner::ReadModelFile(entry.path()));
    ++count;
  }
  EXPECT_GE(count, 3u);

  // Segment count and both ends of each segment must agree, so whoever moves a point of the
  // default model has to update bent_tube.json as well.
  const runner::Model example =
      runner::ReadModelFile(std::filesystem::path(CENTERLINE_EXAMPLES_DIR) / "bent_tube.json");
  const runner::Model embedded = runner::DefaultModel();
  // Fatal, since the loop below indexes both centerlines by the length of one.
  ASSERT_EQ(example.centerline.size(), embedded.centerline.size());
  for (std::size_t i = 0; i < example.centerline.size(); ++i) {
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(example.centerline[i].start[k], embedded.centerline[i].start[k], 1e-9) << i;
      EXPECT_NEAR(example.centerline[i].end[k], embedded.centerline[i].end[k], 1e-9) << i;
    }
  }
}

// One text to refuse and the error expected for it. The field must match in full, while the detail
// need only occur in the message. An empty field stands for an error of the text as a whole.
struct RefusalCase {
  const char* name;
  std::string text;
  std::string field;
  std::string detail;  // a part of the message
};

// Spells the long field path of the nesting case. The top object is level 1 and body level 2, so
// body followed by 31 times [0] is level 33, the first beyond the 32 allowed. With no repeats the
// result is empty.
std::string Repeat(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

TEST(ModelFile, RefusesBadModelsNamingTheField) {
  runner_test::TempFolder folder;
  // Gives the case of a STEP path naming a folder something that does exist, so that existence
  // alone is not enough to be accepted.
  std::filesystem::create_directory(folder.path() / "a_folder");
  const std::string line = std::string("[") + kLine + "]";
  // The body for centerline cases in which the tube's limit on kinks must not be what refuses the
  // model.
  const std::string box = R"({"box": {"min": [0, 0, 0], "max": [1, 1, 1]}})";
  // Some expectations are derived. Degree 3 with multiplicities 4 and 4 needs 4 + 4 - 3 - 1 = 4
  // poles. Polyline points 1e-7 mm apart count as one. In the kinked polyline, kLine is segment 0
  // and the polyline becomes segments 1 and 2: the message numbers these expanded segments, while
  // the field keeps the place in the file, centerline[1].polyline[1].
  const RefusalCase cases[] = {
      {"malformed", "{\"body\": ", "", "malformed JSON"},
      {"trailing text", ModelText(kTube, line) + " x", "", "malformed JSON"},
      {"not an object", "[1, 2]", "", "expected a JSON object"},
      {"too deep", R"({"body": )" + std::string(40, '[') + std::string(40, ']') + "}", "body" + Repeat("[0]", 31),
       "nested more than 32"},
      {"unknown top field", R"({"body": )" + std::string(kTube) + R"(, "centerline": )" + line + R"(, "colour": 1})",
       "colour", "unknown field"},
      {"missing centerline", R"({"body": )" + std::string(kTube) + "}", "centerline", "missing field"},
      {"two bodies", ModelText(R"({"tube": {"outer_radius": 5, "inner_radius": 4}, "box": {}})", line), "body",
       "exactly one"},
      {"unknown body", ModelText(R"({"sphere": {}})", line), "body.sphere", "unknown body kind"},
      {"missing radius", ModelText(R"({"tube": {"outer_radius": 5}})", line), "body.tube.inner_radius",
       "missing field"},
      {"negative radius", ModelText(R"({"tube": {"outer_radius": 5, "inner_radius": -1}})", line),
       "body.tube.inner_radius", "negative"},
      {"crossed radii", ModelText(R"({"tube": {"outer_radius": 4, "inner_radius": 5}})", line),
       "body.tube.inner_radius", "less than body.tube.outer_radius"},
      {"inner radius equal to the outer", ModelText(R"({"tube": {"outer_radius": 5, "inner_radius": 5}})", line),
       "body.tube.inner_radius", "less than body.tube.outer_radius"},
      {"zero outer radius", ModelText(R"({"tube": {"outer_radius": 0, "inner_radius": 0}})", line),
       "body.tube.outer_radius", "positive"},
      {"radius as text", ModelText(R"({"tube": {"outer_radius": "5", "inner_radius": 4}})", line),
       "body.tube.outer_radius", "expected a number"},
      {"flat box", ModelText(R"({"box": {"min": [0, 0, 0], "max": [1, 0, 1]}})", line), "body.box.max", "exceed"},
      {"short point", ModelText(R"({"box": {"min": [0, 0], "max": [1, 1, 1]}})", line), "body.box.min", "3 numbers"},
      {"long point", ModelText(box, R"([{"line": {"start": [0, 0, 0, 0], "end": [1, 0, 0]}}])"),
       "centerline[0].line.start", "3 numbers"},
      {"overflowing coordinate", ModelText(box, R"([{"line": {"start": [0, 0, 0], "end": [1e999, 0, 0]}}])"),
       "centerline[0].line.end[0]", "finite"},
      {"coordinate as text", ModelText(box, R"([{"line": {"start": [0, "0", 0], "end": [1, 0, 0]}}])"),
       "centerline[0].line.start[1]", "expected a number"},
      {"point beyond the faithful range",
       ModelText(box, R"([{"line": {"start": [0, 0, 0], "end": [0, -100000000.1, 0]}}])"), "centerline[0].line.end",
       "lies too far from the origin for its geometry to be computed faithfully"},
      {"empty centerline", ModelText(kTube, "[]"), "centerline", "at least one segment"},
      {"unknown segment", ModelText(kTube, R"([{"spline": {}}])"), "centerline[0].spline", "unknown segment kind"},
      {"unknown segment field", ModelText(kTube, R"([{"line": {"start": [0, 0, 0], "end": [1, 0, 0], "mid": 1}}])"),
       "centerline[0].line.mid", "unknown field"},
      {"collinear arc", ModelText(box, R"([{"arc": {"start": [0, 0, 0], "through": [1, 1, 1], "end": [2, 2, 2]}}])"),
       "centerline[0].arc", "collinear"},
      {"arc through its start",
       ModelText(box, R"([{"arc": {"start": [0, 0, 0], "through": [0, 0, 0], "end": [2, 2, 2]}}])"),
       "centerline[0].arc", "collinear"},
      {"segments apart",
       ModelText(box, std::string("[") + kLine + R"(, {"line": {"start": [41, 0, 0], "end": [50, 0, 0]}}])"),
       "centerline[1].line.start", "does not meet the end of centerline[0]"},
      {"segments apart by just over the joint gap",
       ModelText(box, std::string("[") + kLine + R"(, {"line": {"start": [40.0000011, 0, 0], "end": [50, 0, 0]}}])"),
       "centerline[1].line.start", "does not meet the end of centerline[0]"},
      {"kinked tube",
       ModelText(kTube, std::string("[") + kLine + R"(, {"line": {"start": [40, 0, 0], "end": [40, 9, 0]}}])"),
       "centerline[1].line",
       "segments 0 and 1 are not tangent at their joint (40, 0, 0): they meet at 90 degrees, more than the 60"},
      {"tube of zero length", ModelText(kTube, R"([{"line": {"start": [1, 1, 1], "end": [1, 1, 1]}}])"), "centerline",
       "non-zero length"},
      {"B-spline without knots",
       ModelText(box, R"([{"bspline": {"degree": 1, "poles": [[0, 0, 0], [1, 0, 0]], "multiplicities": [2, 2]}}])"),
       "centerline[0].bspline.knots", "missing field"},
      {"B-spline degree not whole",
       ModelText(box, R"([{"bspline": {"degree": 1.5, "poles": [[0, 0, 0], [1, 0, 0]], "knots": [0, 1],
                                       "multiplicities": [2, 2]}}])"),
       "centerline[0].bspline.degree", "whole number"},
      {"B-spline poles that do not fit its knots",
       ModelText(box, R"([{"bspline": {"degree": 3, "poles": [[0, 0, 0], [1, 0, 0], [2, 1, 0]], "knots": [0, 1],
                                       "multiplicities": [4, 4]}}])"),
       "centerline[0].bspline.poles", "expected 4 poles"},
      {"B-spline knots out of order",
       ModelText(box, R"([{"bspline": {"degree": 1, "poles": [[0, 0, 0], [1, 0, 0], [2, 1, 0]], "knots": [0, 2, 1],
                                       "multiplicities": [2, 1, 2]}}])"),
       "centerline[0].bspline.knots[2]", "must exceed knots[1]"},
      {"B-spline multiplicity too high",
       ModelText(box, R"([{"bspline": {"degree": 2, "poles": [[0, 0, 0], [1, 0, 0], [2, 1, 0], [3, 1, 0]],
                                       "knots": [0, 1, 2], "multiplicities": [3, 3, 3]}}])"),
       "centerline[0].bspline.multiplicities[1]", "from 1 to 2"},
      {"B-spline pole not finite",
       ModelText(box, R"([{"bspline": {"degree": 1, "poles": [[0, 0, 0], [1, 1e999, 0]], "knots": [0, 1],
                                       "multiplicities": [2, 2]}}])"),
       "centerline[0].bspline.poles[1][1]", "finite"},
      {"B-spline weight not positive",
       ModelText(box, R"([{"bspline": {"degree": 1, "poles": [[0, 0, 0], [1, 0, 0]], "weights": [1, -1],
                                       "knots": [0, 1], "multiplicities": [2, 2]}}])"),
       "centerline[0].bspline.weights[1]", "positive"},
      {"periodic B-spline",
       ModelText(box, R"([{"bspline": {"degree": 1, "poles": [[0, 0, 0], [1, 0, 0]], "knots": [0, 1],
                                       "multiplicities": [2, 2], "periodic": true}}])"),
       "centerline[0].bspline.periodic", "closed"},
      {"polyline of one distinct point", ModelText(box, R"([{"polyline": [[1, 1, 1], [1, 1, 1.0000001]]}])"),
       "centerline[0].polyline", "at least two distinct points, got 1"},
      {"polyline point not a point", ModelText(box, R"([{"polyline": [[0, 0, 0], [1, 1]]}])"),
       "centerline[0].polyline[1]", "3 numbers"},
      {"polyline kinked too sharply for a tube",
       ModelText(kTube, std::string("[") + kLine + R"(, {"polyline": [[40, 0, 0], [50, 0, 0], [50, 10, 0]]}])"),
       "centerline[1].polyline[1]", "segments 1 and 2 are not tangent at their joint (50, 0, 0)"},
      {"B-spline apart from the polyline before it",
       ModelText(box, R"([{"polyline": [[0, 0, 0], [5, 0, 0], [10, 0, 0]]},
                          {"bspline": {"degree": 1, "poles": [[11, 0, 0], [12, 0, 0]], "knots": [0, 1],
                                       "multiplicities": [2, 2]}}])"),
       "centerline[1].bspline", "does not meet the end of centerline[0]"},
      {"missing STEP file", ModelText(R"({"step": "nowhere.step"})", line), "body.step", "no STEP file"},
      {"STEP path is a folder", ModelText(R"({"step": "a_folder"})", line), "body.step", "no STEP file"},
      {"empty STEP path", ModelText(R"({"step": ""})", line), "body.step", "expected the path"},
  };
  // No such file is written: ParseModel gets the text separately, and the error has to carry this
  // path.
  const std::filesystem::path model_path = folder.path() / "model.json";
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ParseModel(c.text, model_path);
      // Reached only if nothing was thrown. The failure is not fatal, so the remaining cases still
      // run.
      ADD_FAILURE() << "accepted";
    } catch (const ModelError& error) {
      EXPECT_EQ(error.file(), model_path.string());
      EXPECT_EQ(error.field(), c.field);
      EXPECT_NE(error.detail().find(c.detail), std::string::npos) << error.detail();
      // The message reads file, field, detail, separated by colons; with an empty field its part
      // is dropped along with its colon, leaving no gap.
      const std::string expected_start = model_path.string() + ": " + (c.field.empty() ? "" : c.field + ": ");
      // Searching backwards from position 0 can match only at the very start, so this tests for a
      // prefix.
      EXPECT_EQ(std::string(error.what()).rfind(expected_start, 0), 0u) << error.what();
    }
  }
}

TEST(ModelFile, RefusesAMissingModelFile) {
  runner_test::TempFolder folder;
  // A missing file and a folder in place of a file must both surface as ModelError, not as an
  // exception of the file system library.
  EXPECT_THROW(runner::ReadModelFile(folder.path() / "absent.json"), ModelError);
  EXPECT_THROW(runner::ReadModelFile(folder.path()), ModelError);
}

// A file of `size` bytes that takes no room on disk.
std::filesystem::path SparseFile(const std::filesystem::path& path, std::uintmax_t size) {
  // Creates the file empty, because resize_file works only on one that exists; growing it then
  // leaves a hole instead of written data.
  std::ofstream(path).close();
  std::filesystem::resize_file(path, size);
  return path;
}

// What never ends (a FIFO, a device) or is too large is refused at once, naming the limit, instead of blocking the
// reader or filling the memory; the same holds for a STEP body.
TEST(ModelFile, RefusesModelAndStepFilesThatAreNotRegularOrTooLarge) {
  runner_test::TempFolder folder;
  const std::filesystem::path fifo = folder.path() / "fifo";
  // Nobody opens the other end for writing, so a reader that opened this FIFO in the ordinary way
  // would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // One byte over is the smallest size that has to be refused, here and for the STEP file.
  SparseFile(folder.path() / "huge.json", runner::kMaxModelFileBytes + 1);
  SparseFile(folder.path() / "huge.step", runner::kMaxStepFileBytes + 1);
  // Each call writes the same step_model.json, so a model has to be read before the next call
  // replaces it.
  const auto with_step = [&](const std::string& step) {
    return folder.Write("step_model.json", ModelText(R"({"step": ")" + step + R"("})", std::string("[") + kLine + "]"));
  };
  struct Case {
    const char* name;
    // A function rather than a path, so that the file is made just before it is read. Were the
    // paths built along with the table, both STEP cases would read the model written last.
    std::function<std::filesystem::path()> model;
    std::string detail;
  };
  // The device gives zeros without end while reporting no size, so a check of the size alone would
  // let it through. A FIFO as the STEP body gets the same answer as a file that is not there.
  const Case cases[] = {
      {"model file that is a FIFO", [&] { return fifo; }, "not a regular file"},
      {"model file that is a device", [] { return std::filesystem::path("/dev/zero"); }, "not a regular file"},
      {"model file over the limit", [&] { return folder.path() / "huge.json"; },
       "larger than the 64 MiB a model file may have"},
      {"STEP body that is a FIFO", [&] { return with_step("fifo"); }, "body.step: no STEP file at"},
      {"STEP body over the limit", [&] { return with_step("huge.step"); },
       "is larger than the 256 MiB a STEP body may have"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      runner::ReadModelFile(c.model());
      ADD_FAILURE() << "accepted";
    } catch (const ModelError& error) {
      // The whole message is searched, which lets a detail include the field, as the one starting
      // with body.step does.
      EXPECT_NE(std::string(error.what()).find(c.detail), std::string::npos) << error.what();
    }
  }
}

}  // namespace
