// The CAD exchange files: sections.step, the curves of every sketch in model space under the sketch's name,
// body.step, the body as the host used it under its names, and centerline.step, the centerlines found in the body.
#pragma once

#include <filesystem>
#include <memory>
#include <utility>

#include "kernel/kernel.h"
#include "run/model_run.h"

namespace runner {

// Writes sections.step into `folder`; without any section curve, an exchange file with no entities. Throws
// OutputError.
void WriteSectionsStep(const std::filesystem::path& folder, const RunResult& run);

// Writes body.step into `folder`: each of the body's solids a product named as the CAD file read named it, else
// "body". Throws OutputError.
void WriteBodyStep(const std::filesystem::path& folder, const RunResult& run);

// A STEP file written into the output folder by processes of their own from the moment what it holds is made, while
// the run goes on: body.step from the moment the body is made (beside the update passes and the other outputs),
// sections.step from the moment the passes are done (beside the description of their outcome and the other
// outputs), in parts side by side where it holds many sketches. Make one where the run is between steps, as the
// writing processes start from a copy of this one.
class EarlyStepFile {
 public:
  // Throw OutputError when the writing cannot start.
  static std::unique_ptr<EarlyStepFile> Body(const std::filesystem::path& folder, const RunResult& run);
  static std::unique_ptr<EarlyStepFile> Sections(const std::filesystem::path& folder, const InstanceSketches& sketches);

  // Waits until the file is written; throws OutputError when it could not be. Once only.
  void Wait();

 private:
  explicit EarlyStepFile(std::unique_ptr<kernel::PartedStepWriting> writing) : writing_(std::move(writing)) {}
  std::unique_ptr<kernel::PartedStepWriting> writing_;  // none for a file written at once
};

// Writes centerline.step into `folder`, one named wire per centerline, when the centerlines were found in the body;
// nothing otherwise. Throws OutputError.
void WriteCenterlineStep(const std::filesystem::path& folder, const RunResult& run);

}  // namespace runner
