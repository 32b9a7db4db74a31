#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <ElCLib.hxx>
#include <ElSLib.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BezierCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Line.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <IntAna_QuadQuadGeo.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <algorithm>
#include <cmath>
#include <gp_Circ.hxx>
#include <gp_Cone.hxx>
#include <gp_Cylinder.hxx>
#include <gp_Elips.hxx>
#include <gp_Lin.hxx>
#include <gp_Pln.hxx>
#include <gp_Sphere.hxx>
#include <gp_Torus.hxx>
#include <limits>
#include <optional>
#include <utility>
#include <variant>

#include "kernel/kernel_internal.h"
#include "kernel/section_faces.h"

namespace kernel::internal {

namespace {

constexpr double kTwoPi = 2 * M_PI;
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// The least distance below which two points are one, and below which a point lies on a curve or surface; a face's
// own tolerance raises it.
constexpr double kPointTolerance = 1e-7;
// Section pieces whose ends lie closer than this (or twice the faces' tolerance) join; the boolean path closes
// its wires within the same distance.
constexpr double kJoinTolerance = 1e-6;
// Below this angle (radians) between the plane and a planar face or a cylinder's axis, or of a cone's generator,
// the cut is left to the section algorithm, which decides what within its tolerances the plane holds or touches.
constexpr double kGrazingAngle = 1e-6;
// A plane holds a cylinder's or torus's axis, or is normal to it, when it does so within this sine (and, for a torus's
// centre, this distance relative to its size): the positions in which the analytic intersectors give lines and
// exact circles.
constexpr double kOnAxis = 1e-12;

// A line, a circle or an ellipse, with the parametrisation of OCCT's curves of the same kind.
struct Conic {
  enum class Kind { kLine, kCircle, kEllipse };
  Kind kind = Kind::kLine;
  gp_Lin line;
  gp_Circ circle;
  gp_Elips ellipse;

  bool Closed() const { return kind != Kind::kLine; }

  gp_Pnt Value(double t) const {
    switch (kind) {
      case Kind::kLine:
        return ElCLib::Value(t, line);
      case Kind::kCircle:
        return ElCLib::Value(t, circle);
      case Kind::kEllipse:
        break;
    }
    return ElCLib::Value(t, ellipse);
  }

  // The parameter of the point of the conic nearest to p; in [0, 2 pi) on a closed conic.
  double Parameter(const gp_Pnt& p) const {
    switch (kind) {
      case Kind::kLine:
        return ElCLib::Parameter(line, p);
      case Kind::kCircle:
        return ElCLib::Parameter(circle, p);
      case Kind::kEllipse:
        break;
    }
    return ElCLib::Parameter(ellipse, p);
  }

  // The largest radius of a closed conic, 1 for a line: turns a distance along the conic into a parameter step.
  double Scale() const {
    switch (kind) {
      case Kind::kLine:
        return 1.0;
      case Kind::kCircle:
        return std::max(circle.Radius(), kPointTolerance);
      case Kind::kEllipse:
        break;
    }
    return std::max(ellipse.MajorRadius(), kPointTolerance);
  }

  Handle(Geom_Curve) Curve() const {
    switch (kind) {
      case Kind::kLine:
        return new Geom_Line(line);
      case Kind::kCircle:
        return new Geom_Circle(circle);
      case Kind::kEllipse:
        break;
    }
    return new Geom_Ellipse(ellipse);
  }

