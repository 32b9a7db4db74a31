#include "outputs/sections_csv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "runner_process.h"
#include "temp_folder.h"

namespace {

using Json = nlohmann::json;
using Table = std::vector<std::vector<std::string>>;

// An RFC 4180 reader: every record ends with CRLF, quoted fields may hold commas, quotes (doubled) and line breaks.
Table ParseCsv(const std::string& text) {
  Table rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    std::string& field = rows.back().back();
    if (quoted) {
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
      rows.emplace_back(1);
      ++i;
    } else {
      if (ch == '\r' || ch == '\n') ADD_FAILURE() << "a line break outside quotes that is not CRLF, at " << i;
      field += ch;
    }
  }
  EXPECT_TRUE(rows.back().size() == 1 && rows.back()[0].empty()) << "the last record must end with CRLF";
  rows.pop_back();
  return rows;
}

TEST(SectionsCsv, ProblemTextsSurviveQuotingAndMissingFiguresStayEmpty) {
  runner::RunResult run;
  runner::InstanceResult complete;
  complete.index = 0;
  complete.arc_length = 12.5;
  complete.pre_update = complete.post_update = {0};
  complete.diagnostics_by_pass = {{}};
  complete.sketch.emplace();
  complete.sketch->view.name = "SECTION_SKETCH_1";
  complete.sketch->figures.has_region = true;
  complete.sketch->figures.net_area = 0.1;
  run.instances.push_back(complete);
  runner::InstanceResult failed;
  failed.index = 1;
  failed.warnings = {"a \"quoted\" word, a comma\nand a line break"};
  run.instances.push_back(failed);

  const Table rows = ParseCsv(runner::SectionsCsv(run));
  ASSERT_EQ(rows.size(), 3u);
  const std::vector<std::string>& header = rows[0];
  for (const std::vector<std::string>& row : rows) ASSERT_EQ(row.size(), header.size());
  std::map<std::string, std::size_t> column;
  for (std::size_t i = 0; i < header.size(); ++i) column[header[i]] = i;
  EXPECT_EQ(rows[1][column["arc_length_mm"]], "12.5");
  EXPECT_EQ(rows[1][column["net_area_mm2"]], "0.1");  // the shortest text that reads back
  EXPECT_EQ(rows[1][column["bore_area_mm2"]], "");
  EXPECT_EQ(rows[1][column["status"]], "ok");
  EXPECT_EQ(rows[2][column["sketch"]], "");
  EXPECT_EQ(rows[2][column["net_area_mm2"]], "");
  EXPECT_EQ(rows[2][column["status"]], "problem");
  EXPECT_EQ(rows[2][column["first_problem"]], "warning: a \"quoted\" word, a comma\nand a line break");
}

// The CSV of a real run says what report.json says, row by row, and names its columns so that a script finds them
// by their words.
TEST(SectionsCsv, AgreesWithTheReportOfARun) {
  runner_test::TempFolder temp;
  const std::filesystem::path out = temp.path() / "work" / "out";
  const runner_test::Outcome outcome =
      runner_test::RunRunner({std::string(CENTERLINE_EXAMPLES_DIR) + "/box.json", "--out", out.string(), "--quiet"},
                             temp.path() / "work", temp.path() / "logs");
  ASSERT_EQ(outcome.status, 1) << outcome.err;  // the box's last segment leaves it
  const Json report = Json::parse(runner_test::ReadText(out / "report.json"));
  const Table rows = ParseCsv(runner_test::ReadText(out / "sections.csv"));
  ASSERT_EQ(rows.size(), report["instances"].size() + 1);

  std::map<std::string, std::size_t> column;
  for (std::size_t i = 0; i < rows[0].size(); ++i) column[rows[0][i]] = i;
  for (const char* word :
       {"instance", "centerline", "arc_length", "sketch", "loops_around", "other_loops", "net_area", "perimeter",
        "equivalent_diameter", "hydraulic_diameter", "min_caliper", "max_caliper", "ovality", "wall_thickness_min",
        "wall_thickness_mean", "centroid_offset", "obliqueness_deg", "status", "first_problem"}) {
    bool found = false;
    for (const auto& [name, index] : column) {
      found = found || name == word ||
              (name.rfind(std::string(word) + "_", 0) == 0 && name.size() > std::strlen(word) + 1 &&
               name.find('_', std::strlen(word) + 1) == std::string::npos);
    }
    EXPECT_TRUE(found) << word;
  }

  const auto number = [](const std::string& text) { return text.empty() ? NAN : std::strtod(text.c_str(), nullptr); };
  const auto same = [&](const std::string& text, const Json& value, const char* what) {
    if (value.is_null()) {
      EXPECT_EQ(text, "") << what;
    } else {
      EXPECT_EQ(number(text), value.get<double>()) << what;  // read back exactly
    }
  };
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    SCOPED_TRACE("instance " + std::to_string(i));
    const std::vector<std::string>& row = rows[i + 1];
    const Json& instance = report["instances"][i];
    EXPECT_EQ(row[column["instance"]], std::to_string(instance["index"].get<int>()));
    same(row[column["arc_length_mm"]], instance["arc_length"], "arc length");
    const bool ok = instance["warnings"].empty() && instance["diagnostics"].empty();
    EXPECT_EQ(row[column["status"]], ok ? "ok" : "problem");
    if (!ok) {
      EXPECT_EQ(row[column["first_problem"]], "warning: " + instance["warnings"][0].get<std::string>());
    }
    const Json& sketch = instance["sketch"];
    ASSERT_TRUE(sketch.is_object());
    EXPECT_EQ(row[column["sketch"]], sketch["name"].get<std::string>());
    EXPECT_EQ(row[column["region"]], sketch["region"]["mode"].get<std::string>());
    same(row[column["net_area_mm2"]], sketch["net_area"], "net area");
    same(row[column["perimeter_mm"]], sketch["perimeter"], "perimeter");
    same(row[column["equivalent_diameter_mm"]], sketch["equivalent_diameter"], "equivalent diameter");
    EXPECT_EQ(row[column["other_loops"]], std::to_string(sketch["other_loops"]["count"].get<int>()));
    const Json& metrics = sketch["metrics"];
    const bool region = sketch["net_area"].get<double>() > 0;
    same(row[column["min_caliper_mm"]], region ? metrics["min_caliper"] : Json(), "min caliper");
    same(row[column["max_caliper_mm"]], region ? metrics["max_caliper"] : Json(), "max caliper");
    same(row[column["ovality"]], region ? metrics["ovality"] : Json(), "ovality");
    same(row[column["centroid_offset_mm"]], region ? metrics["centroid_offset"] : Json(), "centroid offset");
    same(row[column["obliqueness_deg"]], metrics["obliqueness_deg"], "obliqueness");
    const Json& bore = metrics["bore"];
    same(row[column["hydraulic_diameter_mm"]], bore.is_null() ? Json() : bore["hydraulic_diameter"], "hydraulic");
    const Json& wall = metrics["wall_thickness"];
    same(row[column["wall_thickness_min_mm"]], wall.is_null() ? Json() : wall["min"], "thinnest wall");
    same(row[column["wall_thickness_mean_mm"]], wall.is_null() ? Json() : wall["mean"], "mean wall");
  }
  EXPECT_TRUE(report["misuse"].empty());
}

}  // namespace
