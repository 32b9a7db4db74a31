// Centerlines found in a bare solid body, for pipes that come without the path they were swept along. Free of OCCT
// types, like kernel.h.
//
// Each solid of the body is one tube and gives one path: its curves, joined end to start, run from one open end to
// the other. Where the walls are cylinders, cones and tori, the path is their axes and the tori's centre circles,
// trimmed where the walls end: exact lines and circular arcs. Where the walls are freeform, the path is marched:
// cut after cut across the tube, each plane turned until it is normal to the path of the section centroids, and a
// B-spline fitted through the centroids. A path never spans a gap: a body that is no tube is refused.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "kernel/kernel.h"

namespace extraction {

using kernel::CurveShape;
using kernel::KernelError;
using kernel::Point3d;
using kernel::SolidShape;
using kernel::Vector3d;

struct ExtractedCenterline {
  std::vector<CurveShape> curves;  // joined end to start
  std::string method;              // "analytic", "marched" or "mixed" (analytic and marched pieces)
  double length = 0.0;
  // How far the path may stray from the true centerline: for marched pieces the largest distance of a section
  // centroid, taken again halfway between the fitted ones, from the fitted curve; for analytic pieces the largest
  // distance between the axes of the walls that were taken as one (inner and outer, or one surface split in faces).
  double accuracy = 0.0;
};

// The body holds no centerline that can be found. The message names the solid (when the body holds several, by its
// position from 0), says why, names the place where that shows, and says how to give the centerline instead.
class CenterlineRefusal : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// One path per solid of the body, in the order of the solids. Throws CenterlineRefusal for a solid that is not one
// unbranched tube with two open ends (closed by flat end caps or domes), and KernelError for a failure inside OCCT.
std::vector<ExtractedCenterline> ExtractCenterlines(const SolidShape& body);

// A path of curves, written into a STEP file as one wire under its name.
struct NamedPath {
  std::string name;
  std::vector<CurveShape> curves;
};

// Writes the paths into one STEP file, each as a wire named after it. Throws KernelError.
void WriteCenterlineStep(const std::string& path, const std::vector<NamedPath>& paths);

}  // namespace extraction
