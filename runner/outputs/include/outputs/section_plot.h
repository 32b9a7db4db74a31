// The plot along the centerline on index.html: an inline SVG (id "area-plot") of net area and bore area (upper
// panel, mm^2), of equivalent and hydraulic diameter (middle panel, mm) and of the centerline's curvature (lowest
// panel, 1/mm: each centerline sampled along its curves, and a dot per section) against the arc length of each
// section's mid-curve point (mm), with the smallest and largest net area marked and labelled.
//
// Up to 2,000 sections, each instance has exactly one mark, a group with data-section="<instance>" that holds its
// points in every panel and a hit strip the height of the plot reaching halfway to its neighbours; a section without
// a region is marked by a red cross on the arc-length axis. Beyond that the lines are drawn at the plot's resolution
// and one strip (class "hit-all") lets the page's script pick the section nearest a click in arc length.
#pragma once

#include <string>

#include "run/model_run.h"

namespace runner {

std::string SectionPlotSvg(const RunResult& run);

}  // namespace runner
