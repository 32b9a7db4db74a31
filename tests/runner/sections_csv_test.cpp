// sections.csv by what it says: each field quoted exactly when one of its characters needs it, numbers as the
// shortest decimal within the tables' tolerance, and every column of a run's CSV equal to what report.json says of
// the same instance, on bodies with a bore, an eccentric bore, a flat and a cross hole, with and without a region.
#include "outputs/sections_csv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kernel/kernel.h"
#include "outputs/csv_text.h"
#include "runner_process.h"
#include "support/tube_fixtures.h"
#include "temp_folder.h"

namespace {

using Json = nlohmann::json;
using Table = std::vector<std::vector<std::string>>;

// An RFC 4180 reader: every record ends with CRLF, quoted fields may hold commas, quotes (doubled) and line breaks.
Table ParseCsv(const std::string& text) {
  // Starts with one record holding one empty field, so that rows.back().back() is valid from the
  // first character on. Each comma and each CRLF keeps this true by opening a new empty field.
  Table rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    std::string& field = rows.back().back();
    if (quoted) {
      // The doubled quote has to be tested before the closing one, or the first of the pair would
      // end the field. The input "a"",b" gives the single field a",b: the pair adds one quote, and
      // the comma is still inside the quotes.
      if (ch == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (ch == '"') {
        quoted = false;
      } else {
        field += ch;
      }
    } else if (ch == '"') {
      quoted = true;
    } else if (ch == ',') {
      rows.back().emplace_back();
    } else if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      // The argument is a size: the new record gets one empty field, ready for the next character.
      rows.emplace_back(1);
      ++i;
    } else {
      // A lone CR or LF fails the test but is kept as text, so parsing goes on and later failures
      // still show what was read.
      if (ch == '\r' || ch == '\n') ADD_FAILURE() << "a line break outside quotes that is not CRLF, at " << i;
      field += ch;
    }
  }
  // The final CRLF has already opened one more record, which must still be untouched and is
  // dropped below. Text after the last CRLF would make it non-empty. An empty input passes and
  // gives no rows.
  EXPECT_TRUE(rows.back().size() == 1 && rows.back()[0].empty()) << "the last record must end with CRLF";
  rows.pop_back();
  return rows;
}

std::map<std::string, std::size_t> Columns(const std::vector<std::string>& header) {
  std::map<std::string, std::size_t> column;
  for (std::size_t i = 0; i < header.size(); ++i) column[header[i]] = i;
  return column;
}

// One instance with a sketch of that name, a region and a problem of that text.
runner::RunResult OneInstanceRun(const std::string& text) {
  runner::RunResult run;
  runner::InstanceResult instance;
  instance.arc_length = 12.5;
  instance.sketch.emplace();
  instance.sketch->view.name = text;
  instance.sketch->figures.has_region = true;
  instance.sketch->figures.net_area = 0.1;
  instance.warnings = {text};
  run.instances.push_back(instance);
  return run;
}

// Each character that can end or split a field puts it in quotes on its own, and nothing else does: a field with
// spaces at its ends is quoted too, so that a reader that trims unquoted fields keeps them.
TEST(SectionsCsv, QuotesAFieldForEachCharacterThatNeedsItAndForNoOther) {
  struct QuoteCase {
    const char* name;
    std::string text;
    std::string written;  // the field as it stands in the file
  };
  const QuoteCase cases[] = {
      {"plain text", "SECTION_SKETCH_1", "SECTION_SKETCH_1"},
      {"a space inside", "a b", "a b"},
      {"only a comma", ",", "\",\""},
      {"only a quote", "\"", "\"\"\"\""},
      {"a line feed", "a\nb", "\"a\nb\""},
      {"a carriage return", "a\rb", "\"a\rb\""},
      {"CRLF", "a\r\nb", "\"a\r\nb\""},
      {"a leading space", " a", "\" a\""},
      {"a trailing space", "a ", "\"a \""},
      {"a trailing tab", "a\t", "\"a\t\""},
      {"all of them", " \"x\", y\n", "\" \"\"x\"\", y\n\""},
  };
  for (const QuoteCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string csv = runner::SectionsCsv(OneInstanceRun(c.text));
    const std::string row = csv.substr(csv.find("\r\n") + 2);
    EXPECT_EQ(row.rfind("0,0,12.5,line," + c.written + ",", 0), 0u) << row;
    const Table rows = ParseCsv(csv);
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[1].size(), rows[0].size());
    std::map<std::string, std::size_t> column = Columns(rows[0]);
    EXPECT_EQ(rows[1][column["sketch"]], c.text);
    EXPECT_EQ(rows[1][column["first_problem"]], "warning: " + c.text);
  }
}

