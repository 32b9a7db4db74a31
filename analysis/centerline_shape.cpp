#include "analysis/centerline_shape.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "analysis/bspline_derivatives.h"
#include "geometry/chain_rules.h"

namespace analysis {
namespace {

using geometry::Segment;
using geometry::Vec3;

// 8-point Gauss-Legendre nodes and weights on [-1, 1] (the positive half), over four pieces of each knot span: the
// rule of geometry::BSplineLength, so that lengths measured here agree with it.
constexpr double kGaussNodes[4] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267, 0.9602898564975363};
constexpr double kGaussWeights[4] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};
constexpr int kGaussPieces = 4;

double SpeedAt(const BSplineEvaluator& curve, double t) { return geometry::Norm(curve.Derivatives(t, 1)[1]); }

// The length of the curve over [lo, hi], within one knot span.
double LengthWithin(const BSplineEvaluator& curve, double lo, double hi) {
  double length = 0.0;
  for (int piece = 0; piece < kGaussPieces; ++piece) {
    const double a = lo + (hi - lo) * piece / kGaussPieces;
    const double b = lo + (hi - lo) * (piece + 1) / kGaussPieces;
    const double mid = (a + b) / 2, half = (b - a) / 2;
    for (int k = 0; k < 4; ++k) {
      length += kGaussWeights[k] * half *
                (SpeedAt(curve, mid - half * kGaussNodes[k]) + SpeedAt(curve, mid + half * kGaussNodes[k]));
    }
  }
  return length;
}

// A B-spline's arc length as a function of its parameter, by knot span: spans[i] runs over [t0, t1] and starts at
// arc length before.
class ArcLengthMap {
 public:
  explicit ArcLengthMap(const geometry::BSplineCurve& curve) : curve_(curve) {
    const double first = curve_.FirstParameter();
    const double last = curve_.LastParameter();
    for (std::size_t i = 0; i + 1 < curve.knots.size(); ++i) {
      const double t0 = std::max(curve.knots[i], first);
      const double t1 = std::min(curve.knots[i + 1], last);
      if (!(t1 > t0)) continue;
      const double length = LengthWithin(curve_, t0, t1);
      spans_.push_back({t0, t1, length_, length});
      length_ += length;
    }
  }

  double Length() const { return length_; }
  const BSplineEvaluator& Curve() const { return curve_; }

  // The parameter at arc length s (clamped to the curve): Newton's method on the arc length within the span that
  // holds it, kept inside a shrinking bracket so that it cannot leave the span.
  double ParameterAt(double s) const {
    if (s <= 0) return spans_.front().t0;
    if (s >= length_) return spans_.back().t1;
    const auto it = std::upper_bound(spans_.begin(), spans_.end(), s,
                                     [](double value, const Span& span) { return value < span.before; });
    const Span& span = *(it == spans_.begin() ? it : it - 1);
    const double target = s - span.before;
    double lo = span.t0, hi = span.t1;
    double t = span.t0 + (span.t1 - span.t0) * target / span.length;
    for (int iteration = 0; iteration < 60; ++iteration) {
      const double error = LengthWithin(curve_, span.t0, t) - target;
      if (std::fabs(error) <= 1e-13 * std::max(1.0, length_)) break;
      (error > 0 ? hi : lo) = t;
      const double speed = SpeedAt(curve_, t);
      double next = speed > 0 ? t - error / speed : (lo + hi) / 2;
      if (!(next > lo && next < hi)) next = (lo + hi) / 2;
      if (next == t) break;
      t = next;
    }
    return t;
  }

 private:
  struct Span {
    double t0, t1, before, length;
  };
  BSplineEvaluator curve_;
  std::vector<Span> spans_;
  double length_ = 0.0;
};

LocalShape StraightShape(const Vec3& point, const Vec3& tangent) {
  LocalShape shape;
  shape.point = point;
  shape.tangent = tangent;
  return shape;
}