  // The signed distance from the plane along the conic: d + a cos t + b sin t on a closed conic, d + a t on a line.
  void DistanceTerms(const gp_Pln& plane, double& d, double& a, double& b) const {
    const gp_Dir& normal = plane.Axis().Direction();
    const gp_XYZ& origin = plane.Location().XYZ();
    if (kind == Kind::kLine) {
      d = normal.XYZ().Dot(line.Location().XYZ() - origin);
      a = normal.Dot(line.Direction());
      b = 0;
      return;
    }
    const gp_Ax2& position = kind == Kind::kCircle ? circle.Position() : ellipse.Position();
    const double x_radius = kind == Kind::kCircle ? circle.Radius() : ellipse.MajorRadius();
    const double y_radius = kind == Kind::kCircle ? circle.Radius() : ellipse.MinorRadius();
    d = normal.XYZ().Dot(position.Location().XYZ() - origin);
    a = x_radius * normal.Dot(position.XDirection());
    b = y_radius * normal.Dot(position.YDirection());
  }
};

std::optional<Conic> ConicOf(const BRepAdaptor_Curve& curve) {
  Conic conic;
  switch (curve.GetType()) {
    case GeomAbs_Line:
      conic.kind = Conic::Kind::kLine;
      conic.line = curve.Line();
      return conic;
    case GeomAbs_Circle:
      conic.kind = Conic::Kind::kCircle;
      conic.circle = curve.Circle();
      return conic;
    case GeomAbs_Ellipse:
      conic.kind = Conic::Kind::kEllipse;
      conic.ellipse = curve.Ellipse();
      return conic;
    default:
      return std::nullopt;
  }
}

// The crossings of the plane with a bounded conic: the parameters in [first, last] where the conic meets it.
// False when the conic lies in the plane or only touches it, where the section algorithm decides.
bool CrossingsWithPlane(const Conic& conic, double first, double last, const gp_Pln& plane, double tolerance,
                        std::vector<double>& crossings) {
  double d = 0;
  double a = 0;
  double b = 0;
  conic.DistanceTerms(plane, d, a, b);
  const double slack = tolerance / conic.Scale();
  if (conic.kind == Conic::Kind::kLine) {
    const double at_first = d + a * first;
    const double at_last = d + a * last;
    if (std::abs(at_first) <= tolerance && std::abs(at_last) <= tolerance) return false;
    if (std::abs(a) * (last - first) <= tolerance) return true;
    const double t = -d / a;
    if (t >= first - slack && t <= last + slack) crossings.push_back(std::clamp(t, first, last));
    return true;
  }
  const double amplitude = std::hypot(a, b);
  if (amplitude <= tolerance) return std::abs(d) > tolerance;
  const double k = -d / amplitude;
  if (std::abs(k) > 1 + tolerance / amplitude) return true;
  // A conic that only touches the plane within its tolerance meets it at one point or at two points that rounding
  // cannot tell apart.
  if (std::abs(k) >= 1 - 1e-9) return false;
  const double phase = std::atan2(b, a);
  const double spread = std::acos(k);
  for (double t : {phase + spread, phase - spread}) {
    t = ElCLib::InPeriod(t, first - slack, first - slack + kTwoPi);
    if (t <= last + slack) crossings.push_back(std::clamp(t, first, last));
  }
  return true;
}

// An edge of a face: a conic, or a B-spline or Bezier curve, which lies within the hull of its poles.
struct BoundaryCurve {
  std::optional<Conic> conic;
  Handle(Geom_Curve) curve;  // when not a conic
  std::vector<gp_Pnt> poles;
  double first = 0;
  double last = 0;

