// The plot along the centerline on index.html: an inline SVG (id "area-plot") of net area and bore area (upper
// panel, mm^2), of equivalent and hydraulic diameter (middle panel, mm) and of the centerline's curvature (lowest
// panel, 1/mm: each centerline sampled along its curves, and a dot per section) against the arc length of each
// section's mid-curve point (mm), with the smallest and largest net area marked and labelled.
//
// Each instance has exactly one mark, a group with data-section="<instance>" that holds its points in every panel
// and a hit area the height of the plot; a section without a region is marked by a red cross on the arc-length
// axis.
#pragma once

#include <string>

#include "run/model_run.h"

namespace runner {

std::string SectionPlotSvg(const RunResult& run);

}  // namespace runner
