// One SVG picture per section sketch, in the sketch's own coordinates, and the file names they go by.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "run/model_run.h"

namespace runner {

// A file name made of the object's name: letters, digits, '-', '_' and '.' are kept, anything else becomes '_', a
// leading '.' becomes '_', and the result is at most 100 characters and never empty, so that it names a plain
// file inside the output folder whatever the object is called.
std::string SafeFileName(const std::string& name);

// The SVG file name of each instance's sketch (empty for an instance without one), unique within the folder.
std::vector<std::string> SketchFileNames(const RunResult& run);

// The picture of one sketch in its own coordinates: its axes, its loops (the region around the segment filled)
// and the point where the segment meets the plane.
std::string SketchSvg(const SketchResult& sketch);

// Writes the picture of every instance's sketch into `folder` under its name from SketchFileNames. Throws
// OutputError.
void WriteSketchPictures(const std::filesystem::path& folder, const RunResult& run,
                         const std::vector<std::string>& svg_names);

}  // namespace runner
