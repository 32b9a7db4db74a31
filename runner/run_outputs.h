// Every output of a run, written into one folder: the pictures, report.json, index.html and the STEP files.
#pragma once

#include <filesystem>

#include "runner/model_file.h"
#include "runner/model_run.h"

namespace runner {

// Writes every output file into `folder`, which exists. Throws OutputError.
void WriteOutputs(const std::filesystem::path& folder, const Model& model, const RunResult& run);

}  // namespace runner
