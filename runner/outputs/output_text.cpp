/*
 * Turns the figures and findings of a run into the short texts that the output writers show, and
 * makes text fit for markup. The sentences about centerlines share one point formatter, so their
 * coordinates have three decimals alike. An instance's status comes from a fixed ranking of its
 * errors, diagnostics and warnings. No function keeps state: each builds its text from its
 * arguments alone.
 */
#include "outputs/output_text.h"

#include <algorithm>
#include <iomanip>
#include <sstream>
#include <vector>

namespace runner {

// Reads the input once, byte by byte, so the ampersand that begins a replacement is not escaped
// again; text that is already escaped gets escaped a second time. Both kinds of quote are
// replaced, so the result also fits inside a quoted attribute.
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

// Fixed notation rules out an exponent: 2.5 at precision 4 gives 2.5000. A negative value that
// rounds to zero keeps its sign, which Coordinate has to remove.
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

namespace {

// Three decimals, as the table gives lengths; a coordinate that rounds to zero is shown without a sign.
std::string Coordinate(double value) {
  // The test is on the rounded text: -0.0004 becomes -0.000 and loses its sign, while -0.0006
  // stays -0.001.
  const std::string text = FixedNumber(value, 3);
  return text == "-0.000" ? std::string("0.000") : text;
}

std::string PointText(const geometry::Vec3& point) {
  return "(" + Coordinate(point[0]) + ", " + Coordinate(point[1]) + ", " + Coordinate(point[2]) + ")";
}

}  // namespace

std::string LeavingCenterlineText(const LeavingCenterline& leaving) {
  return "warning: the file's centerline " + std::to_string(leaving.centerline) + " leaves the body at " +
         PointText(leaving.point) + " mm: its curves are no centerline of the body and are left out";
}

std::string ExtensionText(const CenterlineExtension& extension) {
  return "centerline " + std::to_string(extension.centerline) + " carried on " + FixedNumber(extension.length, 3) +
         " mm past its " + (extension.at_start ? "start" : "end") + ", from " + PointText(extension.from) +
         " to the body's end at " + PointText(extension.to) + " mm";
}

std::string BranchPointText(const standin::CenterlineBranchPoint& branch) {
  std::ostringstream text;
  text << "branch point " << PointText({branch.point.X, branch.point.Y, branch.point.Z}) << " mm joins centerlines ";
  for (std::size_t i = 0; i < branch.centerlines.size(); ++i) {
    // Centerlines 1, 2 and 3 read "1, 2 and 3"; two are joined by "and" alone.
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

// The order of the tests is the ranking. A warning comes before the test for completeness, so a
// complete instance with a warning does not read "ok". Diagnostics of any pass come before listing
// window texts, even those of an earlier pass.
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
