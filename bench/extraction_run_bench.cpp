// The extraction of a part's centerline against the update passes that follow along it, both in one run as
// `centerline-sections PART.step --centerline extract --max-segment-length 10` makes it (without its outputs): the
// extraction's own time, as report.json gives it, against the creation pass over the instances at 10 mm spacing.
// On the three kinds of walls: the staircase tube written to a STEP file (every wall a cylinder or a torus:
// analytic), examples/PIPE.step (cylinders and freeform stretches: mixed) and the spline pipe (one B-spline wall:
// marched).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "input/model_file.h"
#include "run/model_run.h"
#include "run/plugin_library.h"
#include "staircase.h"
#include "standin/driver.h"

namespace {

namespace fs = std::filesystem;

constexpr double kSpacing = 10;

// The 100-segment staircase tube as a STEP file of its solid alone.
void WriteStaircasePart(const std::string& path) {
  standin::ResetSession();
  standin::CadFileObjects part;
  part.bodies.push_back(
      {"STAIRCASE", standin::AddTube(bench::StaircaseCenterline(100), bench::kOuterRadius, bench::kInnerRadius)});
  standin::WriteCadFile(path, part);
}

// 0: the staircase (analytic), 1: PIPE.step (mixed), 2: the spline pipe (marched).
void BM_ExtractionAgainstUpdatePasses(benchmark::State& state) {
  std::string folder = (fs::temp_directory_path() / "extraction-run-bench-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) {
    state.SkipWithError("cannot make a temporary folder");
    return;
  }
  std::string path;
  switch (state.range(0)) {
    case 0:
      path = (fs::path(folder) / "staircase.step").string();
      WriteStaircasePart(path);
      break;
    case 1:
      path = CENTERLINE_EXAMPLES_DIR "/PIPE.step";
      break;
    default:
      path = CENTERLINE_EXAMPLES_DIR "/spline_pipe_body.step";
      break;
  }
  runner::Model model = runner::ReadModelFile(path);
  model.extract_centerline = true;
  model.max_segment_length = kSpacing;
  runner::PluginLibrary plugin(CENTERLINE_PLUGIN_PATH);
  runner::RunOptions options;
  options.updates = 1;
  double extraction = 0;
  double pass = 0;
  std::size_t instances = 0;
  for (auto _ : state) {
    const runner::RunResult run = runner::RunModel(model, plugin, options);
    if (!run.extracted || run.passes.empty()) {
      state.SkipWithError("no centerline extracted");
      break;
    }
    for (const runner::ExtractedCenterline& centerline : run.extracted->centerlines) extraction += centerline.seconds;
    pass += run.passes.front().seconds;
    instances = run.instances.size();
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["instances"] = static_cast<double>(instances);
  state.counters["extraction_ms"] = 1e3 * extraction / iterations;
  state.counters["pass_ms"] = 1e3 * pass / iterations;
  state.counters["extraction_per_pass"] = pass > 0 ? extraction / pass : 0;
  fs::remove_all(folder);
}

BENCHMARK(BM_ExtractionAgainstUpdatePasses)
    ->ArgName("part")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
