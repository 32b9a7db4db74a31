#include "output_folder/output_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/section_analysis.h"
#include "kernel/kernel.h"
#include "outputs/index_page.h"
#include "outputs/report_json.h"
#include "outputs/run_outputs.h"
#include "outputs/section_plot.h"
#include "outputs/sketch_pictures.h"
#include "outputs/summary_table.h"
#include "runner_process.h"
#include "standin/driver.h"
#include "temp_folder.h"

namespace {

TEST(OutputFolder, FileNamesFromObjectNamesStayInsideTheFolder) {
  struct Case {
    const char* name;
    std::string object_name;
    std::string file_name;
  };
  const Case cases[] = {
      {"plain", "SECTION_SKETCH_12", "SECTION_SKETCH_12"},
      {"path climbing out", "../../etc/passwd", "_._.._etc_passwd"},
      {"absolute path", "/tmp/x", "_tmp_x"},
      {"hidden file", ".profile", "_profile"},
      {"parent folder", "..", "_."},
      {"blanks and symbols", "a b\\c:d*e", "a_b_c_d_e"},
      {"non-ASCII bytes", "Schnitt\xc3\xa4", "Schnitt__"},
      {"empty", "", "unnamed"},
      {"long", std::string(300, 'x'), std::string(100, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(runner::SafeFileName(c.object_name), c.file_name);
  }
}

TEST(OutputFolder, SketchesWhoseNamesReduceAlikeGetDistinctFiles) {
  runner::RunResult run;
  for (const char* name : {"A/B", "A:B", "", "A_B"}) {
    runner::InstanceResult instance;
    if (*name != '\0') {
      instance.sketch.emplace();
      instance.sketch->view.name = name;
    }
    run.instances.push_back(instance);
  }
  const std::vector<std::string> names = runner::SketchFileNames(run);
  EXPECT_EQ(names, (std::vector<std::string>{"A_B.svg", "A_B-2.svg", "", "A_B-3.svg"}));
}

// A closed circle in the sketch plane, sampled as the stand-in host samples curves for drawing.
standin::LoopView CircleLoop(double cx, double cy, double radius) {
  constexpr double kPi = 3.14159265358979323846;
  standin::CurveView curve;
  curve.kind = "circle";
  curve.closed = true;
  curve.length = 2 * kPi * radius;
  for (int i = 0; i <= 64; ++i) {
    const double a = 2 * kPi * i / 64;
    curve.samples.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a), 0});
  }
  return standin::LoopView{{curve}, true, curve.length, kPi * radius * radius};
}

double Attribute(const std::string& element, const std::string& name) {
  std::smatch match;
  const std::regex pattern(" " + name + "=\"(-?[0-9.e+-]+)\"");
  if (!std::regex_search(element, match, pattern)) return NAN;
  return std::stod(match[1]);
}

