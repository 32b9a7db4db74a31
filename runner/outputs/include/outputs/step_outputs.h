// The CAD exchange files: sections.step, the curves of every sketch in model space under the sketch's name,
// body.step, the body as the host used it under its names, and centerline.step, the centerlines found in the body.
#pragma once

#include <filesystem>

#include "run/model_run.h"

namespace runner {

// Writes sections.step into `folder`; without any section curve, an exchange file with no entities. Throws
// OutputError.
void WriteSectionsStep(const std::filesystem::path& folder, const RunResult& run);

// Writes body.step into `folder`: each of the body's solids a product named as the CAD file read named it, else
// "body". Throws OutputError.
void WriteBodyStep(const std::filesystem::path& folder, const RunResult& run);

// Writes centerline.step into `folder`, one named wire per centerline, when the centerlines were found in the body;
// nothing otherwise. Throws OutputError.
void WriteCenterlineStep(const std::filesystem::path& folder, const RunResult& run);

}  // namespace runner
