#include "runner/centerline_position.h"

#include <algorithm>
#include <cmath>

namespace runner {
namespace {

constexpr double kPi = 3.14159265358979323846;

Vec3 Sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 Add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 Scale(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Norm(const Vec3& a) { return std::sqrt(Dot(a, a)); }
Vec3 Unit(const Vec3& a) {
  const double norm = Norm(a);
  return norm > 0 ? Scale(a, 1 / norm) : Vec3{};
}

// The circle of an arc: its centre, radius, and the unit normal about which travel from start through the
// through point to the end turns positively (three points on a circle, taken in their order along it, make a
// triangle of the same sense).
struct ArcCircle {
  Vec3 center;
  Vec3 normal;
  double radius;
};

ArcCircle CircleOf(const Segment& arc) {
  const Vec3 u = Sub(arc.through, arc.start);
  const Vec3 v = Sub(arc.end, arc.start);
  const Vec3 w = Cross(u, v);
  const Vec3 offset = Scale(Add(Scale(Cross(v, w), Dot(u, u)), Scale(Cross(w, u), Dot(v, v))), 0.5 / Dot(w, w));
  return {Add(arc.start, offset), Unit(Cross(Sub(arc.through, arc.start), Sub(arc.end, arc.through))), Norm(offset)};
}

// The angle travelled from the arc's start to the direction of `point` seen from the centre, in [0, 2 pi).
double AngleFromStart(const ArcCircle& circle, const Segment& arc, const Vec3& point) {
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
  const ArcCircle circle = CircleOf(segment);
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
  const ArcCircle circle = CircleOf(segment);
  const double half = 0.5 * AngleFromStart(circle, segment, segment.end);
  const Vec3 a = Sub(segment.start, circle.center);
  const Vec3 middle = Add(circle.center, Add(Scale(a, std::cos(half)), Scale(Cross(circle.normal, a), std::sin(half))));
  return LocateOnCenterline(centerline, index, middle);
}

}  // namespace runner
