// Every output of a run, written into one folder in one sweep: the pictures, report.json, index.html and the STEP
// files. They are independent files: the pictures are written on several threads, the page and the report on
// another, and the STEP files, which the geometry kernel writes, one after the other on a thread of their own, but
// for those that a process of their own began while the run went on.
#pragma once

#include <filesystem>

#include "input/model_file.h"
#include "outputs/step_outputs.h"
#include "outputs/view_geometry.h"
#include "run/model_run.h"
#include "run/progress_report.h"

namespace runner {

// What the run began to write while it went on, if it did: STEP files, and the body's mesh for the 3D view.
struct EarlyOutputs {
  EarlyStepFile* body = nullptr;
  EarlyStepFile* sections = nullptr;
  EarlyBodyMesh* body_mesh = nullptr;
};

// Writes every output file into `folder`, which exists, telling `progress` what is being written; what `early`
// holds is waited for instead. Throws OutputError (the first failure, once every writer has stopped).
void WriteOutputs(const std::filesystem::path& folder, const Model& model, const RunResult& run,
                  const ProgressReport& progress = {}, const EarlyOutputs& early = {});

}  // namespace runner