// The CSV's number rule: the shortest fixed-point decimal that reads back within 1e-9 of the value, and 0 for what
// is zero within 1e-9 of the column's scale.
TEST(SectionsCsv, NumbersAreTheShortestDecimalWithinTheirTolerance) {
  struct NumberCase {
    const char* name;
    double value;
    double scale;
    const char* written;
  };
  const NumberCase cases[] = {
      {"a length that misses 20 by the last bit", 19.999999999999996, 10, "20"},
      {"an ovality that is zero but for rounding", 1.7763568394002506e-16, 1, "0"},
      {"a negative rounding error: no sign", -3e-15, 10, "0"},
      {"zero itself", 0, 0, "0"},
      {"just above the zero tolerance keeps its digits", 2e-8, 10, "0.00000002"},
      {"a short decimal as it is", 12.5, 10, "12.5"},
      {"a tenth, which no double holds exactly", 0.1, 1, "0.1"},
      {"an annulus's area to ten digits", 28.274333882308138, 100, "28.2743339"},
      {"a negative figure", -1.0 / 3, 1, "-0.333333333"},
      {"a large figure without an exponent", 1.5e12, 1, "1500000000000"},
      {"a small figure without an exponent", 1.2345678901234e-5, 1e-9, "0.0000123456789"},
      {"not a number", std::numeric_limits<double>::quiet_NaN(), 1, "nan"},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(runner::CsvNumber(c.value, c.scale), c.written);
  }
  EXPECT_EQ(runner::CsvNumber(std::optional<double>(), 1), "");

  // Over values of every magnitude: the text reads back within the tolerance, has no exponent, and one decimal
  // fewer would not.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> mantissa(-10, 10);
  std::uniform_int_distribution<int> exponent(-7, 9);
  for (int i = 0; i < 2000; ++i) {
    const double value = mantissa(random) * std::pow(10.0, exponent(random));
    const std::string text = runner::CsvNumber(value, 1e-9);
    SCOPED_TRACE(text);
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos);
    EXPECT_LE(std::abs(std::strtod(text.c_str(), nullptr) - value), runner::kCsvTolerance * std::abs(value));
    const std::size_t point = text.find('.');
    if (point == std::string::npos) continue;
    const int decimals = static_cast<int>(text.size() - point - 1);
    char shorter[64];
    std::snprintf(shorter, sizeof shorter, "%.*f", decimals - 1, value);
    EXPECT_GT(std::abs(std::strtod(shorter, nullptr) - value), runner::kCsvTolerance * std::abs(value)) << shorter;
  }
}

// Whether the CSV's text is the report's figure by the number rule: empty for null, "0" for a figure within the
// tolerance of its scale of zero, else within the tolerance of the figure.
bool ReadsBack(const std::string& text, const Json& value, double scale) {
  if (value.is_null()) return text.empty();
  if (text.empty()) return false;
  const double expected = value.get<double>();
  const double read = std::strtod(text.c_str(), nullptr);
  if (text == "0") return std::abs(expected) <= runner::kCsvTolerance * scale;
  return std::abs(read - expected) <= runner::kCsvTolerance * std::abs(expected);
}

// The report's figure behind each numeric column, with the scale of its zero: what the README says of each column.
struct NumericColumn {
  const char* name;
  std::function<Json(const Json& instance)> figure;  // null where the column is empty
  std::function<double(double size)> scale;
};

Json SketchFigure(const Json& instance, const char* key) {
  return instance["sketch"].is_object() ? instance["sketch"][key] : Json();
}

bool HasRegion(const Json& instance) {
  if (!instance["sketch"].is_object()) return false;
  for (const Json& loop : instance["sketch"]["loops"]) {
    if (loop["in_region"].get<bool>()) return true;
  }
  return false;
}

// A figure of the region: empty where the section has none.
std::function<Json(const Json&)> OfRegion(const std::function<Json(const Json&)>& figure) {
  return [figure](const Json& instance) { return HasRegion(instance) ? figure(instance) : Json(); };
}

std::function<Json(const Json&)> Metric(const char* key) {
  return [key](const Json& instance) {
    return instance["sketch"].is_object() ? instance["sketch"]["metrics"][key] : Json();
  };
}

std::function<Json(const Json&)> Nested(const char* group, const char* key) {
  return [group, key](const Json& instance) {
    if (!instance["sketch"].is_object()) return Json();
    const Json& of = instance["sketch"]["metrics"][group];
    return of.is_null() ? Json() : of[key];
  };
}

