#include "outputs/summary_table.h"

#include <iomanip>
#include <sstream>
#include <vector>

#include "outputs/bend_table_page.h"
#include "outputs/comparison_page.h"
#include "outputs/output_text.h"

namespace runner {

std::string SummaryTable(const RunResult& run) {
  std::ostringstream out;
  out << std::left << std::setw(4) << "#" << std::setw(8) << "kind" << std::right << std::setw(11) << "centerline"
      << std::setw(16) << "arc-length-mm"
      << "  " << std::left << std::setw(22) << "sketch" << std::right << std::setw(6) << "loops" << std::setw(6)
      << "other" << std::setw(14) << "net area" << std::setw(14) << "eq. diameter"
      << "  status\n";
  std::size_t complete = 0;
  std::size_t attributed = 0;  // listing-window lines shown in an instance's row
  for (const InstanceResult& instance : run.instances) {
    out << std::left << std::setw(4) << instance.index << std::setw(8) << KindName(instance.segment) << std::right
        << std::setw(11) << instance.centerline << std::setw(16) << FixedNumber(instance.arc_length, 3) << "  "
        << std::left;
    if (instance.sketch) {
      const SectionFigures& figures = instance.sketch->figures;
      out << std::setw(22) << instance.sketch->view.name << std::right << std::setw(6) << RegionLoopCount(figures)
          << std::setw(6) << figures.other_loop_count << std::setw(14) << FixedNumber(figures.net_area, 4)
          << std::setw(14) << FixedNumber(figures.equivalent_diameter, 4);
    } else {
      out << std::setw(22) << "-" << std::right << std::setw(6) << "-" << std::setw(6) << "-" << std::setw(14) << "-"
          << std::setw(14) << "-";
    }
    const std::string status = InstanceStatus(instance);
    complete += instance.Complete() ? 1 : 0;
    for (const auto& lines : instance.listing_window_by_pass) attributed += lines.size();
    out << "  " << status << "\n";
  }
  out << complete << " of " << run.instances.size() << " sections complete";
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
  if (!run.solids.empty()) out << "body: " << SolidsText(run.solids) << "\n";
  for (const std::string& shell : run.left_out) out << "warning: left out " << shell << "\n";
  for (const standin::CenterlineBranchPoint& branch : run.branch_points) out << BranchPointText(branch) << "\n";
  for (const LeavingCenterline& leaving : run.leaving_centerlines) out << LeavingCenterlineText(leaving) << "\n";
  for (const CenterlineExtension& extension : run.extensions) out << ExtensionText(extension) << "\n";
  for (const std::string& line : BendWarningLines(run)) out << line << "\n";
  for (const std::string& line : ComparisonLines(run)) out << line << "\n";
  if (run.extracted) {
    for (const extraction::Uncovered& uncovered : run.extracted->uncovered) {
      out << "warning: not covered: " << uncovered.reason << "\n";
    }
  }
  return out.str();
}

}  // namespace runner
