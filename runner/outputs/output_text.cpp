#include "outputs/output_text.h"

#include <algorithm>
#include <iomanip>
#include <sstream>
#include <vector>

namespace runner {

std::string EscapeMarkup(const std::string& text) {
  std::string escaped;
  for (const char ch : text) {
    switch (ch) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += ch;
    }
  }
  return escaped;
}

std::string FixedNumber(double value, int precision) {
  std::ostringstream out;
  out << std::fixed << std::setprecision(precision) << value;
  return out.str();
}

const char* KindName(const Segment& segment) { return geometry::KindName(segment.kind); }

std::string SolidsText(const std::vector<standin::CadSolid>& solids) {
  std::string text;
  for (std::size_t i = 0; i < solids.size(); ++i) {
    text += (i == 0 ? "solid " : ", solid ") + std::to_string(solids[i].index);
    if (!solids[i].name.empty()) text += " \"" + solids[i].name + "\"";
  }
  return text;
}

std::string BranchPointText(const standin::CenterlineBranchPoint& branch) {
  // Three decimals, as the table gives lengths; a coordinate that rounds to zero is shown without a sign.
  const auto coordinate = [](double value) {
    const std::string text = FixedNumber(value, 3);
    return text == "-0.000" ? std::string("0.000") : text;
  };
  std::ostringstream text;
  text << "branch point (" << coordinate(branch.point.X) << ", " << coordinate(branch.point.Y) << ", "
       << coordinate(branch.point.Z) << ") mm joins centerlines ";
  for (std::size_t i = 0; i < branch.centerlines.size(); ++i) {
    if (i > 0) text << (i + 1 == branch.centerlines.size() ? " and " : ", ");
    text << branch.centerlines[i];
  }
  return text.str();
}

std::size_t RegionLoopCount(const SectionFigures& figures) {
  return static_cast<std::size_t>(std::count_if(figures.loops.begin(), figures.loops.end(),
                                                [](const LoopFigures& loop) { return loop.in_region; }));
}

namespace {

// "pass N<label>: text" of the first text of the earliest pass that has one, or empty.
std::string FirstOfAnyPass(const std::vector<std::vector<std::string>>& by_pass, const char* label) {
  for (std::size_t pass = 0; pass < by_pass.size(); ++pass) {
    if (!by_pass[pass].empty()) return "pass " + std::to_string(pass + 1) + label + ": " + by_pass[pass].front();
  }
  return "";
}

}  // namespace

std::string InstanceStatus(const InstanceResult& instance) {
  if (instance.handler_error) return "handler error: " + *instance.handler_error;
  if (!instance.diagnostics.empty()) return instance.diagnostics.front();
  if (!instance.warnings.empty()) return "warning: " + instance.warnings.front();
  if (instance.Complete()) return "ok";
  std::string status = FirstOfAnyPass(instance.diagnostics_by_pass, "");
  if (status.empty()) status = FirstOfAnyPass(instance.listing_window_by_pass, " listing window");
  return status.empty() ? "handler returned non-zero" : status;
}

}  // namespace runner
