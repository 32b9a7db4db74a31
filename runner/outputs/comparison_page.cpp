/*
 * Reports how far each given centerline lies from the extracted path it was paired with, as HTML
 * tables and as plain text lines. ComparisonHtml writes one row per compared piece, then a second
 * table in which WriteBendRows sets given and extracted bends side by side. ComparisonLines
 * condenses the same results to one line per centerline. Both return nothing when the run holds no
 * comparison, and both use compared.path as an index into the comparison's paths without a check.
 */
#include "outputs/comparison_page.h"

#include <algorithm>
#include <optional>
#include <sstream>

#include "outputs/output_text.h"

namespace runner {
namespace {

std::string Cell(const std::string& text) { return "<td>" + EscapeMarkup(text) + "</td>"; }

std::string Number(const std::optional<double>& value, int precision = 6) {
  return "<td class=\"number\">" + (value ? FixedNumber(*value, precision) : std::string()) + "</td>";
}

// The bends of a table, B-spline pieces left out, in order.
std::vector<const analysis::BendRow*> Bends(const CenterlineBends& bends) {
  // The pointers refer to rows inside the given table, so they hold only while that table lives
  // and is not changed.
  std::vector<const analysis::BendRow*> rows;
  if (!bends.table) return rows;
  for (const analysis::BendRow& row : bends.table->rows) {
    if (row.kind == analysis::BendRowKind::kBend) rows.push_back(&row);
  }
  return rows;
}

std::string BendCells(const analysis::BendRow* row) {
  // Four empty cells stand for a bend that one side lacks, keeping the other side's figures under
  // their own headings.
  if (row == nullptr) return Number({}) + Number({}) + Number({}) + Number({});
  return Number(row->length_mm, 4) + Number(row->rotation_deg, 4) + Number(row->angle_deg, 4) +
         Number(row->radius_mm, 4);
}

// The caller must have checked that compared.centerline is within run.bends.tables. Bends are
// paired by position alone: the first given with the first extracted, and so on, so a bend found
// on one side only shifts every pair after it. With 3 given and 2 extracted there are three rows,
// the last with empty extracted cells.
void WriteBendRows(std::ostream& html, const RunResult& run, const CenterlineComparison& compared) {
  const std::vector<const analysis::BendRow*> given = Bends(run.bends.tables[compared.centerline]);
  const std::vector<const analysis::BendRow*> extracted = Bends(compared.extracted_bends);
  for (std::size_t b = 0; b < std::max(given.size(), extracted.size()); ++b) {
    // The bend number is the position in the filtered list, counted from 1, not the row's own bend
    // field.
    html << "<tr>" << Cell(std::to_string(compared.centerline)) << Cell(std::to_string(b + 1))
         << BendCells(b < given.size() ? given[b] : nullptr) << BendCells(b < extracted.size() ? extracted[b] : nullptr)
         << "</tr>\n";
  }
}

// A missing table counts as 0, so "0 extracted" can mean either no bends or no table.
std::size_t BendCount(const CenterlineBends& bends) { return bends.table ? bends.table->bend_count : 0; }

}  // namespace

std::vector<std::string> ComparisonLines(const RunResult& run) {
  std::vector<std::string> lines;
  if (!run.comparison) return lines;
  for (const CenterlineComparison& compared : run.comparison->centerlines) {
    std::string line = "centerline " + std::to_string(compared.centerline) + " against the body's " +
                       run.comparison->paths[compared.path].name + ": largest deviation " +
                       FixedNumber(compared.max_deviation_mm, 6) + " mm";
    // On a tie max_element keeps the first piece, so the line names the earliest one with the
    // largest deviation. With no pieces it returns end(), which must not be dereferenced; the line
    // then stops after the deviation.
    const auto worst = std::max_element(
        compared.pieces.begin(), compared.pieces.end(),
        [](const PieceDeviation& a, const PieceDeviation& b) { return a.max_deviation_mm < b.max_deviation_mm; });
    if (worst != compared.pieces.end()) {
      line += " on piece " + std::to_string(worst->piece) + " (" + geometry::KindName(worst->kind) + ") at " +
              FixedNumber(worst->at_arc_length_mm, 3) + " mm along it";
    }
    // The bend counts are left out when the run has no bend entry for this centerline, since the
    // index would run past the tables.
    if (compared.centerline < run.bends.tables.size()) {
      line += "; " + std::to_string(BendCount(run.bends.tables[compared.centerline])) + " bends given, " +
              std::to_string(BendCount(compared.extracted_bends)) + " extracted";
    }
    lines.push_back(line);
  }
  return lines;
}

std::string ComparisonHtml(const RunResult& run) {
  if (!run.comparison) return {};
  std::ostringstream html;
  html << "<h2>Given against extracted centerline</h2>\n<p class=\"note\">Each given centerline against the body's "
       << "own centerline nearest to it (by the mean distance of its points): per curve, the largest distance from "
       << "it to the extracted one and where along the given centerline it is reached. The curve is sampled at the "
       << "spacing shown; no point of it lies farther than the deviation and half the spacing.</p>\n"
       << "<div class=\"table-scroll\">\n<table id=\"comparison\">\n<thead><tr><th>Center\u00adline</th>"
       << "<th>Extracted</th><th>Piece</th><th>Kind</th><th>From (mm)</th><th>Length (mm)</th>"
       << "<th>Largest deviation (mm)</th><th>At (mm)</th><th>Sample spacing (mm)</th></tr></thead>\n<tbody>\n";
  for (const CenterlineComparison& compared : run.comparison->centerlines) {
    for (const PieceDeviation& piece : compared.pieces) {
      // Deviation and sample spacing keep Number's default of six decimals, as they can be far
      // smaller than the lengths, which get four.
      html << "<tr>" << Cell(std::to_string(compared.centerline)) << Cell(run.comparison->paths[compared.path].name)
           << Cell(std::to_string(piece.piece)) << Cell(geometry::KindName(piece.kind))
           << Number(piece.start_arc_length_mm, 4) << Number(piece.length_mm, 4) << Number(piece.max_deviation_mm)
           << Number(piece.at_arc_length_mm, 4) << Number(piece.sample_spacing_mm) << "</tr>\n";
    }
  }
  html << "</tbody>\n</table>\n</div>\n<div class=\"table-scroll\">\n<table id=\"comparison-bends\">\n<thead><tr>"
       << "<th>Center\u00adline</th><th>Bend</th><th>Given L (mm)</th><th>Given R (deg)</th><th>Given A (deg)</th>"
       << "<th>Given radius (mm)</th><th>Extracted L (mm)</th><th>Extracted R (deg)</th><th>Extracted A (deg)</th>"
       << "<th>Extracted radius (mm)</th></tr></thead>\n<tbody>\n";
  for (const CenterlineComparison& compared : run.comparison->centerlines) {
    // The same bounds test as in ComparisonLines, made here because WriteBendRows indexes the
    // tables directly. A centerline that fails it still has its rows in the first table.
    if (compared.centerline < run.bends.tables.size()) WriteBendRows(html, run, compared);
  }
  html << "</tbody>\n</table>\n</div>\n";
  return html.str();
}

}  // namespace runner
