// Runs the built centerline-sections executable on CAD files that the tests write: a part as it comes out of CAD,
// centerlines and bodies taken from CAD files by a model file, and segments at a chosen spacing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "geometry/segment.h"
#include "runner_process.h"
#include "standin/driver.h"
#include "temp_folder.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr double kPi = 3.14159265358979323846;
// The section of a tube of radii 5 and 4.
constexpr double kAnnulus = kPi * (25 - 16);

using runner_test::Outcome;
using runner_test::ReadText;

// A straight run of 40 mm along +X, then a quarter bend of radius 20 up to +Z: 40 + 10 pi mm in all.
std::vector<standin::SegmentSpec> LineThenBend() {
  const double s = 20 * std::sqrt(0.5);
  return {{standin::SegmentSpec::Kind::kLine, {0, 0, 0}, {}, {40, 0, 0}},
          {standin::SegmentSpec::Kind::kArc, {40, 0, 0}, {40 + s, 0, 20 - s}, {60, 0, 20}}};
}

double Distance(const Json& point, const std::vector<double>& expected) {
  return std::hypot(point[0].get<double>() - expected[0], point[1].get<double>() - expected[1],
                    point[2].get<double>() - expected[2]);
}

class CadModelRunTest : public ::testing::Test {
 protected:
  void SetUp() override { standin::ResetSession(); }

  Outcome Run(std::vector<std::string> args) {
    args.insert(args.end(), {"--out", out().string(), "--quiet"});
    return runner_test::RunRunner(args, work(), temp_.path() / "logs");
  }
  fs::path work() const { return temp_.path() / "work"; }
  fs::path out() const { return work() / "out"; }
  Json Report() const { return Json::parse(ReadText(out() / "report.json")); }
  std::string PathOf(const std::string& name) const {
    fs::create_directories(work());
    return (work() / name).string();
  }

  // A tube of radii 5 and 4 named PIPE along LineThenBend, optionally a box named FLANGE, and the tube's centerline.
  std::string WritePipe(const std::string& name, bool with_flange = false) const {
    standin::CadFileObjects objects;
    objects.bodies.push_back({"PIPE", standin::AddTube(LineThenBend(), 5, 4)});
    if (with_flange) objects.bodies.push_back({"FLANGE", standin::AddBox({100, -20, -20}, {110, 20, 20})});
    for (const standin::SegmentSpec& segment : LineThenBend()) objects.curves.push_back(standin::AddCurve(segment));
    const std::string path = PathOf(name);
    standin::WriteCadFile(path, objects);
    return path;
  }

  // Every instance is complete, its section is the tube's annulus, and the host saw no misuse.
  static void ExpectAnnulusEverywhere(const Json& report) {
    for (const Json& instance : report["instances"]) {
      SCOPED_TRACE("instance " + instance["index"].dump());
      EXPECT_TRUE(instance["warnings"].empty()) << instance["warnings"];
      EXPECT_TRUE(instance["diagnostics"].empty()) << instance["diagnostics"];
      ASSERT_TRUE(instance["sketch"].is_object());
      EXPECT_NEAR(instance["sketch"]["net_area"].get<double>(), kAnnulus, 1e-6 * kAnnulus);
    }
    EXPECT_TRUE(report["misuse"].empty()) << report["misuse"];
  }

  runner_test::TempFolder temp_;
};

