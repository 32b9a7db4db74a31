// The tube sweep alone: the staircase centerline of 10, 200, 2000 and 6000 segments swept into one solid by the
// geometry kernel, checks included, and the staircase of 200 and 2000 segments with its bends' through points
// rounded to 7 decimals, as model files written by CAD tools give them. The time per segment shows whether the sweep
// stays linear, and whether the pieces that the rounding, or the length of the run, sets slightly aslant to the
// cross-section carried along are still built on their cylinders and tori.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "staircase_tube.h"

namespace {

using kernel::CurveShape;
using kernel::SolidShape;
using standin::SegmentSpec;

std::vector<CurveShape> RoundedStaircaseCurves(int count) {
  const auto rounded = [](double x) { return std::round(x * 1e7) / 1e7; };
  std::vector<CurveShape> curves;
  for (SegmentSpec segment : bench::StaircaseCenterline(count)) {
    if (segment.kind == SegmentSpec::Kind::kArc) {
      segment.through = {rounded(segment.through.X), rounded(segment.through.Y), rounded(segment.through.Z)};
    }
    curves.push_back(bench::ShapeOf(segment));
  }
  return curves;
}

void SweepTube(benchmark::State& state, const std::vector<CurveShape>& centerline) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(SolidShape::Tube(centerline, bench::kOuterRadius, bench::kInnerRadius));
  }
  state.counters["per_segment"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TubeSweep(benchmark::State& state) {
  SweepTube(state, bench::StaircaseCurves(static_cast<int>(state.range(0))));
}

void BM_TubeSweepRoundedThroughPoints(benchmark::State& state) {
  SweepTube(state, RoundedStaircaseCurves(static_cast<int>(state.range(0))));
}

BENCHMARK(BM_TubeSweep)->ArgName("segments")->Arg(10)->Arg(200)->Arg(2000)->Arg(6000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TubeSweepRoundedThroughPoints)->ArgName("segments")->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
