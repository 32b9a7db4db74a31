// Runs the built centerline-sections executable on bodies that come without a centerline: the centerline is found
// in the body, the sections follow it, centerline.step holds it and report.json says how it was found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "runner_process.h"
#include "standin/driver.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr double kPi = 3.14159265358979323846;

using runner_test::Outcome;
using runner_test::ReadText;

// A straight run of 40 mm along +X, then a quarter bend of radius 20 up to +Z, shifted along Y.
std::vector<standin::SegmentSpec> LineThenBend(double y = 0) {
  const double s = 20 * std::sqrt(0.5);
  return {{standin::SegmentSpec::Kind::kLine, {0, y, 0}, {}, {40, y, 0}},
          {standin::SegmentSpec::Kind::kArc, {40, y, 0}, {40 + s, y, 20 - s}, {60, y, 20}}};
}

class CenterlineExtractionRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::ResetSession();
    fs::create_directories(work());
    // A pipe of radii 5 and 4 with no curve in its file, the same with its centerline as free curves, two pipes
    // (the second of radii 3 and 2), and a pipe beside a block.
    const standin::Tag pipe = standin::AddTube(LineThenBend(), 5, 4);
    standin::CadFileObjects bare;
    bare.bodies = {{"PIPE", pipe}};
    standin::WriteCadFile(PathOf("pipe.step"), bare);
    standin::CadFileObjects with_curves = bare;
    for (const standin::SegmentSpec& segment : LineThenBend()) with_curves.curves.push_back(standin::AddCurve(segment));
    standin::WriteCadFile(PathOf("pipe_and_curves.step"), with_curves);
    standin::CadFileObjects two = bare;
    two.bodies.push_back({"SMALL", standin::AddTube(LineThenBend(50), 3, 2)});
    standin::WriteCadFile(PathOf("two.step"), two);
    standin::CadFileObjects beside = bare;
    beside.bodies.push_back({"BLOCK", standin::AddBox({0, 50, 0}, {10, 60, 10})});
    standin::WriteCadFile(PathOf("beside.step"), beside);
    std::ofstream(PathOf("extract.json")) << R"({"body": {"step": "pipe_and_curves.step"}, "centerline": "extract"})";
    std::ofstream(PathOf("tube.json")) << R"({"body": {"tube": {"outer_radius": 5, "inner_radius": 4}},
                                             "centerline": "extract"})";
  }

  Outcome Run(const std::vector<std::string>& args) {
    std::vector<std::string> all;
    for (const std::string& arg : args) all.push_back(Expand(arg));
    all.insert(all.end(), {"--out", out().string(), "--quiet"});
    return runner_test::RunRunner(all, work(), temp_.path() / "logs");
  }
  fs::path work() const { return temp_.path() / "work"; }
  fs::path out() const { return work() / "out"; }
  std::string PathOf(const std::string& name) const { return (work() / name).string(); }
  // "{dir}" stands for the work folder and "{examples}" for the examples folder.
  std::string Expand(std::string text) const {
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"{dir}", work().string()}, {"{examples}", CENTERLINE_EXAMPLES_DIR}}) {
      for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
    }
    return text;
  }

  runner_test::TempFolder temp_;
};

struct ExtractedRunCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> methods;  // per centerline found
  std::vector<double> lengths;       // per centerline, mm
  double accuracy;                   // the most that any centerline's accuracy figure may be, mm
  std::vector<double> areas;         // per centerline, the area of every section along it
  std::size_t instances;
};

std::vector<ExtractedRunCase> ExtractedRunCases() {
  const double bent = 40 + 10 * kPi;
  const double annulus = kPi * (25 - 16);
  return {
      {"a CAD file with a pipe and no curve", {"{dir}/pipe.step"}, {"analytic"}, {bent}, 1e-9, {annulus}, 2},
      {"extraction asked for by the model file, in place of the file's curves",
       {"{dir}/extract.json"},
       {"analytic"},
       {bent},
       1e-9,
       {annulus},
       2},
      {"extraction asked for by the option, in place of the file's curves",
       {"{dir}/pipe_and_curves.step", "--centerline", "extract"},
       {"analytic"},
       {bent},
       1e-9,
       {annulus},
       2},
      {"two pipes in one file",
       {"{dir}/two.step"},
       {"analytic", "analytic"},
       {bent, bent},
       1e-9,
       {annulus, kPi * (9 - 4)},
       4},
      {"the tube of the model's own centerline",
       {"{examples}/tube_line_and_arc.json", "--centerline", "extract"},
       {"analytic"},
       {40 + 10 * kPi},
       1e-9,
       {annulus},
       2},
      {"a pipe along a spline, split into segments",
       {"{examples}/spline_pipe_body.step", "--max-segment-length", "10"},
       {"marched"},
       {67.949},
       0.03,
       {kPi * (16 - 9)},
       7},
  };
}