// In every format the file's solid is the body and its free curves the centerline: one segment per curve, each
// datum plane through the true curve's point at half its length, the arc lengths counted along the centerline.
TEST_F(CadModelRunTest, ACadFileIsAModelOfItsSolidsAndItsFreeCurves) {
  const double s = 20 * std::sqrt(0.5);
  for (const char* name : {"PIPE.step", "pipe.STP", "pipe.iges", "PIPE.IGS"}) {
    SCOPED_TRACE(name);
    const std::string path = WritePipe(name);
    const Outcome outcome = Run({path});
    ASSERT_EQ(outcome.status, 0) << outcome.err << outcome.out;
    const Json report = Report();
    EXPECT_EQ(report["solids"], Json::parse(R"([{"index": 0, "name": "PIPE"}])"));
    EXPECT_EQ(report["centerlines"], 1);
    EXPECT_TRUE(report["branch_points"].empty());
    const Json& instances = report["instances"];
    ASSERT_EQ(instances.size(), 2u);
    EXPECT_EQ(instances[0]["segment"]["kind"], "line");
    EXPECT_EQ(instances[1]["segment"]["kind"], "arc");
    EXPECT_LT(Distance(instances[0]["datum_plane"]["point"], {20, 0, 0}), 1e-6);
    EXPECT_LT(Distance(instances[1]["datum_plane"]["point"], {40 + s, 0, 20 - s}), 1e-6);
    EXPECT_EQ(instances[1]["centerline"], 0);
    EXPECT_NEAR(instances[0]["arc_length"].get<double>(), 20, 1e-9);
    EXPECT_NEAR(instances[1]["arc_length"].get<double>(), 40 + 5 * kPi, 1e-6);
    ExpectAnnulusEverywhere(report);
    EXPECT_NE(outcome.out.find("arc-length-mm"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("55.708"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("body: solid 0 \"PIPE\""), std::string::npos) << outcome.out;
    EXPECT_NE(ReadText(out() / "index.html").find("<th>Arc length (mm)</th>"), std::string::npos);
  }
}

// The line of 40 mm splits into four segments of 10 mm and the bend of 10 pi mm into four of 2.5 pi mm, each an
// instance whose plane passes through the middle of its piece; the option wins over the model file's field.
TEST_F(CadModelRunTest, AMaximumSegmentLengthSplitsEveryCurveIntoEqualArcLengthSegments) {
  const std::string pipe = WritePipe("pipe.step");
  const std::string model = PathOf("pipe.json");
  std::ofstream(model) << R"({"body": {"step": "pipe.step"}, "centerline": {"step": "pipe.step"},
                             "max_segment_length": 10})";
  const std::string coarse = PathOf("coarse.json");
  std::ofstream(coarse) << R"({"body": {"step": "pipe.step"}, "centerline": {"step": "pipe.step"},
                              "max_segment_length": 100})";
  const std::vector<std::vector<std::string>> runs = {
      {pipe, "--max-segment-length", "10"}, {model}, {coarse, "--max-segment-length", "10"}};
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
    const Outcome outcome = Run(args);
    ASSERT_EQ(outcome.status, 0) << outcome.err << outcome.out;
    const Json report = Report();
    const Json& instances = report["instances"];
    ASSERT_EQ(instances.size(), 8u);
    for (std::size_t i = 0; i < instances.size(); ++i) {
      SCOPED_TRACE("instance " + std::to_string(i));
      const bool on_line = i < 4;
      const double piece = on_line ? 10 : 2.5 * kPi;
      const double expected = on_line ? piece * (i + 0.5) : 40 + piece * (i - 4 + 0.5);
      EXPECT_EQ(instances[i]["segment"]["kind"], on_line ? "line" : "arc");
      EXPECT_NEAR(instances[i]["arc_length"].get<double>(), expected, 1e-6);
      // The plane's point is the centerline's point at that arc length.
      const double angle = (expected - 40) / 20;
      const std::vector<double> point =
          on_line ? std::vector<double>{expected, 0, 0}
                  : std::vector<double>{40 + 20 * std::sin(angle), 0, 20 - 20 * std::cos(angle)};
      EXPECT_LT(Distance(instances[i]["datum_plane"]["point"], point), 1e-6);
    }
    ExpectAnnulusEverywhere(report);
  }
}

