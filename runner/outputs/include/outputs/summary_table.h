// The summary table on standard output: one row per segment with its kind, centerline, arc length (mm), sketch,
// loops around the segment and elsewhere, net area (mm^2), equivalent diameter (mm) and first problem, then how many
// sections are complete and the run's warnings.
//
// Each column is as wide as its widest cell, so the columns stay apart at any count of rows; each heading is one
// word with its unit as its suffix (`arc-length-mm`, `net-area-mm2`, `eq-diameter-mm`). A figure that does not apply
// (no sketch, no region) is "-". Names and messages are printed through EscapeForTerminal, so nothing from a model's
// file reaches the terminal as a control character.
#pragma once

#include <string>

#include "run/model_run.h"

namespace runner {

std::string SummaryTable(const RunResult& run);

}  // namespace runner
