// Whole runs as a user makes them, on the runner's own code path in process: the model file read, the plug-in
// library loaded, the tube made, one update pass over every instance, and every output written into a fresh folder.
// The model is the benchmarks' staircase tube (outer radius 5, inner 4) of 10 to 10000 segments, lines and quarter
// bends in turn.
// Counters: the time per segment, and the process's peak memory so far (the cases run from small to large, so the
// figure of each case is its own peak).
// The yardstick beside them: one plane of the run cut by OCCT's section algorithm given the whole body, what a
// general slicer does without an index of the faces. The same pair on the example parts in examples/.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "extraction/centerline_extraction.h"
#include "staircase_tube.h"

namespace {

namespace fs = std::filesystem;

std::string Json(const standin::Point3d& p) {
  std::ostringstream out;
  out.precision(17);
  out << "[" << p.X << ", " << p.Y << ", " << p.Z << "]";
  return out.str();
}

// The model file of the benchmarks' staircase tube of `count` segments.
std::string StaircaseModel(int count) {
  std::string segments;
  for (const standin::SegmentSpec& segment : bench::StaircaseCenterline(count)) {
    segments += segments.empty() ? "" : ",\n";
    if (segment.kind == standin::SegmentSpec::Kind::kLine) {
      segments += R"({"line": {"start": )" + Json(segment.start) + R"(, "end": )" + Json(segment.end) + "}}";
    } else {
      segments += R"({"arc": {"start": )" + Json(segment.start) + R"(, "through": )" + Json(segment.through) +
                  R"(, "end": )" + Json(segment.end) + "}}";
    }
  }
  std::ostringstream model;
  model << R"({"body": {"tube": {"outer_radius": )" << bench::kOuterRadius << R"(, "inner_radius": )"
        << bench::kInnerRadius << "}},\n"
        << R"("centerline": [)" << segments << "]}\n";
  return model.str();
}

// A fresh folder for the case, removed with everything in it at the end.
class CaseFolder {
 public:
  CaseFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/whole-run-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~CaseFolder() {
    std::error_code error;
    fs::remove_all(path_, error);
  }
  CaseFolder(const CaseFolder&) = delete;
  CaseFolder& operator=(const CaseFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void BM_WholeRun(benchmark::State& state) {
  const int segments = static_cast<int>(state.range(0));
  const CaseFolder folder;
  runner::CommandOptions options;
  options.model_path = (folder.path() / "staircase.json").string();
  std::ofstream(options.model_path) << StaircaseModel(segments);
  options.out = (folder.path() / "out").string();
  options.plugin_path = CENTERLINE_PLUGIN_PATH;
  options.updates = 1;
  for (auto _ : state) {
    std::ostringstream summary, messages;
    if (runner::RunCommand(options, summary, messages) != runner::kExitComplete) {
      state.SkipWithError(("the run did not complete: " + messages.str()).c_str());
      break;
    }
  }
  state.counters["per_segment"] =
      benchmark::Counter(segments, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}

// One update plane per iteration, the planes of every segment in turn.
void BM_WholeBodySectionPerPlane(benchmark::State& state) {
  using kernel::SolidShape;
  const std::vector<kernel::CurveShape> centerline = bench::StaircaseCurves(static_cast<int>(state.range(0)));
  const SolidShape tube = SolidShape::Tube(centerline, bench::kOuterRadius, bench::kInnerRadius);
  std::size_t next = 0;
  for (auto _ : state) {
    const kernel::PlaneGeometry plane = bench::UpdatePlane(centerline[next++ % centerline.size()]);
    benchmark::DoNotOptimize(kernel::SectionByPlane(tube, plane, kernel::SectionMethod::kWholeBody));
  }
}

BENCHMARK(BM_WholeBodySectionPerPlane)->ArgName("segments")->Arg(200)->Unit(benchmark::kMillisecond);

// The example parts: 0, the spline pipe, whose centerline is found in the body (67.95 mm long, about 0.34 mm a
// segment); 1, PIPE.step, whose centerline the file holds (about 290 mm, about 1.45 mm a segment): about 200 segments
// each.
struct ExamplePart {
  const char* path;
  bool extract;
  double max_segment_length;
};
const ExamplePart kExampleParts[] = {{CENTERLINE_EXAMPLES_DIR "/spline_pipe_body.step", true, 0.34},
                                     {CENTERLINE_EXAMPLES_DIR "/PIPE.step", false, 1.45}};

// A whole run on an example part, as `centerline-sections PART.step --max-segment-length L` makes it with one
// update pass; per segment, the segments counted in its report.
void BM_ExamplePartWholeRun(benchmark::State& state) {
  const ExamplePart& part = kExampleParts[state.range(0)];
  const CaseFolder folder;
  runner::CommandOptions options;
  options.model_path = part.path;
  options.out = (folder.path() / "out").string();
  options.plugin_path = CENTERLINE_PLUGIN_PATH;
  options.updates = 1;
  options.max_segment_length = part.max_segment_length;
  if (part.extract) options.centerline = "extract";
  for (auto _ : state) {
    std::ostringstream summary, messages;
    if (runner::RunCommand(options, summary, messages) != runner::kExitComplete) {
      state.SkipWithError(("the run did not complete: " + messages.str()).c_str());
      break;
    }
  }
  std::ifstream report(fs::path(options.out) / "report.json");
  const std::size_t segments = nlohmann::json::parse(report)["instances"].size();
  state.counters["segments"] = static_cast<double>(segments);
  state.counters["per_segment"] = benchmark::Counter(
      static_cast<double>(segments), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The yardstick on the example parts: one plane per iteration normal to the part's centerline (found in the body)
// at evenly spaced points, cut by OCCT's section algorithm given the whole body.
void BM_ExamplePartWholeBodySectionPerPlane(benchmark::State& state) {
  const kernel::SolidShape body = kernel::SolidShape::ReadStep(kExampleParts[state.range(0)].path);
  const std::vector<extraction::ExtractedCenterline> paths = extraction::ExtractCenterlines(body).paths;
  if (paths.empty()) {
    state.SkipWithError("no centerline found");
    return;
  }
  std::vector<kernel::PlaneGeometry> planes;
  for (const kernel::CurveShape& curve : paths.front().curves) {
    for (const double fraction : {0.25, 0.5, 0.75}) {
      planes.push_back({curve.PointAtLengthFraction(fraction), curve.TangentAtLengthFraction(fraction)});
    }
  }
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        kernel::SectionByPlane(body, planes[next++ % planes.size()], kernel::SectionMethod::kWholeBody));
  }
}

BENCHMARK(BM_ExamplePartWholeBodySectionPerPlane)->ArgName("part")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExamplePartWholeRun)
    ->ArgName("part")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

BENCHMARK(BM_WholeRun)
    ->ArgName("segments")
    ->Arg(10)
    ->Arg(100)
    ->Arg(200)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(10000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace
