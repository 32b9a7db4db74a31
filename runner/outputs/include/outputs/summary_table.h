// The summary table on standard output: one row per segment with its sketch, loops, net area, equivalent diameter
// and first problem, then how many sections are complete.
#pragma once

#include <string>

#include "run/model_run.h"

namespace runner {

std::string SummaryTable(const RunResult& run);

}  // namespace runner
