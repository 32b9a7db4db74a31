// bends.csv: the bend table of every centerline, for the bender's program, with the CSV rules of sections.csv.
//
// Per centerline, in the order of travel: a row of kind "start" (x, y, z: where the centerline starts), one row per
// bend ("bend") or B-spline piece ("bspline"), then a row of kind "end" (length_mm: the last straight; x, y, z:
// where the centerline ends; cut_length_mm and bend_count). A bend's x, y, z are the intersection point of the
// straights before and after it (empty for a bend of 180 degrees, whose straights are parallel), and tangent_start_*
// and tangent_end_* its tangent points. A centerline without a table (report.json says why) has no rows. Numbers
// follow csv_text.h, the scale of a table's lengths and coordinates being its centerline's developed length.
#pragma once

#include <filesystem>
#include <string>

#include "run/model_run.h"

namespace runner {

std::string BendsCsv(const RunResult& run);

// Writes bends.csv into `folder`. Throws OutputError.
void WriteBendsCsv(const std::filesystem::path& folder, const RunResult& run);

}  // namespace runner