// A pipe along a spline, written to STEP with its spline wire by the test: split by 10 mm, its pieces are of equal arc
// length, each datum plane passes through the spline's own point at the piece's middle, and each section is the
// annulus that the plane cuts from the body (the plane is normal to the piece's chord, which on pieces this short
// stands within a fraction of a degree of the tangent).
TEST_F(CadModelRunTest, APipeAlongASplineSplitsIntoEqualPiecesWhoseSectionsAreThePipesAnnulus) {
  const geometry::Segment spline = geometry::BSplineSegment(
      {3, {{0, 0, 0}, {40, 0, 0}, {70, 10, 0}, {100, 40, 10}, {130, 40, 30}}, {}, {0, 1, 2}, {4, 1, 4}});
  standin::CadFileObjects pipe;
  pipe.bodies.push_back({"PIPE", standin::AddTube(std::vector<geometry::Segment>{spline}, 5, 4)});
  const standin::Tag curve = standin::AddCurve(spline);
  pipe.curves.push_back(curve);
  standin::WriteCadFile(PathOf("spline.stp"), pipe);
  const double length = standin::DescribeCurve(curve).length;
  const Outcome outcome = Run({PathOf("spline.stp"), "--max-segment-length", "10"});
  ASSERT_EQ(outcome.status, 0) << outcome.err << outcome.out;
  const Json report = Report();
  const Json& instances = report["instances"];
  const std::size_t pieces = static_cast<std::size_t>(std::ceil(length / 10));
  ASSERT_EQ(instances.size(), pieces);
  for (std::size_t i = 0; i < pieces; ++i) {
    SCOPED_TRACE("piece " + std::to_string(i));
    EXPECT_EQ(instances[i]["segment"]["kind"], "bspline");
    const double middle = (i + 0.5) / static_cast<double>(pieces);
    EXPECT_NEAR(instances[i]["arc_length"].get<double>(), middle * length, 1e-6);
    const standin::Point3d on_spline = standin::CurvePointAtLengthFraction(curve, middle);
    EXPECT_LT(Distance(instances[i]["datum_plane"]["point"], {on_spline.X, on_spline.Y, on_spline.Z}), 1e-6);
    ASSERT_TRUE(instances[i]["sketch"].is_object());
    EXPECT_NEAR(instances[i]["sketch"]["net_area"].get<double>(), kAnnulus, 1e-3 * kAnnulus);
  }
  EXPECT_TRUE(report["misuse"].empty()) << report["misuse"];
}

// The example part in examples/ runs as it is: one segment per curve of its wire, the straight runs cut in their
// exact annulus and the bend by the plane normal to its chord, which slants across the walls and is warned of.
TEST_F(CadModelRunTest, TheExamplePipeRunsAsItIs) {
  const Outcome outcome = Run({(fs::path(CENTERLINE_EXAMPLES_DIR) / "PIPE.step").string()});
  ASSERT_EQ(outcome.status, 1) << outcome.err << outcome.out;
  const Json report = Report();
  EXPECT_EQ(report["solids"], Json::parse(R"([{"index": 0, "name": "PIPE"}])"));
  const Json& instances = report["instances"];
  ASSERT_EQ(instances.size(), 3u);
  const char* kinds[] = {"line", "bspline", "line"};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE("instance " + std::to_string(i));
    EXPECT_EQ(instances[i]["segment"]["kind"], kinds[i]);
    EXPECT_EQ(instances[i]["centerline"], 0);
    ASSERT_TRUE(instances[i]["sketch"].is_object());
    const double area = instances[i]["sketch"]["net_area"].get<double>();
    if (i == 1) {
      EXPECT_GT(area, 36 * kPi);  // a cut slanted across the walls is wider than the annulus
      EXPECT_GT(instances[i]["sketch"]["metrics"]["obliqueness_deg"].get<double>(), 5);
      EXPECT_NE(instances[i]["warnings"].dump().find("--max-segment-length"), std::string::npos);
    } else {
      EXPECT_TRUE(instances[i]["warnings"].empty()) << instances[i]["warnings"];
      EXPECT_NEAR(area, 36 * kPi, 1e-6 * 36 * kPi);
    }
  }
  EXPECT_NEAR(instances[0]["arc_length"].get<double>(), 30, 1e-9);
  EXPECT_TRUE(report["misuse"].empty()) << report["misuse"];
}

// A Y of three wires in a file of curves only, through a box: three centerlines that end at the branch point,
// which the report names; the body comes from the model file.
TEST_F(CadModelRunTest, AYOfThreeWiresGivesThreeCenterlinesAndNamesTheBranchPoint) {
  standin::CadFileObjects y;
  y.curves = {standin::AddLine({0, -30, 0}, {0, 0, 0}), standin::AddLine({0, 0, 0}, {-20, 20, 0}),
              standin::AddArc({20, 20, 0}, {8, 6, 0}, {0, 0, 0})};
  standin::WriteCadFile(PathOf("y.igs"), y);
  const std::string model = PathOf("y.json");
  std::ofstream(model) << R"({"body": {"box": {"min": [-50, -50, -5], "max": [50, 50, 5]}},
                             "centerline": {"iges": "y.igs"}})";
  const Outcome outcome = Run({model});
  ASSERT_EQ(outcome.status, 0) << outcome.err << outcome.out;
  const Json report = Report();
  EXPECT_EQ(report["centerlines"], 3);
  ASSERT_EQ(report["branch_points"].size(), 1u);
  EXPECT_LT(Distance(report["branch_points"][0]["point"], {0, 0, 0}), 1e-6);
  EXPECT_EQ(report["branch_points"][0]["centerlines"], Json::parse("[0, 1, 2]"));
  const Json& instances = report["instances"];
  ASSERT_EQ(instances.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(instances[i]["centerline"], i);
  EXPECT_TRUE(report["solids"].empty());
  EXPECT_TRUE(report["misuse"].empty()) << report["misuse"];
  EXPECT_NE(outcome.out.find("branch point (0.000, 0.000, 0.000) mm joins centerlines 0, 1 and 2"), std::string::npos)
      << outcome.out;
}

