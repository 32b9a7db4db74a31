/*
 * Calls the writers of a run's files in turn. The sketch file names and the view geometry are each
 * computed once and passed on, so the pictures, the report and the index page use the same names,
 * and the GLB and the page the same geometry.
 */
#include "runner/run_outputs.h"

#include <string>
#include <vector>

#include "runner/index_page.h"
#include "runner/report_json.h"
#include "runner/sections_csv.h"
#include "runner/sections_gltf.h"
#include "runner/sketch_pictures.h"
#include "runner/step_outputs.h"
#include "runner/view_geometry.h"

namespace runner {

void WriteOutputs(const std::filesystem::path& folder, const Model& model, const RunResult& run) {
  const std::vector<std::string> svg_names = SketchFileNames(run);
  WriteSketchPictures(folder, run, svg_names);
  WriteReportJson(folder, model, run, svg_names);
  WriteSectionsCsv(folder, run);
  const ViewGeometry geometry = CollectViewGeometry(model, run);
  WriteSectionsGlb(folder, geometry);
  WriteIndexPage(folder, model, run, svg_names, geometry);
  WriteSectionsStep(folder, run);
  WriteBodyStep(folder, run);
  WriteCenterlineStep(folder, run);
}

}  // namespace runner
