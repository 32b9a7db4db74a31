// Centerlines found in a bare solid body, for pipes that come without the path they were swept along. Free of OCCT
// types, like kernel.h.
//
// Each solid of the body that is a tube gives one path: its curves, joined end to start, run from one open end to
// the other. Where the walls are cylinders, cones and tori, the path is their axes and the tori's centre circles,
// trimmed where the walls end: exact lines and circular arcs. Where the walls are freeform, the path is marched:
// cut after cut across the tube, each plane turned until it is normal to the path of the section centroids, and a
// B-spline fitted through the centroids. A path never spans a gap. Features cut into a wall (holes, slots, flats,
// beads and grooves) are passed over. A solid that gives no path (it is no tube, or a fitting such as a nut or a
// sleeve around another solid's tube) is reported as not covered, and only a body where no solid gives a path is
// refused.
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
  std::size_t solid = 0;  // the position of its solid in the body, from 0
  // Per curve, the tube's outer radius along it: the largest distance of its walls from the axis for an analytic
  // curve, the largest distance of a section's loop from its centroid for a marched one.
  std::vector<double> outer_radii;
  // How long the extraction of its solid took, in seconds (wall-clock); the paths of one solid share it.
  double seconds = 0.0;
};

// A part of the body that no path covers, and why.
struct Uncovered {
  std::size_t solid = 0;  // the position of its solid in the body, from 0
  Point3d low;            // the box around what is not covered
  Point3d high;
  std::string reason;    // says what is not covered, where and why
  bool fitting = false;  // a solid (a nut, a sleeve, a ferrule) fitted around another solid's tube
};

struct Extraction {
  std::vector<ExtractedCenterline> paths;  // in the order of the solids
  std::vector<Uncovered> uncovered;
};

struct ExtractionOptions {
  // Points closer than this (mm) are one point; the extraction never takes less than 1e-6 mm or twice the body's
  // coarsest vertex tolerance. A file's declared accuracy may widen it.
  double tolerance = 0.0;
};

// The body holds no centerline that can be found. The message names the solid (when the body holds several, by its
// position from 0), says why, names the place where that shows, and says how to give the centerline instead.
class CenterlineRefusal : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// One path per tube among the solids of the body, in the order of the solids, and what they leave uncovered: a solid
// that is not one unbranched tube with two open ends (closed by flat end caps or domes); a fitting whose walls' axis
// runs along a stretch of another solid's path (or on past its end along its axis), shorter than that path; and flat
// faces off a tube's walls (a lug, a tab), where its path stops or which it runs past. Throws CenterlineRefusal when
// no solid gives a path (the message of the first solid's refusal), and KernelError for a failure inside OCCT.
Extraction ExtractCenterlines(const SolidShape& body, const ExtractionOptions& options = {});

// A path of curves, written into a STEP file as one wire under its name.
struct NamedPath {
  std::string name;
  std::vector<CurveShape> curves;
};

// Writes the paths into one STEP file, each as a wire named after it. Throws KernelError.
void WriteCenterlineStep(const std::string& path, const std::vector<NamedPath>& paths);

}  // namespace extraction