LocalShape ArcShapeAt(const Segment& arc, double fraction) {
  const geometry::Circle circle = geometry::CircleThrough(arc.start, arc.through, arc.end);
  const Vec3 a = geometry::Sub(arc.start, circle.center);
  const Vec3 b = geometry::Sub(arc.end, circle.center);
  double sweep = std::atan2(geometry::Dot(circle.normal, geometry::Cross(a, b)), geometry::Dot(a, b));
  if (sweep <= 0) sweep += 2 * geometry::kPi;
  const double angle = sweep * fraction;
  const Vec3 radial = geometry::Add(geometry::Scale(a, std::cos(angle)),
                                    geometry::Scale(geometry::Cross(circle.normal, a), std::sin(angle)));
  LocalShape shape;
  shape.point = geometry::Add(circle.center, radial);
  shape.tangent = geometry::Unit(geometry::Cross(circle.normal, radial));
  shape.curvature = 1.0 / circle.radius;
  shape.bend_radius_mm = circle.radius;
  return shape;
}

LocalShape BSplineShapeAtParameter(const BSplineEvaluator& curve, double t) {
  const std::vector<Vec3> d = curve.Derivatives(t, 3);
  LocalShape shape;
  shape.point = d[0];
  shape.tangent = geometry::Unit(d[1]);
  const double speed = geometry::Norm(d[1]);
  if (!(speed > 0)) return shape;
  const Vec3 binormal = geometry::Cross(d[1], d[2]);
  const double binormal_norm = geometry::Norm(binormal);
  shape.curvature = binormal_norm / (speed * speed * speed);
  // Below this the osculating plane is lost in rounding: the curve is straight there.
  if (binormal_norm <= 1e-14 * speed * geometry::Norm(d[2]) || shape.curvature == 0) {
    shape.curvature = 0;
    return shape;
  }
  shape.bend_radius_mm = 1.0 / shape.curvature;
  shape.torsion = geometry::Dot(binormal, d[3]) / (binormal_norm * binormal_norm);
  return shape;
}

LocalShape ShapeAt(const Segment& segment, const ArcLengthMap* map, double fraction) {
  fraction = std::clamp(fraction, 0.0, 1.0);
  switch (segment.kind) {
    case Segment::Kind::kArc:
      return ArcShapeAt(segment, fraction);
    case Segment::Kind::kBSpline:
      return BSplineShapeAtParameter(map->Curve(), map->ParameterAt(fraction * map->Length()));
    case Segment::Kind::kLine:
      break;
  }
  const Vec3 point = geometry::Add(segment.start, geometry::Scale(geometry::Sub(segment.end, segment.start), fraction));
  return StraightShape(point, geometry::SegmentTangent(segment, false));
}

// 15-point Gauss-Kronrod nodes on [0, 1] of the half interval (the rule is symmetric) with their Kronrod weights;
// the odd entries are also the 7-point Gauss nodes, whose weights follow.
constexpr double kKronrodNodes[8] = {
    0.991455371120812639, 0.949107912342758525, 0.864864423359769073, 0.741531185599394440,
    0.586087235467691130, 0.405845151377397167, 0.207784955007898468, 0.0};
constexpr double kKronrodWeights[8] = {0.022935322010529225, 0.063092092629978553, 0.104790010322250184,
                                       0.140653259715525919, 0.169004726639267903, 0.190350578064785410,
                                       0.204432940075298892, 0.209482141084727828};
constexpr double kGauss7Weights[4] = {0.129484966168869693, 0.279705391489276668, 0.381830050505118945,
                                      0.417959183673469388};

// The turning rate per unit parameter: curvature times speed.
double TurningRate(const BSplineEvaluator& curve, double t) {
  const std::vector<Vec3> d = curve.Derivatives(t, 2);
  const double speed2 = geometry::Dot(d[1], d[1]);
  return speed2 > 0 ? geometry::Norm(geometry::Cross(d[1], d[2])) / speed2 : 0.0;
}

