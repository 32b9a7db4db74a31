// The tube sweep alone: the staircase centerline of 10, 200 and 2000 segments swept into one solid by the geometry
// kernel, checks included. The time per segment shows whether the sweep stays linear.

#include <benchmark/benchmark.h>

#include <vector>

#include "kernel/kernel.h"
#include "staircase.h"

namespace {

using standin::kernel::CurveShape;
using standin::kernel::SolidShape;

std::vector<CurveShape> StaircaseShapes(int segments) {
  std::vector<CurveShape> centerline;
  for (const standin::SegmentSpec& segment : bench::StaircaseCenterline(segments)) {
    centerline.push_back(segment.kind == standin::SegmentSpec::Kind::kLine
                             ? CurveShape::Line(segment.start, segment.end)
                             : CurveShape::ArcThroughPoints(segment.start, segment.through, segment.end));
  }
  return centerline;
}

void BM_TubeSweep(benchmark::State& state) {
  const std::vector<CurveShape> centerline = StaircaseShapes(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(SolidShape::Tube(centerline, bench::kOuterRadius, bench::kInnerRadius));
  }
  state.counters["per_segment"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_TubeSweep)->ArgName("segments")->Arg(10)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
