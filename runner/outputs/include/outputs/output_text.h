// Small pieces that several outputs share: HTML/XML escaping, fixed-point numbers, a segment's kind as a word, the
// count of loops around the segment and an instance's status; the writing of one text file is the output folder's.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/section_analysis.h"
#include "input/model_file.h"
#include "output_folder/output_file.h"
#include "run/model_run.h"
#include "standin/driver.h"

namespace runner {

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
// "warning: the file's centerline 1 leaves the body at (x, y, z) mm: its curves are no centerline of the body and
// are left out".
std::string LeavingCenterlineText(const LeavingCenterline& leaving);
// "centerline 0 carried on 9.500 mm past its end, from (x, y, z) to the body's end at (x, y, z) mm".
std::string ExtensionText(const CenterlineExtension& extension);

}  // namespace runner