// The integral of the turning rate over [a, b]: the Kronrod estimate, halved and retried where it and the Gauss
// estimate differ by more than the tolerance (radians).
double AdaptiveTurning(const BSplineEvaluator& curve, double a, double b, double tolerance, int depth) {
  const double mid = (a + b) / 2, half = (b - a) / 2;
  const double center = TurningRate(curve, mid);
  double kronrod = kKronrodWeights[7] * center;
  double gauss = kGauss7Weights[3] * center;
  for (int k = 0; k < 7; ++k) {
    const double sum =
        TurningRate(curve, mid - half * kKronrodNodes[k]) + TurningRate(curve, mid + half * kKronrodNodes[k]);
    kronrod += kKronrodWeights[k] * sum;
    if (k % 2 == 1) gauss += kGauss7Weights[k / 2] * sum;
  }
  kronrod *= half;
  gauss *= half;
  if (std::fabs(kronrod - gauss) <= tolerance || depth >= 30) return kronrod;
  return AdaptiveTurning(curve, a, mid, tolerance / 2, depth + 1) +
         AdaptiveTurning(curve, mid, b, tolerance / 2, depth + 1);
}

}  // namespace

LocalShape SegmentShapeAt(const Segment& segment, double fraction) {
  if (segment.kind != Segment::Kind::kBSpline) return ShapeAt(segment, nullptr, fraction);
  const ArcLengthMap map(segment.bspline);
  return ShapeAt(segment, &map, fraction);
}

std::vector<ShapeSample> SampleCenterlineShape(const std::vector<Segment>& centerline, double max_spacing_mm) {
  if (!(std::isfinite(max_spacing_mm) && max_spacing_mm > 0)) {
    throw std::invalid_argument("the spacing of shape samples must be a positive number of mm, not " +
                                geometry::FormatNumber(max_spacing_mm));
  }
  std::vector<ShapeSample> samples;
  double before = 0.0;
  for (std::size_t i = 0; i < centerline.size(); ++i) {
    const Segment& segment = centerline[i];
    std::optional<ArcLengthMap> map;
    if (segment.kind == Segment::Kind::kBSpline) map.emplace(segment.bspline);
    const double length = map ? map->Length() : geometry::SegmentLength(segment);
    const long steps = std::max(1L, static_cast<long>(std::ceil(length / max_spacing_mm - 1e-9)));
    for (long k = 0; k <= steps; ++k) {
      const double fraction = static_cast<double>(k) / static_cast<double>(steps);
      samples.push_back({i, before + fraction * length, ShapeAt(segment, map ? &*map : nullptr, fraction)});
    }
    before += length;
  }
  return samples;
}

std::optional<double> Tortuosity(const std::vector<Segment>& centerline) {
  if (centerline.empty()) return std::nullopt;
  const Vec3& start = centerline.front().start;
  const Vec3& end = centerline.back().end;
  if (geometry::EndsMeet(end, start)) return std::nullopt;
  double length = 0.0;
  for (const Segment& segment : centerline) {
    length += segment.kind == Segment::Kind::kBSpline ? ArcLengthMap(segment.bspline).Length()
                                                      : geometry::SegmentLength(segment);
  }
  return length / geometry::Distance(start, end) - 1.0;
}

double SegmentTurningAngle(const Segment& segment) {
  switch (segment.kind) {
    case Segment::Kind::kArc: {
      const LocalShape shape = ArcShapeAt(segment, 0.0);
      return geometry::SegmentLength(segment) * shape.curvature;
    }
    case Segment::Kind::kBSpline: {
      const geometry::BSplineCurve& curve = segment.bspline;
      const BSplineEvaluator evaluator(curve);
      const double first = evaluator.FirstParameter();
      const double last = evaluator.LastParameter();
      double angle = 0.0;
      // Each knot span on its own: the turning rate may have a kink at a knot, which would slow the quadrature.
      for (std::size_t i = 0; i + 1 < curve.knots.size(); ++i) {
        const double a = std::max(curve.knots[i], first);
        const double b = std::min(curve.knots[i + 1], last);
        if (b > a) angle += AdaptiveTurning(evaluator, a, b, 1e-12, 0);
      }
      return angle;
    }
    case Segment::Kind::kLine:
      break;
  }
  return 0.0;
}

double TotalTurningAngle(const std::vector<Segment>& centerline) {
  double angle = 0.0;
  for (const Segment& segment : centerline) angle += SegmentTurningAngle(segment);
  return angle;
}

}  // namespace analysis
