// A CAD part as the model, where the run takes the file's curves for the centerline: a centerline that stops at the
// centre of a domed end is carried on to the dome's apex and sectioned there, and a chain of curves that leaves the
// body is no centerline of it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "input/model_file.h"
#include "run/model_run.h"
#include "run/plugin_library.h"
#include "support/tube_fixtures.h"
#include "temp_folder.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A straight piece 40 mm along +X with a half sphere on its far end (radius 5), with its centerline from the flat
// end to the dome's centre and, when asked, a stray curve beside it, written as one STEP part.
runner::Model DomedPart(const std::string& path, double inner_radius, bool stray_curve) {
  kernel::CadFileWriting writing;
  writing.solids.push_back({"DOMED", fixtures::DomedTube(40, 5, inner_radius)});
  writing.curves.push_back(kernel::CurveShape::Line({0, 0, 0}, {40, 0, 0}));
  if (stray_curve) writing.curves.push_back(kernel::CurveShape::Line({0, 20, 0}, {40, 20, 0}));
  kernel::WriteCadFile(path, writing);
  runner::Model model = runner::ReadModelFile(path);
  model.max_segment_length = 5;
  return model;
}

TEST(CenterlineEndsRun, ACenterlineThatStopsAtADomesCentreIsCarriedOnToItsApex) {
  struct DomeCase {
    const char* name;
    double inner_radius;
    double last_area;  // the section 2.5 mm before the apex
  };
  const DomeCase cases[] = {
      {"rod", 0, kPi * (25 - 6.25)},
      {"tube", 4, kPi * ((25 - 6.25) - (16 - 6.25))},
  };
  runner_test::TempFolder temp;
  runner::PluginLibrary plugin(CENTERLINE_PLUGIN_PATH);
  for (const DomeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const runner::Model model =
        DomedPart((temp.path() / (std::string(c.name) + ".step")).string(), c.inner_radius, false);
    const runner::RunResult run = runner::RunModel(model, plugin, runner::RunOptions{});
    ASSERT_EQ(run.extensions.size(), 1u);  // the flat end needs none
    const runner::CenterlineExtension& extension = run.extensions[0];
    EXPECT_FALSE(extension.at_start);
    EXPECT_LT(geometry::Distance(extension.from, {40, 0, 0}), 1e-9);
    EXPECT_LT(geometry::Distance(extension.to, {45, 0, 0}), 1e-6);
    ASSERT_EQ(run.instances.size(), 9u);  // 8 pieces of the straight run, 1 of the dome
    const runner::InstanceResult& last = run.instances.back();
    EXPECT_NEAR(last.arc_length, 42.5, 1e-6);
    ASSERT_TRUE(last.sketch);
    EXPECT_NEAR(last.sketch->figures.net_area, c.last_area, 1e-6);
    EXPECT_EQ(run.ExitStatus(), 0) << (last.warnings.empty() ? "" : last.warnings.front());
    EXPECT_TRUE(run.leaving_centerlines.empty());
  }
}

TEST(CenterlineEndsRun, AChainOfCurvesThatLeavesTheBodyIsLeftOut) {
  runner_test::TempFolder temp;
  runner::PluginLibrary plugin(CENTERLINE_PLUGIN_PATH);
  const runner::Model model = DomedPart((temp.path() / "stray.step").string(), 4, true);
  const runner::RunResult run = runner::RunModel(model, plugin, runner::RunOptions{});
  ASSERT_EQ(run.leaving_centerlines.size(), 1u);
  EXPECT_EQ(run.leaving_centerlines[0].centerline, 1u);  // the stray curve, numbered as in the file
  EXPECT_EQ(run.centerline_count, 1u);
  for (const runner::InstanceResult& instance : run.instances) EXPECT_EQ(instance.centerline, 0u);
  EXPECT_EQ(run.instances.size(), 9u);
  EXPECT_EQ(run.ExitStatus(), 1);
}

}  // namespace
