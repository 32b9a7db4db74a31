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
#include "staircase.h"
#include "standin/driver.h"

namespace {

using standin::SegmentSpec;
using standin::Tag;

constexpr char kGeneratorClass[] = "TovanOpen::CustomFeature::CenterlineExtractionSketchGenerator";
constexpr int kMeasuredInstances = 50;

struct Model {
  std::vector<Tag> instances;
};

Model StartModel(int segments, bool cull) {
  standin::ResetSession();
  standin::SetSectionCull(cull);
  standin::DefineCustomFeatureClass(kGeneratorClass);
  zelusr(nullptr, nullptr, 0);
  const std::vector<SegmentSpec> centerline = bench::StaircaseCenterline(segments);
  Model model;
  const Tag body = standin::AddTube(centerline, bench::kOuterRadius, bench::kInnerRadius);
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

void Sizes(benchmark::internal::Benchmark* benchmark, int cull) {
  benchmark->ArgNames({"segments", "cull"});
  for (int segments : {10, 100, 1000}) benchmark->Args({segments, cull});
}

void Culled(benchmark::internal::Benchmark* benchmark) { Sizes(benchmark, 1); }
void WholeBody(benchmark::internal::Benchmark* benchmark) { Sizes(benchmark, 0); }

// A culled creation update takes a tenth of a millisecond, so it is timed over twenty models' measured instances.
BENCHMARK(BM_CreationUpdate)->Apply(Culled)->Iterations(20 * kMeasuredInstances)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CreationUpdate)->Apply(WholeBody)->Iterations(kMeasuredInstances)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reupdate)->Apply(Culled)->Iterations(100 * kMeasuredInstances)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Reupdate)->Apply(WholeBody)->Iterations(100 * kMeasuredInstances)->Unit(benchmark::kMicrosecond);

}  // namespace
