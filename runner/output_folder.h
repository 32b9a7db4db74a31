// The output folder that a run leaves for the user, written atomically: everything goes into a fresh folder beside
// it, which then takes its place whole.
#pragma once

#include <filesystem>

#include "runner/model_file.h"
#include "runner/model_run.h"
#include "runner/output_text.h"

namespace runner {

// Writes every output into a fresh folder beside `folder` and then puts it in place of `folder`: a previous result
// is renamed aside, the new one renamed in, and the old one removed. A failure leaves the previous result (or no
// folder) and no temporary folder. Throws OutputError.
void WriteOutputFolder(const Model& model, const RunResult& run, const std::filesystem::path& folder);

}  // namespace runner