// Every drawn coordinate lies inside the picture, and the picture has one scale in x and y, which its scale bar
// states: a loop's drawn width and height are its diameter times the bar's pixels per millimetre.
TEST(OutputFolder, SketchPictureShowsEveryLoopWholeAtTheScaleOfItsBar) {
  struct Case {
    const char* name;
    std::vector<standin::LoopView> loops;
    runner::Point2 mid_point;
  };
  const Case cases[] = {
      {"annulus at the origin", {CircleLoop(0, 0, 5), CircleLoop(0, 0, 4)}, {0, 0}},
      {"far from the origin", {CircleLoop(200, -150, 5)}, {200, -150}},
      {"a second leg far away", {CircleLoop(0, 0, 5), CircleLoop(-60, 60, 5)}, {0, 0}},
      {"tiny", {CircleLoop(0.002, 0, 0.001)}, {0.002, 0}},
      {"huge", {CircleLoop(0, 0, 5000)}, {0, 0}},
      {"empty section", {}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    runner::SketchResult sketch;
    sketch.view.name = "SECTION_SKETCH_1";
    sketch.view.loops = c.loops;
    sketch.mid_point = c.mid_point;
    sketch.figures = analysis::AnalyseSection(c.loops, c.mid_point);
    const std::string svg = runner::SketchSvg(sketch);

    std::smatch match;
    ASSERT_TRUE(std::regex_search(svg, match, std::regex("viewBox=\"0 0 ([0-9.]+) ([0-9.]+)\"")));
    const double width = std::stod(match[1]);
    const double height = std::stod(match[2]);
    EXPECT_EQ(svg.find("vector-effect"), std::string::npos);  // not every viewer honours it
    const auto inside = [&](double x, double y) { return x >= 0 && x <= width && y >= 0 && y <= height; };

    // Lines, dots and text anchors.
    const std::regex element("<(line|circle|text)[^>]*>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element); it != std::sregex_iterator(); ++it) {
      const std::string e = it->str();
      const bool is_line = e.rfind("<line", 0) == 0, is_circle = e.rfind("<circle", 0) == 0;
      for (const auto& [x, y] : is_line ? std::vector<std::pair<const char*, const char*>>{{"x1", "y1"}, {"x2", "y2"}}
                                : is_circle ? std::vector<std::pair<const char*, const char*>>{{"cx", "cy"}}
                                            : std::vector<std::pair<const char*, const char*>>{{"x", "y"}}) {
        EXPECT_TRUE(inside(Attribute(e, x), Attribute(e, y))) << e;
      }
    }

    // The scale bar: the last line, with its length in millimetres in the text just after it.
    const std::size_t bar_at = svg.rfind("<line");
    const std::string bar = svg.substr(bar_at, svg.find('>', bar_at) - bar_at);
    ASSERT_TRUE(std::regex_search(svg.cbegin() + static_cast<long>(bar_at), svg.cend(), match,
                                  std::regex(">([0-9.e+-]+) mm</text>")));
    const double pixels_per_mm = (Attribute(bar, "x2") - Attribute(bar, "x1")) / std::stod(match[1]);
    ASSERT_GT(pixels_per_mm, 0);

    // Loop paths: each loop of the input is one subpath "M ... Z", in input order within its style's path.
    std::vector<std::vector<std::pair<double, double>>> drawn;
    const std::regex path_data(" d=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), path_data); it != std::sregex_iterator(); ++it) {
      std::istringstream commands((*it)[1].str());
      std::string word;
      while (commands >> word) {
        if (word == "Z") continue;
        if (word[0] == 'M') drawn.emplace_back();
        const double x = std::stod(word.substr(1));
        double y = 0;
        commands >> y;
        drawn.back().emplace_back(x, y);
      }
    }
    ASSERT_EQ(drawn.size(), c.loops.size());
    for (const auto& points : drawn) {
      double min_x = width, max_x = 0, min_y = height, max_y = 0;
      for (const auto& [x, y] : points) {
        EXPECT_TRUE(inside(x, y)) << x << " " << y;
        min_x = std::min(min_x, x), max_x = std::max(max_x, x);
        min_y = std::min(min_y, y), max_y = std::max(max_y, y);
      }
      // Every test loop is a circle of diameter 2 radius = length / pi.
      const double diameter = c.loops[&points - drawn.data()].length / 3.14159265358979323846;
      EXPECT_NEAR(max_x - min_x, diameter * pixels_per_mm, 0.01 * diameter * pixels_per_mm);
      EXPECT_NEAR(max_y - min_y, diameter * pixels_per_mm, 0.01 * diameter * pixels_per_mm);
    }
  }
}

}  // namespace

