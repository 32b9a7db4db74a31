// The report page of a run of 20,000 sections, built in code (a straight tube cut every 0.1 mm, a few sections
// without a region), opened in headless Chromium and used with real mouse events through page_check.mjs: the page
// stays small; clicking a loop drawn in the 3D view picks that section, and clicking a table row shows that section
// highlighted in the view without scrolling the window off the view. The time to ready and the longest task are
// reported, since timings belong to the benchmarks.
// Skipped only where no Chromium or no Node is installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "outputs/index_page.h"
#include "shell_words.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using runner_test::FindProgram;
using runner_test::Quoted;

constexpr double kPi = 3.14159265358979323846;

geometry::LoopView Circle(double radius, int samples) {
  geometry::CurveView curve;
  curve.kind = "circle";
  curve.closed = true;
  curve.radius = radius;
  curve.center = geometry::Vec3{0, 0, 0};
  for (int i = 0; i <= samples; ++i) {
    const double t = 2 * kPi * i / samples;
    curve.samples.push_back({radius * std::cos(t), radius * std::sin(t), 0});
  }
  curve.start = curve.end = curve.samples.front();
  geometry::LoopView loop;
  loop.curves = {curve};
  loop.closed = true;
  loop.area = kPi * radius * radius;
  return loop;
}

// A straight tube (outer radius 5, bore 4) along x, cut every `spacing` mm, every 1,000th section without a
// region; each sketch's x axis is the model's y, its y axis the model's z.
runner::RunResult TubeRun(std::size_t sections, double spacing) {
  runner::RunResult run;
  run.centerline_count = 1;
  for (std::size_t i = 0; i < sections; ++i) {
    runner::InstanceResult instance;
    instance.index = i;
    const double x = spacing * (static_cast<double>(i) + 0.5);
    instance.segment.start = {x - spacing / 2, 0, 0};
    instance.segment.end = {x + spacing / 2, 0, 0};
    instance.arc_length = x;
    instance.pre_update = instance.post_update = {0, 0};
    runner::SketchResult sketch;
    sketch.view.name = "SECTION_SKETCH_" + std::to_string(i + 1);
    sketch.view.origin = {x, 0, 0};
    sketch.view.x_axis = {0, 1, 0};
    sketch.view.y_axis = {0, 0, 1};
    sketch.view.normal = {1, 0, 0};
    sketch.view.loops = {Circle(5, 64), Circle(4, 64)};
    const bool region = i % 1000 != 500;
    for (const geometry::LoopView& loop : sketch.view.loops) {
      analysis::LoopFigures figures;
      figures.closed = true;
      figures.area = loop.area;
      figures.in_region = region;
      sketch.figures.loops.push_back(figures);
    }
    sketch.figures.has_region = region;
    sketch.figures.net_area = region ? kPi * 9 : 0;
    sketch.figures.equivalent_diameter = region ? 6 : 0;
    sketch.figures.other_loop_count = region ? 0 : 2;
    if (!region) instance.warnings = {"no region around the segment"};
    instance.sketch = sketch;
    run.instances.push_back(std::move(instance));
  }
  return run;
}

// The tube's surface as the view draws a body: 48 facets round, one length.
runner::ViewGeometry TubeView(double length) {
  runner::ViewGeometry view;
  constexpr std::uint32_t kRound = 48;
  for (std::uint32_t k = 0; k < kRound; ++k) {
    const double t = 2 * kPi * k / kRound;
    for (const double x : {0.0, length}) {
      view.body.vertices.push_back({x, 5 * std::cos(t), 5 * std::sin(t)});
      view.body.normals.push_back({0, std::cos(t), std::sin(t)});
    }
    const std::uint32_t a = 2 * k, b = 2 * ((k + 1) % kRound);
    view.body.triangles.push_back({a, a + 1, b});
    view.body.triangles.push_back({b, a + 1, b + 1});
  }
  view.centerline = {{0, 0, 0}, {length, 0, 0}};
  return view;
}

TEST(DensePageInBrowser, TwentyThousandSectionsStayLightAndPickable) {
  const std::string chromium = FindProgram("CENTERLINE_CHROMIUM", {"chromium", "chromium-browser"});
  const std::string node = FindProgram("CENTERLINE_NODE", {"node", "nodejs"});
  if (chromium.empty() || node.empty()) {
    GTEST_SKIP() << "Chromium or Node is not installed; scripts/install-dependencies installs both";
  }
  constexpr std::size_t kSections = 20000;
  constexpr double kSpacing = 0.1;
  runner::RunResult run = TubeRun(kSections, kSpacing);
  runner::Model model;
  model.source = "a straight tube cut every 0.1 mm";
  std::vector<std::string> svg_names;
  for (const runner::InstanceResult& instance : run.instances) svg_names.push_back(instance.sketch->view.name + ".svg");
  runner_test::TempFolder temp;
  const fs::path page = temp.path() / "index.html";
  {
    std::ofstream out(page, std::ios::binary);
    out << runner::IndexHtml(model, run, svg_names, TubeView(kSpacing * kSections));
  }

  constexpr int kPicks = 20;
  const std::string command = Quoted(node) + " " + Quoted(CENTERLINE_PAGE_CHECK) + " " + Quoted(chromium) + " " +
                              Quoted(page.string()) + " " + Quoted((temp.path() / "profile").string()) + " " +
                              std::to_string(kPicks) + " 2>&1";
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::array<char, 65536> buffer;
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) output.append(buffer.data(), n);
  ::pclose(pipe);
  const nlohmann::json result = nlohmann::json::parse(output, nullptr, false);
  ASSERT_TRUE(result.is_object()) << output;
  ASSERT_TRUE(result["error"].is_null()) << result.dump(1);
  EXPECT_TRUE(result["consoleErrors"].empty()) << result["consoleErrors"].dump(1);

  // Light: at most 20 MB. The time to ready and the longest task after it depend on the machine's load, so they
  // are recorded with the test's result (and printed), not asserted.
  EXPECT_LE(result["bytes"].get<double>(), 20e6);
  RecordProperty("ready_ms", std::to_string(result["readyMs"].get<double>()));
  RecordProperty("longest_task_after_ready_ms", std::to_string(result["longestTaskAfterReadyMs"].get<double>()));
  std::printf("page of %zu sections: %.1f MB, ready after %.0f ms, longest task after that %.0f ms\n", kSections,
              result["bytes"].get<double>() / 1e6, result["readyMs"].get<double>(),
              result["longestTaskAfterReadyMs"].get<double>());

  // Each click on a drawn loop picks its section.
  ASSERT_EQ(result["viewPicks"].size(), static_cast<std::size_t>(kPicks)) << result.dump(1);
  for (const nlohmann::json& pick : result["viewPicks"]) {
    SCOPED_TRACE(pick.dump());
    EXPECT_EQ(pick["got"], pick["want"]);
  }
  // Each row clicked is the section shown: its row marked, its loops red in the view, the view still in the
  // window, the window where it was.
  ASSERT_EQ(result["rowPicks"].size(), static_cast<std::size_t>(kPicks)) << result.dump(1);
  for (const nlohmann::json& pick : result["rowPicks"]) {
    SCOPED_TRACE(pick.dump());
    EXPECT_EQ(pick["rowPicked"], pick["want"]);
    EXPECT_GE(pick["redPixels"].get<int>(), 100);
    EXPECT_TRUE(pick["canvasOnScreen"].get<bool>());
    EXPECT_EQ(pick["windowScrollAfter"], pick["windowScrollBefore"]);
  }
}

}  // namespace
