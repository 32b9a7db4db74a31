// The report page of a real run, rendered by headless Chromium: the plot has one mark per section, the 3D view has
// drawn, the page's script linked the table, and the page asked for nothing beyond itself. Skipped only where no
// Chromium is installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "runner_process.h"
#include "shell_words.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using runner_test::FindProgram;
using runner_test::Quoted;

// The page's DOM after its scripts ran, from a fresh profile. The flags keep Chromium's own background services
// quiet and give WebGL a software renderer; the sandbox is left on except for root, for whom it cannot start.
std::string RenderedDom(const std::string& chromium, const fs::path& page, const fs::path& profile) {
  std::string command = Quoted(chromium) +
                        " --headless --disable-gpu --use-angle=swiftshader --enable-unsafe-swiftshader"
                        " --disable-background-networking --disable-component-update --disable-sync"
                        " --disable-quic --no-first-run --window-size=1280,1600 --virtual-time-budget=15000"
                        " --user-data-dir=" +
                        Quoted(profile.string());
  if (::geteuid() == 0) command += " --no-sandbox";
  command += " --dump-dom " + Quoted("file://" + page.string()) + " 2>/dev/null";
  std::string dom;
  FILE* output = ::popen(command.c_str(), "r");
  if (output == nullptr) return dom;
  std::array<char, 65536> buffer;
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), output)) > 0;) dom.append(buffer.data(), n);
  ::pclose(output);
  return dom;
}

TEST(IndexPageInBrowser, PlotMarksEverySectionAndTheViewDrawsWithoutNetwork) {
  const std::string chromium = FindProgram("CENTERLINE_CHROMIUM", {"chromium", "chromium-browser"});
  if (chromium.empty()) {
    GTEST_SKIP() << "Chromium is not installed (no chromium on PATH, CENTERLINE_CHROMIUM unset); "
                    "scripts/install-dependencies installs it";
  }
  runner_test::TempFolder temp;
  const fs::path out = temp.path() / "work" / "out";
  const runner_test::Outcome outcome =
      runner_test::RunRunner({"--out", out.string(), "--quiet"}, temp.path() / "work", temp.path() / "logs");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const nlohmann::json report = nlohmann::json::parse(runner_test::ReadText(out / "report.json"));
  const std::size_t sections = report["instances"].size();

  const std::string dom = RenderedDom(chromium, out / "index.html", temp.path() / "profile");
  ASSERT_NE(dom.find("</html>"), std::string::npos) << "Chromium gave no page:\n" << dom.substr(0, 2000);

  // One mark per section in the plot, each instance once.
  const std::size_t plot_begin = dom.find("<svg id=\"area-plot\"");
  ASSERT_NE(plot_begin, std::string::npos);
  const std::string plot = dom.substr(plot_begin, dom.find("</svg>", plot_begin) - plot_begin);
  std::multiset<std::string> marked;
  const std::regex mark("<g class=\"mark[^\"]*\" data-section=\"([0-9]+)\"");
  for (auto it = std::sregex_iterator(plot.begin(), plot.end(), mark); it != std::sregex_iterator(); ++it) {
    marked.insert((*it)[1].str());
  }
  ASSERT_EQ(marked.size(), sections);
  for (std::size_t i = 0; i < sections; ++i) EXPECT_EQ(marked.count(std::to_string(i)), 1u) << i;

  // The 3D view has drawn the body and the sections.
  std::smatch canvas;
  ASSERT_TRUE(std::regex_search(dom, canvas, std::regex("<canvas id=\"view-3d\"[^>]*>"))) << dom.substr(0, 2000);
  EXPECT_NE(canvas.str().find("data-ready=\"true\""), std::string::npos) << canvas.str();
  EXPECT_EQ(canvas.str().find("data-error"), std::string::npos) << canvas.str();

  // The script ran: it gave every table row its section.
  const std::regex row("<tr data-section=\"[0-9]+\"");
  EXPECT_EQ(static_cast<std::size_t>(
                std::distance(std::sregex_iterator(dom.begin(), dom.end(), row), std::sregex_iterator())),
            sections);

  // Nothing leaves the machine: the policy that allows no fetch is in force before anything else in the page,
  // no request was blocked by it, and no element names a resource by a network address.
  const std::size_t policy = dom.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none';");
  ASSERT_NE(policy, std::string::npos);
  EXPECT_LT(policy, dom.find("<style"));
  EXPECT_LT(policy, dom.find("<script"));
  EXPECT_EQ(dom.find("data-blocked"), std::string::npos) << "the page tried to load something";
  EXPECT_FALSE(std::regex_search(dom, std::regex(R"((src|href|srcset|poster|data|action)\s*=\s*"?\s*(https?:|//))")));
  EXPECT_EQ(dom.find("<link"), std::string::npos);
  EXPECT_TRUE(report["misuse"].empty());
}

}  // namespace
