// The CAD exchange files: sections.step, the curves of every sketch in model space under the sketch's name, and
// body.step, the body as the host used it.
#pragma once

#include <filesystem>

#include "runner/model_run.h"

namespace runner {

// Writes sections.step into `folder`; without any section curve, an exchange file with no entities. Throws
// OutputError.
void WriteSectionsStep(const std::filesystem::path& folder, const RunResult& run);

// Writes body.step into `folder`. Throws OutputError.
void WriteBodyStep(const std::filesystem::path& folder, const RunResult& run);

}  // namespace runner
