// The body's tessellation for the 3D view, as the runner asks for it (through the stand-in host's driver, with its
// tolerances), on the staircase tube of 10, 200 and 2000 segments. The faces are meshed on several threads, so the
// time is taken as the process's CPU time and as wall time.

#include <benchmark/benchmark.h>

#include "staircase.h"
#include "standin/driver.h"

namespace {

void BM_TessellateTube(benchmark::State& state) {
  standin::ResetSession();
  const standin::Tag tube = standin::AddTube(bench::StaircaseCenterline(static_cast<int>(state.range(0))),
                                             bench::kOuterRadius, bench::kInnerRadius);
  standin::MeshView mesh;
  for (auto _ : state) {
    mesh = standin::TessellateBody(tube);
    benchmark::DoNotOptimize(mesh.triangles.data());
  }
  state.counters["vertices"] = static_cast<double>(mesh.vertices.size());
  state.counters["triangles"] = static_cast<double>(mesh.triangles.size());
}

BENCHMARK(BM_TessellateTube)
    ->ArgName("segments")
    ->Arg(10)
    ->Arg(200)
    ->Arg(2000)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
