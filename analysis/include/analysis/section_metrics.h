// Engineering figures of a section's region, from the exact curves of its loops in sketch coordinates (mm, mm^2,
// mm^4): where its material's centroid lies, how wide and how oval it is, its second moments of area, the bore
// that holds the point where the segment meets the plane, and the wall around that bore.
//
// The region's outer loops are its loops that no other loop of the region encloses; the calipers take all of them
// together. The bore is the hole of the region that holds the point: the innermost region loop around the point,
// when it bounds a hole, less the islands right inside it. The wall is measured from the loop right around the
// bore (of the bore's solid) to the bore's loop.
#pragma once

#include <optional>
#include <vector>

#include "analysis/loop_geometry.h"
#include "analysis/section_analysis.h"
#include "geometry/loop_view.h"
#include "geometry/vec3.h"

namespace analysis {

// About the centroid, in sketch axes: ixx = integral of y^2, iyy = of x^2, ixy = of x y over the material.
struct SecondMoments {
  double ixx = 0;
  double iyy = 0;
  double ixy = 0;
  double major = 0;  // the principal values, major >= minor
  double minor = 0;
  // The angle from the sketch's x axis to the axis of the major value, in (-90, 90]; 0 where the moment is the
  // same about every axis.
  double major_axis_deg = 0;
};

struct BoreFigures {
  double area = 0;
  double perimeter = 0;           // the wetted perimeter: the bore's loop and its islands' loops
  double hydraulic_diameter = 0;  // 4 area / perimeter
};

struct WallThickness {
  double min = 0;
  double mean = 0;  // averaged over the length of the outer loop
  double max = 0;
};

struct SectionMetrics {
  Point2 centroid;             // of the region's material
  double centroid_offset = 0;  // from the point to the centroid
  double min_caliper = 0;      // the smallest and largest widths of the outer loops over all directions
  double max_caliper = 0;
  double ovality = 0;  // (max - min) / ((max + min) / 2)
  SecondMoments second_moments;
  std::optional<BoreFigures> bore;              // none for a section without a hole around the point
  std::optional<WallThickness> wall_thickness;  // none without a bore
};

// How the wall thickness is found. Where the bore is a whole circle (every section of a round tube cut square to
// its walls) it has a closed form along the wall's lines and arcs, and along the chords that stand for its freeform
// curves: exact to rounding for those pieces. A freeform bore whose chords all end within 1e-7 mm of one circle and
// stray from it by at most 1e-6 mm (the section of a swept round wall) is taken as that circle, within 1.1e-6 mm of
// its chords; the calipers of an outer loop that is such a circle, or a whole circle, are its diameter. Elsewhere
// the thickness is sampled along the wall's loop at a spacing h = length / n, n = length / 0.01 mm held between 1024
// and 20000, and its extremes refined: since it is 1-Lipschitz in arc length, the sampled minimum and maximum lie
// within h / 2 of the pieces' own and the mean within h / 4. The pieces stand for freeform curves within 1e-6 mm,
// which the figures inherit.
enum class WallMethod {
  kClosedFormWhereExact,
  kSampled,  // always sampled: a check on the closed form
};

// The figures of the region that `figures` describes (from AnalyseSection of the same loops and point). All zero
// for an empty region.
SectionMetrics MeasureSection(const std::vector<geometry::LoopView>& loops, const SectionFigures& figures,
                              const Point2& point, WallMethod method = WallMethod::kClosedFormWhereExact);

// The angle in degrees (0 to 90) between a plane's normal and a tangent: 0 when the tangent crosses the plane
// squarely. Both must be non-zero.
double ObliquenessDegrees(const geometry::Vec3& normal, const geometry::Vec3& tangent);

}  // namespace analysis
