// The cost of finding a centerline in a bare body against the cost of the sections that follow along it: on tubes
// of 10, 100 and 1000 segments (a staircase of lines and quarter bends), with walls on cylinders and tori (found
// exactly) or with the bends on B-spline surfaces (marched). The sections are one cut per segment of the path found,
// at its middle and normal to it, by the kernel's culled section, as each instance's section curve makes it.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "kernel/centerline_extraction.h"
#include "kernel/kernel.h"
#include "kernel/tube_fixtures.h"

namespace {

using standin::kernel::CurveShape;
using standin::kernel::Point3d;
using standin::kernel::SolidShape;

constexpr double kStraight = 20.0;
constexpr double kBendRadius = 20.0;

Point3d Along(const Point3d& p, const Point3d& direction, double length) {
  return {p.X + direction.X * length, p.Y + direction.Y * length, p.Z + direction.Z * length};
}

// A centerline of `count` segments, alternating lines and quarter bends that turn from +X to +Y or +Z and back.
// Every coordinate grows monotonically along it, so the tube never runs into itself.
std::vector<CurveShape> StaircaseCenterline(int count) {
  const Point3d kX{1, 0, 0};
  const Point3d kTurns[] = {{0, 1, 0}, {0, 0, 1}};
  const double kHalf = std::sqrt(0.5);
  std::vector<CurveShape> centerline;
  Point3d at{0, 0, 0};
  Point3d heading = kX;
  int bends = 0;
  while (static_cast<int>(centerline.size()) < count) {
    const Point3d end = Along(at, heading, kStraight);
    centerline.push_back(CurveShape::Line(at, end));
    at = end;
    if (static_cast<int>(centerline.size()) == count) break;
    const bool leaving_x = heading.X == 1;
    const Point3d next = leaving_x ? kTurns[(bends / 2) % 2] : kX;
    const Point3d centre = Along(at, next, kBendRadius);
    const Point3d through = Along(Along(centre, next, -kBendRadius * kHalf), heading, kBendRadius * kHalf);
    const Point3d bend_end = Along(centre, heading, kBendRadius);
    centerline.push_back(CurveShape::ArcThroughPoints(at, through, bend_end));
    at = bend_end;
    heading = next;
    ++bends;
  }
  return centerline;
}

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Per iteration, the extraction is timed; the sections along the path it found are timed apart, and the counters
// give their time and the extraction's share of it.
void BM_ExtractionAgainstSections(benchmark::State& state) {
  const int segments = static_cast<int>(state.range(0));
  const bool freeform = state.range(1) != 0;
  const SolidShape tube = SolidShape::Tube(StaircaseCenterline(segments), 5.0, 4.0);
  const SolidShape body = freeform ? standin::kernel::fixtures::WithBendsAsBSplines(tube) : tube;
  double extraction_seconds = 0;
  double section_seconds = 0;
  for (auto _ : state) {
    const auto began = std::chrono::steady_clock::now();
    const std::vector<standin::kernel::ExtractedCenterline> paths = standin::kernel::ExtractCenterlines(body);
    extraction_seconds += Seconds(began);
    state.PauseTiming();
    const auto cutting = std::chrono::steady_clock::now();
    for (const CurveShape& curve : paths.front().curves) {
      const standin::kernel::PlaneGeometry plane{curve.PointAtLengthFraction(0.5), curve.TangentAtLengthFraction(0.5)};
      benchmark::DoNotOptimize(SectionByPlane(body, plane, standin::kernel::SectionMethod::kCulled));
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
