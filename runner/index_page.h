// index.html: a table of every section with its picture, for people to read; it needs no network.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "runner/model_file.h"
#include "runner/model_run.h"

namespace runner {

// svg_names: each instance's picture file name, as SketchFileNames gives them.
std::string IndexHtml(const Model& model, const RunResult& run, const std::vector<std::string>& svg_names);

// Writes index.html into `folder`. Throws OutputError.
void WriteIndexPage(const std::filesystem::path& folder, const Model& model, const RunResult& run,
                    const std::vector<std::string>& svg_names);

}  // namespace runner
