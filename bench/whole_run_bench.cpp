// Whole runs as a user makes them, on the runner's own code path in process: the model file read, the plug-in
// library loaded, the tube made, one update pass over every instance, and every output written into a fresh folder.
// The model is a staircase tube (outer radius 5, inner 4) of 10 to 10000 segments, lines and quarter bends in turn.
// Counters: the time per segment, and the process's peak memory so far (the cases run from small to large, so the
// figure of each case is its own peak).

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "runner/command.h"

namespace {

namespace fs = std::filesystem;

constexpr double kStraight = 20.0;
constexpr double kBendRadius = 20.0;

struct Point {
  double x, y, z;
};

Point Along(const Point& p, const Point& direction, double length) {
  return {p.x + direction.x * length, p.y + direction.y * length, p.z + direction.z * length};
}

std::string Json(const Point& p) {
  std::ostringstream out;
  out.precision(17);
  out << "[" << p.x << ", " << p.y << ", " << p.z << "]";
  return out.str();
}

// A model file of `count` segments, alternating lines and quarter bends that turn from +X to +Y or +Z and back, so
// that every coordinate grows along the centerline and the tube never meets itself.
std::string StaircaseModel(int count) {
  const Point kX{1, 0, 0};
  const Point kTurns[] = {{0, 1, 0}, {0, 0, 1}};
  const double kHalf = std::sqrt(0.5);
  std::string segments;
  int made = 0;
  Point at{0, 0, 0};
  Point heading = kX;
  for (int bends = 0; made < count; ++bends) {
    const Point end = Along(at, heading, kStraight);
    segments +=
        std::string(made == 0 ? "" : ",\n") + R"({"line": {"start": )" + Json(at) + R"(, "end": )" + Json(end) + "}}";
    at = end;
    if (++made == count) break;
    const Point next = heading.x == 1 ? kTurns[(bends / 2) % 2] : kX;
    const Point centre = Along(at, next, kBendRadius);
    const Point through = Along(Along(centre, next, -kBendRadius * kHalf), heading, kBendRadius * kHalf);
    const Point bend_end = Along(centre, heading, kBendRadius);
    segments += R"(,
{"arc": {"start": )" +
                Json(at) + R"(, "through": )" + Json(through) + R"(, "end": )" + Json(bend_end) + "}}";
    at = bend_end;
    heading = next;
    ++made;
  }
  return R"({"body": {"tube": {"outer_radius": 5, "inner_radius": 4}}, "centerline": [
)" + segments +
         "]}\n";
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
