#include "analysis/centerline_position.h"

#include <algorithm>
#include <cmath>

#include "geometry/vec3.h"

namespace analysis {
namespace {

using geometry::Add;
using geometry::Circle;
using geometry::Cross;
using geometry::Dot;
using geometry::kPi;
using geometry::Scale;
using geometry::Segment;
using geometry::SegmentLength;
using geometry::Sub;
using geometry::Unit;
using geometry::Vec3;

// The angle travelled from the arc's start to the direction of `point` seen from the centre, in [0, 2 pi).
double AngleFromStart(const Circle& circle, const Segment& arc, const Vec3& point) {
  const Vec3 a = Sub(arc.start, circle.center);
  const Vec3 b = Sub(point, circle.center);
  const double angle = std::atan2(Dot(circle.normal, Cross(a, b)), Dot(a, b));
  return angle < 0 ? angle + 2 * kPi : angle;
}

double LengthBefore(const std::vector<Segment>& centerline, std::size_t index) {
  double length = 0;
  for (std::size_t i = 0; i < index && i < centerline.size(); ++i) length += SegmentLength(centerline[i]);
  return length;
}

}  // namespace

CenterlinePosition LocateOnCenterline(const std::vector<Segment>& centerline, std::size_t index, const Vec3& point) {
  CenterlinePosition position;
  if (index >= centerline.size()) return position;
  const Segment& segment = centerline[index];
  position.arc_length = LengthBefore(centerline, index);
  const double length = SegmentLength(segment);
  if (segment.kind == Segment::Kind::kLine) {
    position.tangent = Unit(Sub(segment.end, segment.start));
    position.arc_length += std::clamp(Dot(Sub(point, segment.start), position.tangent), 0.0, length);
    return position;
  }
  const Circle circle = geometry::CircleThrough(segment.start, segment.through, segment.end);
  double angle = AngleFromStart(circle, segment, point);
  const double sweep = AngleFromStart(circle, segment, segment.end);
  // A point beyond the arc's end is taken to whichever end is nearer in angle.
  if (angle > sweep) angle = angle - sweep < 2 * kPi - angle ? sweep : 0.0;
  position.arc_length += circle.radius * angle;
  const Vec3 a = Sub(segment.start, circle.center);
  const Vec3 radial = Add(Scale(a, std::cos(angle)), Scale(Cross(circle.normal, a), std::sin(angle)));
  position.tangent = Unit(Cross(circle.normal, radial));
  return position;
}

CenterlinePosition SegmentMiddle(const std::vector<Segment>& centerline, std::size_t index) {
  CenterlinePosition position;
  if (index >= centerline.size()) return position;
  const Segment& segment = centerline[index];
  if (segment.kind == Segment::Kind::kLine) {
    return LocateOnCenterline(centerline, index, Scale(Add(segment.start, segment.end), 0.5));
  }
  const Circle circle = geometry::CircleThrough(segment.start, segment.through, segment.end);
  const double half = 0.5 * AngleFromStart(circle, segment, segment.end);
  const Vec3 a = Sub(segment.start, circle.center);
  const Vec3 middle = Add(circle.center, Add(Scale(a, std::cos(half)), Scale(Cross(circle.normal, a), std::sin(half))));
  return LocateOnCenterline(centerline, index, middle);
}

}  // namespace analysis
