// A given centerline against the body's own: the bend table of a bare pipe's extracted centerline is that of the
// centerline it was swept along; --compare-extracted finds no deviation on such a pipe, the offset of a centerline
// moved sideways through a tube read from STEP, and leaves the host's calls as they were; and the deviation, the
// pairing and the direction of the extracted table on centerlines built in code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/bend_table.h"
#include "geometry/segment.h"
#include "model_text.h"
#include "run/bend_data.h"
#include "run/centerline_comparison.h"
#include "runner_process.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using geometry::Segment;
using geometry::Vec3;
using Json = nlohmann::json;
using runner_test::CenterlineJson;
using runner_test::CsvRows;
using runner_test::TubeModel;

// Two bends.csv texts alike: the same header and rows, text fields equal and numbers within the tolerance.
void ExpectSameBendsCsv(const std::string& given, const std::string& extracted, double tolerance) {
  const auto a = CsvRows(given);
  const auto b = CsvRows(extracted);
  ASSERT_EQ(a.size(), b.size());
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a[0], b[0]);
  for (std::size_t r = 1; r < a.size(); ++r) {
    ASSERT_EQ(a[r].size(), b[r].size()) << "row " << r;
    for (std::size_t f = 0; f < a[r].size(); ++f) {
      SCOPED_TRACE("row " + std::to_string(r) + ", " + a[0][f]);
      const std::string& x = a[r][f];
      const std::string& y = b[r][f];
      char* end = nullptr;
      const double value = std::strtod(x.c_str(), &end);
      if (x.empty() || *end != '\0') {
        EXPECT_EQ(x, y);
      } else {
        ASSERT_FALSE(y.empty());
        EXPECT_NEAR(std::stod(y), value, tolerance);
      }
    }
  }
}

// Rows of two report.json bend tables alike in L, R, A and radius.
void ExpectSameBendRows(const Json& given, const Json& extracted, double tolerance) {
  ASSERT_EQ(given["rows"].size(), extracted["rows"].size());
  for (std::size_t r = 0; r < given["rows"].size(); ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    for (const char* field : {"length_mm", "rotation_deg", "angle_deg", "radius_mm", "arc_mm"}) {
      EXPECT_NEAR(extracted["rows"][r][field].get<double>(), given["rows"][r][field].get<double>(), tolerance) << field;
    }
  }
  EXPECT_NEAR(extracted["last_straight_mm"].get<double>(), given["last_straight_mm"].get<double>(), tolerance);
  EXPECT_NEAR(extracted["cut_length_mm"].get<double>(), given["cut_length_mm"].get<double>(), tolerance);
}

runner_test::Outcome RunQuietly(const runner_test::TempFolder& temp, std::vector<std::string> args) {
  args.emplace_back("--quiet");
  return runner_test::RunRunner(args, temp.path() / "work", temp.path() / "logs");
}

// Bends in three dimensions with R of both signs and two radii; an offset (R = 180) on one die; a single bend; a
// U-bend of 180 degrees.
const analysis::BendProgram kStaircase{
    {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {{30, 0, 90, 20}, {15, 90, 45, 20}, {25, -120, 60, 15}}, 30};
struct ProgramCase {
  const char* name;
  analysis::BendProgram program;
};
const ProgramCase kPrograms[] = {
    {"bends in three dimensions", kStaircase},
    {"an offset on one die", {{5, -3, 2}, {0, 0, 1}, {1, 1, 0}, {{20, 0, 30, 12}, {40, 180, 150, 12}}, 18}},
    {"a single bend", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {{25, 0, 90, 10}}, 25}},
    {"a U-bend", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {{30, 0, 180, 15}}, 30}},
};

