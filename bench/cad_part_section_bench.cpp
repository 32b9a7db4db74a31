// Plane sections of the parts in examples/, plane for plane: the spline pipe (a freeform tube whose walls and caps
// are B-spline and planar faces) and PIPE.step (straights, bends and a freeform stretch), cut at evenly spaced
// planes normal to the centerline the extraction finds, the first and last within a hair of the end caps. Each
// plane is timed on its own, its least time over the iterations taken (the machine's other work only adds); the
// counters give the median and the slowest plane, the slowest over the median, and how many planes left the fast
// path for the general section algorithm.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include "extraction/centerline_extraction.h"
#include "kernel/kernel.h"
#include "kernel/section_faces.h"

namespace {

using kernel::CurveShape;
using kernel::PlaneGeometry;
using kernel::SolidShape;

const char* const kParts[] = {CENTERLINE_EXAMPLES_DIR "/spline_pipe_body.step", CENTERLINE_EXAMPLES_DIR "/PIPE.step"};

// `count` planes normal to the path at equal steps of its length, from 1e-3 of a step past its start to as far
// short of its end: planes that cross the end caps' edges where the path starts and ends on them.
std::vector<PlaneGeometry> PlanesAlong(const extraction::ExtractedCenterline& path, int count) {
  std::vector<double> lengths;
  for (const CurveShape& curve : path.curves) lengths.push_back(curve.Length());
  double total = 0;
  for (double length : lengths) total += length;
  std::vector<PlaneGeometry> planes;
  const double step = total / (count - 1);
  for (int k = 0; k < count; ++k) {
    double at = std::clamp(k * step, 1e-3 * step, total - 1e-3 * step);
    std::size_t i = 0;
    while (i + 1 < lengths.size() && at > lengths[i]) at -= lengths[i++];
    const double fraction = std::clamp(at / lengths[i], 0.0, 1.0);
    planes.push_back(
        {path.curves[i].PointAtLengthFraction(fraction), path.curves[i].TangentAtLengthFraction(fraction)});
  }
  return planes;
}

void BM_CadPartPlaneSection(benchmark::State& state) {
  const SolidShape body = SolidShape::ReadStep(kParts[state.range(0)]);
  const std::vector<extraction::ExtractedCenterline> paths = extraction::ExtractCenterlines(body).paths;
  if (paths.empty()) {
    state.SkipWithError("no centerline found");
    return;
  }
  const std::vector<PlaneGeometry> planes = PlanesAlong(paths.front(), static_cast<int>(state.range(1)));
  int off_fast_path = 0;
  for (const PlaneGeometry& plane : planes) off_fast_path += kernel::internal::TakesTheFastPath(body, plane) ? 0 : 1;
  std::vector<double> seconds(planes.size(), std::numeric_limits<double>::infinity());
  for (auto _ : state) {
    for (std::size_t k = 0; k < planes.size(); ++k) {
      const auto began = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(SectionByPlane(body, planes[k], kernel::SectionMethod::kCulled));
      seconds[k] =
          std::min(seconds[k], std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
    }
  }
  std::vector<double> sorted = seconds;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  const double slowest = sorted.back();
  state.counters["planes"] = static_cast<double>(planes.size());
  state.counters["median_ms"] = 1e3 * median;
  state.counters["slowest_ms"] = 1e3 * slowest;
  state.counters["slowest_per_median"] = median > 0 ? slowest / median : 0;
  state.counters["off_fast_path"] = off_fast_path;
}

// The extraction of the part's centerline against the sections that follow along it at 10 mm spacing (at least
// two planes), each timed on its own as above.
void BM_CadPartExtractionAgainstSections(benchmark::State& state) {
  const SolidShape body = SolidShape::ReadStep(kParts[state.range(0)]);
  double extraction_seconds = 0;
  double section_seconds = 0;
  for (auto _ : state) {
    const auto began = std::chrono::steady_clock::now();
    const std::vector<extraction::ExtractedCenterline> paths = extraction::ExtractCenterlines(body).paths;
    extraction_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    if (paths.empty()) {
      state.SkipWithError("no centerline found");
      return;
    }
    state.PauseTiming();
    const int count = std::max(2, static_cast<int>(paths.front().length / 10) + 1);
    const auto cutting = std::chrono::steady_clock::now();
    for (const PlaneGeometry& plane : PlanesAlong(paths.front(), count)) {
      benchmark::DoNotOptimize(SectionByPlane(body, plane, kernel::SectionMethod::kCulled));
    }
    section_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - cutting).count();
    state.ResumeTiming();
  }
  state.counters["sections_ms"] = benchmark::Counter(1e3 * section_seconds, benchmark::Counter::kAvgIterations);
  state.counters["extraction_per_sections"] = section_seconds > 0 ? extraction_seconds / section_seconds : 0;
}

BENCHMARK(BM_CadPartExtractionAgainstSections)
    ->ArgName("part")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The argument picks the example: 0 the spline pipe, 1 PIPE.step.
BENCHMARK(BM_CadPartPlaneSection)
    ->ArgNames({"part", "planes"})
    ->Args({0, 201})
    ->Args({1, 201})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