// The sections follow the centerline found in the body: each is the pipe's annulus; report.json says the centerline
// was extracted, how, how long it is, how close and how long its extraction took, and centerline.step holds one named
// wire per centerline.
TEST_F(CenterlineExtractionRunTest, ABodyWithoutACenterlineIsCutAlongTheCenterlineFoundInIt) {
  for (const ExtractedRunCase& c : ExtractedRunCases()) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = Run(c.args);
    ASSERT_EQ(outcome.status, 0) << outcome.err << outcome.out;
    const Json report = Json::parse(ReadText(out() / "report.json"));
    EXPECT_EQ(report["centerline_source"], "extracted");
    EXPECT_EQ(report["centerlines"], c.methods.size());
    const Json& extracted = report["extracted_centerlines"];
    ASSERT_EQ(extracted.size(), c.methods.size());
    const std::string step = ReadText(out() / "centerline.step");
    for (std::size_t i = 0; i < c.methods.size(); ++i) {
      SCOPED_TRACE("centerline " + std::to_string(i));
      const std::string name = "centerline_" + std::to_string(i + 1);
      EXPECT_EQ(extracted[i]["name"], name);
      EXPECT_EQ(extracted[i]["method"], c.methods[i]);
      EXPECT_NEAR(extracted[i]["length"].get<double>(), c.lengths[i], 1e-3);
      EXPECT_LE(extracted[i]["accuracy"].get<double>(), c.accuracy);
      ASSERT_TRUE(extracted[i]["seconds"].is_number());
      EXPECT_GT(extracted[i]["seconds"].get<double>(), 0.0);
      EXPECT_NE(step.find("PRODUCT('" + name + "'"), std::string::npos);
    }
    const Json& instances = report["instances"];
    ASSERT_EQ(instances.size(), c.instances);
    for (const Json& instance : instances) {
      SCOPED_TRACE("instance " + instance["index"].dump());
      EXPECT_TRUE(instance["warnings"].empty()) << instance["warnings"];
      ASSERT_TRUE(instance["sketch"].is_object());
      const double area = c.areas[instance["centerline"].get<std::size_t>()];
      EXPECT_NEAR(instance["sketch"]["net_area"].get<double>(), area, 1e-5 * area);
    }
    EXPECT_TRUE(report["misuse"].empty()) << report["misuse"];
  }
}

// A solid that gives no centerline beside one that does: the pipe is cut along its centerline, the block is reported
// as not covered, with its box and why, and the run ends with exit status 1.
TEST_F(CenterlineExtractionRunTest, ASolidBesideAPipeThatGivesNoCenterlineIsReportedNotCoveredWithExitOne) {
  const Outcome outcome = Run({"{dir}/beside.step", "--centerline", "extract"});
  EXPECT_EQ(outcome.status, 1) << outcome.err << outcome.out;
  const Json report = Json::parse(ReadText(out() / "report.json"));
  EXPECT_EQ(report["exit_status"], 1);
  ASSERT_EQ(report["extracted_centerlines"].size(), 1u);
  EXPECT_EQ(report["extracted_centerlines"][0]["solid"], 0);
  EXPECT_EQ(report["extracted_centerlines"][0]["outer_radii"].size(), LineThenBend().size());
  const Json& not_covered = report["not_covered"];
  ASSERT_EQ(not_covered.size(), 1u);
  EXPECT_EQ(not_covered[0]["solid"], 1);
  EXPECT_EQ(not_covered[0]["fitting"], false);
  const Json& box = not_covered[0]["box"];
  EXPECT_NEAR(box[0][1].get<double>(), 50, 1e-3);
  EXPECT_NEAR(box[1][1].get<double>(), 60, 1e-3);
  const std::string reason = not_covered[0]["reason"];
  EXPECT_NE(reason.find("no centerline could be found in solid 1 of the body: it has no wall around a centerline"),
            std::string::npos)
      << reason;
  EXPECT_NE(outcome.out.find("warning: not covered: " + reason), std::string::npos) << outcome.out;
  for (const Json& instance : report["instances"]) {
    SCOPED_TRACE("instance " + instance["index"].dump());
    EXPECT_TRUE(instance["warnings"].empty()) << instance["warnings"];
  }
  EXPECT_TRUE(report["misuse"].empty()) << report["misuse"];
}

TEST_F(CenterlineExtractionRunTest, AGivenCenterlineIsReportedAsGivenAndNoCenterlineStepIsWritten) {
  const Outcome outcome = Run({"{dir}/pipe_and_curves.step"});
  ASSERT_EQ(outcome.status, 0) << outcome.err << outcome.out;
  const Json report = Json::parse(ReadText(out() / "report.json"));
  EXPECT_EQ(report["centerline_source"], "given");
  EXPECT_TRUE(report["extracted_centerlines"].is_null());
  EXPECT_FALSE(fs::exists(out() / "centerline.step"));
}

struct RefusedRunCase {
  const char* name;
  std::vector<std::string> args;
  std::string message;  // expected in the one line on standard error, after "{dir}" is replaced
  bool says_how_to_give_one;
};

// What holds no centerline to find is bad input: exit status 2, the reason on one line, and nothing written.
TEST_F(CenterlineExtractionRunTest, ABodyWithNoCenterlineToFindIsRefusedWithExitTwo) {
  standin::CadFileObjects block;
  block.bodies = {{"BLOCK", standin::AddBox({0, 0, 0}, {10, 10, 10})}};
  standin::WriteCadFile(PathOf("block.step"), block);
  const RefusedRunCase cases[] = {
      {"a block with no curve",
       {"{dir}/block.step"},
       "{dir}/block.step: {dir}/block.step has no centerline curve, and no centerline could be found in the body: it "
       "has no wall around a centerline",
       true},
      {"extraction from a tube that has no centerline to be swept along",
       {"{dir}/tube.json"},
       "{dir}/tube.json: centerline: \"extract\" finds the centerline in the body, and a tube is swept along a given "
       "one",
       false},
      {"an unknown way to find the centerline",
       {"{dir}/pipe.step", "--centerline", "guess"},
       "--centerline: expected extract, got \"guess\"",
       false},
  };
  for (const RefusedRunCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = Run(c.args);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.err.find(Expand(c.message)), std::string::npos) << outcome.err;
    const std::string how =
        "give the centerline instead, as free curves in the CAD file or as the centerline of a model";
    EXPECT_EQ(outcome.err.find(how) != std::string::npos, c.says_how_to_give_one) << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    EXPECT_TRUE(outcome.out.empty()) << outcome.out;
    EXPECT_FALSE(fs::exists(out()));
  }
}

}  // namespace