// Picked by name, the pipe alone is the body: its sections are the annulus with no other loop; picked by position,
// the flange alone, which the centerline misses.
TEST_F(CadModelRunTest, SolidsArePickedByProductNameOrPositionAndTheReportNamesThem) {
  WritePipe("parts.step", /*with_flange=*/true);
  const auto run_with = [&](const std::string& solids) {
    const std::string model = PathOf("parts.json");
    std::ofstream(model) << R"({"body": {"step": "parts.step", "solids": )" + solids +
                                R"(}, "centerline": {"step": "parts.step"}})";
    return Run({model});
  };
  Outcome outcome = run_with(R"(["PIPE"])");
  ASSERT_EQ(outcome.status, 0) << outcome.err << outcome.out;
  Json report = Report();
  EXPECT_EQ(report["solids"], Json::parse(R"([{"index": 0, "name": "PIPE"}])"));
  ExpectAnnulusEverywhere(report);

  outcome = run_with("[1]");
  EXPECT_EQ(outcome.status, 1) << outcome.err << outcome.out;
  report = Report();
  EXPECT_EQ(report["solids"], Json::parse(R"([{"index": 1, "name": "FLANGE"}])"));
  EXPECT_NE(report["instances"][0]["warnings"].dump().find("empty section"), std::string::npos);
  EXPECT_TRUE(report["misuse"].empty()) << report["misuse"];
}

// body.step holds each of the body's solids under the name of the product that held it in the file read, and a body
// made in code under "body": read back, its solids' names are those.
TEST_F(CadModelRunTest, BodyStepKeepsTheNamesOfTheSolids) {
  WritePipe("parts.step", /*with_flange=*/true);
  std::ofstream(PathOf("both.json")) << R"({"body": {"step": "parts.step"}, "centerline": {"step": "parts.step"}})";
  std::ofstream(PathOf("pipe.json")) << R"({"body": {"step": "parts.step", "solids": ["PIPE"]},
                                           "centerline": {"step": "parts.step"}})";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"both solids of the file", {PathOf("both.json")}, {"PIPE", "FLANGE"}},
      {"one solid picked by name", {PathOf("pipe.json")}, {"PIPE"}},
      {"the default model, made in code", {}, {"body"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = Run(c.args);
    ASSERT_LE(outcome.status, 1) << outcome.err << outcome.out;
    standin::ResetSession();
    std::vector<std::string> names;
    for (const standin::CadSolid& solid : standin::AddCadBody((out() / "body.step").string()).solids) {
      names.push_back(solid.name);
    }
    EXPECT_EQ(names, c.names);
    EXPECT_TRUE(standin::Misuse().empty());
  }
}

struct CadBadInputCase {
  const char* name;
  std::vector<std::string> args;  // "{dir}" stands for the work folder
  std::string message;            // expected in the one line on standard error, after "{dir}" is replaced
};

