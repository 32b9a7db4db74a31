// The given centerlines against the body's own, on index.html (a table with id "comparison": per given centerline,
// the extracted path it is paired with and per curve its largest deviation, where it is reached and the sample
// spacing; then a table with id "comparison-bends", the bends of the given and the extracted table side by side) and
// as one line per given centerline, which the terminal summary shows.
#pragma once

#include <string>
#include <vector>

#include "run/model_run.h"

namespace runner {

// The heading, the tables and a note; empty for a run that compared nothing.
std::string ComparisonHtml(const RunResult& run);

// One line per given centerline: "centerline 0 against the body's centerline_1: largest deviation 0.2 mm on piece 3
// (line) at 45.2 mm along it; 3 bends given, 3 extracted".
std::vector<std::string> ComparisonLines(const RunResult& run);

}  // namespace runner
