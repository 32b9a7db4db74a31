/*
 * Measures lines, arcs and B-spline curves through one interface, choosing the method by the
 * segment's kind. Arcs are reduced to the circle through their three points; B-splines are passed
 * on to the curve functions.
 */
#include "geometry/segment.h"

#include <utility>

namespace geometry {

Circle CircleThrough(const Vec3& start, const Vec3& through, const Vec3& end) {
  const Vec3 u = Sub(through, start);
  const Vec3 v = Sub(end, start);
  const Vec3 w = Cross(u, v);
  const double w2 = Dot(w, w);
  // Dividing by w2 requires points that are not collinear. For (0, 0, 0), (1, 1, 0) and (2, 0, 0)
  // the offset is (1, 0, 0), which is the center, and the radius is 1.
  const Vec3 offset = Scale(Add(Scale(Cross(v, w), Dot(u, u)), Scale(Cross(w, u), Dot(v, v))), 0.5 / w2);
  return Circle{Add(start, offset), Unit(Cross(Sub(through, start), Sub(end, through))), Norm(offset)};
}

Segment BSplineSegment(BSplineCurve curve) {
  Segment segment;
  segment.kind = Segment::Kind::kBSpline;
  // Both ends are evaluated before the curve is moved from.
  segment.start = Evaluate(curve, FirstParameter(curve)).point;
  segment.end = Evaluate(curve, LastParameter(curve)).point;
  segment.bspline = std::move(curve);
  return segment;
}

const char* KindName(Segment::Kind kind) {
  switch (kind) {
    case Segment::Kind::kArc:
      return "arc";
    case Segment::Kind::kBSpline:
      return "bspline";
    case Segment::Kind::kLine:
      break;
  }
  return "line";
}

double SegmentLength(const Segment& segment) {
  if (segment.kind == Segment::Kind::kLine) return Distance(segment.end, segment.start);
  if (segment.kind == Segment::Kind::kBSpline) return BSplineLength(segment.bspline);
  const Circle circle = CircleThrough(segment.start, segment.through, segment.end);
  const Vec3 a = Sub(segment.start, circle.center);
  const Vec3 b = Sub(segment.end, circle.center);
  double angle = std::atan2(Dot(circle.normal, Cross(a, b)), Dot(a, b));
  // atan2 gives at most half a turn either way; a three-quarter arc comes out as -pi/2 and becomes
  // 3 * pi/2.
  if (angle <= 0) angle += 2 * kPi;
  return circle.radius * angle;
}

Vec3 SegmentTangent(const Segment& segment, bool at_end) {
  if (segment.kind == Segment::Kind::kLine) return Unit(Sub(segment.end, segment.start));
  if (segment.kind == Segment::Kind::kBSpline) return BSplineEndTangent(segment.bspline, at_end);
  const Circle circle = CircleThrough(segment.start, segment.through, segment.end);
  const Vec3& point = at_end ? segment.end : segment.start;
  // The normal is oriented by the travel, so its cross product with the radius vector points
  // forward at both ends.
  return Unit(Cross(circle.normal, Sub(point, circle.center)));
}

}  // namespace geometry
