/*
 * Turns a finished run into text for a terminal: a table with one row per instance, a line of
 * totals, then lines on the body, its centerlines, bends and comparisons. SummaryTable gathers the
 * heading and each InstanceRow first and prints them afterwards, because a column's width is known
 * only once its widest cell is. Everything goes through one string stream in a fixed order, and
 * the run itself is not changed.
 */
#include "outputs/summary_table.h"

#include <algorithm>
#include <array>
#include <sstream>
#include <vector>

#include "output_folder/terminal_text.h"
#include "outputs/bend_table_page.h"
#include "outputs/comparison_page.h"
#include "outputs/output_text.h"

namespace runner {
namespace {

struct Column {
  const char* heading;  // one word, with the unit as its suffix, so that a script can split the header on spaces
  bool right;           // numbers right-aligned, words left-aligned
};
// The order here must match the order in which InstanceRow fills its cells, which addresses cells
// 4 to 8 by number. The array's size also sets the size of Row, so a new column needs a cell there
// too.
constexpr std::array<Column, 10> kColumns{{{"#", true},
                                           {"kind", false},
                                           {"centerline", true},
                                           {"arc-length-mm", true},
                                           {"sketch", false},
                                           {"loops", true},
                                           {"other", true},
                                           {"net-area-mm2", true},
                                           {"eq-diameter-mm", true},
                                           {"status", false}}};
using Row = std::array<std::string, kColumns.size()>;
constexpr const char* kGap = "  ";

// Fixed-point text without the sign of a value that rounds to zero.
std::string Decimals(double value, int precision) {
  // When nothing outside "-0." is found, the digits are all zeros: -0.0004 with precision 3 gives
  // "-0.000" and is returned as "0.000", while "-0.001" keeps its sign.
  const std::string text = FixedNumber(value, precision);
  return text.find_first_not_of("-0.") == std::string::npos && text[0] == '-' ? text.substr(1) : text;
}

Row InstanceRow(const InstanceResult& instance) {
  Row row{std::to_string(instance.index),
          KindName(instance.segment),
          std::to_string(instance.centerline),
          Decimals(instance.arc_length, 3),
          "-",
          "-",
          "-",
          "-",
          "-",
          EscapeForTerminal(InstanceStatus(instance))};
  // Cells 4 to 8 keep their dash when the instance has no sketch. A sketch without a region still
  // fills the name and the counts but leaves area and diameter dashed, so that a missing figure is
  // not read as zero.
  if (instance.sketch) {
    const SectionFigures& figures = instance.sketch->figures;
    row[4] = EscapeForTerminal(instance.sketch->view.name);
    row[5] = std::to_string(RegionLoopCount(figures));
    row[6] = std::to_string(figures.other_loop_count);
    if (figures.has_region) {
      row[7] = Decimals(figures.net_area, 4);
      row[8] = Decimals(figures.equivalent_diameter, 4);
    }
  }
  return row;
}

// The rows as columns as wide as their widest cell, two spaces apart; the last column is not padded.
void AppendAligned(std::ostringstream& out, const std::vector<Row>& rows) {
  std::array<std::size_t, kColumns.size()> widths{};
  for (const Row& row : rows) {
    // Widths come from TerminalWidth rather than the string's size, and the heading row counts
    // too. The padding below uses the same measure, so its unsigned subtraction cannot go below
    // zero.
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], TerminalWidth(row[c]));
  }
  for (const Row& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      const bool last = c + 1 == row.size();
      const std::string padding(widths[c] - TerminalWidth(row[c]), ' ');
      if (c > 0) line += kGap;
      if (kColumns[c].right) {
        line += padding + row[c];
      } else {
        // Padding after the last cell would only leave blanks at the line's end.
        line += last ? row[c] : row[c] + padding;
      }
    }
    out << line << "\n";
  }
}

}  // namespace

std::string SummaryTable(const RunResult& run) {
  std::vector<Row> rows;
  rows.reserve(run.instances.size() + 1);
  Row header;
  for (std::size_t c = 0; c < kColumns.size(); ++c) header[c] = kColumns[c].heading;
  rows.push_back(header);
  std::size_t complete = 0;
  std::size_t attributed = 0;  // listing-window lines shown in an instance's row
  for (const InstanceResult& instance : run.instances) {
    rows.push_back(InstanceRow(instance));
    complete += instance.Complete() ? 1 : 0;
    for (const auto& lines : instance.listing_window_by_pass) attributed += lines.size();
  }
  std::ostringstream out;
  AppendAligned(out, rows);
  out << complete << " of " << run.instances.size() << " sections complete";
  // The attributed lines belong to the instances' own rows, so only the rest is reported here: 7
  // lines in all with 5 attributed give 2. The test also keeps the unsigned subtraction from
  // wrapping.
  if (run.listing_window.size() > attributed) {
    out << "; the registration wrote " << run.listing_window.size() - attributed << " listing-window line(s)";
  }
  if (run.extracted && !run.extracted->uncovered.empty()) {
    out << "; " << run.extracted->uncovered.size() << " solid(s) of the body not covered by a centerline";
  }
  if (!run.orphans.empty()) out << "; " << run.orphans.size() << " feature(s) that no instance declares";
  if (!run.misuse.empty()) out << "; the host saw " << run.misuse.size() << " misuse(s)";
  if (!run.left_out.empty()) out << "; " << run.left_out.size() << " shell(s) of the body's file left out";
  out << "\n";
  // The lines below quote names from the model's file: each is escaped as the rows are.
  if (!run.solids.empty()) out << "body: " << EscapeForTerminal(SolidsText(run.solids)) << "\n";
  for (const std::string& shell : run.left_out) out << "warning: left out " << EscapeForTerminal(shell) << "\n";
  for (const standin::CenterlineBranchPoint& branch : run.branch_points) out << BranchPointText(branch) << "\n";
  for (const LeavingCenterline& leaving : run.leaving_centerlines) {
    out << EscapeForTerminal(LeavingCenterlineText(leaving)) << "\n";
  }
  for (const CenterlineExtension& extension : run.extensions) out << ExtensionText(extension) << "\n";
  for (const std::string& line : BendWarningLines(run)) out << EscapeForTerminal(line) << "\n";
  for (const std::string& line : ComparisonLines(run)) out << EscapeForTerminal(line) << "\n";
  if (run.extracted) {
    for (const extraction::Uncovered& uncovered : run.extracted->uncovered) {
      out << "warning: not covered: " << EscapeForTerminal(uncovered.reason) << "\n";
    }
  }
  return out.str();
}

}  // namespace runner