TEST_F(CadModelRunTest, BadCadInputIsRefusedWithExitTwoAndNothingWritten) {
  WritePipe("pipe.step");
  WritePipe("flanged.step", /*with_flange=*/true);
  const std::string whole = ReadText(PathOf("pipe.step"));
  std::ofstream(PathOf("cut.step"), std::ios::binary) << whole.substr(0, whole.size() * 3 / 4);
  std::ofstream(PathOf("garbage.igs")) << "not an IGES file\n";
  standin::CadFileObjects curves_only;
  curves_only.curves = {standin::AddLine({0, 0, 0}, {10, 0, 0})};
  standin::WriteCadFile(PathOf("curves.step"), curves_only);
  standin::CadFileObjects solid_only;
  solid_only.bodies = {{"BLOCK", standin::AddBox({0, 0, 0}, {10, 10, 10})}};
  standin::WriteCadFile(PathOf("block.step"), solid_only);
  standin::CadFileObjects open_faces = solid_only;
  open_faces.faces_only = true;
  open_faces.omitted_faces = {1};
  open_faces.curves = curves_only.curves;
  standin::WriteCadFile(PathOf("open.step"), open_faces);
  standin::CadFileObjects gap;
  gap.bodies = solid_only.bodies;
  gap.curves = {standin::AddLine({1, 5, 5}, {5, 5, 5}), standin::AddLine({5.001, 5, 5}, {9, 5, 5})};
  standin::WriteCadFile(PathOf("gap.step"), gap);
  standin::CadFileObjects y;
  y.curves = {standin::AddLine({0, -30, 0}, {0, 0, 0}), standin::AddLine({0, 0, 0}, {-20, 20, 0}),
              standin::AddLine({0, 0, 0}, {20, 20, 0})};
  standin::WriteCadFile(PathOf("y.step"), y);
  std::ofstream(PathOf("y_tube.json")) << R"({"body": {"tube": {"outer_radius": 2, "inner_radius": 1}},
                                             "centerline": {"step": "y.step"}})";
  std::ofstream(PathOf("ghost.json")) << R"({"body": {"step": "pipe.step", "solids": ["BOLT"]},
                                            "centerline": {"step": "pipe.step"}})";
  std::ofstream(PathOf("zero.json")) << R"({"body": {"step": "pipe.step"}, "centerline": {"step": "pipe.step"},
                                           "max_segment_length": 0})";

  const CadBadInputCase cases[] = {
      {"a CAD file with no solid", {"{dir}/curves.step"}, "{dir}/curves.step: the file holds no solid"},
      {"a truncated STEP file", {"{dir}/cut.step"}, "is cut short"},
      {"a file that is no IGES", {"{dir}/garbage.igs"}, "garbage.igs' is not an IGES file"},
      {"a missing CAD file", {"{dir}/absent.step"}, "{dir}/absent.step: no STEP file at"},
      {"a solid without a centerline curve", {"{dir}/block.step"}, "has no centerline curve"},
      {"loose faces that do not close", {"{dir}/open.step"}, "4 free edge(s) are left"},
      {"a joint that misses", {"{dir}/gap.step"}, "0.001 mm apart, more than the tolerance of 1e-06 mm"},
      {"an unknown solid", {"{dir}/ghost.json"}, "body.step: the name \"BOLT\" picks no solid"},
      {"a tube along several centerlines",
       {"{dir}/y_tube.json"},
       "y_tube.json: body.tube: a tube is swept along one centerline, and the centerline file holds 3"},
      {"a zero maximum segment length in the model",
       {"{dir}/zero.json"},
       "zero.json: max_segment_length: must be a positive finite number of millimetres, got 0"},
      {"a zero maximum segment length",
       {"{dir}/pipe.step", "--max-segment-length", "0"},
       "--max-segment-length: must be a positive finite number of millimetres, got 0"},
      {"a negative maximum segment length", {"{dir}/pipe.step", "--max-segment-length", "-2"}, "got -2"},
      {"an infinite maximum segment length",
       {"{dir}/pipe.step", "--max-segment-length", "inf"},
       "--max-segment-length: expected a decimal number, got \"inf\""},
      {"a maximum segment length that is not a number",
       {"{dir}/pipe.step", "--max-segment-length", "nan"},
       "--max-segment-length"},
      {"too many segments",
       {"{dir}/pipe.step", "--max-segment-length", "1e-4"},
       "{dir}/pipe.step: --max-segment-length: a maximum segment length of 0.0001 mm splits the centerline into "
       "714160 segments, more than the limit of 100000"},
      {"more solids than the limit",
       {"{dir}/flanged.step", "--max-solids", "1"},
       "{dir}/flanged.step' places 2 solids through its product structure, more than the limit of 1 (--max-solids "
       "raises it)"},
      {"a limit of solids that is no whole number",
       {"{dir}/pipe.step", "--max-solids", "1.5"},
       "--max-solids: must be"},
      {"a reading that takes longer than its limit",
       {"{dir}/pipe.step", "--max-read-seconds", "1e-9"},
       "took longer than the limit of 1e-09 s (--max-read-seconds raises it)"},
      {"a reading that takes more memory than its limit",
       {"{dir}/pipe.step", "--max-read-memory", "1"},
       "took more than the memory limit of 1 MB (--max-read-memory raises it)"},
      {"a zero reading time", {"{dir}/pipe.step", "--max-read-seconds", "0"}, "--max-read-seconds: must be"},
      {"more curves than the limit of instances",
       {"{dir}/pipe.step", "--max-instances", "1"},
       "{dir}/pipe.step: centerline: the centerline has 2 segments, more than the limit of 1 instances "
       "(--max-instances raises it)"},
      {"a B-spline of more poles than the limit",
       {CENTERLINE_EXAMPLES_DIR "/spline_tube.json", "--max-poles", "3"},
       "spline_tube.json: centerline[1].bspline: a B-spline of 4 poles, more than the limit of 3 (--max-poles raises "
       "it)"},
      {"more pieces than the limit of instances",
       {"{dir}/pipe.step", "--max-instances", "5", "--max-segment-length", "10"},
       "the centerline splits into 8 segments, more than the limit of 5 instances"},
      {"a section plane across more faces than the limit",
       {"{dir}/pipe.step", "--max-faces-per-plane", "1"},
       "{dir}/pipe.step: centerline: the section plane of segment 0 crosses 2 faces of the body, more than the limit "
       "of 1 (--max-faces-per-plane raises it)"},
      {"a limit of faces that is no whole number",
       {"{dir}/pipe.step", "--max-faces-per-plane", "2.5"},
       "--max-faces-per-plane: must be"},
  };
  const std::string dir = work().string();
  const auto expand = [&dir](std::string text) {
    for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir);
    return text;
  };
  for (const CadBadInputCase& c : cases) {
    SCOPED_TRACE(c.name);
    // AddressSanitizer reserves its allocator's address space up front, so a limit on the growth of the reading
    // process's address space cannot bite in a sanitized build.
    if (kSanitizedBuild && std::string(c.name) == "a reading that takes more memory than its limit") continue;
    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(expand(arg));
    const Outcome outcome = Run(args);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.err.find(expand(c.message)), std::string::npos) << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    EXPECT_TRUE(outcome.out.empty()) << outcome.out;
    EXPECT_FALSE(fs::exists(out()));
  }
  // Every plane of the pipe crosses its two walls: a limit of two faces lets it run.
  const Outcome faces_at_limit = Run({PathOf("pipe.step"), "--max-faces-per-plane", "2"});
  EXPECT_NE(faces_at_limit.status, 2) << faces_at_limit.err;
}

