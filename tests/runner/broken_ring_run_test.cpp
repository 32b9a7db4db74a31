// The tube region rule in a run: a tube read from a STEP file, cut through a cross hole, gets its broken ring as
// its section, with the tube's radius taken from the whole sections beside it; and cuts that slant across a
// B-spline centerline are warned of, while the pieces a run chooses itself are cut normal to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "input/model_file.h"
#include "run/model_run.h"
#include "run/plugin_library.h"
#include "standin/driver.h"
#include "support/tube_fixtures.h"
#include "temp_folder.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The area of a circle of radius r beyond the chord at distance d from its centre.
double CircleSegment(double r, double d) { return r * r * std::acos(d / r) - d * std::sqrt(r * r - d * d); }

bool Says(const std::vector<std::string>& warnings, const std::string& text) {
  return std::any_of(warnings.begin(), warnings.end(),
                     [&](const std::string& w) { return w.find(text) != std::string::npos; });
}

// A tube of radii 5 and 4 along x with a cross hole of radius 2.5 through both walls at x = 0, along y; three
// segments along its axis, the middle one cut at x = 0 through the hole.
runner::Model DrilledTubeModel(const std::string& step) {
  const kernel::SolidShape tube = fixtures::PipeAlong({kernel::CurveShape::Line({-60, 0, 0}, {60, 0, 0})}, 5, 4);
  kernel::WriteStep(step, {fixtures::Drilled(tube, {0, -10, 0}, {0, 1, 0}, 2.5, 20)}, {});
  runner::Model model;
  model.source = "drilled tube";
  runner::StepBody body;
  body.path = step;
  model.body = body;
  for (const double x : {-60.0, -20.0, 20.0}) {
    model.centerline.push_back({runner::Segment::Kind::kLine, {x, 0, 0}, {}, {x + 40, 0, 0}});
  }
  return model;
}

TEST(BrokenRingRun, TheTubeRuleTakesBothPiecesOfARingBrokenByACrossHole) {
  struct RuleCase {
    const char* name;
    runner::RegionMode mode;
    double middle_area;
    bool broken;
  };
  // Each piece is the ring beyond the hole's strip |z| < 2.5 on one side.
  const double pieces = 2 * (CircleSegment(5, 2.5) - CircleSegment(4, 2.5));
  const RuleCase cases[] = {
      {"tube, the default", runner::RegionMode::kTube, pieces, true},
      {"enclosing: nothing encloses the point", runner::RegionMode::kEnclosing, 0, false},
  };
  runner_test::TempFolder temp;
  const runner::Model model = DrilledTubeModel((temp.path() / "drilled.step").string());
  runner::PluginLibrary plugin(CENTERLINE_PLUGIN_PATH);
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    runner::RunOptions options;
    options.region.mode = c.mode;
    const runner::RunResult run = runner::RunModel(model, plugin, options);
    ASSERT_EQ(run.instances.size(), 3u);
    for (const std::size_t i : {0u, 2u}) {
      ASSERT_TRUE(run.instances[i].sketch);
      EXPECT_NEAR(run.instances[i].sketch->figures.net_area, kPi * 9, 1e-6);
      EXPECT_TRUE(run.instances[i].Complete()) << run.instances[i].warnings.front();
    }
    const runner::InstanceResult& middle = run.instances[1];
    ASSERT_TRUE(middle.sketch);
    const runner::SectionFigures& figures = middle.sketch->figures;
    EXPECT_NEAR(figures.net_area, c.middle_area, 1e-6 * pieces);
    EXPECT_EQ(figures.flags.broken, c.broken);
    if (c.broken) {
      EXPECT_DOUBLE_EQ(figures.radius, 5);  // half the largest caliper of the whole sections beside it
      EXPECT_EQ(std::count_if(figures.loops.begin(), figures.loops.end(),
                              [](const runner::LoopFigures& loop) { return loop.in_region; }),
                2);
      EXPECT_TRUE(Says(middle.warnings, "ring is broken")) << middle.warnings.front();
    } else {
      EXPECT_TRUE(figures.flags.empty);
    }
    EXPECT_FALSE(middle.Complete());
    EXPECT_EQ(run.ExitStatus(), 1);
    EXPECT_TRUE(run.misuse.empty());
  }
}

// A tube along one B-spline whose curvature grows along it: the plane normal to its chord slants across the walls.
constexpr char kObliqueSpline[] = R"({"body": {"tube": {"outer_radius": 3, "inner_radius": 2}}, "centerline": [
  {"bspline": {"degree": 3, "poles": [[0, 0, 0], [60, 0, 0], [90, 10, 0], [100, 60, 0]],
               "knots": [0, 1], "multiplicities": [4, 4]}}])";

TEST(BrokenRingRun, ObliqueCutsOfABSplineAreWarnedOfAndChosenPiecesAreCutNormal) {
  struct SplitCase {
    const char* name;
    std::string model;
    bool oblique;  // the one given segment, cut more than 5 degrees off normal
  };
  const std::string given = kObliqueSpline + std::string("}");
  const SplitCase cases[] = {
      {"the curve as one segment", given, true},
      {"pieces of at most 40 mm", kObliqueSpline + std::string(R"(, "max_segment_length": 40})"), false},
  };
  runner::PluginLibrary plugin(CENTERLINE_PLUGIN_PATH);
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const runner::Model model = runner::ParseModel(c.model, "oblique.json");
    const runner::RunResult run = runner::RunModel(model, plugin, runner::RunOptions{});
    ASSERT_FALSE(run.instances.empty());
    for (const runner::InstanceResult& instance : run.instances) {
      SCOPED_TRACE(instance.index);
      ASSERT_TRUE(instance.sketch && instance.sketch->obliqueness_deg);
      const double obliqueness = *instance.sketch->obliqueness_deg;
      if (c.oblique) {
        EXPECT_GT(obliqueness, runner::kMaxObliquenessDeg);
        EXPECT_TRUE(Says(instance.warnings, "degrees oblique")) << instance.warnings.size();
        EXPECT_TRUE(Says(instance.warnings, "--max-segment-length"));
        EXPECT_GT(instance.sketch->figures.net_area, 5 * kPi);  // a slanted cut is wider than the annulus
      } else {
        EXPECT_LE(obliqueness, runner::kMaxPieceObliquenessDeg + 1e-6);
        EXPECT_TRUE(instance.Complete()) << instance.warnings.front();
        EXPECT_NEAR(instance.sketch->figures.net_area, 5 * kPi, 0.01 * 5 * kPi);
      }
    }
    if (!c.oblique) {
      EXPECT_GT(run.instances.size(), 3u);  // more than the length alone asks of a curve of about 120 mm
    }
    EXPECT_EQ(run.ExitStatus(), c.oblique ? 1 : 0);
    EXPECT_TRUE(run.misuse.empty());
  }
}

}  // namespace
