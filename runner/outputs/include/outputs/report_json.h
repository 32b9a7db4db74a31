// report.json: everything the run found, per pass and per instance, for programs to read.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "input/model_file.h"
#include "run/model_run.h"

namespace runner {

// svg_names: each instance's picture file name, as SketchFileNames gives them.
nlohmann::json ReportJson(const Model& model, const RunResult& run, const std::vector<std::string>& svg_names);

// Writes report.json into `folder`. Throws OutputError.
void WriteReportJson(const std::filesystem::path& folder, const Model& model, const RunResult& run,
                     const std::vector<std::string>& svg_names);

}  // namespace runner
