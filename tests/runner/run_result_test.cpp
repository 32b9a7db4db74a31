// What a run's result makes of its instances: the exit status and the warnings about a section.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "analysis/section_analysis.h"
#include "run/model_run.h"

namespace {

using runner::InstanceResult;
using runner::RunResult;

constexpr double kPi = 3.14159265358979323846;

// An arc of the circle about (cx, cy) from angle `from` to `to` (radians), sampled as the host samples curves for
// drawing: a whole turn is a closed loop, anything less an open one.
standin::LoopView ArcLoop(double cx, double cy, double radius, double from, double to) {
  standin::CurveView curve;
  curve.closed = std::fabs(to - from - 2 * kPi) < 1e-12;
  curve.kind = curve.closed ? "circle" : "arc";
  curve.length = radius * (to - from);
  for (int i = 0; i <= 64; ++i) {
    const double a = from + (to - from) * i / 64;
    curve.samples.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a), 0});
  }
  const double area = curve.closed ? kPi * radius * radius : 0;
  return standin::LoopView{{curve}, curve.closed, curve.length, area};
}

// One instance that ended with its sketch, the annulus of a tube, after two clean passes.
RunResult CleanRun() {
  InstanceResult instance;
  instance.pre_update = instance.post_update = {0, 0};
  instance.diagnostics_by_pass = instance.listing_window_by_pass = {{}, {}};
  instance.datum_plane = runner::DatumPlaneResult{"DatumPlaneFeature", {0, 0, 0}, {0, 0, 1}};
  instance.section_curve = runner::SectionCurveResult{"SectionCurveFeature", 2};
  instance.sketch.emplace();
  instance.sketch->view.name = "SECTION_SKETCH_1";
  instance.sketch->view.loops = {ArcLoop(0, 0, 5, 0, 2 * kPi), ArcLoop(0, 0, 4, 0, 2 * kPi)};
  instance.sketch->figures = analysis::AnalyseSection(instance.sketch->view.loops, {0, 0});
  instance.warnings = runner::SectionWarnings(instance);
  RunResult run;
  run.instances.push_back(instance);
  return run;
}

TEST(RunResult, ExitStatusIsOneForEveryWayAnInstanceOrTheRunIsSpoilt) {
  struct Case {
    const char* name;
    std::function<void(RunResult&)> spoil;
    int exit_status;
  };
  const Case cases[] = {
      {"clean", [](RunResult&) {}, 0},
      {"diagnostic after the last pass",
       [](RunResult& run) { run.instances[0].diagnostics = run.instances[0].diagnostics_by_pass[1] = {"bad"}; }, 1},
      {"diagnostic in an earlier pass only", [](RunResult& run) { run.instances[0].diagnostics_by_pass[0] = {"bad"}; },
       1},
      {"warning", [](RunResult& run) { run.instances[0].warnings = {"empty section"}; }, 1},
      {"handler error", [](RunResult& run) { run.instances[0].handler_error = "pass 1: out of memory"; }, 1},
      {"non-zero handler result", [](RunResult& run) { run.instances[0].post_update[1] = 1001; }, 1},
      {"handler that did not return", [](RunResult& run) { run.instances[0].pre_update[0].reset(); }, 1},
      {"no sketch", [](RunResult& run) { run.instances[0].sketch.reset(); }, 1},
      {"misuse", [](RunResult& run) { run.misuse = {"Builder #12 is still alive"}; }, 1},
      {"listing-window report during the update",
       [](RunResult& run) {
         run.listing_window = run.instances[0].listing_window_by_pass[0] = {"Injected host fault"};
       },
       1},
      {"listing-window line of the registration", [](RunResult& run) { run.listing_window = {"a line"}; }, 1},
      {"feature that no instance declares",
       [](RunResult& run) {
         run.orphans = {{25, "DatumPlaneFeature", "DatumPlaneFeature", ""}};
       },
       1},
      {"planned fault that never fired",
       [](RunResult& run) {
         run.fail_at = runner::FailAt{"Builder::Commit", 3};
         run.fail_at_calls = 2;
       },
       1},
      {"planned fault that fired and left no trace",
       [](RunResult& run) {
         run.fail_at = runner::FailAt{"Builder::Commit", 3};
         run.fail_at_calls = 3;
         run.fail_at_raised = true;
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult run = CleanRun();
    c.spoil(run);
    EXPECT_EQ(run.ExitStatus(), c.exit_status);
  }
}

// A loop that does not close (here a section whose outer circle lost a piece) is warned about, so that the
// instance is not complete although its figures still have a region.
TEST(RunResult, OpenLoopOfASectionIsWarned) {
  InstanceResult instance = CleanRun().instances[0];
  instance.sketch->view.loops = {ArcLoop(0, 0, 5, 0, 1.5 * kPi), ArcLoop(0, 0, 4, 0, 2 * kPi)};
  instance.sketch->figures = analysis::AnalyseSection(instance.sketch->view.loops, {0, 0});
  instance.warnings = runner::SectionWarnings(instance);
  EXPECT_EQ(instance.warnings, std::vector<std::string>{"the section has 1 open loop(s)"});
  EXPECT_FALSE(instance.Complete());
}

}  // namespace
