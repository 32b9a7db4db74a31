// The whole run on a part as it comes out of CAD: a pipe along a spline read from a STEP file with its spline
// centerline, the centerline split into 1000 segments of equal arc length, every instance created and updated
// again, as `centerline-sections PART.step --max-segment-length L` runs it before it writes its outputs.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "geometry/segment.h"
#include "input/model_file.h"
#include "run/model_run.h"
#include "run/plugin_library.h"
#include "standin/driver.h"

namespace {

constexpr int kSegments = 1000;

// A pipe of radii 5 and 4 along a cubic B-spline of three spans that climbs in an S over about 400 mm, written with
// its centerline as a free curve. Returns the curve's length.
double WriteSplinePipe(const std::string& path) {
  const geometry::Segment spline =
      geometry::BSplineSegment({3,
                                {{0, 0, 0}, {80, 0, 0}, {150, 40, 10}, {220, 40, 60}, {300, 0, 80}, {380, 0, 80}},
                                {},
                                {0, 1, 2, 3},
                                {4, 1, 1, 4}});
  standin::ResetSession();
  standin::CadFileObjects pipe;
  pipe.bodies.push_back({"PIPE", standin::AddTube(std::vector<geometry::Segment>{spline}, 5, 4)});
  const standin::Tag curve = standin::AddCurve(spline);
  pipe.curves.push_back(curve);
  standin::WriteCadFile(path, pipe);
  return standin::DescribeCurve(curve).length;
}

void BM_SplineCenterlineInThousandSegments(benchmark::State& state) {
  std::string folder = (std::filesystem::temp_directory_path() / "cad-run-bench-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) {
    state.SkipWithError("cannot make a temporary folder");
    return;
  }
  const std::string path = (std::filesystem::path(folder) / "PIPE.step").string();
  const double length = WriteSplinePipe(path);
  runner::Model model = runner::ReadModelFile(path);
  // Half a segment short of the length, so that rounding in the length read back never adds a segment.
  model.max_segment_length = length / (kSegments - 0.5);
  runner::PluginLibrary plugin(CENTERLINE_PLUGIN_PATH);
  const runner::RunOptions options;
  std::size_t complete = 0;
  for (auto _ : state) {
    const runner::RunResult run = runner::RunModel(model, plugin, options);
    complete = 0;
    for (const runner::InstanceResult& instance : run.instances) complete += instance.Complete() ? 1 : 0;
    if (run.instances.size() != static_cast<std::size_t>(kSegments)) state.SkipWithError("not 1000 segments");
  }
  state.counters["segments"] = kSegments;
  state.counters["complete"] = static_cast<double>(complete);
  std::filesystem::remove_all(folder);
}

BENCHMARK(BM_SplineCenterlineInThousandSegments)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
