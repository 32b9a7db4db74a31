/*
 * Builds curves from points, splines and edges, then measures, cuts, samples and moves them with
 * OCCT. New shapes come out of MakeCurve, which drops trimming, makes the edge and measures the
 * length, so curve, range, edge and length agree. Positions are given as fractions of arc length;
 * ParameterAtLengthFraction turns a fraction into a curve parameter and LengthFractionAt goes
 * back. Sampling splits the range into pieces first and then refines each chord.
 */
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GCPnts_QuasiUniformDeflection.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <GC_MakeSegment.hxx>
#include <GeomAPI_IntCS.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <GeomConvert.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BezierCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Line.hxx>
#include <Geom_OffsetCurve.hxx>
#include <Geom_Plane.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <algorithm>
#include <cmath>
#include <gp_Ax3.hxx>
#include <gp_Pln.hxx>
#include <gp_Trsf.hxx>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "kernel/kernel_internal.h"

namespace kernel {

// The curve is held untrimmed (a line or a circle stays one) with its parameter range, oriented from start to end.
struct CurveShape::Impl {
  // Piece hands this same object to the new shape, so it must not be changed in place.
  Handle(Geom_Curve) curve;
  double first = 0.0;
  double last = 0.0;
  TopoDS_Edge edge;
  // Arc length from first to last, measured once when the shape is made; the fraction queries
  // scale by it.
  double length = 0.0;
};

namespace {

using internal::Guarded;

constexpr double kTwoPi = 2.0 * M_PI;
// Points closer than this are one point.
constexpr double kPointTolerance = 1e-7;
// Tolerance of the integration that measures a curve's length.
constexpr double kLengthTolerance = 1e-10;

gp_Pnt ToPnt(const Point3d& p) { return gp_Pnt(p.X, p.Y, p.Z); }
Point3d ToPoint(const gp_Pnt& p) { return Point3d{p.X(), p.Y(), p.Z()}; }

// Strips trimming so that the curve's own type shows.
Handle(Geom_Curve) Untrimmed(Handle(Geom_Curve) curve) {
  while (auto trimmed = Handle(Geom_TrimmedCurve)::DownCast(curve)) curve = trimmed->BasisCurve();
  return curve;
}

// The range is in the parameters of the untrimmed curve. A trimmed curve shares its basis curve's
// parameters, so callers may pass the range they read from the trimmed one.
CurveShape MakeCurve(Handle(Geom_Curve) curve, double first, double last) {
  auto impl = std::make_shared<CurveShape::Impl>();
  impl->curve = Untrimmed(std::move(curve));
  impl->first = first;
  impl->last = last;
  BRepBuilderAPI_MakeEdge make_edge(impl->curve, first, last);
  if (!make_edge.IsDone()) throw KernelError("cannot make an edge of the curve");
  impl->edge = make_edge.Edge();
  GeomAdaptor_Curve adaptor(impl->curve, first, last);
  // OCCT's default tolerance leaves a free-form curve's length wrong in the fifth digit.
  impl->length = GCPnts_AbscissaPoint::Length(adaptor, first, last, kLengthTolerance);
  return CurveShape(std::move(impl));
}

// The pieces that a curve is sampled by one at a time: a B-spline's knot spans, each cut into as many pieces as its
// degree, and at least kMinClosedPieces pieces over a closed curve. Sampled over its whole range at once, a closed or
// high-degree curve can look like the chord between its ends to the deflection sampler, whose first probes happen to
// lie on that chord: a closed loop then comes back as two equal points.
constexpr int kMinClosedPieces = 8;
// How often a chord that strays beyond the tolerance is halved at most.
constexpr int kMaxChordHalvings = 40;

// Returns ascending parameters that begin at first and end at last. A cubic B-spline with knots 0,
// 1 and 2 gives seven breaks a third apart; if it is closed, seven is below nine and the breaks
// become 0, 0.25, 0.5 and so on up to 2.
std::vector<double> SampleBreaks(const CurveShape::Impl& impl) {
  std::vector<double> knots{impl.first};
  int pieces_per_span = 1;
  if (const auto bspline = Handle(Geom_BSplineCurve)::DownCast(impl.curve)) {
    for (int i = 1; i <= bspline->NbKnots(); ++i) {
      const double knot = bspline->Knot(i);
      // Strictly inside the range, because both ends are added separately and a repeated value
      // would make an empty piece.
      if (knot > impl.first && knot < impl.last) knots.push_back(knot);
    }
    pieces_per_span = bspline->Degree();
  } else if (const auto bezier = Handle(Geom_BezierCurve)::DownCast(impl.curve)) {
    pieces_per_span = bezier->Degree();
  }
  knots.push_back(impl.last);
  std::vector<double> breaks{impl.first};
  for (std::size_t s = 0; s + 1 < knots.size(); ++s) {
    for (int i = 1; i <= pieces_per_span; ++i) {
      breaks.push_back(knots[s] + (knots[s + 1] - knots[s]) * i / pieces_per_span);
    }
  }
  const bool closed = impl.curve->Value(impl.first).Distance(impl.curve->Value(impl.last)) <= kPointTolerance;
  // A full circle arrives here with just the breaks 0 and 2 pi, and leaves with nine, pi/4 apart.
  if (closed && breaks.size() < kMinClosedPieces + 1) {
    breaks.clear();
    for (int i = 0; i <= kMinClosedPieces; ++i) {
      breaks.push_back(impl.first + (impl.last - impl.first) * i / kMinClosedPieces);
    }
  }
  // The division above can miss the end by a rounding error; the last break has to be the end
  // itself.
  breaks.back() = impl.last;
  return breaks;
}

// The curve is read through an adaptor, whose cache of the B-spline span at hand makes a point far cheaper than the
// curve's own evaluation, which locates the span and builds its basis anew for every point.
double ChordDeviation(const Adaptor3d_Curve& curve, double from, double to) {
  const gp_Pnt a = curve.Value(from);
  const gp_Pnt b = curve.Value(to);
  const gp_Vec chord(a, b);
  const double length = chord.Magnitude();
  double deviation = 0.0;
  for (const double share : {0.25, 0.5, 0.75}) {
    const gp_Pnt p = curve.Value(from + (to - from) * share);
    const gp_Vec offset(a, p);
    // The cross product over the chord's length is the distance from the line through a and b.
    // With a at the origin, b at (4, 0, 0) and p at (1, 2, 0) that is 8 / 4 = 2. A chord of zero
    // length has no direction, so the distance from a is taken instead.
    deviation = std::max(deviation, length > 0.0 ? offset.Crossed(chord).Magnitude() / length : offset.Magnitude());
  }
  return deviation;
}

// Appends the parameters after `from` up to `to` whose chords stay within the tolerance, halving a chord that strays.
void AppendWithinTolerance(const Adaptor3d_Curve& curve, double from, double to, double tolerance, int halvings,
                           std::vector<double>& parameters) {
  // At the halving limit the chord is accepted even if it still strays, which ends the recursion
  // for a tolerance finer than rounding can meet.
  if (halvings < kMaxChordHalvings && ChordDeviation(curve, from, to) > tolerance) {
    const double middle = (from + to) / 2;
    // The first half goes first, so that the parameters are appended in ascending order.
    AppendWithinTolerance(curve, from, middle, tolerance, halvings + 1, parameters);
    AppendWithinTolerance(curve, middle, to, tolerance, halvings + 1, parameters);
    return;
  }
  parameters.push_back(to);
}

// The parameters of the samples from the curve's start to its end: each piece (SampleBreaks) sampled by deflection,
// and every chord checked at its quarter points and halved where it strays beyond the tolerance.
std::vector<double> SampleParameters(const CurveShape::Impl& impl, const GeomAdaptor_Curve& adaptor, double tolerance) {
  const std::vector<double> breaks = SampleBreaks(impl);
  std::vector<double> parameters{impl.first};
  for (std::size_t b = 0; b + 1 < breaks.size(); ++b) {
    GCPnts_QuasiUniformDeflection sampler(adaptor, tolerance, breaks[b], breaks[b + 1]);
    if (!sampler.IsDone() || sampler.NbPoints() < 2) throw KernelError("cannot sample the curve");
    // Starts at the second point: the first is the end of the piece before, or the curve's start,
    // and is already in the list.
    for (int i = 2; i <= sampler.NbPoints(); ++i) {
      // The last point of a piece is set to the break itself, so that the next piece starts
      // exactly where this one ends.
      const double to = i == sampler.NbPoints() ? breaks[b + 1] : sampler.Parameter(i);
      // The last parameter is passed by value, so it stays valid when the vector grows during the
      // call.
      AppendWithinTolerance(adaptor, parameters.back(), to, tolerance, 0, parameters);
    }
  }
  return parameters;
}

void RequireFraction(double fraction) {
  // Written as a negation so that NaN, which fails both comparisons, is refused too.
  if (!(fraction >= 0.0 && fraction <= 1.0)) {
    throw std::invalid_argument("length fraction " + std::to_string(fraction) + " is not between 0 and 1");
  }
}

// The transformation that takes model coordinates to coordinates in the frame. With the origin at
// (10, 0, 0) and unrotated axes, the model point (12, 0, 0) becomes (2, 0, 0).
gp_Trsf ModelToLocal(const Frame& frame) {
  internal::RequireFinite(frame.origin, "frame origin");
  const gp_Vec x(frame.x_axis.X, frame.x_axis.Y, frame.x_axis.Z);
  const gp_Vec y(frame.y_axis.X, frame.y_axis.Y, frame.y_axis.Z);
  const gp_Vec z(frame.z_axis.X, frame.z_axis.Y, frame.z_axis.Z);
  constexpr double kTolerance = 1e-9;
  // An axis with a NaN or infinite component fails these comparisons as well, so the axes need no
  // finiteness check of their own.
  const bool unit = std::abs(x.Magnitude() - 1.0) < kTolerance && std::abs(y.Magnitude() - 1.0) < kTolerance &&
                    std::abs(z.Magnitude() - 1.0) < kTolerance;
  const bool orthogonal =
      std::abs(x.Dot(y)) < kTolerance && std::abs(y.Dot(z)) < kTolerance && std::abs(z.Dot(x)) < kTolerance;
  // The triple product is 1 for a right-handed set and -1 for a left-handed one, such as x, y and
  // a flipped z. The y axis is only checked here: gp_Ax3 derives its own from z and x, so a
  // left-handed frame would otherwise have its y silently turned round.
  if (!unit || !orthogonal || x.Crossed(y).Dot(z) < 0.0) {
    throw std::invalid_argument("the frame's axes are not a right-handed orthonormal set");
  }
  gp_Trsf trsf;
  trsf.SetTransformation(gp_Ax3(ToPnt(frame.origin), gp_Dir(z), gp_Dir(x)));
  return trsf;
}

CurveShape Transformed(const CurveShape& shape, const gp_Trsf& trsf) {
  const CurveShape::Impl& impl = shape.impl();
  Handle(Geom_Curve) curve = Handle(Geom_Curve)::DownCast(impl.curve->Transformed(trsf));
  // The curve itself says how its parameters carry over, since a line's change with scale.
  // MakeCurve then builds a new edge and measures the length again.
  return MakeCurve(curve, curve->TransformedParameter(impl.first, trsf), curve->TransformedParameter(impl.last, trsf));
}

}  // namespace

CurveShape::CurveShape(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

CurveShape CurveShape::Line(const Point3d& start, const Point3d& end) {
  internal::RequireFinite(start, "line start");
  internal::RequireFinite(end, "line end");
  // Checked before any geometry is made, because coincident points give the line no direction.
  if (ToPnt(start).Distance(ToPnt(end)) <= kPointTolerance) {
    throw std::invalid_argument("a line's start and end coincide");
  }
  return Guarded("making a line", [&] {
    GC_MakeSegment segment(ToPnt(start), ToPnt(end));
    if (!segment.IsDone()) throw std::invalid_argument("cannot make a line between the points");
    const Handle(Geom_TrimmedCurve)& trimmed = segment.Value();
    // A segment's parameters are distances from its start: from (0, 0, 0) to (3, 4, 0) the range
    // is 0 to 5 on an unbounded line.
    return MakeCurve(Handle(Geom_Curve)(trimmed), trimmed->FirstParameter(), trimmed->LastParameter());
  });
}

CurveShape CurveShape::ArcThroughPoints(const Point3d& start, const Point3d& through, const Point3d& end) {
  internal::RequireFinite(start, "arc start");
  internal::RequireFinite(through, "arc through point");
  internal::RequireFinite(end, "arc end");
  return Guarded("making an arc", [&] {
    // The middle point decides which way round the circle the arc goes. From (1, 0, 0) through (0,
    // 1, 0) to (-1, 0, 0) it is the upper half of the unit circle, with a parameter range pi wide.
    GC_MakeArcOfCircle arc(ToPnt(start), ToPnt(through), ToPnt(end));
    if (!arc.IsDone()) throw std::invalid_argument("the arc's three points coincide or are collinear");
    const Handle(Geom_TrimmedCurve)& trimmed = arc.Value();
    return MakeCurve(Handle(Geom_Curve)(trimmed), trimmed->FirstParameter(), trimmed->LastParameter());
  });
}

CurveShape CurveShape::BSpline(const geometry::BSplineCurve& spline) {
  // The copying below indexes multiplicities by knot and weights by pole, so the counts must agree
  // before it starts. A problem with no named part is reported against the curve as a whole.
  if (const std::optional<geometry::BSplineProblem> problem = geometry::CheckBSpline(spline)) {
    throw std::invalid_argument("a B-spline's " + (problem->part.empty() ? std::string("curve") : problem->part) +
                                ": " + problem->detail);
  }
  return Guarded("making a B-spline", [&] {
    const int count = static_cast<int>(spline.poles.size());
    // OCCT's arrays are numbered from 1 here and the vectors from 0, hence the i + 1 in each copy.
    TColgp_Array1OfPnt poles(1, count);
    for (int i = 0; i < count; ++i) {
      const geometry::Vec3& pole = spline.poles[static_cast<std::size_t>(i)];
      poles(i + 1) = gp_Pnt(pole[0], pole[1], pole[2]);
    }
    const int knot_count = static_cast<int>(spline.knots.size());
    TColStd_Array1OfReal knots(1, knot_count);
    TColStd_Array1OfInteger multiplicities(1, knot_count);
    for (int i = 0; i < knot_count; ++i) {
      knots(i + 1) = spline.knots[static_cast<std::size_t>(i)];
      multiplicities(i + 1) = spline.multiplicities[static_cast<std::size_t>(i)];
    }
    Handle(Geom_BSplineCurve) curve;
    // No weights means a non-rational spline; DescriptionOf writes it the same way, so a
    // description survives the round trip.
    if (spline.weights.empty()) {
      curve = new Geom_BSplineCurve(poles, knots, multiplicities, spline.degree);
    } else {
      TColStd_Array1OfReal weights(1, count);
      for (int i = 0; i < count; ++i) weights(i + 1) = spline.weights[static_cast<std::size_t>(i)];
      curve = new Geom_BSplineCurve(poles, weights, knots, multiplicities, spline.degree);
    }
    return MakeCurve(Handle(Geom_Curve)(curve), curve->FirstParameter(), curve->LastParameter());
  });
}

std::string CurveShape::Kind() const {
  if (impl_->curve->IsKind(STANDARD_TYPE(Geom_Line))) return "line";
  if (impl_->curve->IsKind(STANDARD_TYPE(Geom_Circle))) {
    // Only the width of the range counts, not where it starts: pi/2 to 5 pi/2 is a circle, 0 to pi
    // an arc. The other kinds have one name each, whether whole or cut.
    return std::abs(impl_->last - impl_->first - kTwoPi) < 1e-9 ? "circle" : "arc";
  }
  if (impl_->curve->IsKind(STANDARD_TYPE(Geom_Ellipse))) return "ellipse";
  if (impl_->curve->IsKind(STANDARD_TYPE(Geom_BSplineCurve))) return "bspline";
  if (impl_->curve->IsKind(STANDARD_TYPE(Geom_BezierCurve))) return "bezier";
  if (impl_->curve->IsKind(STANDARD_TYPE(Geom_OffsetCurve))) return "offset";
  return "curve";
}

Point3d CurveShape::Start() const { return ToPoint(impl_->curve->Value(impl_->first)); }
Point3d CurveShape::End() const { return ToPoint(impl_->curve->Value(impl_->last)); }

// Compares the end points of the range rather than asking the underlying curve, which may be a
// full circle under an open arc.
bool CurveShape::Closed() const {
  return impl_->curve->Value(impl_->first).Distance(impl_->curve->Value(impl_->last)) <= kPointTolerance;
}

double CurveShape::Length() const { return impl_->length; }

namespace {
// On a line with the range 0 to 5, the fraction 0.4 is the length 2 and so the parameter 2. On a
// free-form curve parameter and length are not proportional, and the parameter is searched for.
double ParameterAtLengthFraction(const CurveShape::Impl& impl, double fraction) {
  RequireFraction(fraction);
  // The ends are returned as stored, so that they carry no error from the search.
  if (fraction == 0.0) return impl.first;
  if (fraction == 1.0) return impl.last;
  GeomAdaptor_Curve adaptor(impl.curve, impl.first, impl.last);
  // The tolerance grows with the curve: 1e-12 up to length 1, and 5e-9 at length 5000.
  GCPnts_AbscissaPoint abscissa(1e-12 * std::max(1.0, impl.length), adaptor, fraction * impl.length, impl.first);
  if (!abscissa.IsDone()) throw KernelError("cannot find the point at that length along the curve");
  return abscissa.Parameter();
}
}  // namespace

Point3d CurveShape::PointAtLengthFraction(double fraction) const {
  return Guarded("finding a point on a curve",
                 [&] { return ToPoint(impl_->curve->Value(ParameterAtLengthFraction(*impl_, fraction))); });
}

// The unit direction of growing parameter, which is from start to end because the curve is held
// oriented that way.
Vector3d CurveShape::TangentAtLengthFraction(double fraction) const {
  return Guarded("finding a tangent of a curve", [&] {
    gp_Pnt point;
    gp_Vec derivative;
    impl_->curve->D1(ParameterAtLengthFraction(*impl_, fraction), point, derivative);
    // A vanishing derivative has no direction and could not be normalized.
    if (derivative.Magnitude() < 1e-300) throw KernelError("the curve has no tangent there");
    derivative.Normalize();
    return Vector3d{derivative.X(), derivative.Y(), derivative.Z()};
  });
}

// Both fractions refer to this curve's length, while those of the result refer to the piece.
// Cutting 0.25 to 0.75 from a line with the range 0 to 8 gives the range 2 to 6 and the length 4.
CurveShape CurveShape::Piece(double from_fraction, double to_fraction) const {
  RequireFraction(from_fraction);
  RequireFraction(to_fraction);
  if (!(from_fraction < to_fraction)) {
    throw std::invalid_argument("a piece of a curve runs from a smaller fraction of its length to a larger one");
  }
  return Guarded("cutting a piece of a curve", [&] {
    return MakeCurve(impl_->curve, ParameterAtLengthFraction(*impl_, from_fraction),
                     ParameterAtLengthFraction(*impl_, to_fraction));
  });
}

namespace {

// The fraction of the curve's arc length from its start to the parameter.
double LengthFractionAt(const CurveShape::Impl& impl, double parameter) {
  // Avoids a division by zero for a curve without length.
  if (!(impl.length > 0.0)) return 0.0;
  GeomAdaptor_Curve adaptor(impl.curve, impl.first, impl.last);
  const double along = GCPnts_AbscissaPoint::Length(adaptor, impl.first, parameter, kLengthTolerance);
  // Two separate integrations may differ by rounding, so a point at the end could come out
  // slightly above 1.
  return std::clamp(along / impl.length, 0.0, 1.0);
}

// The parameter of a point of the curve, by projection.
double ParameterOf(const CurveShape::Impl& impl, const gp_Pnt& point) {
  // Limited to the shape's range, since the untrimmed curve goes on beyond it. Of several
  // projections the nearest counts.
  GeomAPI_ProjectPointOnCurve projection(point, impl.curve, impl.first, impl.last);
  if (projection.NbPoints() == 0) throw KernelError("cannot find a point on its curve");
  return projection.LowerDistanceParameter();
}

}  // namespace

// Gathers the crossing points and the stretches that lie in the plane, and keeps the candidate
// whose length fraction is closest to 0.5. The result is empty when the two do not meet.
std::optional<CurveShape::Crossing> CurveShape::CrossingNearestMiddle(const PlaneGeometry& plane) const {
  internal::RequireFinite(plane.origin, "plane origin");
  internal::RequireFinite(plane.normal, "plane normal");
  const gp_Vec normal_vector(plane.normal.X, plane.normal.Y, plane.normal.Z);
  if (normal_vector.Magnitude() < 1e-12) throw std::invalid_argument("the plane normal is a zero vector");
  return Guarded("meeting a curve with a plane", [&]() -> std::optional<Crossing> {
    const gp_Dir normal(normal_vector);
    const gp_Pnt origin = ToPnt(plane.origin);
    // Trimmed again, so that the intersection ignores the rest of the line or circle. Its
    // parameters are still those of the untrimmed curve.
    const Handle(Geom_TrimmedCurve) bounded = new Geom_TrimmedCurve(impl_->curve, impl_->first, impl_->last);
    GeomAPI_IntCS intersection(bounded, new Geom_Plane(gp_Pln(origin, normal)));
    if (!intersection.IsDone()) throw KernelError("cannot meet the curve with the plane");
    std::optional<Crossing> best;
    const auto consider = [&](double parameter, double fraction) {
      // Among crossings at 0.1, 0.6 and 0.9 the one at 0.6 wins. On an exact tie, such as 0.25 and
      // 0.75, the first one found stays.
      if (!best || std::abs(fraction - 0.5) < std::abs(best->length_fraction - 0.5)) {
        best = Crossing{ToPoint(impl_->curve->Value(parameter)), fraction};
      }
    };
    for (int i = 1; i <= intersection.NbPoints(); ++i) {
      double u = 0.0, v = 0.0, w = 0.0;
      // The first two values are the plane's parameters; only w, the curve's, is used.
      intersection.Parameters(i, u, v, w);
      // Newton steps on the signed distance bring the point onto the plane to the rounding of coordinates.
      for (int step = 0; step < 3; ++step) {
        gp_Pnt point;
        gp_Vec derivative;
        impl_->curve->D1(w, point, derivative);
        const double distance = gp_Vec(origin, point).Dot(gp_Vec(normal));
        const double slope = derivative.Dot(gp_Vec(normal));
        // Where the curve runs almost along the plane, the division would throw the parameter far
        // away, so w is left as it is.
        if (std::abs(slope) < 1e-12 * derivative.Magnitude()) break;
        // A distance of 0.002 with a slope of 0.5 moves w back by 0.004. The clamp keeps a
        // crossing near an end on the shape.
        w = std::clamp(w - distance / slope, impl_->first, impl_->last);
      }
      consider(w, LengthFractionAt(*impl_, w));
    }
    // A curve that lies in the plane throughout meets it nearest the middle at its middle.
    const auto off_plane = [&](double fraction) {
      const gp_Pnt point = ToPnt(PointAtLengthFraction(fraction));
      return std::abs(gp_Vec(origin, point).Dot(gp_Vec(normal))) > 1e-9 * std::max(1.0, impl_->length);
    };
    // Tried only when the intersection reported nothing at all; five points spread over the length
    // then stand for the whole curve.
    if (!best && intersection.NbSegments() == 0 && !off_plane(0.0) && !off_plane(0.25) && !off_plane(0.5) &&
        !off_plane(0.75) && !off_plane(1.0)) {
      consider(ParameterAtLengthFraction(*impl_, 0.5), 0.5);
    }
    for (int i = 1; i <= intersection.NbSegments(); ++i) {
      // A stretch in the plane: its point nearest the middle of the curve.
      const Handle(Geom_Curve) stretch = intersection.Segment(i);
      // The stretch need not share this curve's parameters, so its ends are projected back onto
      // the curve to find their fractions.
      double from = LengthFractionAt(*impl_, ParameterOf(*impl_, stretch->Value(stretch->FirstParameter())));
      double to = LengthFractionAt(*impl_, ParameterOf(*impl_, stretch->Value(stretch->LastParameter())));
      // The stretch may run against the curve, and the clamp below needs its bounds in ascending
      // order.
      if (from > to) std::swap(from, to);
      // A stretch from 0.1 to 0.3 gives 0.3, its end nearest the middle; one from 0.4 to 0.9
      // contains the middle and gives 0.5.
      const double fraction = std::clamp(0.5, from, to);
      consider(ParameterAtLengthFraction(*impl_, fraction), fraction);
    }
    return best;
  });
}

std::optional<geometry::BSplineCurve> CurveShape::AsBSpline() const {
  if (impl_->curve->IsKind(STANDARD_TYPE(Geom_OffsetCurve))) return std::nullopt;
  return Guarded("converting a curve to a B-spline", [&]() -> std::optional<geometry::BSplineCurve> {
    const Handle(Geom_TrimmedCurve) bounded = new Geom_TrimmedCurve(impl_->curve, impl_->first, impl_->last);
    Handle(Geom_BSplineCurve) spline = GeomConvert::CurveToBSplineCurve(bounded);
    if (spline.IsNull()) return std::nullopt;
    // Once not periodic, the multiplicities add up to the number of poles plus the degree plus 1,
    // as in a cubic with 4 poles and two knots of multiplicity 4.
    if (spline->IsPeriodic()) spline->SetNotPeriodic();
    return internal::DescriptionOf(*spline);
  });
}

std::optional<Point3d> CurveShape::Center() const {
  // Serves circles and arcs alike, as both are held as a full circle. Other kinds, ellipses
  // included, have no centre here and a radius of 0.
  if (auto circle = Handle(Geom_Circle)::DownCast(impl_->curve)) return ToPoint(circle->Location());
  return std::nullopt;
}

double CurveShape::Radius() const {
  if (auto circle = Handle(Geom_Circle)::DownCast(impl_->curve)) return circle->Radius();
  return 0.0;
}

std::vector<Point3d> CurveShape::Sample(double chord_tolerance) const {
  if (!(chord_tolerance > 0.0) || !std::isfinite(chord_tolerance)) {
    throw std::invalid_argument("the chord tolerance must be positive and finite");
  }
  // A line is its own chord, so two points meet any tolerance.
  if (impl_->curve->IsKind(STANDARD_TYPE(Geom_Line))) return {Start(), End()};
  return Guarded("sampling a curve", [&] {
    const GeomAdaptor_Curve adaptor(impl_->curve, impl_->first, impl_->last);
    const std::vector<double> parameters = SampleParameters(*impl_, adaptor, chord_tolerance);
    std::vector<Point3d> points;
    points.reserve(parameters.size());
    for (const double parameter : parameters) points.push_back(ToPoint(adaptor.Value(parameter)));
    // The adaptor may evaluate the ends with slightly different rounding; overwriting them makes
    // the samples begin and end exactly at Start() and End().
    points.front() = Start();
    points.back() = End();
    return points;
  });
}

CurveShape CurveShape::ToLocal(const Frame& frame) const {
  const gp_Trsf trsf = ModelToLocal(frame);
  return Guarded("moving a curve into a frame", [&] { return Transformed(*this, trsf); });
}

CurveShape CurveShape::ToModel(const Frame& frame) const {
  // The inverse takes coordinates in the frame back to the model, so ToLocal followed by ToModel
  // with the same frame restores the curve within rounding.
  const gp_Trsf trsf = ModelToLocal(frame).Inverted();
  return Guarded("moving a curve out of a frame", [&] { return Transformed(*this, trsf); });
}

namespace internal {

// The reference points into the curve's shared state and must not outlive it.
const TopoDS_Edge& EdgeOf(const CurveShape& curve) { return curve.impl().edge; }

CurveShape CurveFromEdge(const TopoDS_Edge& edge) {
  return Guarded("reading an edge", [&] {
    TopLoc_Location location;
    double first = 0.0;
    double last = 0.0;
    // This overload returns the curve without the edge's location, and never applies the
    // orientation; both are dealt with below, so that the result runs in model space in the edge's
    // direction.
    Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, location, first, last);
    if (curve.IsNull()) throw KernelError("an edge has no 3D curve");
    curve = Untrimmed(curve);
    if (!location.IsIdentity()) {
      const gp_Trsf& trsf = location.Transformation();
      // The range is converted while curve is still the one before the move.
      first = curve->TransformedParameter(first, trsf);
      last = curve->TransformedParameter(last, trsf);
      curve = Handle(Geom_Curve)::DownCast(curve->Transformed(trsf));
    }
    if (edge.Orientation() == TopAbs_REVERSED) {
      // Reversal swaps the ends as well as mapping them, which keeps the range ascending: a line
      // over 0 to 5 becomes the opposite line over -5 to 0. Both values must be taken before the
      // curve is replaced.
      const double reversed_first = curve->ReversedParameter(last);
      const double reversed_last = curve->ReversedParameter(first);
      curve = curve->Reversed();
      first = reversed_first;
      last = reversed_last;
    }
    return MakeCurve(curve, first, last);
  });
}

// Twice the signed area swept by the ray from the origin point to the curve, seen along the
// normal. Summed over the curves of a closed planar wire with one common origin, it gives twice
// the enclosed area, with a sign for the direction of travel.
double TwiceSweptArea(const CurveShape& shape, const Point3d& origin_point, const Vector3d& normal_vector) {
  const gp_Pnt origin = ToPnt(origin_point);
  const gp_Dir normal(normal_vector.X, normal_vector.Y, normal_vector.Z);
  const CurveShape::Impl& impl = shape.impl();
  const gp_Pnt start = impl.curve->Value(impl.first);
  const gp_Pnt end = impl.curve->Value(impl.last);
  if (impl.curve->IsKind(STANDARD_TYPE(Geom_Line))) {
    // Exact for a line: from the origin, the ends (4, 0, 0) and (0, 3, 0) give 12 along z, twice
    // the triangle's area of 6.
    return gp_Vec(origin, start).Crossed(gp_Vec(origin, end)).Dot(gp_Vec(normal));
  }
  if (auto circle = Handle(Geom_Circle)::DownCast(impl.curve)) {
    const double radius = circle->Radius();
    // Also exact. The chord part accounts for the centre's offset from the origin and the fan part
    // for the turn about the centre. A full circle of radius 2 has no chord part and a fan part of
    // 8 pi, twice its area of 4 pi.
    const gp_Vec chord_part = gp_Vec(origin, circle->Location()).Crossed(gp_Vec(start, end));
    const gp_Vec fan_part = gp_Vec(circle->Position().Direction()) * (radius * radius * (impl.last - impl.first));
    return (chord_part + fan_part).Dot(gp_Vec(normal));
  }
  std::vector<double> breaks;
  if (auto bspline = Handle(Geom_BSplineCurve)::DownCast(impl.curve)) {
    for (int i = 1; i <= bspline->NbKnots(); ++i) {
      const double knot = bspline->Knot(i);
      // The integration is split at inner knots, because the curve is smooth only between them.
      if (knot > impl.first && knot < impl.last) breaks.push_back(knot);
    }
  }
  constexpr int kFallbackSpans = 64;
  // Taken by curves that are not B-splines, and by B-splines with no knot inside the range.
  if (breaks.empty()) {
    for (int i = 1; i < kFallbackSpans; ++i)
      breaks.push_back(impl.first + (impl.last - impl.first) * i / kFallbackSpans);
  }
  breaks.insert(breaks.begin(), impl.first);
  breaks.push_back(impl.last);
  // 8-point Gauss-Legendre nodes and weights on [-1, 1].
  static constexpr double kNodes[4] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267, 0.9602898564975363};
  // The nodes are symmetric about 0, so half of them are stored and the sign loop supplies the
  // rest. The four weights add up to 1, and used twice they give 2, the width of [-1, 1].
  static constexpr double kWeights[4] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745,
                                         0.1012285362903763};
  double sum = 0.0;
  for (std::size_t s = 0; s + 1 < breaks.size(); ++s) {
    const double mid = (breaks[s] + breaks[s + 1]) / 2;
    const double half = (breaks[s + 1] - breaks[s]) / 2;
    for (int k = 0; k < 4; ++k) {
      for (double sign : {-1.0, 1.0}) {
        gp_Pnt point;
        gp_Vec derivative;
        impl.curve->D1(mid + sign * half * kNodes[k], point, derivative);
        // The factor half rescales the rule from [-1, 1] to the span. Eight points are exact up to
        // degree 15, which covers this integrand for a non-rational spline up to degree 8.
        sum += kWeights[k] * half * gp_Vec(origin, point).Crossed(derivative).Dot(gp_Vec(normal));
      }
    }
  }
  return sum;
}

// Knots are listed once each with their multiplicity, not repeated. The weights stay empty for a
// non-rational curve.
geometry::BSplineCurve DescriptionOf(const Geom_BSplineCurve& bspline) {
  geometry::BSplineCurve result;
  result.degree = bspline.Degree();
  for (int i = 1; i <= bspline.NbPoles(); ++i) {
    const gp_Pnt pole = bspline.Pole(i);
    result.poles.push_back({pole.X(), pole.Y(), pole.Z()});
    if (bspline.IsRational()) result.weights.push_back(bspline.Weight(i));
  }
  for (int i = 1; i <= bspline.NbKnots(); ++i) {
    result.knots.push_back(bspline.Knot(i));
    result.multiplicities.push_back(bspline.Multiplicity(i));
  }
  return result;
}

}  // namespace internal
}  // namespace kernel
