/*
 * Turns a run's bend tables into HTML for the index page and into plain warning lines.
 * BendTableHtml writes the headings, lets WriteRows fill in the rows of each centerline that has a
 * table, then lists every centerline's shape and appends what BendWarningLines returns. A
 * centerline without a table thus has no rows, but still a shape entry and a warning that gives
 * the reason.
 */
#include "outputs/bend_table_page.h"

#include <optional>
#include <sstream>

#include "outputs/output_text.h"

namespace runner {
namespace {

// No value gives an empty cell rather than no cell, so the cells after it stay under their
// headings. Number({}) passes an empty optional, not zero.
std::string Number(const std::optional<double>& value, int precision = 4) {
  return "<td class=\"number\">" + (value ? FixedNumber(*value, precision) : std::string()) + "</td>";
}

std::string Point(const std::optional<Vec3>& point) {
  std::string cells;
  for (int k = 0; k < 3; ++k) cells += Number(point ? std::optional<double>((*point)[k]) : std::nullopt);
  return cells;
}

// Reads bends.table unchecked, so the caller must test it first. Each row has 13 cells, matching
// the headings in BendTableHtml; a column added there needs a cell in the start, middle and end
// rows here.
void WriteRows(std::ostream& html, const CenterlineBends& bends) {
  const analysis::BendTable& table = *bends.table;
  const std::string centerline = "<tr><td>" + std::to_string(bends.centerline) + "</td>";
  html << centerline << "<td></td><td>start</td>" << Number({}) << Number({}) << Number({}) << Number({}) << Number({})
       << Point(table.start) << "<td></td><td></td></tr>\n";
  for (const analysis::BendRow& row : table.rows) {
    const bool is_bend = row.kind == analysis::BendRowKind::kBend;
    // Rotation and radius are shown for bends only; a B-spline row leaves both cells empty but
    // keeps its length, angle and arc.
    const auto if_bend = [is_bend](double value) { return is_bend ? std::optional<double>(value) : std::nullopt; };
    html << centerline << "<td>" << (is_bend ? std::to_string(row.bend) : std::string()) << "</td><td>"
         << analysis::BendRowKindName(row.kind) << "</td>" << Number(row.length_mm) << Number(if_bend(row.rotation_deg))
         << Number(row.angle_deg) << Number(if_bend(row.radius_mm)) << Number(row.arc_mm) << Point(row.intersection)
         << "<td></td><td></td></tr>\n";
  }
  html << centerline << "<td></td><td>end</td>" << Number(table.last_straight_mm) << Number({}) << Number({})
       << Number({}) << Number({}) << Point(table.end) << Number(table.cut_length_mm) << "<td class=\"number\">"
       << table.bend_count << "</td></tr>\n";
}

}  // namespace

std::vector<std::string> BendWarningLines(const RunResult& run) {
  std::vector<std::string> lines;
  for (const CenterlineBends& bends : run.bends.tables) {
    const std::string prefix = "centerline " + std::to_string(bends.centerline) + ": ";
    // Without a table there are no warnings to read, so the error text is the centerline's only
    // line and the loop must move on before the table is used.
    if (!bends.table) {
      lines.push_back(prefix + "no bend table: " + bends.table_error);
      continue;
    }
    for (const analysis::BendTableWarning& warning : bends.table->warnings) lines.push_back(prefix + warning.message);
  }
  return lines;
}

std::string BendTableHtml(const RunResult& run) {
  if (run.bends.tables.empty()) return {};
  std::ostringstream html;
  html << "<h2>Bend table</h2>\n<p class=\"note\">L: the straight before the bend; R: the rotation of the bend's "
       << "plane from the previous bend's, about the incoming straight, right-handed; A: the bend angle. X, Y, Z: "
       << "where the straights before and after the bend meet.</p>\n"
       << "<div class=\"table-scroll\">\n<table id=\"bend-table\">\n<thead><tr><th>Center\u00adline</th><th>Bend</th>"
       << "<th>Kind</th><th>L (mm)</th><th>R (deg)</th><th>A (deg)</th><th>Radius (mm)</th><th>Arc (mm)</th>"
       << "<th>X (mm)</th><th>Y (mm)</th><th>Z (mm)</th><th>Cut length (mm)</th><th>Bends</th></tr></thead>\n"
       << "<tbody>\n";
  for (const CenterlineBends& bends : run.bends.tables) {
    if (bends.table) WriteRows(html, bends);
  }
  html << "</tbody>\n</table>\n</div>\n<ul id=\"centerline-shapes\">\n";
  // Tortuosity and turning belong to the centerline, not its table, so this loop needs no table
  // check.
  for (const CenterlineBends& bends : run.bends.tables) {
    html << "<li>centerline " << bends.centerline << ": tortuosity "
         << (bends.tortuosity ? FixedNumber(*bends.tortuosity, 6) : std::string("none (a closed path)"))
         << ", total turning " << FixedNumber(bends.total_turning_deg, 3) << " deg</li>\n";
  }
  html << "</ul>\n";
  const std::vector<std::string> warnings = BendWarningLines(run);
  if (!warnings.empty()) {
    html << "<ul id=\"bend-warnings\">\n";
    // The lines are built as plain text, so markup characters in them are escaped only here.
    for (const std::string& line : warnings) html << "<li>" << EscapeMarkup(line) << "</li>\n";
    html << "</ul>\n";
  }
  return html.str();
}

}  // namespace runner