  gp_Pnt Value(double t) const { return conic ? conic->Value(t) : curve->Value(t); }
};

// The signed distance from the plane.
double DistanceFrom(const gp_Pln& plane, const gp_Pnt& point) {
  return plane.Axis().Direction().XYZ().Dot(point.XYZ() - plane.Location().XYZ());
}

// The least and greatest signed distance from the plane that a boundary curve may reach: exact for a conic's range
// bounds (a closed conic's whole amplitude), the distances of the poles for a B-spline or Bezier curve.
std::pair<double, double> DistanceRange(const BoundaryCurve& boundary, const gp_Pln& plane) {
  if (!boundary.conic) {
    double low = kInfinity;
    double high = -kInfinity;
    for (const gp_Pnt& pole : boundary.poles) {
      const double d = DistanceFrom(plane, pole);
      low = std::min(low, d);
      high = std::max(high, d);
    }
    return {low, high};
  }
  double d = 0;
  double a = 0;
  double b = 0;
  boundary.conic->DistanceTerms(plane, d, a, b);
  if (boundary.conic->kind == Conic::Kind::kLine) {
    return std::minmax(d + a * boundary.first, d + a * boundary.last);
  }
  const double amplitude = std::hypot(a, b);
  return {d - amplitude, d + amplitude};
}

// The root of f between a and b, where f changes sign (fa and fb of opposite signs): a bracketing secant (Illinois)
// search down to rounding.
template <class F>
double RootBetween(const F& f, double a, double fa, double b, double fb) {
  int side = 0;
  double c = a;
  for (int i = 0; i < 100 && std::abs(b - a) > 1e-15 * (1 + std::abs(a)); ++i) {
    c = a + (b - a) * fa / (fa - fb);
    const double fc = f(c);
    if (fc == 0) break;
    if ((fc < 0) == (fa < 0)) {
      a = c, fa = fc;
      if (side == -1) fb /= 2;
      side = -1;
    } else {
      b = c, fb = fc;
      if (side == 1) fa /= 2;
      side = 1;
    }
  }
  return c;
}

// The crossings of the plane with a B-spline or Bezier boundary curve, whose hull of poles the plane cuts: the
// signed distance sampled evenly over its range and solved between samples of opposite sides. False where the curve
// comes within its tolerance of the plane at a sample, or where two samples on one side lie nearer the plane than
// to each other and the curve between them reaches the plane's side or the plane at their middle: a touch or a
// crossing that the samples cannot resolve, which the section algorithm decides.
bool CrossingsWithPlane(const BoundaryCurve& boundary, const gp_Pln& plane, double tolerance,
                        std::vector<double>& crossings) {
  const int samples = std::max(16, 2 * static_cast<int>(boundary.poles.size()));
  const double first = boundary.first;
  const double step = (boundary.last - first) / samples;
  const auto distance = [&](double t) { return DistanceFrom(plane, boundary.curve->Value(t)); };
  double t_before = first;
  gp_Pnt p_before = boundary.curve->Value(first);
  double d_before = DistanceFrom(plane, p_before);
  if (std::abs(d_before) <= tolerance) return false;
  for (int k = 1; k <= samples; ++k) {
    const double t = k == samples ? boundary.last : first + k * step;
    const gp_Pnt p = boundary.curve->Value(t);
    const double d = DistanceFrom(plane, p);
    if (std::abs(d) <= tolerance) return false;
    if ((d < 0) != (d_before < 0)) {
      crossings.push_back(RootBetween(distance, t_before, d_before, t, d));
    } else if (std::min(std::abs(d), std::abs(d_before)) <= p.Distance(p_before)) {
      const double middle = distance((t + t_before) / 2);
      if (std::abs(middle) <= tolerance || (middle < 0) != (d < 0)) return false;
    }
    t_before = t, p_before = p, d_before = d;
  }
  return true;
}

using Surface = std::variant<std::monostate, gp_Pln, gp_Cylinder, gp_Cone, gp_Sphere, gp_Torus>;

}  // namespace

struct SectionFace {
  TopoDS_Face face;
  Surface surface;
  // An elementary surface with boundary curves that are all lines, circles, ellipses, B-spline or Bezier curves: the
  // fast path applies.
  bool analytic = false;
  // A surface of another kind on a rectangular domain: the section is traced on it.
  bool traceable = false;
  std::vector<BoundaryCurve> boundary;  // the face's edges, seams once, but its degenerate edges
  double tolerance = kPointTolerance;   // the largest tolerance of the face and its edges and vertices, at least
                                        // kPointTolerance
  // The face's parameter domain lies in [u_min, u_max] x [v_min, v_max]; when `rectangle`, it is that rectangle.
  double u_min = 0;
  double u_max = 0;
  double v_min = 0;
  double v_max = 0;
  bool rectangle = false;
  bool u_periodic = false;
  bool v_periodic = false;
};

namespace {

// Whether every curve of the face's single wire runs along a side of its parameter bounds: its domain is then the
// bounding rectangle.
bool DomainIsRectangle(const SectionFace& described) {
  const TopoDS_Face& face = described.face;
  int wires = 0;
  for (TopExp_Explorer explorer(face, TopAbs_WIRE); explorer.More(); explorer.Next()) ++wires;
  if (wires != 1) return false;
  const double slack = 1e-9 * std::max({1.0, std::abs(described.u_min), std::abs(described.u_max),
                                        std::abs(described.v_min), std::abs(described.v_max)});
  for (TopExp_Explorer explorer(face, TopAbs_EDGE); explorer.More(); explorer.Next()) {
    double first = 0;
    double last = 0;
    Handle(Geom2d_Curve) curve = BRep_Tool::CurveOnSurface(TopoDS::Edge(explorer.Current()), face, first, last);
    while (auto trimmed = Handle(Geom2d_TrimmedCurve)::DownCast(curve)) curve = trimmed->BasisCurve();
    // The curve runs along u = constant or v = constant: a line in that direction, or a B-spline whose poles all
    // lie on that line (the curve stays in their hull).
    double u_low = kInfinity;
    double u_high = -kInfinity;
    double v_low = kInfinity;
    double v_high = -kInfinity;
    const auto add = [&](const gp_Pnt2d& p) {
      u_low = std::min(u_low, p.X());
      u_high = std::max(u_high, p.X());
      v_low = std::min(v_low, p.Y());
      v_high = std::max(v_high, p.Y());
    };
    if (const auto line = Handle(Geom2d_Line)::DownCast(curve)) {
      add(line->Value(first));
      add(line->Value(last));
    } else if (const auto bspline = Handle(Geom2d_BSplineCurve)::DownCast(curve)) {
      for (int i = 1; i <= bspline->NbPoles(); ++i) add(bspline->Pole(i));
    } else {
      return false;
    }
    const auto on = [slack](double low, double high, double side) {
      return std::abs(low - side) <= slack && std::abs(high - side) <= slack;
    };
    const bool on_u_side = on(u_low, u_high, described.u_min) || on(u_low, u_high, described.u_max);
    const bool on_v_side = on(v_low, v_high, described.v_min) || on(v_low, v_high, described.v_max);
    if (!on_u_side && !on_v_side) return false;
  }
  return true;
}

// The surface parameters of a point on the face's surface, turned into the face's own period.
gp_Pnt2d ParametersOnFace(const SectionFace& face, const gp_Pnt& point) {
  double u = 0;
  double v = 0;
  std::visit(
      [&](const auto& surface) {
        using Kind = std::decay_t<decltype(surface)>;
        if constexpr (!std::is_same_v<Kind, std::monostate>) ElSLib::Parameters(surface, point, u, v);
      },
      face.surface);
  const double slack = 1e-9;
  if (face.u_periodic) u = ElCLib::InPeriod(u, face.u_min - slack, face.u_min - slack + kTwoPi);
  if (face.v_periodic) v = ElCLib::InPeriod(v, face.v_min - slack, face.v_min - slack + kTwoPi);
  return gp_Pnt2d(u, v);
}

// Whether a point of the face's surface, away from the face's boundary, lies inside the face. A point on a seam,
// which bounds the face's domain but not the face, counts as inside.
bool InsideFace(const SectionFace& face, const gp_Pnt& point) {
  const gp_Pnt2d uv = ParametersOnFace(face, point);
  if (face.rectangle) {
    constexpr double kSlack = 1e-9;
    return uv.X() >= face.u_min - kSlack && uv.X() <= face.u_max + kSlack && uv.Y() >= face.v_min - kSlack &&
           uv.Y() <= face.v_max + kSlack;
  }
  BRepClass_FaceClassifier classifier(face.face, uv, face.tolerance);
  return classifier.State() == TopAbs_IN || classifier.State() == TopAbs_ON;
}

// Whether the plane keeps off the part of a torus that the face covers. A point of the torus at angles (u, v) lies
// at d(u) + r (p(u) cos v + q sin v) from the plane, where d(u) = d0 + R p(u) is the distance of the centre circle's
// point, p(u) the plane normal's component along that point's radial direction and q its component along the axis.
// The face, within the angles [u_min, u_max] about the axis, misses the plane when d(u)^2 exceeds
// r^2 (p(u)^2 + q^2) everywhere there: a quadratic in p, with p ranging over its values on that arc.
bool PlaneMissesTorusFace(const SectionFace& face, const gp_Torus& torus, const gp_Pln& plane) {
  const gp_Ax3& position = torus.Position();
  const gp_Dir& normal = plane.Axis().Direction();
  const double d0 = normal.XYZ().Dot(position.Location().XYZ() - plane.Location().XYZ());
  const double a = normal.Dot(position.XDirection());
  const double b = normal.Dot(position.YDirection());
  const double q = normal.Dot(position.Direction());
  const double major = torus.MajorRadius();
  const double minor = torus.MinorRadius() + face.tolerance;
  // p(u) = a cos u + b sin u has its extremes at the ends of the range and where its derivative vanishes.
  std::vector<double> angles = {face.u_min, face.u_max};
  const double phase = std::atan2(b, a);
  for (double turn : {0.0, M_PI}) {
    const double u = ElCLib::InPeriod(phase + turn, face.u_min, face.u_min + kTwoPi);
    if (u <= face.u_max) angles.push_back(u);
  }
  double p_low = kInfinity;
  double p_high = -kInfinity;
  for (double u : angles) {
    const double p = a * std::cos(u) + b * std::sin(u);
    p_low = std::min(p_low, p);
    p_high = std::max(p_high, p);
  }
  const auto excess = [&](double p) {
    const double d = d0 + major * p;
    return d * d - minor * minor * (p * p + q * q);
  };
  double least = std::min(excess(p_low), excess(p_high));
  const double vertex = -d0 * major / (major * major - minor * minor);
  if (vertex > p_low && vertex < p_high) least = std::min(least, excess(vertex));
  return least > 0;
}

// Appends the conics of an analytic intersection; false unless it is one of the kinds expected.
bool TakeConics(const IntAna_QuadQuadGeo& intersection, std::vector<Conic>& conics) {
  if (!intersection.IsDone()) return false;
  switch (intersection.TypeInter()) {
    case IntAna_Empty:
      return true;
    case IntAna_Line:
      for (int i = 1; i <= intersection.NbSolutions(); ++i) {
        Conic conic;
        conic.kind = Conic::Kind::kLine;
        conic.line = intersection.Line(i);
        conics.push_back(conic);
      }
      return true;
    case IntAna_Circle:
      for (int i = 1; i <= intersection.NbSolutions(); ++i) {
        Conic conic;
        conic.kind = Conic::Kind::kCircle;
        conic.circle = intersection.Circle(i);
        if (conic.circle.Radius() <= kPointTolerance) return false;
        conics.push_back(conic);
      }
      return true;
    case IntAna_Ellipse:
      for (int i = 1; i <= intersection.NbSolutions(); ++i) {
        Conic conic;
        conic.kind = Conic::Kind::kEllipse;
        conic.ellipse = intersection.Ellipse(i);
        conics.push_back(conic);
      }
      return true;
    default:
      return false;
  }
}

// The conics of an analytic intersection; std::nullopt unless they are of the kinds expected.
std::optional<std::vector<Conic>> ConicsOf(const IntAna_QuadQuadGeo& intersection) {
  std::vector<Conic> conics;
  if (!TakeConics(intersection, conics)) return std::nullopt;
  return conics;
}

std::optional<std::vector<Conic>> SectionOfPlane(const gp_Pln& face_plane, const gp_Pln& plane, double tolerance) {
  if (face_plane.Axis().Direction().IsParallel(plane.Axis().Direction(), kGrazingAngle)) return std::nullopt;
  return ConicsOf(IntAna_QuadQuadGeo(plane, face_plane, 1e-12, tolerance));
}

std::optional<std::vector<Conic>> SectionOfCylinder(const gp_Cylinder& cylinder, const gp_Pln& plane,
                                                    double tolerance) {
  const double along_axis = std::abs(plane.Axis().Direction().Dot(cylinder.Axis().Direction()));
  if (along_axis <= kOnAxis) {
    // A plane along the axis cuts two lines, touches along one, or misses.
    const double distance = plane.Distance(cylinder.Location());
    const double radius = cylinder.Radius();
    if (std::abs(distance - radius) <= 1e-6 * std::max(1.0, radius)) return std::nullopt;
    if (distance > radius) return std::vector<Conic>();
  } else if (along_axis <= kGrazingAngle) {
    return std::nullopt;
  }
  std::optional<std::vector<Conic>> conics = ConicsOf(IntAna_QuadQuadGeo(plane, cylinder, kOnAxis, tolerance));
  if (conics && along_axis <= kOnAxis && conics->size() != 2) return std::nullopt;
  return conics;
}

std::optional<std::vector<Conic>> SectionOfCone(const gp_Cone& cone, const gp_Pln& plane, double tolerance) {
  // A plane near the apex, or near parallel to a generator, cuts lines, parabolas or hyperbolas.
  const double generator_angle = M_PI / 2 - std::abs(cone.SemiAngle());
  const double axis_angle = std::acos(std::min(1.0, std::abs(plane.Axis().Direction().Dot(cone.Axis().Direction()))));
  if (plane.Distance(cone.Apex()) <= tolerance || axis_angle >= generator_angle - kGrazingAngle) return std::nullopt;
  return ConicsOf(IntAna_QuadQuadGeo(plane, cone, 1e-12, tolerance));
}

std::optional<std::vector<Conic>> SectionOfSphere(const gp_Sphere& sphere, const gp_Pln& plane, double tolerance) {
  if (std::abs(plane.Distance(sphere.Location()) - sphere.Radius()) <= tolerance) return std::nullopt;
  return ConicsOf(IntAna_QuadQuadGeo(plane, sphere));
}

// A plane that holds the torus's axis, or one normal to it, cuts the torus in circles; any other plane must miss the
// face.
std::optional<std::vector<Conic>> SectionOfTorus(const SectionFace& face, const gp_Torus& torus, const gp_Pln& plane) {
  const gp_Dir& normal = plane.Axis().Direction();
  const double along_axis = normal.Dot(torus.Axis().Direction());
  const double height = normal.XYZ().Dot(torus.Location().XYZ() - plane.Location().XYZ());
  const double scale = std::max(1.0, torus.MajorRadius());
  if (std::abs(along_axis) <= kOnAxis && std::abs(height) <= kOnAxis * scale) {
    return ConicsOf(IntAna_QuadQuadGeo(plane, torus, face.tolerance));
  }
  if (std::abs(along_axis) >= 1 - kOnAxis) {
    if (std::abs(std::abs(height) - torus.MinorRadius()) <= 1e-6 * scale) return std::nullopt;
    if (std::abs(height) > torus.MinorRadius()) return std::vector<Conic>();
    return ConicsOf(IntAna_QuadQuadGeo(plane, torus, face.tolerance));
  }
  if (PlaneMissesTorusFace(face, torus, plane)) return std::vector<Conic>();
  return std::nullopt;
}

// The curves in which the plane cuts the face's whole surface; std::nullopt where the cut is not one that the
// analytic intersectors give exactly and transversally.
std::optional<std::vector<Conic>> SurfaceSection(const SectionFace& face, const gp_Pln& plane) {
  const double tolerance = face.tolerance;
  if (const auto* face_plane = std::get_if<gp_Pln>(&face.surface)) return SectionOfPlane(*face_plane, plane, tolerance);
  if (const auto* cylinder = std::get_if<gp_Cylinder>(&face.surface)) {
    return SectionOfCylinder(*cylinder, plane, tolerance);
  }
  if (const auto* cone = std::get_if<gp_Cone>(&face.surface)) return SectionOfCone(*cone, plane, tolerance);
  if (const auto* sphere = std::get_if<gp_Sphere>(&face.surface)) return SectionOfSphere(*sphere, plane, tolerance);
  if (const auto* torus = std::get_if<gp_Torus>(&face.surface)) return SectionOfTorus(face, *torus, plane);
  return std::nullopt;
}

// A bounded piece of a section conic that lies inside one face.
struct Piece {
  Handle(Geom_Curve) curve;
  double first = 0;
  double last = 0;
  gp_Pnt start;
  gp_Pnt end;
  bool closed = false;
};

// Cuts the conic at the crossings that lie on it and appends the pieces inside the face. Like the section
// algorithm, it cuts at every crossing with an edge of the face, its seams included, so that both give the same
// pieces: the length of a piece of an ellipse is integrated numerically over its own range.
void AddPiecesInside(const SectionFace& face, const Conic& conic, const std::vector<gp_Pnt>& crossings,
                     std::vector<Piece>& pieces) {
  const double tolerance = face.tolerance;
  std::vector<double> cuts;
  for (const gp_Pnt& crossing : crossings) {
    const double t = conic.Parameter(crossing);
    if (conic.Value(t).Distance(crossing) <= tolerance) cuts.push_back(t);
  }
  std::sort(cuts.begin(), cuts.end());
  const double merge = tolerance / conic.Scale();
  cuts.erase(std::unique(cuts.begin(), cuts.end(), [merge](double a, double b) { return b - a <= merge; }), cuts.end());
  if (conic.Closed() && cuts.size() > 1 && cuts.front() + kTwoPi - cuts.back() <= merge) cuts.pop_back();

  if (conic.Closed() && cuts.size() <= 1) {
    // A whole conic, starting where it crosses a seam if it does. Any point tells whether it lies inside; one off
    // its start, which lies on the seam.
    const double first = cuts.empty() ? 0.0 : cuts.front();
    if (InsideFace(face, conic.Value(first + kTwoPi / 3))) {
      pieces.push_back(Piece{conic.Curve(), first, first + kTwoPi, conic.Value(first), conic.Value(first), true});
    }
    return;
  }
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    if (i + 1 == cuts.size() && !conic.Closed()) break;
    const double first = cuts[i];
    const double last = i + 1 < cuts.size() ? cuts[i + 1] : cuts.front() + kTwoPi;
    // Pieces shorter than the tolerance are where the plane only grazes the face.
    if ((last - first) * conic.Scale() <= tolerance) continue;
    if (InsideFace(face, conic.Value((first + last) / 2))) {
      pieces.push_back(Piece{conic.Curve(), first, last, conic.Value(first), conic.Value(last), false});
    }
  }
}

// Whether a planar face lies wholly on one side of the plane, beyond its tolerance: a planar face lies within the
// hull of its boundary, so it does when its boundary curves do. This holds for a face parallel to the plane too.
bool PlanarFaceMissesPlane(const SectionFace& face, const gp_Pln& plane) {
  if (!std::holds_alternative<gp_Pln>(face.surface) || face.boundary.empty()) return false;
  bool above = true;
  bool below = true;
  for (const BoundaryCurve& curve : face.boundary) {
    const auto [low, high] = DistanceRange(curve, plane);
    above = above && low > face.tolerance;
    below = below && high < -face.tolerance;
  }
  return above || below;
}

// The face's pieces of the section; false when the fast path does not apply to it.
bool AddFacePieces(const SectionFace& face, const gp_Pln& plane, std::vector<Piece>& pieces) {
  if (face.traceable) {
    std::vector<TopoDS_Edge> edges;
    if (!TraceFaceSection(face, plane, edges)) return false;
    for (const TopoDS_Edge& edge : edges) {
      Piece piece;
      piece.curve = BRep_Tool::Curve(edge, piece.first, piece.last);
      piece.start = piece.curve->Value(piece.first);
      piece.end = piece.curve->Value(piece.last);
      piece.closed = piece.start.Distance(piece.end) <= face.tolerance;
      pieces.push_back(piece);
    }
    return true;
  }
  if (!face.analytic) return false;
  if (PlanarFaceMissesPlane(face, plane)) return true;
  const std::optional<std::vector<Conic>> conics = SurfaceSection(face, plane);
  if (!conics) return false;
  if (conics->empty()) return true;
  std::vector<gp_Pnt> crossings;
  for (const BoundaryCurve& curve : face.boundary) {
    std::vector<double> at;
    const auto [low, high] = DistanceRange(curve, plane);
    if (low > face.tolerance || high < -face.tolerance) continue;
    const bool found = curve.conic
                           ? CrossingsWithPlane(*curve.conic, curve.first, curve.last, plane, face.tolerance, at)
                           : CrossingsWithPlane(curve, plane, face.tolerance, at);
    if (!found) return false;
    for (double t : at) crossings.push_back(curve.Value(t));
  }
  for (const Conic& conic : *conics) AddPiecesInside(face, conic, crossings, pieces);
  return true;
}

// One end of an open piece: the piece's position and whether it is its end (else its start).
struct PieceEnd {
  std::size_t piece;
  bool at_end;
};

const gp_Pnt& PointOf(const std::vector<Piece>& pieces, const PieceEnd& end) {
  return end.at_end ? pieces[end.piece].end : pieces[end.piece].start;
}

TopoDS_Edge EdgeOfPiece(const Piece& piece, bool reversed) {
  BRepBuilderAPI_MakeEdge make_edge(piece.curve, piece.first, piece.last);
  if (!make_edge.IsDone()) throw KernelError("cannot make an edge of a section curve");
  TopoDS_Edge edge = make_edge.Edge();
  if (reversed) edge.Reverse();
  return edge;
}

// The wire of a piece that closes on itself.
Wire WireOfClosedPiece(const Piece& piece) {
  Wire wire;
  wire.curves.push_back(CurveFromEdge(EdgeOfPiece(piece, false)));
  wire.closed = true;
  return wire;
}

// partner[k]: the index in `ends` of the one end that meets end k; std::nullopt unless each end meets exactly one
// end of another piece.
std::optional<std::vector<std::size_t>> PartnersOfEnds(const std::vector<Piece>& pieces,
                                                       const std::vector<PieceEnd>& ends, double tolerance) {
  std::vector<std::size_t> partner(ends.size(), ends.size());
  for (std::size_t k = 0; k < ends.size(); ++k) {
    for (std::size_t m = 0; m < ends.size(); ++m) {
      if (m == k || ends[m].piece == ends[k].piece) continue;
      if (PointOf(pieces, ends[k]).Distance(PointOf(pieces, ends[m])) > tolerance) continue;
      if (partner[k] != ends.size()) return std::nullopt;
      partner[k] = m;
    }
    if (partner[k] == ends.size()) return std::nullopt;
  }
  return partner;
}

// The closed wire that starts at the start of the piece whose start is end k, marking its pieces used. Each step
// enters a piece at the end that meets the last one's exit, and the walk closes where it enters the first piece at
// its start; std::nullopt where it enters a piece already used.
std::optional<Wire> WalkWire(const std::vector<Piece>& pieces, const std::vector<PieceEnd>& ends,
                             const std::vector<std::size_t>& partner, std::size_t k, std::vector<bool>& used) {
  Wire wire;
  wire.closed = true;
  std::size_t piece = ends[k].piece;
  std::size_t exit = k + 1;
  bool reversed = false;
  for (;;) {
    used[piece] = true;
    wire.curves.push_back(CurveFromEdge(EdgeOfPiece(pieces[piece], reversed)));
    const std::size_t entry = partner[exit];
    if (entry == k) return wire;
    piece = ends[entry].piece;
    if (used[piece]) return std::nullopt;
    reversed = ends[entry].at_end;
    exit = reversed ? entry - 1 : entry + 1;
  }
}

// Chains the pieces into closed wires; std::nullopt unless every open piece's ends each meet exactly one other
// piece end.
std::optional<std::vector<Wire>> ChainPieces(const std::vector<Piece>& pieces, double tolerance) {
  std::vector<Wire> wires;
  std::vector<PieceEnd> ends;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].closed) {
      wires.push_back(WireOfClosedPiece(pieces[i]));
    } else {
      ends.push_back({i, false});
      ends.push_back({i, true});
    }
  }
  const std::optional<std::vector<std::size_t>> partner = PartnersOfEnds(pieces, ends, tolerance);
  if (!partner) return std::nullopt;
  std::vector<bool> used(pieces.size(), false);
  for (std::size_t k = 0; k < ends.size(); k += 2) {
    if (used[ends[k].piece]) continue;
    std::optional<Wire> wire = WalkWire(pieces, ends, *partner, k, used);
    if (!wire) return std::nullopt;
    wires.push_back(std::move(*wire));
  }
  return wires;
}

