// The bend tables on index.html (a table with id "bend-table" after the sections table: per centerline a start row,
// one row per bend or B-spline piece and an end row with the last straight, the cut length and the bend count, units
// in the headings), the notes on each centerline's shape, and the bend table's warnings as lines of text, which the
// page and the terminal summary both show.
#pragma once

#include <string>
#include <vector>

#include "run/model_run.h"

namespace runner {

// The heading, the table and the notes; empty for a run without centerlines.
std::string BendTableHtml(const RunResult& run);

// One line per warning of a bend table ("centerline 0: bend 2: ..."), and per centerline that has no table.
std::vector<std::string> BendWarningLines(const RunResult& run);

}  // namespace runner
