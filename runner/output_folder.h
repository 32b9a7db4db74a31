// What a run leaves for the user: the output folder (report.json, one SVG per sketch, index.html, sections.step,
// body.step) and the summary table on standard output.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "runner/model_file.h"
#include "runner/model_run.h"

namespace runner {

class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file name made of the object's name: letters, digits, '-', '_' and '.' are kept, anything else becomes '_', a
// leading '.' becomes '_', and the result is at most 100 characters and never empty, so that it names a plain
// file inside the output folder whatever the object is called.
std::string SafeFileName(const std::string& name);

// The SVG file name of each instance's sketch (empty for an instance without one), unique within the folder.
std::vector<std::string> SketchFileNames(const RunResult& run);

// The picture of one sketch in its own coordinates: its axes, its loops (the region around the segment filled)
// and the point where the segment meets the plane.
std::string SketchSvg(const SketchResult& sketch);

nlohmann::json ReportJson(const Model& model, const RunResult& run, const std::vector<std::string>& svg_names);

std::string IndexHtml(const Model& model, const RunResult& run, const std::vector<std::string>& svg_names);

// Writes everything into a fresh folder beside `folder` and then puts it in place of `folder`: a previous result
// is renamed aside, the new one renamed in, and the old one removed. A failure leaves the previous result (or no
// folder) and no temporary folder. Throws OutputError.
void WriteOutputFolder(const Model& model, const RunResult& run, const std::filesystem::path& folder);

std::string SummaryTable(const RunResult& run);

}  // namespace runner