std::vector<NumericColumn> NumericColumns() {
  const auto length = [](double size) { return size; };
  const auto area = [](double size) { return size * size; };
  const auto per_length = [](double size) { return 1 / size; };
  const auto ratio = [](double) { return 1.0; };
  const auto degrees = [](double) { return 180.0; };
  const auto of_sketch = [](const char* key) {
    return OfRegion([key](const Json& instance) { return SketchFigure(instance, key); });
  };
  const auto of_instance = [](const char* key) { return [key](const Json& instance) { return instance[key]; }; };
  return {
      {"arc_length_mm", of_instance("arc_length"), length},
      {"net_area_mm2", of_sketch("net_area"), area},
      {"perimeter_mm", of_sketch("perimeter"), length},
      {"equivalent_diameter_mm", of_sketch("equivalent_diameter"), length},
      {"bore_area_mm2", Nested("bore", "area"), area},
      {"bore_perimeter_mm", Nested("bore", "perimeter"), length},
      {"hydraulic_diameter_mm", Nested("bore", "hydraulic_diameter"), length},
      {"min_caliper_mm", OfRegion(Metric("min_caliper")), length},
      {"max_caliper_mm", OfRegion(Metric("max_caliper")), length},
      {"ovality", OfRegion(Metric("ovality")), ratio},
      {"wall_thickness_min_mm", Nested("wall_thickness", "min"), length},
      {"wall_thickness_mean_mm", Nested("wall_thickness", "mean"), length},
      {"wall_thickness_max_mm", Nested("wall_thickness", "max"), length},
      {"centroid_offset_mm", OfRegion(Metric("centroid_offset")), length},
      {"obliqueness_deg", Metric("obliqueness_deg"), degrees},
      {"curvature_per_mm", of_instance("curvature_per_mm"), per_length},
      {"bend_radius_mm", of_instance("bend_radius_mm"), length},
      {"torsion_per_mm", of_instance("torsion_per_mm"), per_length},
  };
}

// The section's size as the README defines it, from the report.
double SectionSize(const Json& instance) {
  if (HasRegion(instance)) return instance["sketch"]["metrics"]["max_caliper"].get<double>();
  const Json& segment = instance["segment"];
  double chord = 0;
  for (int k = 0; k < 3; ++k) {
    const double d = segment["end"][k].get<double>() - segment["start"][k].get<double>();
    chord += d * d;
  }
  return chord > 0 ? std::sqrt(chord) : 1.0;
}

// The text columns and counts of one row against the report.
void ExpectWordsAgree(const std::vector<std::string>& row, std::map<std::string, std::size_t>& column,
                      const Json& instance) {
  EXPECT_EQ(row[column["instance"]], std::to_string(instance["index"].get<int>()));
  EXPECT_EQ(row[column["centerline"]], std::to_string(instance["centerline"].get<int>()));
  EXPECT_EQ(row[column["segment_kind"]], instance["segment"]["kind"].get<std::string>());
  std::string problem;
  if (!instance["handler_error"].is_null()) problem = "handler error: " + instance["handler_error"].get<std::string>();
  if (problem.empty() && !instance["diagnostics"].empty()) problem = instance["diagnostics"][0];
  if (problem.empty() && !instance["warnings"].empty())
    problem = "warning: " + instance["warnings"][0].get<std::string>();
  EXPECT_EQ(row[column["status"]], problem.empty() ? "ok" : "problem");
  EXPECT_EQ(row[column["first_problem"]], problem);
  const Json& sketch = instance["sketch"];
  if (!sketch.is_object()) {
    for (const char* name : {"sketch", "region", "loops_around", "other_loops"}) EXPECT_EQ(row[column[name]], "");
    return;
  }
  EXPECT_EQ(row[column["sketch"]], sketch["name"].get<std::string>());
  EXPECT_EQ(row[column["region"]], sketch["region"]["mode"].get<std::string>());
  int around = 0;
  for (const Json& loop : sketch["loops"]) around += loop["in_region"].get<bool>() ? 1 : 0;
  EXPECT_EQ(row[column["loops_around"]], std::to_string(around));
  EXPECT_EQ(row[column["other_loops"]], std::to_string(sketch["other_loops"]["count"].get<int>()));
}