// Takes the edge's curve when it is a B-spline or Bezier curve, with its poles (its weights, where it has them, are
// positive, so that it lies in their hull); false for other curves.
bool TakePoles(const TopoDS_Edge& edge, BoundaryCurve& boundary) {
  double first = 0;
  double last = 0;
  Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
  if (curve.IsNull()) return false;
  Handle(Geom_Curve) basis = curve;
  while (auto trimmed = Handle(Geom_TrimmedCurve)::DownCast(basis)) basis = trimmed->BasisCurve();
  if (const auto bspline = Handle(Geom_BSplineCurve)::DownCast(basis)) {
    for (int i = 1; i <= bspline->NbPoles(); ++i) {
      if (bspline->Weight(i) <= 0) return false;
      boundary.poles.push_back(bspline->Pole(i));
    }
  } else if (const auto bezier = Handle(Geom_BezierCurve)::DownCast(basis)) {
    for (int i = 1; i <= bezier->NbPoles(); ++i) {
      if (bezier->Weight(i) <= 0) return false;
      boundary.poles.push_back(bezier->Pole(i));
    }
  } else {
    return false;
  }
  boundary.curve = curve;
  boundary.first = first;
  boundary.last = last;
  return !boundary.poles.empty();
}

}  // namespace

std::shared_ptr<const SectionFace> DescribeForSection(const TopoDS_Face& face) {
  auto described = std::make_shared<SectionFace>();
  described->face = face;
  const BRepAdaptor_Surface surface(face, Standard_False);
  bool elementary = true;
  switch (surface.GetType()) {
    case GeomAbs_Plane:
      described->surface = surface.Plane();
      break;
    case GeomAbs_Cylinder:
      described->surface = surface.Cylinder();
      break;
    case GeomAbs_Cone:
      described->surface = surface.Cone();
      break;
    case GeomAbs_Sphere:
      described->surface = surface.Sphere();
      break;
    case GeomAbs_Torus:
      described->surface = surface.Torus();
      break;
    default:
      elementary = false;
      break;
  }
  described->u_periodic = surface.IsUPeriodic();
  described->v_periodic = surface.IsVPeriodic();
  BRepTools::UVBounds(face, described->u_min, described->u_max, described->v_min, described->v_max);
  described->tolerance =
      std::max({kPointTolerance, BRep_Tool::Tolerance(face), BRep_Tool::MaxTolerance(face, TopAbs_EDGE),
                BRep_Tool::MaxTolerance(face, TopAbs_VERTEX)});
  described->rectangle = DomainIsRectangle(*described);
  if (!elementary) {
    described->traceable = described->rectangle;
    return described;
  }
  TopTools_IndexedMapOfShape edges;
  TopExp::MapShapes(face, TopAbs_EDGE, edges);
  for (int i = 1; i <= edges.Extent(); ++i) {
    const TopoDS_Edge& edge = TopoDS::Edge(edges(i));
    if (BRep_Tool::Degenerated(edge)) continue;
    const BRepAdaptor_Curve curve(edge);
    BoundaryCurve boundary;
    boundary.first = curve.FirstParameter();
    boundary.last = curve.LastParameter();
    boundary.conic = ConicOf(curve);
    if (!boundary.conic && !TakePoles(edge, boundary)) return described;
    described->boundary.push_back(std::move(boundary));
  }
  described->analytic = true;
  return described;
}

