// The geometry kernel's plane section side by side, plane for plane: the section algorithm given the whole body,
// given only the faces whose bounds the plane crosses, and the fast path (OCCT's analytic intersectors, the section
// algorithm where they do not apply), on a staircase tube and on the same tube with B-spline walls. The planes are
// those of the creation updates: normal to each segment's chord through its mid-curve point, over 50 consecutive
// segments in the middle of the tube. The method argument is the SectionMethod: 0 fast path, 1 culled faces to the
// section algorithm, 2 whole body to the section algorithm.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <map>
#include <utility>
#include <vector>

#include "staircase_tube.h"

namespace {

using kernel::CurveShape;
using kernel::PlaneGeometry;
using kernel::SectionMethod;
using kernel::SolidShape;

constexpr std::size_t kMeasuredPlanes = 50;

struct Staircase {
  SolidShape tube;
  std::vector<PlaneGeometry> planes;
};

// The staircase tube of that many segments; `freeform`: with its faces converted to B-spline surfaces.
Staircase MakeStaircase(int segments, bool freeform) {
  const std::vector<CurveShape> centerline = bench::StaircaseCurves(segments);
  const SolidShape tube = SolidShape::Tube(centerline, bench::kOuterRadius, bench::kInnerRadius);
  Staircase staircase{freeform ? tube.ConvertedToBSplines() : tube, {}};
  for (std::size_t i : bench::MiddleRun(centerline.size(), kMeasuredPlanes)) {
    staircase.planes.push_back(bench::UpdatePlane(centerline[i]));
  }
  return staircase;
}

// The staircase, made once per run: the benchmark library calls a case several times while
// it settles the number of iterations.
const Staircase& StaircaseOf(int segments, bool freeform) {
  static std::map<std::pair<int, bool>, Staircase> made;
  const std::pair<int, bool> key{segments, freeform};
  auto found = made.find(key);
  if (found == made.end()) found = made.emplace(key, MakeStaircase(segments, freeform)).first;
  return found->second;
}

// One plane cut per iteration, the planes taken in turn.
void CutPlanes(benchmark::State& state, bool freeform) {
  const Staircase& staircase = StaircaseOf(static_cast<int>(state.range(0)), freeform);
  const auto method = static_cast<SectionMethod>(state.range(1));
  std::size_t next = 0;
  for (auto _ : state) {
    const PlaneGeometry& plane = staircase.planes[next++ % staircase.planes.size()];
    benchmark::DoNotOptimize(kernel::SectionByPlane(staircase.tube, plane, method));
  }
}

void BM_PlaneSection(benchmark::State& state) { CutPlanes(state, false); }

// The same planes on the same tube with its walls converted to B-spline surfaces: the section algorithm on the
// culled faces approximates its curves, the fast path traces them.
void BM_FreeformPlaneSection(benchmark::State& state) { CutPlanes(state, true); }

void SizesAndMethods(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"segments", "method"});
  for (SectionMethod method : {SectionMethod::kWholeBody, SectionMethod::kCulledBoolean, SectionMethod::kCulled}) {
    for (int segments : {10, 100, 1000}) benchmark->Args({segments, static_cast<int>(method)});
  }
  benchmark->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_PlaneSection)->Apply(SizesAndMethods);
BENCHMARK(BM_FreeformPlaneSection)
    ->ArgNames({"segments", "method"})
    ->Args({10, static_cast<int>(SectionMethod::kCulledBoolean)})
    ->Args({10, static_cast<int>(SectionMethod::kCulled)})
    ->Unit(benchmark::kMillisecond);

}  // namespace
