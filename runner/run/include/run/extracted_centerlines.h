// Centerlines found in a body that comes without the path it was swept along: the extraction's paths, one per solid,
// added to the work part as host curves, centerline by centerline, and written into a STEP file of their own.
#pragma once

#include <string>
#include <vector>

#include "extraction/centerline_extraction.h"
#include "standin/driver.h"

namespace runner {

struct ExtractedCenterline {
  std::string name;  // "centerline_1", "centerline_2", ... in the order of the body's solids
  // "analytic": the exact axes (lines and arcs) of walls on cylinders, cones and tori; "marched": a B-spline fitted
  // through the centroids of cuts across freeform walls; "mixed": both, in turn.
  std::string method;
  double length = 0;  // mm
  // mm: how far the centerline may stray from the true one. For marched pieces the largest distance of a cut's
  // centroid, taken again halfway between the fitted ones, from the curve; for analytic pieces the largest distance
  // between the axes of the walls taken as one.
  double accuracy = 0;
  std::vector<standin::CurveView> curves;  // from its start to its end, as the host holds them
  std::size_t solid = 0;                   // the position of its solid in the body, from 0
  std::vector<double> outer_radii;         // mm, per curve: the tube's outer radius along it
  double seconds = 0;                      // how long the extraction of its solid took (wall-clock)
};

struct ExtractedCenterlines {
  // Host curves, centerline by centerline, each from its start to its end.
  std::vector<standin::CenterlineCurve> curves;
  std::vector<ExtractedCenterline> centerlines;
  // The same curves as the extraction gave them, under the centerlines' names.
  std::vector<extraction::NamedPath> paths;
  // What no centerline covers: solids that are no tube, and fittings around another solid's tube.
  std::vector<extraction::Uncovered> uncovered;
};

// Finds the centerline of each solid of the body and adds its curves to the work part as host curves; the solids
// that give none are listed as not covered. Throws std::invalid_argument when no solid is one unbranched tube with
// two closed ends, saying why, where, and how to give the centerline instead; std::runtime_error for a failure of
// the geometry kernel.
ExtractedCenterlines ExtractBodyCenterlines(standin::Tag body);

// Writes the centerlines into a STEP file, each as one wire under its name. Throws std::runtime_error.
void WriteCenterlineStep(const std::string& path, const ExtractedCenterlines& centerlines);

}  // namespace runner
