// The section figures of a run in the host: the plug-in's plane across a tube read from a STEP file.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "run/model_run.h"
#include "run/plugin_library.h"
#include "standin/driver.h"
#include "temp_folder.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The perimeter of an ellipse of semi-axes a and b (Ramanujan's second formula: exact to rounding for the mild
// ellipses here).
double EllipsePerimeter(double a, double b) {
  const double h = (a - b) * (a - b) / ((a + b) * (a + b));
  return kPi * (a + b) * (1 + 3 * h / (10 + std::sqrt(4 - 3 * h)));
}

// A tube of radii 5 and 4 along x, cut by the plug-in's plane normal to a chord 30 degrees off the tube's axis:
// the section is an elliptic annulus stretched by 1 / cos 30 degrees across the axis.
TEST(SectionMetrics, TubeCutObliquelyInTheHost) {
  runner_test::TempFolder temp;
  const std::string step = (temp.path() / "tube.step").string();
  standin::ResetSession();
  const standin::Tag tube = standin::AddTube({{standin::SegmentSpec::Kind::kLine, {-60, 0, 0}, {}, {60, 0, 0}}}, 5, 4);
  standin::WriteStep(step, {tube});

  const double angle = kPi / 6, stretch = 1 / std::cos(angle);
  runner::Model model;
  model.source = "oblique cut";
  runner::StepBody body;
  body.path = step;
  model.body = body;
  model.centerline = {{runner::Segment::Kind::kLine,
                       {-20 * std::cos(angle), -20 * std::sin(angle), 0},
                       {},
                       {20 * std::cos(angle), 20 * std::sin(angle), 0}}};
  runner::PluginLibrary plugin(CENTERLINE_PLUGIN_PATH);
  const runner::RunResult run = runner::RunModel(model, plugin, {});
  ASSERT_EQ(run.instances.size(), 1u);
  const runner::InstanceResult& instance = run.instances[0];
  ASSERT_TRUE(instance.sketch.has_value());
  const analysis::SectionMetrics& m = instance.sketch->metrics;
  const analysis::SectionFigures& figures = instance.sketch->figures;

  const double tolerance = 1e-6;
  EXPECT_NEAR(figures.net_area, kPi * (25 - 16) * stretch, tolerance * figures.net_area);
  EXPECT_NEAR(m.centroid_offset, 0, tolerance);
  EXPECT_NEAR(m.min_caliper, 10, tolerance);
  EXPECT_NEAR(m.max_caliper, 10 * stretch, tolerance);
  const double major = kPi / 4 * (std::pow(5 * stretch, 3) * 5 - std::pow(4 * stretch, 3) * 4);
  const double minor = kPi / 4 * (5 * stretch * 125 - 4 * stretch * 64);
  EXPECT_NEAR(m.second_moments.major, major, tolerance * major);
  EXPECT_NEAR(m.second_moments.minor, minor, tolerance * minor);
  ASSERT_TRUE(m.bore.has_value());
  EXPECT_NEAR(m.bore->area, kPi * 16 * stretch, tolerance * m.bore->area);
  EXPECT_NEAR(m.bore->perimeter, EllipsePerimeter(4 * stretch, 4), tolerance * m.bore->perimeter);
  ASSERT_TRUE(m.wall_thickness.has_value());
  // A stretch never brings points closer: the wall is thinnest across the axis and thickest along it.
  EXPECT_NEAR(m.wall_thickness->min, 1, tolerance);
  EXPECT_NEAR(m.wall_thickness->max, stretch, tolerance);
  EXPECT_GT(m.wall_thickness->mean, 1);
  EXPECT_LT(m.wall_thickness->mean, stretch);
  ASSERT_TRUE(instance.sketch->obliqueness_deg.has_value());
  EXPECT_NEAR(*instance.sketch->obliqueness_deg, 0, 1e-9);  // the plane is normal to the segment itself
  EXPECT_NEAR(instance.arc_length, 20, 1e-9);
  EXPECT_TRUE(run.misuse.empty());
}

}  // namespace