// A file damaged in one place: the text that the first match of `pattern` in a good file is replaced by.
struct DamagedCadCase {
  const char* name;
  const char* file;     // "tube.step" or "tube.igs"
  std::string pattern;  // ECMAScript regex, its first match replaced
  std::string replacement;
  std::string message;  // expected in the one line on standard error
};

std::string WithFirstReplaced(const std::string& text, const std::string& pattern, const std::string& replacement) {
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(pattern))) return "";
  return match.prefix().str() + match.format(replacement) + match.suffix().str();
}

// A tube of radii 10 and 8 (section 113.10 mm^2), written by the kernel and then damaged in one number or one
// reference: the run refuses each with exit 2, naming the file and what is wrong, and writes nothing. The reader
// once dropped the damaged face and sectioned what was left as if it were the part.
TEST_F(CadModelRunTest, DamagedCadFilesAreRefusedNamingWhatIsWrongAndNeverSectioned) {
  standin::CadFileObjects tube;
  tube.bodies.push_back(
      {"TUBE", standin::AddTube({{standin::SegmentSpec::Kind::kLine, {0, 0, 0}, {}, {100, 0, 0}}}, 10, 8)});
  standin::WriteCadFile(PathOf("tube.step"), tube);
  standin::WriteCadFile(PathOf("tube.igs"), tube);
  const std::string step = ReadText(PathOf("tube.step"));
  const std::string iges = ReadText(PathOf("tube.igs"));
  const std::string vertex = R"(CARTESIAN_POINT\('',\(100\.,)";
  const std::string radius = R"(CYLINDRICAL_SURFACE\('',(#\d+),10\.\))";
  const DamagedCadCase cases[] = {
      {"a vertex 1e9 mm out", "tube.step", vertex, "CARTESIAN_POINT('',(1.E9,",
       "VERTEX_POINT): its point (1e+09, 0, 10) is not finite or lies beyond 1e8 mm"},
      {"a vertex coordinate of 1e308", "tube.step", vertex, "CARTESIAN_POINT('',(1.E308,", "could not be read"},
      {"a vertex coordinate of -1e308", "tube.step", vertex, "CARTESIAN_POINT('',(-1.E308,", "could not be read"},
      {"a hexadecimal vertex coordinate", "tube.step", vertex, "CARTESIAN_POINT('',(0x1p3,", "Incorrect syntax"},
      {"a NaN vertex coordinate", "tube.step", vertex, "CARTESIAN_POINT('',(NAN,",
       "CARTESIAN_POINT: a number nan is not finite"},
      {"an infinite vertex coordinate", "tube.step", vertex, "CARTESIAN_POINT('',(INF,",
       "CARTESIAN_POINT: a number inf is not finite"},
      {"a NaN cylinder radius", "tube.step", radius, "CYLINDRICAL_SURFACE('',$1,NAN)",
       "face 1 of the product \"TUBE\" fails OCCT's shape check"},
      {"a hexadecimal cylinder radius", "tube.step", radius, "CYLINDRICAL_SURFACE('',$1,0x1p3)", "solid 0"},
      {"a cylinder radius of 1e308", "tube.step", radius, "CYLINDRICAL_SURFACE('',$1,1.E308)", "is not finite"},
      {"a dangling face reference", "tube.step", R"(CLOSED_SHELL\('',\((#\d+),)", "CLOSED_SHELL('',(#99999,",
       "1 face(s) could not be read (the reader said: Unresolved Reference"},
      {"an entity id beyond 2^31", "tube.step", R"(CLOSED_SHELL\('',\((#\d+),)", "CLOSED_SHELL('',(#4294967296,",
       "1 face(s) could not be read"},
      {"a placement that refers to itself", "tube.step", R"((#\d+) = AXIS2_PLACEMENT_3D\('',#\d+,)",
       "$1 = AXIS2_PLACEMENT_3D('',$1,", "the reader crashed on the STEP file"},
      {"100,000 nested parentheses", "tube.step", R"(CARTESIAN_POINT\('',\(0\.,0\.,0\.\)\))",
       "CARTESIAN_POINT(''," + std::string(100000, '(') + "0." + std::string(100000, ')') + ")",
       "the reader crashed on the STEP file"},
      {"a product name of 100,000 characters", "tube.step", R"(PRODUCT\('TUBE')",
       "PRODUCT('" + std::string(100000, 'A') + "'", "cannot read the STEP file"},
      {"half a file with its closing record", "tube.step", R"(#6\d = [\s\S]*(?=ENDSEC;\s*END-ISO))", "",
       "the reader crashed on the STEP file"},
      {"IGES parameters set to NaN", "tube.igs", R"(110,10\.,0\.,-100\.,10\.,0\.,0\.;)", "110,NAN,0.,-100.,NAN,0.,0.;",
       "face(s) could not be read"},
  };
  for (const DamagedCadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const bool is_step = std::string(c.file) == "tube.step";
    const std::string damaged = WithFirstReplaced(is_step ? step : iges, c.pattern, c.replacement);
    ASSERT_FALSE(damaged.empty()) << "the pattern " << c.pattern << " matches nothing";
    const std::string path = PathOf(std::string("damaged.") + (is_step ? "step" : "igs"));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
    const Outcome outcome = Run({path});
    EXPECT_EQ(outcome.status, 2) << outcome.err;
    EXPECT_NE(outcome.err.find(path), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    EXPECT_FALSE(fs::exists(out()));
  }
  // The good tube itself is read whole, and a file of as many solids as the limit allows is read.
  WritePipe("flanged.step", /*with_flange=*/true);
  const Outcome at_limit = Run({PathOf("flanged.step"), "--max-solids", "2", "--max-instances", "2"});
  EXPECT_NE(at_limit.status, 2) << at_limit.err;
  const Outcome poles_at_limit = Run({CENTERLINE_EXAMPLES_DIR "/spline_tube.json", "--max-poles", "4"});
  EXPECT_NE(poles_at_limit.status, 2) << poles_at_limit.err;
  const Outcome good = Run({PathOf("tube.step")});
  EXPECT_EQ(good.status, 0) << good.err;
}

}  // namespace