// A bare pipe's centerline found in its body gives the bend table of the centerline it was swept along, read from
// the end at which the extraction starts it (the body does not say which end is the start).
TEST(CompareExtractedRun, TheExtractedCenterlineOfABarePipeGivesTheGivenBendTable) {
  for (const ProgramCase& c : kPrograms) {
    SCOPED_TRACE(c.name);
    const std::vector<Segment> segments = analysis::SegmentsFromBendTable(c.program);
    std::vector<Segment> backwards;
    for (auto it = segments.rbegin(); it != segments.rend(); ++it) backwards.push_back(runner::ReversedSegment(*it));
    runner_test::TempFolder temp;
    const fs::path model = temp.Write("work/model.json", TubeModel(segments));
    const fs::path extracted = temp.path() / "work" / "extracted";
    const runner_test::Outcome first =
        RunQuietly(temp, {model.string(), "--out", extracted.string(), "--centerline", "extract"});
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    const Json report = Json::parse(runner_test::ReadText(extracted / "report.json"));
    EXPECT_EQ(report["centerline_source"], "extracted");
    const Json& start = report["bend_tables"][0]["start"];
    const bool from_the_end = geometry::Distance({start[0], start[1], start[2]}, segments.back().end) < 1e-6;

    const fs::path given = temp.path() / "work" / "given";
    const fs::path given_model = temp.Write("work/given.json", TubeModel(from_the_end ? backwards : segments));
    const runner_test::Outcome second = RunQuietly(temp, {given_model.string(), "--out", given.string()});
    ASSERT_EQ(second.status, 0) << second.out << second.err;
    ExpectSameBendsCsv(runner_test::ReadText(given / "bends.csv"), runner_test::ReadText(extracted / "bends.csv"),
                       1e-6);
    EXPECT_TRUE(report["misuse"].empty()) << report["misuse"].dump();
  }
}

// On a bare pipe the two centerlines coincide: every curve within 1e-6, the two bend tables alike, one line on the
// terminal and a table on the page; the host is called exactly as without the comparison.
TEST(CompareExtractedRun, ABarePipeDeviatesNowhereAndTheHostSeesNoDifference) {
  const std::vector<Segment> segments = analysis::SegmentsFromBendTable(kStaircase);
  runner_test::TempFolder temp;
  const fs::path model = temp.Write("work/model.json", TubeModel(segments));
  const fs::path plain = temp.path() / "work" / "plain";
  const fs::path compared = temp.path() / "work" / "compared";
  const runner_test::Outcome first =
      RunQuietly(temp, {model.string(), "--out", plain.string(), "--trace", (temp.path() / "plain.trace").string()});
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  const runner_test::Outcome second =
      RunQuietly(temp, {model.string(), "--out", compared.string(), "--compare-extracted", "--trace",
                        (temp.path() / "compared.trace").string()});
  ASSERT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_EQ(runner_test::ReadText(temp.path() / "compared.trace"), runner_test::ReadText(temp.path() / "plain.trace"));
  EXPECT_EQ(runner_test::ReadText(compared / "bends.csv"), runner_test::ReadText(plain / "bends.csv"));

  const Json report = Json::parse(runner_test::ReadText(compared / "report.json"));
  EXPECT_TRUE(Json::parse(runner_test::ReadText(plain / "report.json"))["comparison"].is_null());
  ASSERT_EQ(report["comparison"]["centerlines"].size(), 1u);
  const Json& centerline = report["comparison"]["centerlines"][0];
  EXPECT_EQ(centerline["extracted"], "centerline_1");
  ASSERT_EQ(centerline["pieces"].size(), segments.size());
  for (const Json& piece : centerline["pieces"]) {
    SCOPED_TRACE("piece " + piece["piece"].dump());
    EXPECT_LT(piece["max_deviation_mm"].get<double>(), 1e-6);
    EXPECT_LE(piece["sample_spacing_mm"].get<double>(), runner::kDeviationSpacingMm);
  }
  ExpectSameBendRows(report["bend_tables"][0], centerline["extracted_bend_table"], 1e-6);
  EXPECT_EQ(report["centerline_source"], "given");

  EXPECT_NE(second.out.find("centerline 0 against the body's centerline_1: largest deviation 0.000000 mm"),
            std::string::npos)
      << second.out;
  const std::string page = runner_test::ReadText(compared / "index.html");
  EXPECT_GT(page.find("<table id=\"comparison\">"), page.find("<table id=\"bend-table\">"));
  EXPECT_NE(page.find("<table id=\"comparison-bends\">"), std::string::npos);
  EXPECT_TRUE(report["misuse"].empty()) << report["misuse"].dump();
}

