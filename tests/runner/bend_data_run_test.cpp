// The bend table, the centerline's shape and the bend-zone checks as the runner writes them: a tube built from a
// known bend program through a model file of lines and arcs, read back from bends.csv, sections.csv, report.json
// and index.html; and the checks of the sections on bends on given figures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/bend_table.h"
#include "geometry/chain_rules.h"
#include "geometry/segment.h"
#include "model_text.h"
#include "outputs/csv_text.h"
#include "run/bend_data.h"
#include "runner_process.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using geometry::Segment;
using geometry::Vec3;
using Json = nlohmann::json;
using runner_test::CsvRows;
using runner_test::TubeModel;

// The bound on a figure read back from a CSV: the tables write about ten significant digits (runner::kCsvTolerance
// of the value), on top of what the figure is computed to.
double CsvBound(double expected, double computed = 1e-9) {
  return computed + runner::kCsvTolerance * std::abs(expected);
}

std::size_t Column(const std::vector<std::string>& header, const std::string& name) {
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (header[i] == name) return i;
  }
  ADD_FAILURE() << "no column " << name;
  return 0;
}

// Where the lines through two straights meet (the closest point of the first to the second).
Vec3 Corner(const Segment& before, const Segment& after) {
  const Vec3 d1 = geometry::SegmentTangent(before, true), d2 = geometry::SegmentTangent(after, false);
  const Vec3 w{before.end[0] - after.start[0], before.end[1] - after.start[1], before.end[2] - after.start[2]};
  const auto dot = [](const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  const double b = dot(d1, d2), d = dot(d1, w), e = dot(d2, w);
  const double t = (b * e - d) / (1 - b * b);
  return {before.end[0] + t * d1[0], before.end[1] + t * d1[1], before.end[2] + t * d1[2]};
}

struct ProgramCase {
  const char* name;
  analysis::BendProgram program;
  std::vector<std::string> extra_args;
  int exit_status;
  std::vector<std::string> summary_lines;  // bend warnings expected on the terminal, in order
};

// Bends of different planes, angles and radii, with straights on both sides of each (so every bend is a corner of
// two straights): read back from bends.csv as built, their corners where the straights meet, every section's
// curvature that of its segment, and the bend warnings listed where the program earns them.
TEST(BendDataRun, BendsCsvReadsBackTheBendProgramOfTheTube) {
  const analysis::BendProgram staircase{
      {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {{30, 0, 90, 20}, {15, 90, 45, 20}, {25, -120, 60, 15}}, 30};
  const analysis::BendProgram one_die{{5, -3, 2}, {0, 0, 1}, {1, 1, 0}, {{20, 0, 30, 12}, {40, 180, 150, 12}}, 18};
  const std::string second_die =
      "centerline 0: bend 3: its radius of 15 mm differs from the most common radius of 20 mm: it needs a second "
      "bend die";
  const ProgramCase cases[] = {
      {"a second die is a note: the status stays 0", staircase, {}, 0, {second_die}},
      {"a short straight below --min-straight ends with status 1",
       staircase,
       {"--min-straight", "20"},
       1,
       {"centerline 0: bend 2: the straight before it, 15 mm, is shorter than the minimum straight of 20 mm",
        second_die}},
      {"every straight long enough", one_die, {"--min-straight", "18"}, 0, {}},
  };
  for (const ProgramCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Segment> segments = analysis::SegmentsFromBendTable(c.program);
    runner_test::TempFolder temp;
    const fs::path model = temp.Write("work/model.json", TubeModel(segments));
    const fs::path out = temp.path() / "work" / "out";
    std::vector<std::string> args{model.string(), "--out", out.string(), "--quiet"};
    args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
    const runner_test::Outcome outcome = runner_test::RunRunner(args, temp.path() / "work", temp.path() / "logs");
    ASSERT_EQ(outcome.status, c.exit_status) << outcome.out << outcome.err;

    // bends.csv: start, one row per bend, end.
    const auto rows = CsvRows(runner_test::ReadText(out / "bends.csv"));
    const std::size_t bends = c.program.bends.size();
    ASSERT_EQ(rows.size(), bends + 3);
    const auto& header = rows[0];
    const auto value = [&](std::size_t row, const char* column) {
      return std::stod(rows[row][Column(header, column)]);
    };
    EXPECT_EQ(rows[1][Column(header, "kind")], "start");
    EXPECT_EQ(rows.back()[Column(header, "kind")], "end");
    for (std::size_t k = 0; k < 3; ++k) {
      const char* const axis[] = {"x_mm", "y_mm", "z_mm"};
      EXPECT_NEAR(value(1, axis[k]), c.program.start[k], CsvBound(c.program.start[k]));
    }
    std::size_t line_before = 0;  // the index of the straight before each bend among the segments
    for (std::size_t b = 0; b < bends; ++b) {
      SCOPED_TRACE("bend " + std::to_string(b + 1));
      const analysis::BendStep& step = c.program.bends[b];
      const std::size_t row = b + 2;
      EXPECT_EQ(rows[row][Column(header, "kind")], "bend");
      EXPECT_EQ(rows[row][Column(header, "bend")], std::to_string(b + 1));
      EXPECT_NEAR(value(row, "length_mm"), step.length_mm, CsvBound(step.length_mm));
      EXPECT_NEAR(value(row, "rotation_deg"), step.rotation_deg, CsvBound(step.rotation_deg));
      EXPECT_NEAR(value(row, "angle_deg"), step.angle_deg, CsvBound(step.angle_deg));
      EXPECT_NEAR(value(row, "radius_mm"), step.radius_mm, CsvBound(step.radius_mm));
      EXPECT_NEAR(value(row, "arc_mm"), step.radius_mm * step.angle_deg * 3.14159265358979323846 / 180,
                  CsvBound(step.radius_mm * step.angle_deg * 3.14159265358979323846 / 180));
      // The corner where the straights before and after meet, from the segments the tube was built of.
      ASSERT_EQ(segments[line_before].kind, Segment::Kind::kLine);
      const Vec3 corner = Corner(segments[line_before], segments[line_before + 2]);
      EXPECT_NEAR(value(row, "x_mm"), corner[0], CsvBound(corner[0]));
      EXPECT_NEAR(value(row, "y_mm"), corner[1], CsvBound(corner[1]));
      EXPECT_NEAR(value(row, "z_mm"), corner[2], CsvBound(corner[2]));
      EXPECT_NEAR(value(row, "tangent_start_x_mm"), segments[line_before + 1].start[0],
                  CsvBound(segments[line_before + 1].start[0]));
      EXPECT_NEAR(value(row, "tangent_end_z_mm"), segments[line_before + 1].end[2],
                  CsvBound(segments[line_before + 1].end[2]));
      line_before += 2;
    }
    const std::size_t end = rows.size() - 1;
    EXPECT_NEAR(value(end, "length_mm"), c.program.last_straight_mm, CsvBound(c.program.last_straight_mm));
    EXPECT_EQ(rows[end][Column(header, "bend_count")], std::to_string(bends));
    double cut = 0;
    for (const Segment& segment : segments) cut += geometry::SegmentLength(segment);
    EXPECT_NEAR(value(end, "cut_length_mm"), cut, CsvBound(cut));
    EXPECT_NEAR(value(end, "x_mm"), segments.back().end[0], CsvBound(segments.back().end[0]));

    // The terminal names each bend warning on a line of its own, and the report holds them.
    for (const std::string& line : c.summary_lines) EXPECT_NE(outcome.out.find(line + "\n"), std::string::npos) << line;
    const Json report = Json::parse(runner_test::ReadText(out / "report.json"));
    const Json& table = report["bend_tables"][0];
    ASSERT_EQ(table["warnings"].size(), c.summary_lines.size());
    for (std::size_t w = 0; w < c.summary_lines.size(); ++w) {
      EXPECT_EQ("centerline 0: " + table["warnings"][w]["message"].get<std::string>(), c.summary_lines[w]);
    }
    EXPECT_EQ(table["bend_count"], bends);
    EXPECT_EQ(table["xyz"].size(), bends + 2);

    // sections.csv: the curvature of each section is that of its segment, 1/radius on arcs and 0 on lines.
    const auto sections = CsvRows(runner_test::ReadText(out / "sections.csv"));
    ASSERT_EQ(sections.size(), segments.size() + 1);
    const std::size_t curvature = Column(sections[0], "curvature_per_mm");
    const std::size_t radius = Column(sections[0], "bend_radius_mm");
    EXPECT_EQ(curvature + 3, sections[0].size());  // appended after the columns that were there
    for (std::size_t i = 0; i < segments.size(); ++i) {
      SCOPED_TRACE("section " + std::to_string(i));
      if (segments[i].kind == Segment::Kind::kLine) {
        EXPECT_EQ(sections[i + 1][curvature], "0");
        EXPECT_EQ(sections[i + 1][radius], "");
      } else {
        const double r = c.program.bends[i / 2].radius_mm;
        EXPECT_NEAR(std::stod(sections[i + 1][curvature]), 1 / r, CsvBound(1 / r, 1e-12));
        EXPECT_NEAR(std::stod(sections[i + 1][radius]), r, CsvBound(r));
      }
    }

    // The page's bend table: a start row, a row per bend, an end row.
    const std::string page = runner_test::ReadText(out / "index.html");
    const std::size_t table_at = page.find("<table id=\"bend-table\">");
    ASSERT_NE(table_at, std::string::npos);
    EXPECT_GT(table_at, page.find("<table id=\"sections\">"));
    const std::string body = page.substr(page.find("<tbody>", table_at), page.find("</tbody>", table_at) - table_at);
    const std::regex row("<tr><td>0</td><td>([0-9]*)</td><td>(start|bend|bspline|end)</td>");
    std::vector<std::string> kinds;
    for (auto it = std::sregex_iterator(body.begin(), body.end(), row); it != std::sregex_iterator(); ++it) {
      kinds.push_back((*it)[2].str() + (*it)[1].str());
    }
    std::vector<std::string> expected{"start"};
    for (std::size_t b = 0; b < bends; ++b) expected.push_back("bend" + std::to_string(b + 1));
    expected.emplace_back("end");
    EXPECT_EQ(kinds, expected);
    EXPECT_NE(page.find("curvature (1/mm)"), std::string::npos);
    EXPECT_TRUE(report["misuse"].empty()) << report["misuse"].dump();
  }
}

// The checks of a section on a bend, on given figures: a figure over its limit is one warning, at its limit none;
// thinning is checked only against a limit that was given.
TEST(BendDataRun, SectionsOnBendsAreFlaggedOverTheirLimits) {
  struct Case {
    const char* name;
    std::optional<double> ovality, thinning;
    runner::BendDataOptions options;
    std::vector<std::string> warnings;
  };
  const runner::BendDataOptions defaults;
  const runner::BendDataOptions with_thinning{std::nullopt, 0.08, 0.1};
  const Case cases[] = {
      {"within both", 0.05, 0.05, with_thinning, {}},
      {"ovality over the default", 0.091, std::nullopt, defaults, {"ovality 9.1% over the limit of 8%"}},
      {"ovality at the limit", 0.08, std::nullopt, defaults, {}},
      {"thinning without a limit", 0.01, 0.5, defaults, {}},
      {"thinning over its limit", 0.01, 0.125, with_thinning, {"wall thinning 12.5% over the limit of 10%"}},
      {"both over",
       0.2,
       0.3,
       with_thinning,
       {"ovality 20% over the limit of 8%", "wall thinning 30% over the limit of 10%"}},
      {"no region, no straight wall", std::nullopt, std::nullopt, with_thinning, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(runner::BendQualityWarnings(c.ovality, c.thinning, c.options), c.warnings);
  }
}

// A centerline's host curves may run against the travel (a CAD file chains them head to tail): the chain turns them
// round, leaves out lines of zero length, and keeps curves that run on.
TEST(BendDataRun, TravelChainTurnsCurvesRoundAlongTheTravel) {
  const auto line = [](Vec3 a, Vec3 b) { return Segment{Segment::Kind::kLine, a, {}, b, {}}; };
  const Segment arc{
      Segment::Kind::kArc, {10, 0, 0}, {10 + 10 * std::sqrt(0.5), 10 - 10 * std::sqrt(0.5), 0}, {20, 10, 0}, {}};
  Segment arc_back = arc;
  std::swap(arc_back.start, arc_back.end);
  const Segment last = line({20, 10, 0}, {20, 30, 0});
  struct Case {
    const char* name;
    std::vector<Segment> curves;
  };
  const Case cases[] = {
      {"in order", {line({0, 0, 0}, {10, 0, 0}), arc, last}},
      {"the middle curve backwards", {line({0, 0, 0}, {10, 0, 0}), arc_back, last}},
      {"the first curve backwards", {line({10, 0, 0}, {0, 0, 0}), arc, last}},
      {"with a line of zero length", {line({0, 0, 0}, {10, 0, 0}), line({10, 0, 0}, {10, 0, 0}), arc, last}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Segment> chain = runner::TravelChain(c.curves);
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[0].start, (Vec3{0, 0, 0}));
    for (std::size_t i = 1; i < chain.size(); ++i) EXPECT_TRUE(geometry::EndsMeet(chain[i - 1].end, chain[i].start));
    const analysis::BendTable table = analysis::BuildBendTable(chain);
    ASSERT_EQ(table.bend_count, 1);
    EXPECT_NEAR(table.rows[0].angle_deg, 90, 1e-9);
    EXPECT_NEAR(table.rows[0].radius_mm, 10, 1e-9);
  }
}

}  // namespace