const TopoDS_Face& FaceOf(const SectionFace& face) { return face.face; }

double ToleranceOf(const SectionFace& face) { return face.tolerance; }

FaceDomain DomainOf(const SectionFace& face) {
  return FaceDomain{face.u_min, face.u_max, face.v_min, face.v_max, face.rectangle};
}

bool TouchesAlongACurve(const SectionFace& face, const gp_Pln& plane, double tolerance) {
  const gp_Dir& normal = plane.Axis().Direction();
  constexpr double kParallel = 1e-9;
  if (const auto* face_plane = std::get_if<gp_Pln>(&face.surface)) {
    return face_plane->Axis().Direction().IsParallel(normal, kParallel) &&
           plane.Distance(face_plane->Location()) <= tolerance;
  }
  if (const auto* cylinder = std::get_if<gp_Cylinder>(&face.surface)) {
    return std::abs(cylinder->Axis().Direction().Dot(normal)) <= kParallel &&
           std::abs(plane.Distance(cylinder->Location()) - cylinder->Radius()) <= tolerance;
  }
  if (const auto* cone = std::get_if<gp_Cone>(&face.surface)) {
    return plane.Distance(cone->Apex()) <= tolerance && std::abs(std::abs(cone->Axis().Direction().Dot(normal)) -
                                                                 std::sin(std::abs(cone->SemiAngle()))) <= kParallel;
  }
  if (const auto* torus = std::get_if<gp_Torus>(&face.surface)) {
    return torus->Axis().Direction().IsParallel(normal, kParallel) &&
           std::abs(plane.Distance(torus->Location()) - torus->MinorRadius()) <= tolerance;
  }
  return false;
}

std::optional<std::vector<Wire>> AnalyticSection(const std::vector<const SectionFace*>& faces, const gp_Pln& plane) {
  std::vector<Piece> pieces;
  double tolerance = kJoinTolerance;
  for (const SectionFace* face : faces) {
    if (!AddFacePieces(*face, plane, pieces)) return std::nullopt;
    tolerance = std::max(tolerance, 2 * face->tolerance);
  }
  return ChainPieces(pieces, tolerance);
}

}  // namespace kernel::internal
