// The CAD exchange files: sections.step, the curves of every sketch in model space under the sketch's name,
// body.step, the body as the host used it under its names, and centerline.step, the centerlines found in the body.
#pragma once

#include <filesystem>
#include <memory>

#include "kernel/kernel.h"
#include "run/model_run.h"

namespace runner {

// Writes sections.step into `folder`; without any section curve, an exchange file with no entities. Throws
// OutputError.
void WriteSectionsStep(const std::filesystem::path& folder, const RunResult& run);

// Writes body.step into `folder`: each of the body's solids a product named as the CAD file read named it, else
// "body". Throws OutputError.
void WriteBodyStep(const std::filesystem::path& folder, const RunResult& run);

// body.step written into `folder` by a process of its own from the moment the body is made, while the run goes on
// (the update passes, then the other outputs, sections.step among them). Make it where the run is between steps,
// as the writing process starts from a copy of this one.
class EarlyBodyStep {
 public:
  // Throws OutputError when the writing cannot start.
  EarlyBodyStep(const std::filesystem::path& folder, const RunResult& run);

  // Waits until body.step is written; throws OutputError when it could not be. Once only.
  void Wait();

 private:
  std::unique_ptr<kernel::ChildStepWriting> writing_;
};

// Writes centerline.step into `folder`, one named wire per centerline, when the centerlines were found in the body;
// nothing otherwise. Throws OutputError.
void WriteCenterlineStep(const std::filesystem::path& folder, const RunResult& run);

}  // namespace runner
