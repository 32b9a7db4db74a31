/*
 * Finds how far along a centerline a point on or near a given segment lies, and the tangent there.
 * LocateOnCenterline adds the lengths of the preceding segments to a distance within the segment:
 * a projection for lines, an angle for arcs, and for B-splines a nearest-parameter search followed
 * by numerical integration. SegmentMiddle constructs a middle point and sends it through the same
 * function, so both report positions alike.
 */
#include "analysis/centerline_position.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

// The parameter intervals a B-spline's length and nearest point are taken over: each knot span within the curve's
// range cut in kPiecesPerSpan, so that each is nearly polynomial.
constexpr int kPiecesPerSpan = 8;
// Expects the knots in ascending order. Knots 0, 1 and 2 give 17 breaks: eight from each span and
// the final parameter.
std::vector<double> ParameterBreaks(const geometry::BSplineCurve& curve) {
  const double first = geometry::FirstParameter(curve);
  const double last = geometry::LastParameter(curve);
  std::vector<double> knots{first};
  for (const double knot : curve.knots) {
    // The strict bounds keep the two range ends, added separately, from appearing twice.
    if (knot > first && knot < last) knots.push_back(knot);
  }
  knots.push_back(last);
  std::vector<double> breaks;
  for (std::size_t i = 0; i + 1 < knots.size(); ++i) {
    for (int j = 0; j < kPiecesPerSpan; ++j)
      breaks.push_back(knots[i] + (knots[i + 1] - knots[i]) * j / kPiecesPerSpan);
  }
  breaks.push_back(last);
  return breaks;
}

// The arc length from `from` to `to` (from <= to), by 8-point Gauss-Legendre quadrature on each interval.
double LengthBetween(const geometry::BSplineCurve& curve, const std::vector<double>& breaks, double from, double to) {
  // Only the positive nodes are stored; the rule is symmetric, so each is used with both signs.
  static constexpr double kNodes[] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267, 0.9602898564975363};
  static constexpr double kWeights[] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};
  double length = 0;
  for (std::size_t i = 0; i + 1 < breaks.size(); ++i) {
    const double a = std::max(from, breaks[i]);
    const double b = std::min(to, breaks[i + 1]);
    if (!(b > a)) continue;
    const double half = (b - a) / 2;
    const double mid = (a + b) / 2;
    for (int k = 0; k < 4; ++k) {
      for (const double sign : {-1.0, 1.0}) {
        length += kWeights[k] * half * geometry::Norm(geometry::Evaluate(curve, mid + sign * half * kNodes[k]).first);
      }
    }
  }
  return length;
}

// The parameter of the B-spline's point nearest `point`: the best of a sampling, refined by Newton's method on the
// squared distance.
double NearestParameter(const geometry::BSplineCurve& curve, const std::vector<double>& breaks, const Vec3& point) {
  double best = breaks.front();
  double best_distance = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i + 1 < breaks.size(); ++i) {
    for (int j = 0; j < 4; ++j) {
      const double t = breaks[i] + (breaks[i + 1] - breaks[i]) * j / 4;
      const double d = geometry::Norm(Sub(geometry::Evaluate(curve, t).point, point));
      // On equal distances the smaller parameter is kept.
      if (d < best_distance) best_distance = d, best = t;
    }
  }
  const double last_d = geometry::Norm(Sub(geometry::Evaluate(curve, breaks.back()).point, point));
  if (last_d < best_distance) best = breaks.back();
  return geometry::RefineNearestParameter(curve, point, best);
}

// The arc length counts from the curve's own start; the caller adds what comes before.
CenterlinePosition LocateOnBSpline(const geometry::BSplineCurve& curve, const Vec3& point) {
  const std::vector<double> breaks = ParameterBreaks(curve);
  const double t = NearestParameter(curve, breaks, point);
  CenterlinePosition position;
  position.arc_length = LengthBetween(curve, breaks, breaks.front(), t);
  const Vec3 first = geometry::Evaluate(curve, t).first;
  // Where the derivative vanishes there is no direction to normalise, so the tangent keeps its
  // default.
  if (geometry::Norm(first) > 0) position.tangent = Unit(first);
  return position;
}

// The segment at index itself is not included.
double LengthBefore(const std::vector<Segment>& centerline, std::size_t index) {
  double length = 0;
  for (std::size_t i = 0; i < index && i < centerline.size(); ++i) length += SegmentLength(centerline[i]);
  return length;
}

}  // namespace

// An index past the end returns a default position and does not throw.
CenterlinePosition LocateOnCenterline(const std::vector<Segment>& centerline, std::size_t index, const Vec3& point) {
  CenterlinePosition position;
  if (index >= centerline.size()) return position;
  const Segment& segment = centerline[index];
  position.arc_length = LengthBefore(centerline, index);
  const double length = SegmentLength(segment);
  if (segment.kind == Segment::Kind::kBSpline) {
    const CenterlinePosition on_curve = LocateOnBSpline(segment.bspline, point);
    position.arc_length += on_curve.arc_length;
    position.tangent = on_curve.tangent;
    return position;
  }
  if (segment.kind == Segment::Kind::kLine) {
    position.tangent = Unit(Sub(segment.end, segment.start));
    // Clamping keeps the result on the segment: on a 100 mm line, a point 130 mm along counts as
    // 100 and one behind the start as 0. The tangent must be set first, since the projection uses
    // it.
    position.arc_length += std::clamp(Dot(Sub(point, segment.start), position.tangent), 0.0, length);
    return position;
  }
  const Circle circle = geometry::CircleThrough(segment.start, segment.through, segment.end);
  double angle = AngleFromStart(circle, segment, point);
  // For a 90 degree arc, a point at 120 degrees is 30 past the end and goes to the end, while one
  // at 350 degrees is only 10 before the start and goes to the start.
  const double sweep = AngleFromStart(circle, segment, segment.end);
  // A point beyond the arc's end is taken to whichever end is nearer in angle.
  if (angle > sweep) angle = angle - sweep < 2 * kPi - angle ? sweep : 0.0;
  position.arc_length += circle.radius * angle;
  const Vec3 a = Sub(segment.start, circle.center);
  // The start radius turned by the angle; its cross product with the normal points the way the arc
  // is travelled.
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
  // Half the sweep from the start: on a 90 degree arc of radius 30 the middle lies 23.56 mm along
  // it.
  const double half = 0.5 * AngleFromStart(circle, segment, segment.end);
  const Vec3 a = Sub(segment.start, circle.center);
  const Vec3 middle = Add(circle.center, Add(Scale(a, std::cos(half)), Scale(Cross(circle.normal, a), std::sin(half))));
  return LocateOnCenterline(centerline, index, middle);
}

}  // namespace analysis
