// The shape of a centerline along its arc length: curvature, bend radius and torsion, exact from each curve, and the
// figures of a whole path that flow engineers compare pipes by (tortuosity, total turning angle).
//
// Lines and arcs take their closed forms: a line has curvature and torsion 0, an arc of radius r curvature 1/r and
// torsion 0. A B-spline (rational included) takes them from its exact derivatives r', r'', r''' with respect to its
// parameter: curvature |r' x r''| / |r'|^3 and torsion (r' x r'') . r''' / |r' x r''|^2. Where r' x r'' vanishes the
// curve is locally straight and has no osculating plane; its torsion is then given as 0.
//
// Torsion is signed: positive where the curve winds as a right-handed helix, (r cos t, r sin t, c t) with c > 0, whose
// curvature is r / (r^2 + c^2) and torsion c / (r^2 + c^2).
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "geometry/segment.h"
#include "geometry/vec3.h"

namespace analysis {

// The shape of a curve at one point.
struct LocalShape {
  geometry::Vec3 point{};
  geometry::Vec3 tangent{};              // unit, in the direction of travel; zero on a line of zero length
  double curvature = 0;                  // 1/mm, never negative
  std::optional<double> bend_radius_mm;  // 1 / curvature; none where the curve is straight (curvature 0)
  double torsion = 0;                    // 1/mm, signed as above
};

// The shape of a segment at a fraction (clamped to 0..1) of its arc length from its start. On a B-spline the point at
// that fraction is found by inverting its arc length, which is integrated by Gauss quadrature over its knot spans as
// geometry::BSplineLength does, so fraction 1 is its end.
LocalShape SegmentShapeAt(const geometry::Segment& segment, double fraction);

// One sample of a chain's shape.
struct ShapeSample {
  std::size_t segment = 0;   // the index of the segment in the chain
  double arc_length_mm = 0;  // from the start of the chain
  LocalShape shape;
};

// Samples along a chain of segments in order, each segment from its start to its end at equal steps of arc length
// of at most max_spacing_mm (so at least its two ends). At each joint the chain has two samples at the same arc
// length, the end of one segment and the start of the next, so that a jump in curvature (a straight running into an
// arc) shows as a vertical step. Throws std::invalid_argument unless max_spacing_mm is finite and positive.
std::vector<ShapeSample> SampleCenterlineShape(const std::vector<geometry::Segment>& centerline, double max_spacing_mm);

// Length / chord - 1, the chord being the distance from the chain's start to its end: 0 for a straight pipe. None for
// an empty chain and for a closed path, whose ends meet (geometry::EndsMeet).
std::optional<double> Tortuosity(const std::vector<geometry::Segment>& centerline);

// The integral of curvature over arc length (radians): 0 on a line, the swept angle on an arc, and on a B-spline the
// integral of |r' x r''| / |r'|^2 over its parameter by adaptive Gauss-Kronrod quadrature on each knot span.
double SegmentTurningAngle(const geometry::Segment& segment);

// The sum of SegmentTurningAngle over the chain (radians). Joints are taken as tangent: a corner where the tangent
// jumps adds nothing.
double TotalTurningAngle(const std::vector<geometry::Segment>& centerline);

}  // namespace analysis
