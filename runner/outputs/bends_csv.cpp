/*
 * Builds the bend tables as CSV text in memory and writes it in one go. For each centerline with a
 * table, BendsCsv appends a start row, the table's rows and an end row, all filled by position to
 * match kColumns. Lengths and coordinates are rounded against one scale per centerline, from
 * TableSize, so that its rows agree on what counts as zero.
 */
#include "outputs/bends_csv.h"

#include <cmath>
#include <iterator>
#include <vector>

#include "outputs/csv_text.h"
#include "outputs/output_text.h"

namespace runner {
namespace {

// The order here fixes the positions that BendsCsv fills: eight leading fields, three coordinates,
// six tangent coordinates, then the two totals, 19 in all. Moving or adding a column means
// changing the three row builders too.
constexpr const char* kColumns[] = {"centerline",
                                    "bend",
                                    "kind",
                                    "length_mm",
                                    "rotation_deg",
                                    "angle_deg",
                                    "radius_mm",
                                    "arc_mm",
                                    "x_mm",
                                    "y_mm",
                                    "z_mm",
                                    "tangent_start_x_mm",
                                    "tangent_start_y_mm",
                                    "tangent_start_z_mm",
                                    "tangent_end_x_mm",
                                    "tangent_end_y_mm",
                                    "tangent_end_z_mm",
                                    "cut_length_mm",
                                    "bend_count"};
constexpr std::size_t kColumnCount = std::size(kColumns);

void AppendPoint(std::vector<std::string>& row, const Vec3& p, double size) {
  for (const double coordinate : p) row.push_back(CsvNumber(coordinate, size));
}

// The scale of a table's lengths and coordinates for the CSV's number rule: the centerline's developed length.
double TableSize(const analysis::BendTable& table) {
  // The scale decides which values are written as "0": with a cut length of 2000 mm, those up to
  // 0.000002 mm. A length that is zero, negative or not finite gives no usable scale (an infinite
  // one would turn every finite value into "0"), so 1 mm stands in.
  return table.cut_length_mm > 0 && std::isfinite(table.cut_length_mm) ? table.cut_length_mm : 1.0;
}

}  // namespace

std::string BendsCsv(const RunResult& run) {
  std::string csv;
  AppendCsvRow(csv, std::vector<std::string>(std::begin(kColumns), std::end(kColumns)));
  for (const CenterlineBends& bends : run.bends.tables) {
    if (!bends.table) continue;
    const analysis::BendTable& table = *bends.table;
    const std::string centerline = std::to_string(bends.centerline);
    const double size = TableSize(table);
    const auto length = [size](double value) { return CsvNumber(value, size); };
    const auto angle = [](double value) { return CsvNumber(value, kCsvDegreesScale); };
    std::vector<std::string> start{centerline, "", "start", "", "", "", "", ""};
    AppendPoint(start, table.start, size);
    // Eight fields and three coordinates make 11; the resize adds eight empty ones, so this row
    // has as many fields as the header.
    start.resize(kColumnCount);
    AppendCsvRow(csv, start);
    for (const analysis::BendRow& bend : table.rows) {
      const bool is_bend = bend.kind == analysis::BendRowKind::kBend;
      std::vector<std::string> row{centerline,
                                   is_bend ? std::to_string(bend.bend) : std::string(),
                                   analysis::BendRowKindName(bend.kind),
                                   length(bend.length_mm),
                                   is_bend ? angle(bend.rotation_deg) : std::string(),
                                   angle(bend.angle_deg),
                                   is_bend ? length(bend.radius_mm) : std::string(),
                                   length(bend.arc_mm)};
      if (bend.intersection) {
        AppendPoint(row, *bend.intersection, size);
      } else {
        // Three empty fields hold the place of the missing point; without them the tangent points
        // would slide into the x, y and z columns.
        row.resize(row.size() + 3);
      }
      AppendPoint(row, bend.tangent_start, size);
      AppendPoint(row, bend.tangent_end, size);
      row.resize(kColumnCount);
      AppendCsvRow(csv, row);
    }
    std::vector<std::string> end{centerline, "", "end", length(table.last_straight_mm), "", "", "", ""};
    AppendPoint(end, table.end, size);
    // Pads from 11 to 17 fields, so that the two pushed next land in cut_length_mm and bend_count,
    // the last columns.
    end.resize(kColumnCount - 2);
    end.push_back(length(table.cut_length_mm));
    end.push_back(std::to_string(table.bend_count));
    AppendCsvRow(csv, end);
  }
  return csv;
}

void WriteBendsCsv(const std::filesystem::path& folder, const RunResult& run) {
  WriteTextFile(folder / "bends.csv", BendsCsv(run));
}

}  // namespace runner
