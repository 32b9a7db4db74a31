// The cost of updating one instance as centerlines grow: the creation update (pre and post) and the re-update of
// an instance on tubes of 10, 100 and 1000 segments, with the stand-in's section culled to the faces the plane
// crosses or handed the whole body, and the share of an update spent in the geometry kernel's section.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <vector>

#include "plugin/entry_points.h"
#include "standin/driver.h"

namespace {

using standin::Point3d;
using standin::SegmentSpec;
using standin::Tag;

constexpr char kGeneratorClass[] = "TovanOpen::CustomFeature::CenterlineExtractionSketchGenerator";
constexpr double kStraight = 20.0;
constexpr double kBendRadius = 20.0;
constexpr int kMeasuredInstances = 50;

Point3d Along(const Point3d& p, const Point3d& direction, double length) {
  return {p.X + direction.X * length, p.Y + direction.Y * length, p.Z + direction.Z * length};
}

// A centerline of `count` segments, alternating lines and quarter bends that turn from +X to +Y or +Z and back.
// Every coordinate grows monotonically along it, so the tube never runs into itself.
std::vector<SegmentSpec> StaircaseCenterline(int count) {
  const Point3d kX{1, 0, 0};
  const Point3d kTurns[] = {{0, 1, 0}, {0, 0, 1}};
  const double kHalf = std::sqrt(0.5);
  std::vector<SegmentSpec> centerline;
  Point3d at{0, 0, 0};
  Point3d heading = kX;
  int bends = 0;
  while (static_cast<int>(centerline.size()) < count) {
    const Point3d end = Along(at, heading, kStraight);
    centerline.push_back({SegmentSpec::Kind::kLine, at, {}, end});
    at = end;
    if (static_cast<int>(centerline.size()) == count) break;
    // A quarter bend from `heading` to `next`: centre at at + r * next, end at centre + r * heading.
    const bool leaving_x = heading.X == 1;
    const Point3d next = leaving_x ? kTurns[(bends / 2) % 2] : kX;
    const Point3d centre = Along(at, next, kBendRadius);
    const Point3d through = Along(Along(centre, next, -kBendRadius * kHalf), heading, kBendRadius * kHalf);
    const Point3d bend_end = Along(centre, heading, kBendRadius);
    centerline.push_back({SegmentSpec::Kind::kArc, at, through, bend_end});
    at = bend_end;
    heading = next;
    ++bends;
  }
  return centerline;
}

struct Model {
  std::vector<Tag> instances;
};

Model StartModel(int segments, bool cull) {
  standin::ResetSession();
  standin::SetSectionCull(cull);
  standin::DefineCustomFeatureClass(kGeneratorClass);
  zelusr(nullptr, nullptr, 0);
  const std::vector<SegmentSpec> centerline = StaircaseCenterline(segments);
  Model model;
  const Tag body = standin::AddTube(centerline, 5.0, 4.0);
  for (std::size_t i = 0; i < centerline.size(); ++i) {
    const Tag instance = standin::AddCustomFeature(kGeneratorClass);
    standin::SetTagAttribute(instance, "SelectedBodies", body);
    standin::SetTagAttribute(instance, "SegmentAttributeName", standin::AddCurve(centerline[i]));
    standin::SetIntegerAttribute(instance, "SegmentIndexAttributeName", static_cast<int>(i));
    model.instances.push_back(instance);
  }
  return model;
}

// The instances measured: a run of consecutive segments in the middle of the centerline, so that lines and bends
// are measured alike whatever its length.
std::vector<Tag> MeasuredInstances(const Model& model) {
  const std::size_t count = std::min<std::size_t>(kMeasuredInstances, model.instances.size());
  const auto first = model.instances.begin() + static_cast<std::ptrdiff_t>((model.instances.size() - count) / 2);
  return std::vector<Tag>(first, first + static_cast<std::ptrdiff_t>(count));
}

void ReportSectionShare(benchmark::State& state, double section_seconds, double total_seconds) {
  state.counters["section_share"] = total_seconds > 0 ? section_seconds / total_seconds : 0;
}

// One creation update (pre and post) per iteration, each on an instance that has no features yet; when every
// measured instance has been created, the model is built afresh outside the timing.
void BM_CreationUpdate(benchmark::State& state) {
  const int segments = static_cast<int>(state.range(0));
  const bool cull = state.range(1) != 0;
  std::vector<Tag> measured = MeasuredInstances(StartModel(segments, cull));
  std::size_t next = 0;
  double section_seconds = 0;
  double total_seconds = 0;
  for (auto _ : state) {
    if (next == measured.size()) {
      state.PauseTiming();
      measured = MeasuredInstances(StartModel(segments, cull));
      next = 0;
      state.ResumeTiming();
    }
    const double section_before = standin::SectionSeconds();
    const auto began = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(standin::UpdateCustomFeature(measured[next++]));
    total_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    section_seconds += standin::SectionSeconds() - section_before;
    state.PauseTiming();
    standin::ClearCallLog();
    state.ResumeTiming();
  }
  ReportSectionShare(state, section_seconds, total_seconds);
}

// One update per iteration of an instance whose features all exist already.
void BM_Reupdate(benchmark::State& state) {
  const Model model = StartModel(static_cast<int>(state.range(0)), state.range(1) != 0);
  const std::vector<Tag> measured = MeasuredInstances(model);
  for (Tag instance : measured) standin::UpdateCustomFeature(instance);
  standin::ClearCallLog();
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(standin::UpdateCustomFeature(measured[next++ % measured.size()]));
    standin::ClearCallLog();
  }
}

void SizesAndCull(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"segments", "cull"});
  for (int cull : {1, 0}) {
    for (int segments : {10, 100, 1000}) benchmark->Args({segments, cull});
  }
  benchmark->Iterations(kMeasuredInstances)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_CreationUpdate)->Apply(SizesAndCull);
BENCHMARK(BM_Reupdate)->Apply(SizesAndCull)->Iterations(100 * kMeasuredInstances)->Unit(benchmark::kMicrosecond);

}  // namespace
