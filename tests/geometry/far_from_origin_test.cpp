// Whole runs of the plug-in on models far from the origin: up to the faithful range every section is found and
// measured as near the origin; beyond it the model is refused with the reason.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "input/model_file.h"
#include "run/model_run.h"
#include "run/plugin_library.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

std::string Point(double x, double y, double z) {
  std::ostringstream out;
  out.precision(17);
  out << "[" << x << ", " << y << ", " << z << "]";
  return out.str();
}

// A tube of radii 2 and 1 along a staircase that starts at (shift, shift, shift): six times a line of 10 and a
// quarter bend of radius 5, turning from +X to +Y and back.
std::string StaircaseTube(double shift) {
  const double s = std::sqrt(0.5);
  std::string centerline;
  double x = shift, y = shift;
  const double z = shift;
  for (int i = 0; i < 6; ++i) {
    const bool along_x = i % 2 == 0;
    const double dx = along_x ? 10 : 0, dy = along_x ? 0 : 10;
    centerline += std::string(i == 0 ? "" : ", ") + R"({"line": {"start": )" + Point(x, y, z) + R"(, "end": )" +
                  Point(x + dx, y + dy, z) + "}}";
    x += dx;
    y += dy;
    // Centre of the bend: 5 to the left of the heading.
    const double cx = along_x ? x : x + 5, cy = along_x ? y + 5 : y;
    const double through_x = along_x ? cx + 5 * s : cx - 5 * s, through_y = along_x ? cy - 5 * s : cy + 5 * s;
    const double end_x = along_x ? cx + 5 : cx, end_y = along_x ? cy : cy + 5;
    centerline += R"(, {"arc": {"start": )" + Point(x, y, z) + R"(, "through": )" + Point(through_x, through_y, z) +
                  R"(, "end": )" + Point(end_x, end_y, z) + "}}";
    x = end_x;
    y = end_y;
  }
  return R"({"body": {"tube": {"outer_radius": 2, "inner_radius": 1}}, "centerline": [)" + centerline + "]}";
}

// A box of 20 x 20 x 20 with its minimum corner at (x, y, -10), and three segments inside it: across X, across Y
// and askew.
std::string BoxAt(double x, double y) {
  return R"({"body": {"box": {"min": )" + Point(x, y, -10) + R"(, "max": )" + Point(x + 20, y + 20, 10) +
         R"(}}, "centerline": [{"line": {"start": )" + Point(x + 2, y + 10, 0) + R"(, "end": )" +
         Point(x + 12, y + 10, 0) + R"(}}, {"line": {"start": )" + Point(x + 12, y + 10, 0) + R"(, "end": )" +
         Point(x + 12, y + 15, 0) + R"(}}, {"line": {"start": )" + Point(x + 12, y + 15, 0) + R"(, "end": )" +
         Point(x + 15, y + 18, 3) + "}}]}";
}

struct FarModelCase {
  const char* name;
  std::string model;
  std::vector<double> net_areas;  // per instance, when the model runs
  std::string refusal_field;      // when it is refused
};

TEST(FarFromOriginTest, SectionsAreFoundUpToTheFaithfulRangeAndModelsBeyondItAreRefused) {
  const double annulus = kPi * (4 - 1);
  const std::vector<double> staircase(12, annulus);
  const double askew = 296.3971944452242;  // the askew cut of the box, as near the origin
  const FarModelCase cases[] = {
      {"box at the origin", BoxAt(0, 0), {400, 400, askew}, ""},
      {"box 1e7 mm out along X", BoxAt(1e7, 0), {400, 400, askew}, ""},
      {"box at the edge of the range", BoxAt(9.9e7, -9.9e7), {400, 400, askew}, ""},
      {"staircase shifted by 1e7 mm", StaircaseTube(1e7), staircase, ""},
      {"staircase at the edge of the range", StaircaseTube(-9.99e7), staircase, ""},
      {"box at x = 1e15", BoxAt(1e15, 0), {}, "body.box.min"},
      {"staircase running out of the range", StaircaseTube(1e8), {}, "centerline[0].line.end"},
  };
  runner::PluginLibrary plugin(CENTERLINE_PLUGIN_PATH);
  for (const FarModelCase& c : cases) {
    SCOPED_TRACE(c.name);
    runner::Model model;
    try {
      model = runner::ParseModel(c.model, "far.json");
    } catch (const runner::ModelError& error) {
      EXPECT_EQ(error.field(), c.refusal_field);
      EXPECT_NE(error.detail().find("too far from the origin"), std::string::npos) << error.detail();
      continue;
    }
    ASSERT_TRUE(c.refusal_field.empty()) << "accepted";
    const runner::RunResult run = runner::RunModel(model, plugin, runner::RunOptions{});
    ASSERT_EQ(run.instances.size(), c.net_areas.size());
    for (std::size_t i = 0; i < run.instances.size(); ++i) {
      SCOPED_TRACE(i);
      const runner::InstanceResult& instance = run.instances[i];
      EXPECT_TRUE(instance.Complete()) << (instance.warnings.empty() ? "" : instance.warnings.front());
      ASSERT_TRUE(instance.sketch.has_value());
      EXPECT_NEAR(instance.sketch->figures.net_area, c.net_areas[i], 1e-6 * c.net_areas[i]);
    }
    EXPECT_EQ(run.ExitStatus(), 0);
    EXPECT_TRUE(run.misuse.empty());
  }
}

}  // namespace