namespace {

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// An instance whose plane cuts a U-bend: the tube around the segment and the other leg's outer wall.
runner::InstanceResult UBendInstance() {
  runner::InstanceResult u_bend;
  u_bend.sketch.emplace();
  u_bend.sketch->view.name = "SECTION_SKETCH_1";
  u_bend.sketch->figures =
      analysis::AnalyseSection({CircleLoop(0, 0, 5), CircleLoop(0, 0, 4), CircleLoop(30, 0, 5)}, {0, 0});
  return u_bend;
}

// The summary counts the loops around the segment apart from those a plane also cuts elsewhere, and tells a
// handler error's text.
TEST(OutputFolder, SummaryRowsTellTheRegionFromOtherLoopsAndGiveTheHandlerError) {
  runner::RunResult run;
  runner::InstanceResult u_bend = UBendInstance();
  u_bend.pre_update = u_bend.post_update = {0};
  run.instances.push_back(u_bend);
  runner::InstanceResult failed;
  failed.index = 1;
  failed.handler_error = "pass 1: out of memory";
  run.instances.push_back(failed);

  std::istringstream table(runner::SummaryTable(run));
  std::string header, first, second;
  std::getline(table, header);
  std::getline(table, first);
  std::getline(table, second);
  const std::vector<std::string> columns = Words(header);
  const std::vector<std::string> row = Words(first);
  const auto column = [&columns](const std::string& name) {
    return static_cast<std::size_t>(std::find(columns.begin(), columns.end(), name) - columns.begin());
  };
  ASSERT_LT(column("other"), row.size()) << header;
  EXPECT_EQ(row[column("loops")], "2") << first;
  EXPECT_EQ(row[column("other")], "1") << first;
  EXPECT_NE(second.find("handler error: pass 1: out of memory"), std::string::npos) << second;
}

constexpr std::size_t kCellsBeforeTheSketch = 6;

// The texts of the cells of each row of the page's table, the header row first (tags inside cells left out), then
// the rows that the page's script writes from its table data, a value for each heading.
std::vector<std::vector<std::string>> TableCells(const std::string& html) {
  std::vector<std::vector<std::string>> rows;
  std::smatch header;
  if (!std::regex_search(html, header, std::regex("<thead><tr>(.*?)</tr>"))) return rows;
  const std::string text = header[1];
  const std::regex cell("<th[^>]*>(.*?)</th>");
  rows.emplace_back();
  for (auto c = std::sregex_iterator(text.begin(), text.end(), cell); c != std::sregex_iterator(); ++c) {
    rows.back().push_back(std::regex_replace((*c)[1].str(), std::regex("<[^>]*>"), ""));
  }
  const std::string open = "<script type=\"application/json\" id=\"table-data\">";
  const std::size_t begin = html.find(open);
  if (begin == std::string::npos) return rows;
  const std::size_t end = html.find("</script>", begin);
  for (const nlohmann::json& row : nlohmann::json::parse(html.substr(begin + open.size(), end - begin - open.size()))) {
    rows.emplace_back();
    for (const nlohmann::json& value : row) {
      rows.back().push_back(value.is_string() ? value.get<std::string>() : value.is_null() ? "" : value.dump());
    }
    // A row without a sketch holds the six cells before the sketch's; the page shows "none" and empty cells after.
    if (rows.back().size() == kCellsBeforeTheSketch) {
      rows.back().emplace_back("none");
      rows.back().resize(rows[0].size());
    }
  }
  return rows;
}

// The page's two loop columns hold the loops around the segment and the loops elsewhere, each under its heading.
TEST(OutputFolder, PageTellsTheLoopsAroundTheSegmentFromTheOtherLoops) {
  runner::RunResult run;
  runner::InstanceResult u_bend = UBendInstance();
  run.instances.push_back(u_bend);
  const std::vector<std::vector<std::string>> rows =
      TableCells(runner::IndexHtml(runner::Model{}, run, runner::SketchFileNames(run)));
  ASSERT_EQ(rows.size(), 2u);
  const auto column = [&rows](const std::string& heading) {
    return static_cast<std::size_t>(std::find(rows[0].begin(), rows[0].end(), heading) - rows[0].begin());
  };
  ASSERT_EQ(rows[1].size(), rows[0].size());
  ASSERT_LT(column("Other loops"), rows[1].size());
  ASSERT_LT(column("Loops around the segment"), rows[1].size());
  EXPECT_EQ(rows[1][column("Loops around the segment")], "2");
  EXPECT_EQ(rows[1][column("Other loops")], "1");
}

// Every row of the page's table is as wide as its header, whatever the instance's status: complete, with a problem,
// and without a sketch.
TEST(OutputFolder, PageRowsAreAsWideAsTheHeaderInEveryStatus) {
  runner::RunResult run;
  run.instances.push_back(UBendInstance());
  runner::InstanceResult problem = UBendInstance();
  problem.index = 1;
  problem.warnings.push_back("a warning");
  run.instances.push_back(problem);
  runner::InstanceResult no_sketch;
  no_sketch.index = 2;
  no_sketch.diagnostics.push_back("no sketch");
  run.instances.push_back(no_sketch);
  const std::vector<std::vector<std::string>> rows =
      TableCells(runner::IndexHtml(runner::Model{}, run, runner::SketchFileNames(run)));
  ASSERT_EQ(rows.size(), 4u);
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i].size(), rows[0].size()) << "row " << i;
  EXPECT_EQ(rows[3][kCellsBeforeTheSketch], "none");
}