// A centerline moved 0.2 mm off the axis, normal to the plane of a flat pipe, through the pipe's body read back from
// STEP: every curve of it lies 0.2 mm from the axis, and the extracted bend table is the given one.
TEST(CompareExtractedRun, ACenterlineMovedSidewaysDeviatesByTheOffset) {
  const analysis::BendProgram flat{
      {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {{30, 0, 90, 20}, {20, 180, 60, 20}, {25, 0, 45, 20}}, 30};
  const std::vector<Segment> segments = analysis::SegmentsFromBendTable(flat);
  runner_test::TempFolder temp;
  const fs::path tube_out = temp.path() / "work" / "tube";
  const runner_test::Outcome first =
      RunQuietly(temp, {temp.Write("work/tube.json", TubeModel(segments)).string(), "--out", tube_out.string()});
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  const fs::path body = temp.path() / "work" / "body.step";
  fs::copy_file(tube_out / "body.step", body);

  constexpr double kOffset = 0.2;
  std::vector<Segment> moved = segments;
  for (Segment& s : moved) {
    for (Vec3* p : {&s.start, &s.through, &s.end}) (*p)[2] += kOffset;
  }
  const fs::path model = temp.Write("work/moved.json", R"({"body": {"step": ")" + body.string() +
                                                           R"("}, "centerline": )" + CenterlineJson(moved) + "}");
  const fs::path out = temp.path() / "work" / "moved";
  const runner_test::Outcome second = RunQuietly(temp, {model.string(), "--out", out.string(), "--compare-extracted"});
  ASSERT_LE(second.status, 1) << second.out << second.err;

  const Json report = Json::parse(runner_test::ReadText(out / "report.json"));
  const Json& centerline = report["comparison"]["centerlines"][0];
  EXPECT_NEAR(centerline["max_deviation_mm"].get<double>(), kOffset, 1e-6);
  EXPECT_NEAR(centerline["mean_distance_mm"].get<double>(), kOffset, 1e-6);
  ASSERT_EQ(centerline["pieces"].size(), moved.size());
  for (const Json& piece : centerline["pieces"]) {
    SCOPED_TRACE("piece " + piece["piece"].dump());
    EXPECT_NEAR(piece["max_deviation_mm"].get<double>(), kOffset, 1e-6);
    EXPECT_NEAR(piece["at"][2].get<double>() - piece["nearest"][2].get<double>(), kOffset, 1e-6);
  }
  ExpectSameBendRows(report["bend_tables"][0], centerline["extracted_bend_table"], 1e-6);
  EXPECT_TRUE(report["misuse"].empty()) << report["misuse"].dump();
}

// A comparison that cannot be made is refused before the run, naming the option, and nothing is written.
TEST(CompareExtractedRun, AComparisonWithoutTwoCenterlinesIsRefused) {
  struct Case {
    const char* name;
    std::string model;
    std::vector<std::string> extra_args;
    std::string message;
  };
  const std::string tube = TubeModel(analysis::SegmentsFromBendTable(kStaircase));
  const Case cases[] = {
      {"the centerline is extracted itself",
       tube,
       {"--centerline", "extract"},
       "--compare-extracted: the centerline is extracted from the body"},
      {"a body with no centerline of its own",
       R"({"body": {"box": {"min": [0, -5, -5], "max": [40, 5, 5]}},
           "centerline": [{"line": {"start": [0, 0, 0], "end": [40, 0, 0]}}]})",
       {},
       "--compare-extracted: the body's own centerline cannot be found: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    runner_test::TempFolder temp;
    const fs::path out = temp.path() / "work" / "out";
    std::vector<std::string> args{temp.Write("work/model.json", c.model).string(), "--out", out.string(),
                                  "--compare-extracted"};
    args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
    const runner_test::Outcome outcome = RunQuietly(temp, args);
    EXPECT_EQ(outcome.status, 2) << outcome.out << outcome.err;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find("give the centerline instead"), std::string::npos) << outcome.err;
    EXPECT_FALSE(fs::exists(out));
  }
}

Segment Line(const Vec3& a, const Vec3& b) { return {Segment::Kind::kLine, a, {}, b, {}}; }

// The quarter circle of radius r about the origin in the XY plane from (r, 0, 0) to (0, r, 0), as an arc or as the
// rational B-spline of exactly that circle.
Segment QuarterArc(double r) {
  return {Segment::Kind::kArc, {r, 0, 0}, {r * std::sqrt(0.5), r * std::sqrt(0.5), 0}, {0, r, 0}, {}};
}
Segment QuarterBSpline(double r) {
  geometry::BSplineCurve curve{2, {{r, 0, 0}, {r, r, 0}, {0, r, 0}}, {1, std::sqrt(0.5), 1}, {0, 1}, {3, 3}};
  return geometry::BSplineSegment(curve);
}

// The half circle of radius r from (r, 0, 0) through (0, r, 0) to (-r, 0, 0) as one rational B-spline of two spans.
Segment HalfCircleBSpline(double r) {
  const double w = std::sqrt(0.5);
  geometry::BSplineCurve curve{
      2, {{r, 0, 0}, {r, r, 0}, {0, r, 0}, {-r, r, 0}, {-r, 0, 0}}, {1, w, 1, w, 1}, {0, 1, 2}, {3, 2, 3}};
  return geometry::BSplineSegment(curve);
}

