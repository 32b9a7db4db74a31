// sections.glb: the run in binary glTF 2.0, for any 3D viewer: the body's triangles (node "body"), the centerline
// (node "centerline") and one node per sketch, named by the sketch, whose mesh has one line primitive per loop.
// Everything hangs under one root node that turns the model's millimetres with z up into glTF's metres with y up.
#pragma once

#include <filesystem>
#include <string>

#include "outputs/view_geometry.h"

namespace runner {

std::string SectionsGlb(const ViewGeometry& geometry);

// Writes sections.glb into `folder`. Throws OutputError.
void WriteSectionsGlb(const std::filesystem::path& folder, const ViewGeometry& geometry);

}  // namespace runner
