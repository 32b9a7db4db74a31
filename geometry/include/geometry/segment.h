// One segment of a centerline as a plain value, and its measures: length and the tangents at its ends.
#pragma once

#include "geometry/bspline.h"
#include "geometry/vec3.h"

namespace geometry {

// A line (start, end), a circular arc (start, a point on it between start and end, end) or a B-spline curve. A
// line whose ends coincide stands for a degenerate segment. For a B-spline, start and end are the curve's own ends
// (BSplineSegment sets them), so that every kind meets its neighbours by start and end.
struct Segment {
  enum class Kind { kLine, kArc, kBSpline };
  Kind kind = Kind::kLine;
  Vec3 start{};
  Vec3 through{};  // arcs only
  Vec3 end{};
  BSplineCurve bspline{};  // B-splines only
};

// The segment of a B-spline curve that passes CheckBSpline.
Segment BSplineSegment(BSplineCurve curve);

// "line", "arc" or "bspline".
const char* KindName(Segment::Kind kind);

// The circle through three points that define an arc (see ArcPointsCollinear), with the unit normal of their plane
// oriented so that travelling start -> through -> end turns positively about it.
struct Circle {
  Vec3 center;
  Vec3 normal;
  double radius;
};
Circle CircleThrough(const Vec3& start, const Vec3& through, const Vec3& end);

double SegmentLength(const Segment& segment);
// The unit tangent in the direction of travel at the segment's start (at_end false) or end. Zero for a line of
// zero length.
Vec3 SegmentTangent(const Segment& segment, bool at_end);

}  // namespace geometry
