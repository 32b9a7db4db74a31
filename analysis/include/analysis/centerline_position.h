// Where a point of the centerline lies along it: its arc length from the centerline's start and the tangent there.
#pragma once

#include <cstddef>
#include <vector>

#include "geometry/segment.h"
#include "geometry/vec3.h"

namespace analysis {

struct CenterlinePosition {
  double arc_length = 0;     // from the start of the first segment, in mm
  geometry::Vec3 tangent{};  // unit, in the direction of travel; zero on a segment of zero length
};

// The position of `point`, a point on segment `index` of the centerline (or near it: it is taken to the nearest
// point of the segment; on a B-spline, the nearest point found from a sampling of each knot span).
CenterlinePosition LocateOnCenterline(const std::vector<geometry::Segment>& centerline, std::size_t index,
                                      const geometry::Vec3& point);

// The position of the point halfway along segment `index`, a line or an arc.
CenterlinePosition SegmentMiddle(const std::vector<geometry::Segment>& centerline, std::size_t index);

}  // namespace analysis