// A straight B-spline from (0, 0, 0) to (length, 0, 0) over several spans, its poles unevenly spaced.
Segment StraightBSpline(double length) {
  geometry::BSplineCurve curve{3,
                               {{0, 0, 0},
                                {0.1 * length, 0, 0},
                                {0.3 * length, 0, 0},
                                {0.35 * length, 0, 0},
                                {0.7 * length, 0, 0},
                                {0.9 * length, 0, 0},
                                {length, 0, 0}},
                               {},
                               {0, 1, 2, 3, 4},
                               {4, 1, 1, 1, 4}};
  return geometry::BSplineSegment(curve);
}

runner::ComparedPath Path(std::vector<Segment> chain) { return {"path", "analytic", 0, 0, 0, std::move(chain)}; }

// The deviation of given curves from paths built in code: exact on a circle whether either side is an arc or a
// B-spline, the end of a curve that runs past the path's end, the path nearest in the mean taken of several.
TEST(CompareExtractedRun, TheDeviationIsTheLargestDistanceToTheNearestPath) {
  struct Case {
    const char* name;
    std::vector<Segment> given;
    std::vector<runner::ComparedPath> paths;
    std::size_t paired;
    double deviation;
    double at_arc_length;  // where it is reached; negative: anywhere
  };
  const Case cases[] = {
      {"an arc inside a B-spline circle", {QuarterArc(10)}, {Path({QuarterBSpline(10.5)})}, 0, 0.5, -1},
      {"a B-spline circle inside an arc", {QuarterBSpline(10)}, {Path({QuarterArc(10.5)})}, 0, 0.5, -1},
      {"a line that runs 2 mm past the path's end",
       {Line({0, 0, 0}, {12, 0, 0})},
       {Path({Line({0, 0, 0}, {10, 0, 0})})},
       0,
       2,
       12},
      {"a half circle inside a B-spline of two spans",
       {{Segment::Kind::kArc, {10.5, 0, 0}, {0, 10.5, 0}, {-10.5, 0, 0}, {}}},
       {Path({HalfCircleBSpline(10)})},
       0,
       0.5,
       -1},
      {"a line beside a straight B-spline, run against it",
       {Line({30, 0, 1}, {0, 0, 1})},
       {Path({StraightBSpline(30)})},
       0,
       1,
       -1},
      {"the nearer of two paths",
       {Line({0, 0, 1}, {10, 0, 1})},
       {Path({Line({0, 50, 0}, {10, 50, 0})}), Path({Line({0, 0, 0}, {4, 0, 0}), Line({4, 0, 0}, {10, 0, 0})})},
       1,
       1,
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<runner::CenterlineComparison> compared = runner::CompareCenterlines({c.given}, c.paths, {});
    ASSERT_EQ(compared.size(), 1u);
    EXPECT_EQ(compared[0].path, c.paired);
    ASSERT_EQ(compared[0].pieces.size(), c.given.size());
    EXPECT_NEAR(compared[0].max_deviation_mm, c.deviation, 1e-9);
    if (c.at_arc_length >= 0) {
      EXPECT_NEAR(compared[0].pieces[0].at_arc_length_mm, c.at_arc_length, 1e-9);
    }
  }
}

// A path found running the other way is read in the given centerline's direction, so the two tables match bend for
// bend.
TEST(CompareExtractedRun, TheExtractedTableFollowsTheGivenDirection) {
  const std::vector<Segment> given = analysis::SegmentsFromBendTable(kStaircase);
  std::vector<Segment> backwards;
  for (auto it = given.rbegin(); it != given.rend(); ++it) backwards.push_back(runner::ReversedSegment(*it));
  const std::vector<runner::CenterlineComparison> compared = runner::CompareCenterlines({given}, {Path(backwards)}, {});
  ASSERT_EQ(compared.size(), 1u);
  EXPECT_LT(compared[0].max_deviation_mm, 1e-9);
  const runner::CenterlineBends expected = runner::DescribeCenterlineBends(0, given, {});
  const std::optional<analysis::BendTable>& table = compared[0].extracted_bends.table;
  ASSERT_TRUE(table && expected.table);
  ASSERT_EQ(table->rows.size(), expected.table->rows.size());
  for (std::size_t r = 0; r < table->rows.size(); ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    EXPECT_NEAR(table->rows[r].length_mm, expected.table->rows[r].length_mm, 1e-9);
    EXPECT_NEAR(table->rows[r].rotation_deg, expected.table->rows[r].rotation_deg, 1e-9);
    EXPECT_NEAR(table->rows[r].radius_mm, expected.table->rows[r].radius_mm, 1e-9);
  }
}

}  // namespace
