#include "runner/output_text.h"

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <sstream>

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

const char* KindName(const Segment& segment) { return segment.kind == Segment::Kind::kArc ? "arc" : "line"; }

std::size_t RegionLoopCount(const SectionFigures& figures) {
  return static_cast<std::size_t>(std::count_if(figures.loops.begin(), figures.loops.end(),
                                                [](const LoopFigures& loop) { return loop.in_region; }));
}

void WriteTextFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) throw OutputError(path.string() + ": cannot write the file");
}

}  // namespace runner