// The plot rings the smallest and the largest net area at those sections, each labelled with its own value.
TEST(OutputFolder, PlotMarksTheSmallestAndLargestNetAreaAtTheirValues) {
  runner::RunResult run;
  const double radii[] = {4.5, 5.5, 5};  // net areas of the rings to radius 4: the largest in the middle
  for (std::size_t i = 0; i < 3; ++i) {
    runner::InstanceResult instance;
    instance.index = i;
    instance.arc_length = 10.0 * static_cast<double>(i);
    instance.sketch.emplace();
    instance.sketch->view.name = "SECTION_SKETCH_" + std::to_string(i + 1);
    instance.sketch->figures = analysis::AnalyseSection({CircleLoop(0, 0, radii[i]), CircleLoop(0, 0, 4)}, {0, 0});
    run.instances.push_back(instance);
  }
  const std::string svg = runner::SectionPlotSvg(run);
  const auto label = [&](const std::string& which) {
    std::smatch found;
    std::regex_search(svg, found, std::regex("class=\"extreme\"[^>]*>" + which + " ([0-9.]+) mm"));
    return found.size() > 1 ? found[1].str() : std::string();
  };
  const double pi = 3.14159265358979323846;
  EXPECT_NEAR(std::stod(label("max").empty() ? "0" : label("max")), pi * (5.5 * 5.5 - 16), 1e-4) << svg;
  EXPECT_NEAR(std::stod(label("min").empty() ? "0" : label("min")), pi * (4.5 * 4.5 - 16), 1e-4) << svg;
  EXPECT_NE(svg.find("max " + label("max") + " mm\u00b2 at 10 mm"), std::string::npos) << svg;
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// The names and texts of the files directly in a folder.
std::map<std::string, std::string> Files(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = runner_test::ReadText(entry.path());
  }
  return files;
}

// An output that cannot be written (here one whose writer fails after others were written) leaves the previous
// result whole and nothing of the new one.
// report.json, whose instances are written on several threads and put in place in the report's text, holds the
// same text as the whole report written at once: with no instance, and with several whose texts hold what looks
// like the report's own empty list of instances.
TEST(OutputFolder, ReportJsonIsTheReportWrittenAtOnce) {
  const runner_test::TempFolder temp;
  runner::Model model;
  model.source = "model.json";
  // The report names each sketch's feature as the host names it: any host object stands in for it here.
  standin::ResetSession();
  const standin::Tag feature = standin::AddCurve(kernel::CurveShape::Line({0, 0, 0}, {1, 0, 0}));
  runner::RunResult run;
  for (int count : {0, 5}) {
    SCOPED_TRACE(std::to_string(count) + " instances");
    while (static_cast<int>(run.instances.size()) < count) {
      runner::InstanceResult instance = UBendInstance();
      instance.index = run.instances.size();
      instance.sketch->view.feature = feature;
      if (instance.index == 2) instance.sketch.reset();
      if (instance.index == 3) instance.handler_error = "pass 1: \n  \"instances\": []\nend";
      run.instances.push_back(instance);
    }
    run.misuse = {"\n  \"instances\": []"};
    const std::vector<std::string> svg_names = runner::SketchFileNames(run);
    runner::WriteReportJson(temp.path(), model, run, svg_names);
    std::ifstream file(temp.path() / "report.json");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, runner::ReportJson(model, run, svg_names).dump(2) + "\n");
  }
}

TEST(OutputFolder, FailedOutputLeavesThePreviousResultWhole) {
  const runner_test::TempFolder temp;
  const fs::path out = temp.path() / "out";
  runner::WriteOutputFolder(out.string(), {}, [](const fs::path& staging) {
    runner::WriteTextFile(staging / "report.json", "previous");
    runner::WriteTextFile(staging / "SECTION_SKETCH_1.svg", "previous");
  });
  const auto previous = Files(out);
  EXPECT_THROW(runner::WriteOutputFolder(out.string(), {},
                                         [](const fs::path& staging) {
                                           runner::WriteTextFile(staging / "report.json", "new");
                                           runner::WriteTextFile(staging / "no_folder" / "index.html", "new");
                                         }),
               runner::OutputError);
  EXPECT_EQ(Files(out), previous);
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);
}

// The outputs are written on several threads; a failure on any of them is the failure of the whole.
TEST(OutputFolder, OutputThatCannotBeWrittenOnItsThreadFailsTheOutputs) {
  const runner_test::TempFolder temp;
  runner::RunResult run;  // with no body, so that body.step cannot be written
  EXPECT_THROW(runner::WriteOutputs(temp.path(), runner::Model{}, run), runner::OutputError);
  EXPECT_TRUE(fs::exists(temp.path() / "report.json"));  // the others ran to their end
}

// A step after the result is in place that fails (the trace's rename) takes the new result away again.
TEST(OutputFolder, UndoPutsThePreviousResultBack) {
  const runner_test::TempFolder temp;
  const fs::path out = temp.path() / "out";
  runner::WriteOutputFolder(
      out.string(), {}, [](const fs::path& staging) { runner::WriteTextFile(staging / "report.json", "previous"); });
  const auto previous = Files(out);
  {
    runner::OutputFolder output(out.string(), {});
    output.Stage([](const fs::path& staging) { runner::WriteTextFile(staging / "report.json", "new"); });
    output.PutInPlace();
    EXPECT_EQ(runner_test::ReadText(out / "report.json"), "new");
    output.Undo();
  }
  EXPECT_EQ(Files(out), previous);
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);
}

}  // namespace
