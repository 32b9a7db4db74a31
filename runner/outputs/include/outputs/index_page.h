// index.html: the report a person looks at, needing no network: a plot of the figures along the centerline, a 3D
// view of the body, the centerline and every section loop, and a table of every section with its figures (units in
// the headings), its status and problems, and its picture (all on one scale, or each on its own).
//
// The page carries everything inline (its script, three.js included, and the geometry of the view), and its
// content security policy lets it load nothing else.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "input/model_file.h"
#include "outputs/view_geometry.h"
#include "run/model_run.h"

namespace runner {

// svg_names: each instance's picture file name, as SketchFileNames gives them; geometry: what the 3D view shows.
std::string IndexHtml(const Model& model, const RunResult& run, const std::vector<std::string>& svg_names,
                      const ViewGeometry& geometry = {});
// Writes index.html into `folder`. Throws OutputError.
void WriteIndexPage(const std::filesystem::path& folder, const Model& model, const RunResult& run,
                    const std::vector<std::string>& svg_names, const ViewGeometry& geometry = {});

}  // namespace runner
