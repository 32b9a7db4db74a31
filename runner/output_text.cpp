/*
 * Turns section results into short texts and writes finished text to disk. The functions share no
 * state and can be called in any order. InstanceStatus boils an instance's errors, diagnostics and
 * warnings down to one line, going to the texts of single passes only when nothing broader
 * explains an incomplete result.
 */
#include "runner/output_text.h"

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <vector>

namespace runner {

std::string EscapeMarkup(const std::string& text) {
  std::string escaped;
  // One pass over the input, so the ampersands written here are not escaped again; bytes of
  // multi-byte UTF-8 are copied unchanged.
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
  // Pads and rounds to the precision: 2.5 at 2 gives 2.50, and -0.001 gives -0.00, sign kept.
  std::ostringstream out;
  out << std::fixed << std::setprecision(precision) << value;
  return out.str();
}

const char* KindName(const Segment& segment) { return segment.kind == Segment::Kind::kArc ? "arc" : "line"; }

std::size_t RegionLoopCount(const SectionFigures& figures) {
  return static_cast<std::size_t>(std::count_if(figures.loops.begin(), figures.loops.end(),
                                                [](const LoopFigures& loop) { return loop.in_region; }));
}

void WriteTextFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing flushes the buffer, so the check below catches a failed open, write or flush.
  // WriteListingStamp relies on the throw to skip its rename.
  out.close();
  if (!out) throw OutputError(path.string() + ": cannot write the file");
}

namespace {

// "pass N<label>: text" of the first text of the earliest pass that has one, or empty.
std::string FirstOfAnyPass(const std::vector<std::vector<std::string>>& by_pass, const char* label) {
  // Passes count from 1 in the text: index 1 gives "pass 2".
  for (std::size_t pass = 0; pass < by_pass.size(); ++pass) {
    if (!by_pass[pass].empty()) return "pass " + std::to_string(pass + 1) + label + ": " + by_pass[pass].front();
  }
  return "";
}

}  // namespace

std::string InstanceStatus(const InstanceResult& instance) {
  if (instance.handler_error) return "handler error: " + *instance.handler_error;
  if (!instance.diagnostics.empty()) return instance.diagnostics.front();
  // Tested before Complete(), so a complete instance with warnings does not read "ok".
  if (!instance.warnings.empty()) return "warning: " + instance.warnings.front();
  if (instance.Complete()) return "ok";
  std::string status = FirstOfAnyPass(instance.diagnostics_by_pass, "");
  if (status.empty()) status = FirstOfAnyPass(instance.listing_window_by_pass, " listing window");
  return status.empty() ? "handler returned non-zero" : status;
}

}  // namespace runner
