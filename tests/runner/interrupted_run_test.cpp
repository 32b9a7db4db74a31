// A run killed at any moment must leave the output folder either absent or holding a complete result (the previous
// one, or the new one when the kill came after it was in place), never a partial one; the next run recovers.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "runner_process.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using runner_test::Outcome;
using runner_test::RunnerProcess;

// A straight tube of many short segments: long enough a run to be killed in every phase.
std::string LongTubeModel() {
  std::string segments;
  constexpr int kSegments = 150;
  for (int i = 0; i < kSegments; ++i) {
    if (i > 0) segments += ", ";
    segments += R"({"line": {"start": [)" + std::to_string(4 * i) + R"(, 0, 0], "end": [)" + std::to_string(4 * i + 4) +
                R"(, 0, 0]}})";
  }
  return R"({"body": {"tube": {"outer_radius": 1.5, "inner_radius": 1}}, "centerline": [)" + segments + "]}";
}

// The number of passes of the complete result in `folder`; fails the test when the folder holds a partial one.
std::size_t PassesOfCompleteResult(const fs::path& folder) {
  const fs::path report_file = folder / "report.json";
  EXPECT_TRUE(fs::exists(report_file)) << "output folder without a report";
  if (!fs::exists(report_file)) return 0;
  const Json report = Json::parse(runner_test::ReadText(report_file));
  for (const char* file : {"index.html", "sections.step", "body.step"}) {
    EXPECT_TRUE(fs::exists(folder / file)) << file;
  }
  for (const Json& instance : report["instances"]) {
    if (instance["sketch"].is_object()) {
      EXPECT_TRUE(fs::exists(folder / instance["sketch"]["svg"].get<std::string>()));
    }
  }
  return report["passes"].size();
}

TEST(InterruptedRunTest, KilledRunNeverLeavesAPartialResult) {
  const runner_test::TempFolder temp;
  const fs::path model = temp.Write("work/long.json", LongTubeModel());
  const fs::path out = temp.path() / "work" / "out";
  auto run = [&](const std::string& updates) {
    return std::make_unique<RunnerProcess>(
        std::vector<std::string>{model.string(), "--out", out.string(), "--quiet", "--updates", updates},
        temp.path() / "work", temp.path() / "logs");
  };

  const auto began = std::chrono::steady_clock::now();
  const Outcome previous = run("2")->Wait();
  ASSERT_EQ(previous.status, 0) << previous.err;
  const auto full_run = std::chrono::steady_clock::now() - began;
  ASSERT_EQ(PassesOfCompleteResult(out), 2u);

  for (int tenth = 1; tenth <= 10; ++tenth) {
    SCOPED_TRACE("killed after " + std::to_string(tenth * 10) + "% of a full run");
    auto interrupted = run("3");
    std::this_thread::sleep_for(full_run * tenth / 10);
    interrupted->Kill(SIGKILL);
    interrupted->Wait();
    if (fs::exists(out)) {
      const std::size_t passes = PassesOfCompleteResult(out);
      EXPECT_TRUE(passes == 2 || passes == 3) << passes;
    }
  }

  const Outcome next = run("2")->Wait();
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(PassesOfCompleteResult(out), 2u);
  // What the killed runs left beside the folder is cleared, with no note of anything kept.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(temp.path() / "work")) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"long.json", "out"}));
  EXPECT_TRUE(next.err.empty()) << next.err;
}

}  // namespace
