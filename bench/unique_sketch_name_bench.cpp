// The unique sketch name search against the literal per-candidate scan, with k sketches named SECTION_SKETCH_1 to
// SECTION_SKETCH_k in the work part, the case in which the scan tries every number up to k + 1 against every name.
// Measured both through the host (gathering the names included) and on the gathered names alone.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/tovan_open.h"
#include "sketch/unique_sketch_name.h"
#include "standin/driver.h"

namespace {

constexpr std::size_t kCallLogLimit = 1'000'000;

std::vector<std::string> NumberedNames(std::int64_t count) {
  std::vector<std::string> names;
  for (std::int64_t i = 1; i <= count; ++i)
    names.push_back(centerline::SketchNameCandidate(static_cast<std::uint64_t>(i)));
  return names;
}

void StageSketches(std::int64_t count) {
  standin::ResetSession();
  for (const std::string& name : NumberedNames(count)) standin::AddSketch(name);
  standin::ClearCallLog();
}

// Every host call is logged; keep the log from growing without bound over many iterations.
void TrimCallLog(benchmark::State& state) {
  if (standin::CallLog().size() < kCallLogLimit) return;
  state.PauseTiming();
  standin::ClearCallLog();
  state.ResumeTiming();
}

// The reference: build each candidate in turn and compare it with every name from the first, until none matches.
std::uint64_t LiteralScan(const std::vector<std::string>& names) {
  for (std::uint64_t n = 1;; ++n) {
    const std::string candidate = centerline::SketchNameCandidate(n);
    bool used = false;
    for (const std::string& name : names) {
      if (name.size() == candidate.size() && name == candidate) {
        used = true;
        break;
      }
    }
    if (!used) return n;
  }
}

void BM_MakeUniqueSketchName(benchmark::State& state) {
  StageSketches(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(centerline::MakeUniqueSketchName());
    TrimCallLog(state);
  }
  state.SetComplexityN(state.range(0));
}

void BM_LiteralScanThroughHost(benchmark::State& state) {
  StageSketches(state.range(0));
  for (auto _ : state) {
    const std::vector<std::string> names = centerline::GatherSketchNames();
    benchmark::DoNotOptimize(
        TovanOpen::TovanString(centerline::SketchNameCandidate(LiteralScan(names)), TovanOpen::TovanStringMode{2}));
    TrimCallLog(state);
  }
  state.SetComplexityN(state.range(0));
}

void BM_LowestFreeSketchNumber(benchmark::State& state) {
  const std::vector<std::string> names = NumberedNames(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(centerline::LowestFreeSketchNumber(names));
  state.SetComplexityN(state.range(0));
}

void BM_LiteralScan(benchmark::State& state) {
  const std::vector<std::string> names = NumberedNames(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(LiteralScan(names));
  state.SetComplexityN(state.range(0));
}

void SketchCounts(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(10)->Arg(1000)->Arg(20000)->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_MakeUniqueSketchName)->Apply(SketchCounts)->Complexity();
BENCHMARK(BM_LiteralScanThroughHost)->Apply(SketchCounts)->Complexity();
BENCHMARK(BM_LowestFreeSketchNumber)->Apply(SketchCounts)->Complexity();
BENCHMARK(BM_LiteralScan)->Apply(SketchCounts)->Complexity();

}  // namespace