// A rod of radius 5 along x with an eccentric bore (radius 3, its axis 1 mm off along y), a flat milled down to
// z = 4 along its whole length, and a cross hole of radius 1.5 along z at x = 0: every wall figure, both calipers
// and the centroid differ, and the middle of three segments is cut through the hole.
std::string DrilledRodModel(const std::filesystem::path& folder) {
  const kernel::SolidShape rod = fixtures::PipeAlong({kernel::CurveShape::Line({-60, 0, 0}, {60, 0, 0})}, 5, 0);
  const kernel::SolidShape bored = fixtures::Drilled(rod, {-70, 1, 0}, {1, 0, 0}, 3, 140);
  const kernel::SolidShape flat = fixtures::Milled(bored, {-70, -10, 4}, {70, 10, 10});
  const std::filesystem::path step = folder / "drilled_rod.step";
  kernel::WriteStep(step.string(), {fixtures::Drilled(flat, {0, 0, -10}, {0, 0, 1}, 1.5, 20)}, {});
  std::string centerline;
  for (const int x : {-60, -20, 20}) {
    if (!centerline.empty()) centerline += ", ";
    centerline +=
        R"({"line": {"start": [)" + std::to_string(x) + R"(, 0, 0], "end": [)" + std::to_string(x + 40) + ", 0, 0]}}";
  }
  return R"({"body": {"step": ")" + step.string() + R"("}, "centerline": [)" + centerline + "]}";
}

// The CSV of a run says what report.json says, every column of every row, on the default tube (a bore, bends),
// a rod with an eccentric bore, a flat and a cross hole (by the tube rule the broken ring; by the enclosing rule
// no region where the plane crosses the hole), and a box whose last segment leaves it (an empty section).
TEST(SectionsCsv, EveryColumnSaysWhatTheReportSays) {
  struct RunCase {
    const char* name;
    bool drilled_rod;
    std::vector<std::string> args;
    int status;
  };
  const RunCase cases[] = {
      {"the default tube", false, {}, 0},
      {"the drilled rod by the tube rule", true, {}, 1},
      {"the drilled rod by the enclosing rule", true, {"--region", "enclosing"}, 1},
      {"a box left by its last segment", false, {std::string(CENTERLINE_EXAMPLES_DIR) + "/box.json"}, 1},
  };
  const std::vector<NumericColumn> numeric = NumericColumns();
  const std::set<std::string> words = {"instance",     "centerline",  "segment_kind", "sketch",       "region",
                                       "loops_around", "other_loops", "status",       "first_problem"};
  std::set<std::string> region_less_seen;
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    runner_test::TempFolder temp;
    const std::filesystem::path out = temp.path() / "work" / "out";
    std::vector<std::string> args = c.args;
    if (c.drilled_rod) args.insert(args.begin(), temp.Write("work/rod.json", DrilledRodModel(temp.path())).string());
    args.insert(args.end(), {"--out", out.string(), "--quiet"});
    const runner_test::Outcome outcome = runner_test::RunRunner(args, temp.path() / "work", temp.path() / "logs");
    ASSERT_EQ(outcome.status, c.status) << outcome.err;
    const Json report = Json::parse(runner_test::ReadText(out / "report.json"));
    const Table rows = ParseCsv(runner_test::ReadText(out / "sections.csv"));
    ASSERT_EQ(rows.size(), report["instances"].size() + 1);

    // Every column is checked below: a new one must say here what it is.
    std::map<std::string, std::size_t> column = Columns(rows[0]);
    std::set<std::string> known = words;
    for (const NumericColumn& n : numeric) known.insert(n.name);
    EXPECT_EQ(std::set<std::string>(rows[0].begin(), rows[0].end()), known);
    ASSERT_EQ(column.size(), rows[0].size());

    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
      SCOPED_TRACE("instance " + std::to_string(i));
      const std::vector<std::string>& row = rows[i + 1];
      ASSERT_EQ(row.size(), rows[0].size());
      const Json& instance = report["instances"][i];
      ExpectWordsAgree(row, column, instance);
      const double size = SectionSize(instance);
      for (const NumericColumn& n : numeric) {
        const Json figure = n.figure(instance);
        const std::string& text = row[column[n.name]];
        EXPECT_TRUE(ReadsBack(text, figure, n.scale(size))) << n.name << ": " << text << " against " << figure.dump();
        EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << n.name << ": " << text;
      }
      if (instance["sketch"].is_object() && !HasRegion(instance)) region_less_seen.insert(c.name);
    }
    EXPECT_TRUE(report["misuse"].empty());
  }
  // The cases hold what they are meant to: sketches without a region where the plane crosses the hole or misses
  // the box.
  EXPECT_EQ(region_less_seen,
            (std::set<std::string>{"the drilled rod by the enclosing rule", "a box left by its last segment"}));
}

}  // namespace
