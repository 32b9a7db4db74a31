// Runs the built centerline-sections executable on models written into a temporary folder and checks what it
// prints, writes and returns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "killed_run.h"
#include "output_folder/output_folder.h"
#include "run/trace_file.h"
#include "runner_process.h"
#include "standin/driver.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr double kPi = 3.14159265358979323846;

using runner_test::Outcome;
using runner_test::ReadText;
using runner_test::RunRunner;

Json ReadReport(const fs::path& folder) { return Json::parse(ReadText(folder / "report.json")); }

std::set<std::string> Entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// A box of 100 x 20 x 10 along world X and a centerline given as JSON segments.
std::string BoxModel(const std::string& segments) {
  return R"({"body": {"box": {"min": [0, -10, -5], "max": [100, 10, 5]}}, "centerline": [)" + segments + "]}";
}
constexpr char kThroughTheBox[] = R"({"line": {"start": [10, 0, 0], "end": [90, 0, 0]}})";

class RunnerTest : public ::testing::Test {
 protected:
  // Runs in <temp>/work with the output folder <temp>/work/out.
  Outcome Run(std::vector<std::string> args) { return RunRunner(args, work(), temp_.path() / "logs"); }
  fs::path work() const { return temp_.path() / "work"; }
  fs::path out() const { return work() / "out"; }
  fs::path WriteModel(const std::string& name, const std::string& text) { return temp_.Write("work/" + name, text); }

  runner_test::TempFolder temp_;
};

