// Small pieces that several outputs share: HTML/XML escaping, fixed-point numbers, a segment's kind as a word, the
// count of loops around the segment, an instance's status, and the writing of one text file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "runner/model_file.h"
#include "runner/model_run.h"
#include "runner/section_analysis.h"
#include "standin/driver.h"

namespace runner {

// What a failed output write throws: one message that names the file and the reason.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text with &, <, >, " and ' replaced by their entities, for HTML and SVG.
std::string EscapeMarkup(const std::string& text);

// Fixed-point decimal text with `precision` digits after the point.
std::string FixedNumber(double value, int precision = 6);

// "line", "arc" or "bspline".
const char* KindName(const Segment& segment);

// The loops of the region around the segment; the others are counted apart, so that a plane that also cuts a far
// leg of the body does not make the section look like more than it is.
std::size_t RegionLoopCount(const SectionFigures& figures);

// "ok" for a complete instance, else its first problem: a handler error, a diagnostic of the last pass, a warning,
// a diagnostic or listing-window line of an earlier pass, or a handler that returned non-zero.
std::string InstanceStatus(const InstanceResult& instance);
// The CAD file's solids that a body holds: "solid 0 \"PIPE\", solid 2" (a solid without a name by its position).
std::string SolidsText(const std::vector<standin::CadSolid>& solids);
// "branch point (x, y, z) mm joins centerlines 0, 1 and 2", the coordinates to three decimals.
std::string BranchPointText(const standin::CenterlineBranchPoint& branch);

// Writes the file whole or throws OutputError naming it.
void WriteTextFile(const std::filesystem::path& path, const std::string& text);

}  // namespace runner
