// The cost of finding a centerline in a bare body against the cost of the sections that follow along it: on tubes
// of 10, 100 and 1000 segments (a staircase of lines and quarter bends), with walls on cylinders and tori (found
// exactly) or with the bends on B-spline surfaces (marched). The sections are one cut per segment of the path found,
// at its middle and normal to it, by the kernel's culled section, as each instance's section curve makes it.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "extraction/centerline_extraction.h"
#include "kernel/kernel.h"
#include "staircase.h"
#include "support/tube_fixtures.h"

namespace {

using kernel::CurveShape;
using kernel::SolidShape;

// The benchmarks' staircase, as kernel curves.
std::vector<CurveShape> StaircaseCenterline(int count) {
  std::vector<CurveShape> curves;
  for (const standin::SegmentSpec& segment : bench::StaircaseCenterline(count)) {
    curves.push_back(segment.kind == standin::SegmentSpec::Kind::kLine
                         ? CurveShape::Line(segment.start, segment.end)
                         : CurveShape::ArcThroughPoints(segment.start, segment.through, segment.end));
  }
  return curves;
}

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Per iteration, the extraction is timed; the sections along the path it found are timed apart, and the counters
// give their time and the extraction's share of it.
void BM_ExtractionAgainstSections(benchmark::State& state) {
  const int segments = static_cast<int>(state.range(0));
  const bool freeform = state.range(1) != 0;
  const SolidShape tube = SolidShape::Tube(StaircaseCenterline(segments), bench::kOuterRadius, bench::kInnerRadius);
  const SolidShape body = freeform ? fixtures::WithBendsAsBSplines(tube) : tube;
  double extraction_seconds = 0;
  double section_seconds = 0;
  for (auto _ : state) {
    const auto began = std::chrono::steady_clock::now();
    const std::vector<extraction::ExtractedCenterline> paths = extraction::ExtractCenterlines(body).paths;
    extraction_seconds += Seconds(began);
    state.PauseTiming();
    const auto cutting = std::chrono::steady_clock::now();
    for (const CurveShape& curve : paths.front().curves) {
      const kernel::PlaneGeometry plane{curve.PointAtLengthFraction(0.5), curve.TangentAtLengthFraction(0.5)};
      benchmark::DoNotOptimize(SectionByPlane(body, plane, kernel::SectionMethod::kCulled));
    }
    section_seconds += Seconds(cutting);
    state.ResumeTiming();
  }
  state.counters["sections_s"] = benchmark::Counter(section_seconds, benchmark::Counter::kAvgIterations);
  state.counters["extraction_per_sections"] = section_seconds > 0 ? extraction_seconds / section_seconds : 0;
}

BENCHMARK(BM_ExtractionAgainstSections)
    ->ArgNames({"segments", "freeform"})
    ->Args({10, 0})
    ->Args({100, 0})
    ->Args({1000, 0})
    ->Args({10, 1})
    ->Args({100, 1})
    ->Args({1000, 1})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