TEST_F(RunnerTest, EmbeddedDefaultGivesEverySegmentItsAnnulus) {
  const Outcome outcome = Run({"--out", out().string(), "--quiet"});
  ASSERT_EQ(outcome.status, 0) << outcome.err << outcome.out;
  EXPECT_EQ(Entries(work()), std::set<std::string>{"out"});  // no temporary folder left beside it

  const Json report = ReadReport(out());
  EXPECT_EQ(report["unload_policy"], 3);
  EXPECT_TRUE(report["misuse"].empty()) << report["misuse"].dump();
  const Json& instances = report["instances"];
  ASSERT_GE(instances.size(), 8u);
  std::set<std::string> kinds;
  const double annulus = kPi * (5.0 * 5.0 - 4.0 * 4.0);
  for (std::size_t i = 0; i < instances.size(); ++i) {
    SCOPED_TRACE("instance " + std::to_string(i));
    const Json& instance = instances[i];
    EXPECT_EQ(instance["index"], i);
    kinds.insert(instance["segment"]["kind"].get<std::string>());
    EXPECT_TRUE(instance["diagnostics"].empty());
    EXPECT_TRUE(instance["warnings"].empty());
    ASSERT_TRUE(instance["sketch"].is_object());
    const Json& sketch = instance["sketch"];
    EXPECT_EQ(sketch["name"], "SECTION_SKETCH_" + std::to_string(i + 1));
    EXPECT_NEAR(sketch["net_area"].get<double>(), annulus, 1e-6 * annulus);
    EXPECT_NEAR(sketch["perimeter"].get<double>(), 2 * kPi * 9, 1e-6 * 2 * kPi * 9);
    // The region is the two circles around the segment; a plane can also cut a far leg of the bent tube.
    int region_loops = 0;
    for (const Json& loop : sketch["loops"]) region_loops += loop["in_region"].get<bool>() ? 1 : 0;
    EXPECT_EQ(region_loops, 2);
    EXPECT_EQ(sketch["loops"].size(), 2 + sketch["other_loops"]["count"].get<std::size_t>());
    EXPECT_GT(fs::file_size(out() / sketch["svg"].get<std::string>()), 0u);
    EXPECT_EQ(instance["section_curve"]["curves"].get<int>() > 0, true);
  }
  EXPECT_EQ(kinds, (std::set<std::string>{"line", "arc"}));

  const Json& passes = report["passes"];
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_EQ(passes[0]["features_created"], 3 * instances.size());
  EXPECT_EQ(passes[1]["features_created"], 0);  // the second pass finds and reuses everything
  EXPECT_GT(passes[1]["host_calls"].get<int>(), 0);

  for (const char* file : {"index.html", "sections.step", "body.step"}) {
    EXPECT_GT(fs::file_size(out() / file), 0u) << file;
  }
  const std::string html = ReadText(out() / "index.html");
  EXPECT_NE(html.find("SECTION_SKETCH_1.svg"), std::string::npos);
  // Nothing fetched from a network: no resource named by an address, and a policy that allows none.
  EXPECT_FALSE(std::regex_search(html, std::regex(R"((src|href)\s*=\s*"?(https?:)?//)")));
  EXPECT_NE(html.find("default-src 'none'"), std::string::npos);
  EXPECT_NE(outcome.out.find("SECTION_SKETCH_1"), std::string::npos);
  EXPECT_NE(outcome.out.find(std::to_string(instances.size()) + " of " + std::to_string(instances.size()) +
                             " sections complete"),
            std::string::npos);
  EXPECT_TRUE(outcome.err.empty()) << outcome.err;  // no progress line when stderr is not a terminal
}

void CheckSectionsStep(const fs::path& out) {
  const Json report = ReadReport(out);
  standin::ResetSession();
  std::vector<standin::CurveView> curves;
  for (const standin::CenterlineCurve& curve : standin::AddCadCenterlines((out / "sections.step").string()).curves) {
    curves.push_back(standin::DescribeCurve(curve.curve));
  }
  const auto point = [](const Json& p) { return geometry::Vec3{p[0], p[1], p[2]}; };
  const auto in_plane_of = [&](const Json& sketch) {
    const geometry::Vec3 origin = point(sketch["origin"]);
    const geometry::Vec3 normal = point(sketch["normal"]);
    return [origin, normal](const geometry::Vec3& p) {
      return std::fabs((p[0] - origin[0]) * normal[0] + (p[1] - origin[1]) * normal[1] +
                       (p[2] - origin[2]) * normal[2]) < 1e-6;
    };
  };
  std::vector<bool> placed(curves.size(), false);
  for (const Json& instance : report["instances"]) {
    SCOPED_TRACE("instance " + instance["index"].dump());
    const Json& sketch = instance["sketch"];
    const auto in_plane = in_plane_of(sketch);
    const geometry::Vec3 mid = point(instance["datum_plane"]["point"]);
    // Sketches of segments that the same plane crosses at right angles (two legs of the bent tube) share it.
    double loops_length = 0;
    for (const Json& other : report["instances"]) {
      const Json& other_sketch = other["sketch"];
      const geometry::Vec3 n = point(sketch["normal"]), m = point(other_sketch["normal"]);
      const bool parallel = std::fabs(std::fabs(n[0] * m[0] + n[1] * m[1] + n[2] * m[2]) - 1) < 1e-9;
      if (!parallel || !in_plane(point(other_sketch["origin"]))) continue;
      for (const Json& loop : other_sketch["loops"]) loops_length += loop["length"].get<double>();
    }
    double length = 0;
    std::set<double> circles_about_the_segment;
    for (std::size_t i = 0; i < curves.size(); ++i) {
      const standin::CurveView& curve = curves[i];
      if (!std::all_of(curve.samples.begin(), curve.samples.end(), in_plane)) continue;
      length += curve.length;
      placed[i] = true;
      if (curve.center &&
          std::hypot((*curve.center)[0] - mid[0], (*curve.center)[1] - mid[1], (*curve.center)[2] - mid[2]) < 1e-6) {
        circles_about_the_segment.insert(std::round(curve.radius * 1e6) / 1e6);
      }
    }
    EXPECT_NEAR(length, loops_length, 1e-6 * loops_length);
    EXPECT_EQ(circles_about_the_segment, (std::set<double>{4.0, 5.0}));
  }
  EXPECT_EQ(std::count(placed.begin(), placed.end(), false), 0);  // every curve lies in some sketch's plane
  const std::string step = ReadText(out / "sections.step");
  std::size_t previous = 0;
  for (const Json& instance : report["instances"]) {
    const std::string product = "PRODUCT('" + instance["sketch"]["name"].get<std::string>() + "'";
    const std::size_t first = step.find(product);
    EXPECT_NE(first, std::string::npos) << product;
    EXPECT_EQ(step.find(product, first + 1), std::string::npos) << product << " twice";
    EXPECT_GT(first, previous) << product << " out of order";
    previous = first;
    // Each loop one composite curve named after its sketch and position, which reads back as a wire.
    const std::size_t loops = instance["sketch"]["loops"].size();
    for (std::size_t k = 1; k <= loops + 1; ++k) {
      const std::string loop =
          "COMPOSITE_CURVE('" + instance["sketch"]["name"].get<std::string>() + " loop " + std::to_string(k) + "'";
      EXPECT_EQ(step.find(loop) != std::string::npos, k <= loops) << loop;
    }
  }
  EXPECT_TRUE(report["misuse"].empty()) << report["misuse"].dump();
  EXPECT_TRUE(standin::Misuse().empty());
}

// sections.step holds every sketch's curves where they lie in the model, as one product named after the sketch with
// one named composite curve per loop, in the sketches' order: read back, the curves in each sketch's plane are as
// long as the loops of the sketches in that plane, and the tube's two circles about the point where the segment
// meets the plane are among them. So too on a straight tube cut into 124 pieces, whose file is written in parts.
TEST_F(RunnerTest, SectionsStepHoldsTheSketchesCurvesInModelSpace) {
  ASSERT_EQ(Run({"--out", out().string(), "--quiet"}).status, 0);
  CheckSectionsStep(out());
  const fs::path straight = WriteModel("straight.json", R"({"body": {"tube": {"outer_radius": 5, "inner_radius": 4}},
      "centerline": [{"line": {"start": [0, 0, 0], "end": [248, 0, 0]}}]})");
  ASSERT_EQ(Run({straight.string(), "--out", out().string(), "--quiet", "--max-segment-length", "2"}).status, 0);
  ASSERT_EQ(ReadReport(out())["instances"].size(), 124u);
  CheckSectionsStep(out());
}

TEST_F(RunnerTest, BoxSectionHasTheBoxesCrossSection) {
  const fs::path model = WriteModel("box.json", BoxModel(kThroughTheBox));
  // Without --out the result goes to centerline-out in the current folder.
  const Outcome outcome = Run({model.string()});
  ASSERT_EQ(outcome.status, 0) << outcome.err << outcome.out;
  const Json report = ReadReport(work() / "centerline-out");
  EXPECT_EQ(report["model"], model.string());
  const Json& sketch = report["instances"][0]["sketch"];
  ASSERT_TRUE(sketch.is_object());
  EXPECT_NEAR(sketch["net_area"].get<double>(), 200.0, 1e-6 * 200);  // 20 x 10
  EXPECT_NEAR(sketch["perimeter"].get<double>(), 60.0, 1e-6 * 60);
  EXPECT_NEAR(sketch["equivalent_diameter"].get<double>(), std::sqrt(800.0 / kPi), 1e-6);
  const Json& datum = report["instances"][0]["datum_plane"];
  EXPECT_NEAR(std::fabs(datum["normal"][0].get<double>()), 1.0, 1e-12);
  EXPECT_NEAR(datum["point"][0].get<double>(), 50.0, 1e-9);
}

TEST_F(RunnerTest, ReplacesAPreviousResultWhole) {
  const fs::path two = WriteModel(
      "two.json", BoxModel(std::string(kThroughTheBox) + R"(, {"line": {"start": [90, 0, 0], "end": [95, 0, 0]}})"));
  const fs::path one = WriteModel("one.json", BoxModel(kThroughTheBox));
  // The staging folder of a run killed while writing (a process that has ended) is cleared away.
  runner_test::KilledOutputRun(out(), runner_test::KilledAt::kWriting,
                               [](const fs::path& staging) { runner::WriteTextFile(staging / "report.json", "{"); });
  ASSERT_EQ(Run({two.string(), "--out", out().string()}).status, 0);
  ASSERT_TRUE(fs::exists(out() / "SECTION_SKETCH_2.svg"));
  ASSERT_EQ(Run({one.string(), "--out", out().string()}).status, 0);
  EXPECT_EQ(ReadReport(out())["instances"].size(), 1u);
  EXPECT_FALSE(fs::exists(out() / "SECTION_SKETCH_2.svg"));  // nothing of the old result is mixed in
  EXPECT_EQ(Entries(work()), (std::set<std::string>{"one.json", "out", "two.json"}));
}

TEST_F(RunnerTest, SegmentLeavingTheBodyIsAWarning) {
  const fs::path model =
      WriteModel("leaves.json",
                 BoxModel(std::string(kThroughTheBox) + R"(, {"line": {"start": [90, 0, 0], "end": [190, 0, 0]}})"));
  const Outcome outcome = Run({model.string(), "--out", out().string()});
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  const Json report = ReadReport(out());
  EXPECT_TRUE(report["instances"][0]["warnings"].empty());
  const Json& outside = report["instances"][1];
  EXPECT_EQ(outside["section_curve"]["curves"], 0);
  ASSERT_FALSE(outside["warnings"].empty());
  EXPECT_NE(outside["warnings"][0].get<std::string>().find("empty section"), std::string::npos);
  EXPECT_TRUE(outside["handler_error"].is_null());
  EXPECT_TRUE(report["misuse"].empty()) << report["misuse"].dump();
  EXPECT_NE(outcome.out.find("empty section"), std::string::npos);
}

// A STEP body of a box with a smaller box inside it: the section through both names them as overlapping solids,
// the section through the big box alone is clean.
TEST_F(RunnerTest, SectionThroughOverlappingSolidsIsAWarning) {
  const fs::path model = WriteModel("boxes.json", R"({"body": {"step": "boxes.step"}, "centerline": [)"
                                                  R"({"line": {"start": [10, 0, 0], "end": [30, 0, 0]}},)"
                                                  R"({"line": {"start": [30, 0, 0], "end": [70, 0, 0]}}]})");
  standin::ResetSession();
  standin::WriteStep((work() / "boxes.step").string(),
                     {standin::AddBox({0, -10, -5}, {100, 10, 5}), standin::AddBox({40, -2, -2}, {60, 2, 2})});
  const Outcome outcome = Run({model.string(), "--out", out().string()});
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  const Json report = ReadReport(out());
  EXPECT_TRUE(report["instances"][0]["warnings"].empty()) << report["instances"][0]["warnings"].dump();
  const Json& both = report["instances"][1]["warnings"];
  ASSERT_EQ(both.size(), 1u) << both.dump();
  EXPECT_EQ(both[0].get<std::string>().rfind("solids 0 and 1 of the body overlap: ", 0), 0u) << both.dump();
  EXPECT_TRUE(report["misuse"].empty()) << report["misuse"].dump();
}

TEST_F(RunnerTest, ZeroLengthSegmentGetsThePluginsDiagnostics) {
  const fs::path model = WriteModel(
      "zero.json", BoxModel(std::string(kThroughTheBox) + R"(, {"line": {"start": [90, 0, 0], "end": [90, 0, 0]}})"));
  const Outcome outcome = Run({model.string(), "--out", out().string()});
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  const Json report = ReadReport(out());
  EXPECT_TRUE(report["instances"][0]["sketch"].is_object());
  const Json& zero = report["instances"][1];
  ASSERT_FALSE(zero["diagnostics"].empty());
  EXPECT_EQ(zero["diagnostics"][0], "Unable to update datum plane feature. Invalid curve");
  EXPECT_TRUE(zero["datum_plane"].is_null());
  EXPECT_TRUE(zero["sketch"].is_null());
  EXPECT_TRUE(zero["handler_error"].is_null());
  EXPECT_TRUE(report["misuse"].empty()) << report["misuse"].dump();
}

// sections.step, written while the outcome is described, holds the sketches the instances kept and nothing else: a
// sketch left over by a fault (declared by no instance) and a sketch without loops (a plane past the box) make no
// product.
TEST_F(RunnerTest, SectionsStepHoldsTheInstancesSketchesWithLoopsOnly) {
  const fs::path model = WriteModel("box.json", BoxModel(R"({"line": {"start": [10, 0, 0], "end": [50, 0, 0]}},
                                                       {"line": {"start": [50, 0, 0], "end": [90, 0, 0]}},
                                                       {"line": {"start": [90, 0, 0], "end": [190, 0, 0]}})"));
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::set<std::string> products;
  };
  const Case cases[] = {
      {"no fault", {}, {"SECTION_SKETCH_1", "SECTION_SKETCH_2"}},
      {"the first declaration fails",
       {"--updates", "1", "--fail-at", "CustomFeaturePostUpdateEvent::SetOutputFeatures#1"},
       {"SECTION_SKETCH_2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {model.string(), "--out", out().string(), "--quiet"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Outcome outcome = Run(args);
    ASSERT_NE(outcome.status, 2) << outcome.err;
    const std::string step = ReadText(out() / "sections.step");
    std::set<std::string> products;
    const std::regex product(R"(PRODUCT\('([^']*)')");
    for (auto it = std::sregex_iterator(step.begin(), step.end(), product); it != std::sregex_iterator(); ++it) {
      products.insert((*it)[1].str());
    }
    EXPECT_EQ(products, c.products);
  }
}

TEST_F(RunnerTest, FaultAtACommitIsReportedAndTheNextPassRecovers) {
  const fs::path model = WriteModel("box.json", BoxModel(kThroughTheBox));
  const Outcome outcome = Run({model.string(), "--out", out().string(), "--fail-at", "Builder::Commit#1"});
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  const Json report = ReadReport(out());
  const Json& instance = report["instances"][0];
  ASSERT_EQ(instance["pre_update"].size(), 2u);
  // The first pass tells of the fault; the second, without faults, completes the instance.
  EXPECT_FALSE(instance["diagnostics_by_pass"][0].empty());
  EXPECT_TRUE(instance["diagnostics_by_pass"][1].empty());
  EXPECT_TRUE(instance["diagnostics"].empty());
  EXPECT_EQ(instance["pre_update"][1], 0);
  EXPECT_EQ(instance["post_update"][1], 0);
  EXPECT_TRUE(instance["handler_error"].is_null());  // a host exception is the plug-in's to handle
  EXPECT_TRUE(instance["sketch"].is_object());
  bool listed = false;
  for (const Json& line : report["listing_window"])
    listed |= line.get<std::string>().find("Injected") != std::string::npos;
  EXPECT_TRUE(listed) << report["listing_window"].dump();
  EXPECT_GT(report["passes"][1]["features_created"].get<int>(), 0);
  EXPECT_TRUE(report["misuse"].empty()) << report["misuse"].dump();
  EXPECT_EQ(report["fail_at"]["raised"], true);
  EXPECT_TRUE(outcome.err.empty()) << outcome.err;
}

// A host exception that the plug-in catches and reports only in the listing window (here while it hides the body of
// a new section curve) leaves the instance with its sketch, but it is that instance's problem in every output.
TEST_F(RunnerTest, ListingWindowReportCountsAgainstTheInstanceUpdatedWhenItWasWritten) {
  const fs::path model = WriteModel(
      "two.json", BoxModel(std::string(kThroughTheBox) + R"(, {"line": {"start": [90, 0, 0], "end": [95, 0, 0]}})"));
  const Outcome outcome = Run({model.string(), "--out", out().string(), "--fail-at", "Feature::HideBody#2"});
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  const Json report = ReadReport(out());
  EXPECT_EQ(report["instances"][0]["listing_window_by_pass"], Json::parse("[[], []]"));
  const Json& hit = report["instances"][1];
  EXPECT_EQ(hit["listing_window_by_pass"], Json::parse(R"([["Injected host fault"], []])"));
  EXPECT_TRUE(hit["sketch"].is_object());
  EXPECT_TRUE(hit["diagnostics_by_pass"][0].empty());
  EXPECT_NE(outcome.out.find("pass 1 listing window: Injected host fault"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("1 of 2 sections complete"), std::string::npos) << outcome.out;
  const std::string html = ReadText(out() / "index.html");
  // The table's row of instance 1, as the page's table data holds it: instance, ok, problems, ...
  const std::size_t row = html.find("[1,0,\"");
  ASSERT_NE(row, std::string::npos);
  EXPECT_EQ(html.find("pass 1 listing window: Injected host fault", row), row + 6);
}

// A fault between a feature's creation and its declaration leaves the feature in the model with no instance that
// declares it; the next pass makes the instance its own, and the outputs list what was left over.
TEST_F(RunnerTest, FeaturesThatAFaultLeftUndeclaredAreListed) {
  const fs::path model = WriteModel("box.json", BoxModel(kThroughTheBox));
  struct Case {
    const char* fail_at;
    Json orphans;  // kind, name and sketch of each
  };
  const Case cases[] = {
      {"CustomFeaturePreUpdateEvent::SetConstructionFeatures",
       Json::parse(R"([["DatumPlaneFeature", "DatumPlaneFeature", null],
                       ["SectionCurve", "SectionCurveFeature", null]])")},
      {"CustomFeaturePostUpdateEvent::SetOutputFeatures",
       Json::parse(R"([["SketchFeature", "SketchFeature", "SECTION_SKETCH_1"]])")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fail_at);
    const Outcome outcome = Run({model.string(), "--out", out().string(), "--fail-at", c.fail_at});
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    const Json report = ReadReport(out());
    Json orphans = Json::array();
    for (const char* feature : {"datum_plane", "section_curve", "sketch"}) {
      ASSERT_TRUE(report["instances"][0][feature].is_object()) << feature;  // the second pass made its own
    }
    const std::string html = ReadText(out() / "index.html");
    for (const Json& orphan : report["orphans"]) {
      orphans.push_back(Json::array({orphan["kind"], orphan["name"], orphan["sketch"]}));
      EXPECT_NE(html.find(orphan["kind"].get<std::string>() + " #" + std::to_string(orphan["tag"].get<int>())),
                std::string::npos);
    }
    EXPECT_EQ(orphans, c.orphans);
    EXPECT_NE(outcome.out.find(std::to_string(c.orphans.size()) + " feature(s) that no instance declares"),
              std::string::npos)
        << outcome.out;
  }
}

// A planned fault whose operation is called too rarely is never raised: the run says so and does not pass for one
// that survived the fault.
TEST_F(RunnerTest, FaultThatIsNeverRaisedEndsWithExitOne) {
  const fs::path model = WriteModel("box.json", BoxModel(kThroughTheBox));
  const Outcome outcome = Run({model.string(), "--out", out().string(), "--fail-at", "Builder::Commit#1000"});
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_NE(outcome.err.find("--fail-at: no fault was raised"), std::string::npos) << outcome.err;
  const Json report = ReadReport(out());
  EXPECT_EQ(report["fail_at"]["raised"], false);
  EXPECT_EQ(report["exit_status"], 1);
  EXPECT_LT(report["fail_at"]["calls"].get<int>(), report["fail_at"]["nth"].get<int>());
}

// The vector routines are host operations like the others: a fault can be planned at them.
TEST_F(RunnerTest, FaultAtAVectorRoutineReachesThePlugin) {
  const fs::path model = WriteModel("box.json", BoxModel(kThroughTheBox));
  const Outcome outcome = Run({model.string(), "--out", out().string(), "--fail-at", "ZEL_VEC3_cross"});
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  const Json report = ReadReport(out());
  EXPECT_EQ(report["fail_at"]["raised"], true);
  EXPECT_EQ(report["listing_window"], Json::array({"Injected host fault"}));
  EXPECT_TRUE(report["misuse"].empty()) << report["misuse"].dump();
}

// A fault during registration leaves no handler: the run still completes and writes a whole result.
TEST_F(RunnerTest, FaultInRegistrationShowsAMessageBoxAndNoSketches) {
  const fs::path model = WriteModel("box.json", BoxModel(kThroughTheBox));
  const Outcome outcome = Run({model.string(), "--out", out().string(), "--fail-at", "Session::GetSession"});
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  const Json report = ReadReport(out());
  ASSERT_EQ(report["message_boxes"].size(), 1u);
  EXPECT_EQ(report["message_boxes"][0]["message"], "Injected host fault");
  const Json& instance = report["instances"][0];
  EXPECT_TRUE(instance["sketch"].is_null());
  EXPECT_EQ(instance["pre_update"], Json::array({nullptr, nullptr}));  // no handler was registered
  EXPECT_TRUE(fs::exists(out() / "sections.step"));
  EXPECT_TRUE(report["misuse"].empty()) << report["misuse"].dump();
}

TEST_F(RunnerTest, TraceHasOneLinePerHostCallInCallOrder) {
  const fs::path model = WriteModel(
      "two.json", BoxModel(std::string(kThroughTheBox) + R"(, {"line": {"start": [90, 0, 0], "end": [95, 0, 0]}})"));
  const fs::path trace = temp_.path() / "trace.tsv";
  const Outcome outcome = Run({model.string(), "--out", out().string(), "--trace", trace.string()});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const Json report = ReadReport(out());

  // Class::Operation, or the bare name of a procedural routine.
  const std::regex operation("[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)*");
  std::istringstream lines(ReadText(trace));
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line + "\n", runner::kTraceHeader);
  std::map<int, std::size_t> calls_per_pass;
  std::pair<int, int> last{0, -1};  // (pass, instance) of the previous line
  std::set<std::string> operations;
  std::set<std::tuple<int, int, std::string>> receivers;  // of earlier lines of the same update
  while (std::getline(lines, line)) {
    SCOPED_TRACE(line);
    std::vector<std::string> fields;
    std::size_t begin = 0;
    for (std::size_t tab; (tab = line.find('\t', begin)) != std::string::npos; begin = tab + 1) {
      fields.push_back(line.substr(begin, tab - begin));
    }
    fields.push_back(line.substr(begin));
    ASSERT_EQ(fields.size(), 5u);
    const int pass = std::stoi(fields[0]);
    const int instance = pass == 0 ? -1 : std::stoi(fields[1]);
    EXPECT_EQ(pass == 0, fields[1] == "-");  // registration, before any instance
    EXPECT_TRUE(std::regex_match(fields[2], operation));
    // The receiver: the called object's tag, or "-" for a static function or a vector routine.
    EXPECT_TRUE(std::regex_match(fields[4], std::regex("#[1-9][0-9]*|-")));
    if (fields[2].rfind("ZEL_VEC3_", 0) == 0) {
      EXPECT_EQ(fields[4], "-");
    }
    // A builder is destroyed by the update that made and used it.
    if (fields[2] == "Builder::Destroy") {
      EXPECT_EQ(receivers.count({pass, instance, fields[4]}), 1u);
    }
    receivers.insert({pass, instance, fields[4]});
    EXPECT_GE(std::make_pair(pass, instance), last);  // passes in order, instances in order within a pass
    last = {pass, instance};
    ++calls_per_pass[pass];
    operations.insert(fields[2]);
  }
  EXPECT_GT(calls_per_pass[0], 0u);
  for (int pass = 1; pass <= 2; ++pass) {
    EXPECT_EQ(calls_per_pass[pass], report["passes"][pass - 1]["host_calls"].get<std::size_t>()) << pass;
  }
  EXPECT_EQ(operations.count("Builder::Commit"), 1u);
}

struct BadInputCase {
  const char* name;
  std::vector<std::string> args;  // "{model}" stands for the model file, "{dir}" for the work folder
  std::string model_text;
  std::string message;  // expected in the one line on standard error, after "{dir}" is replaced
};

TEST_F(RunnerTest, BadInputIsRefusedWithExitTwoAndNothingWritten) {
  const std::string tube = R"({"tube": {"outer_radius": 5, "inner_radius": 4}})";
  const std::string line = R"({"line": {"start": [0, 0, 0], "end": [40, 0, 0]}})";
  const std::string empty_step =
      "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('','',(''),(''),'','','');\n"
      "FILE_SCHEMA(('AUTOMOTIVE_DESIGN'));\nENDSEC;\nDATA;\nENDSEC;\nEND-ISO-10303-21;\n";
  temp_.Write("work/no_solid.step", empty_step);
  temp_.Write("work/garbage.step", "this is not a STEP file\n");
  const std::string step_model = R"({"body": {"step": "%"}, "centerline": [)" + line + "]}";
  const auto with_step = [&](const std::string& file) {
    std::string text = step_model;
    return text.replace(text.find('%'), 1, file);
  };
  const BadInputCase cases[] = {
      {"malformed JSON", {"{model}"}, "{\"body\": ", "{dir}/model.json: malformed JSON"},
      {"unknown field",
       {"{model}"},
       R"({"body": {"tube": {"outer_radius": 5, "inner_radius": 4, "colour": 1}}, "centerline": [)" + line + "]}",
       "{dir}/model.json: body.tube.colour: unknown field"},
      {"missing model file", {"{dir}/absent.json"}, "", "{dir}/absent.json: no such model file"},
      {"kinked tube",
       {"{model}"},
       R"({"body": )" + tube + R"(, "centerline": [)" + line +
           R"(, {"line": {"start": [40, 0, 0], "end": [40, 10, 0]}}]})",
       "{dir}/model.json: centerline[1].line: segments 0 and 1 are not tangent at their joint (40, 0, 0)"},
      {"STEP file with no solid", {"{model}"}, with_step("no_solid.step"), "{dir}/model.json: body.step: "},
      {"STEP file that is no STEP", {"{model}"}, with_step("garbage.step"), "{dir}/model.json: body.step: "},
      {"missing STEP file", {"{model}"}, with_step("absent.step"), "{dir}/model.json: body.step: no STEP file"},
      {"missing plug-in", {"--plugin", "{dir}/libabsent.so"}, "", "{dir}/libabsent.so: no such plug-in library"},
      {"library without entry points",
       {"--plugin", CENTERLINE_NOT_A_PLUGIN},
       "",
       std::string(CENTERLINE_NOT_A_PLUGIN) + ": not a plug-in library: it has no entry point zelusr"},
      {"fault without operation", {"--fail-at", "#2"}, "", "--fail-at: expected OPERATION[#N]"},
      {"fault at no operation of the host",
       {"--fail-at", "Builder::Comit"},
       "",
       "--fail-at: \"Builder::Comit\" names no operation of the host; the nearest are Builder::Commit"},
      {"bad fault count", {"--fail-at", "Builder::Commit#0"}, "", "--fail-at: expected a call number"},
      {"no passes", {"--updates", "0"}, "", "--updates: must be at least 1"},
      {"empty length", {"--max-segment-length", ""}, "", "--max-segment-length: expected a decimal number, got \"\""},
      {"hexadecimal length",
       {"--max-segment-length", "0x10"},
       "",
       "--max-segment-length: expected a decimal number, got \"0x10\""},
      {"infinite radius",
       {"--region", "nearest", "--region-radius", "inf"},
       "",
       "--region-radius: expected a decimal number, got \"inf\""},
      {"hexadecimal passes", {"--updates", "0x2"}, "", "--updates: expected a decimal whole number, got \"0x2\""},
      {"control characters in a field's name",
       {"{model}"},
       "{\"body\": {\"tube\": {\"outer_radius\": 5, \"inner_radius\": 4, \"\\u001b]0;x\\u0007\\u001b[2J\": 1}}, "
       "\"centerline\": [" +
           line + "]}",
       "{dir}/model.json: body.tube.\\x1b]0;x\\x07\\x1b[2J: unknown field"},
      {"unknown option", {"--colour", "red"}, "", "--colour"},
      {"output folder below a file",
       {"{model}", "--out", "{dir}/model.json/out"},
       BoxModel(kThroughTheBox),
       "{dir}/model.json/out: cannot write the output folder"},
      {"output folder holding the work folder",
       {"--out", "{dir}/.."},
       "",
       "{dir}/..: --out must not be the current folder or one that holds it"},
  };
  const std::string dir = work().string();
  const auto expand = [&dir](std::string text) {
    for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir);
    return text;
  };
  for (const BadInputCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path model = WriteModel("model.json", c.model_text);
    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(arg == "{model}" ? model.string() : expand(arg));
    if (std::find(args.begin(), args.end(), "--out") == args.end()) args.insert(args.end(), {"--out", out().string()});
    args.insert(args.end(), {"--trace", (work() / "trace.tsv").string()});
    const std::set<std::string> before = Entries(work());
    const Outcome outcome = Run(args);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.err.find(expand(c.message)), std::string::npos) << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    // Nothing from the input reaches the terminal as a control character.
    EXPECT_TRUE(std::none_of(outcome.err.begin(), outcome.err.end(), [](char byte) {
      return byte != '\n' && (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7f);
    })) << outcome.err;
    EXPECT_TRUE(outcome.out.empty()) << outcome.out;
    EXPECT_EQ(Entries(work()), before);  // no output folder, no trace, nothing temporary
  }
}

}  // namespace
