// The tube sweep alone: the staircase centerline of 10, 200 and 2000 segments swept into one solid by the geometry
// kernel, checks included. The time per segment shows whether the sweep stays linear.

#include <benchmark/benchmark.h>

#include <vector>

#include "staircase_tube.h"

namespace {

using standin::kernel::CurveShape;
using standin::kernel::SolidShape;

void BM_TubeSweep(benchmark::State& state) {
  const std::vector<CurveShape> centerline = bench::StaircaseCurves(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(SolidShape::Tube(centerline, bench::kOuterRadius, bench::kInnerRadius));
  }
  state.counters["per_segment"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_TubeSweep)->ArgName("segments")->Arg(10)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
