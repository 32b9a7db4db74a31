// Every output of a run, written into one folder in one sweep: the pictures, report.json, index.html and the STEP
// files. They are independent files: the pictures are written on several threads, the page and the report on
// another, and the STEP files, which the geometry kernel writes, one after the other on a thread of their own, but
// for those that a process of their own began while the run went on.
#pragma once

#include <filesystem>

#include "input/model_file.h"
#include "outputs/step_outputs.h"
#include "run/model_run.h"
#include "run/progress_report.h"

namespace runner {

// The STEP files that the run began to write while it went on, if it did.
struct EarlyStepFiles {
  EarlyStepFile* body = nullptr;
  EarlyStepFile* sections = nullptr;
};

// Writes every output file into `folder`, which exists, telling `progress` what is being written; the files of
// `early` are waited for instead. Throws OutputError (the first failure, once every writer has stopped).
void WriteOutputs(const std::filesystem::path& folder, const Model& model, const RunResult& run,
                  const ProgressReport& progress = {}, const EarlyStepFiles& early = {});

}  // namespace runner
