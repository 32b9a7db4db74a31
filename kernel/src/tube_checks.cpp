// The checks of a tube's radii and centerline: a chain that meets and turns gently enough at its joints, bends no
// tighter than the tube, and never comes back within the tube's diameter of itself.
#include <BRepAdaptor_Curve.hxx>
#include <BRepBndLib.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepLProp_CLProps.hxx>
#include <BVH_BoxSet.hxx>
#include <BVH_Traverse.hxx>
#include <Bnd_Box.hxx>
#include <Extrema_ExtPC.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TopoDS_Edge.hxx>
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "geometry/chain_rules.h"
#include "kernel/kernel_internal.h"
#include "kernel/tube_parts.h"

namespace kernel::internal {
namespace {

using geometry::kJointGap;
using geometry::kMaxKinkAngle;

// The self-contact test looks at arcs in pieces of at most this angle, so that neighbouring pieces cannot bend
// back onto each other.
constexpr double kCheckArcAngle = M_PI / 2;

gp_Pnt ToPnt(const Point3d& p) { return gp_Pnt(p.X, p.Y, p.Z); }
gp_Vec ToVec(const Vector3d& v) { return gp_Vec(v.X, v.Y, v.Z); }
geometry::Vec3 ToVec3(const gp_XYZ& p) { return {p.X(), p.Y(), p.Z()}; }

std::string Format(double value) { return geometry::FormatNumber(value); }
std::string Format(const gp_Pnt& p) { return geometry::FormatPoint(ToVec3(p.XYZ())); }

// Where a curve other than a line or an arc bends most tightly: its smallest radius of curvature, or a corner, where
// its tangent jumps.
struct Bend {
  double radius;
  gp_Pnt at;
  double corner_angle;  // the tangent's jump at a corner (radians), else 0
};

// The radius of curvature at parameter `u`: infinite where the curve is straight, 0 where it has no tangent.
double RadiusOfCurvatureAt(const BRepAdaptor_Curve& adaptor, double u) {
  BRepLProp_CLProps properties(adaptor, u, 2, 1e-12);
  if (!properties.IsTangentDefined()) return 0.0;
  const double curvature = properties.Curvature();
  return curvature > 0.0 ? 1.0 / curvature : std::numeric_limits<double>::infinity();
}

gp_Vec DerivativeAt(const BRepAdaptor_Curve& adaptor, double u) {
  gp_Pnt point;
  gp_Vec derivative;
  adaptor.D1(u, point, derivative);
  return derivative;
}

// The tangent's jump (radians) across the span boundary at parameter `a`, where the span that follows ends at `b`;
// 0 where the curve has no tangent on one side.
double TangentJumpAt(const BRepAdaptor_Curve& adaptor, double a, double b) {
  const double nudge = 1e-9 * (b - a);
  const gp_Vec before = DerivativeAt(adaptor, a - nudge);
  const gp_Vec after = DerivativeAt(adaptor, a + nudge);
  if (before.Magnitude() > 0.0 && after.Magnitude() > 0.0) return before.Angle(after);
  return 0.0;
}

// Golden-section search for the parameter of the smallest radius of curvature within `step` of parameter `u`.
double SmallestRadiusNear(const BRepAdaptor_Curve& adaptor, double u, double step) {
  constexpr int kRefinements = 60;
  const double golden = (std::sqrt(5.0) - 1.0) / 2.0;
  double lo = std::max(u - step, adaptor.FirstParameter());
  double hi = std::min(u + step, adaptor.LastParameter());
  for (int k = 0; k < kRefinements; ++k) {
    const double left = hi - golden * (hi - lo);
    const double right = lo + golden * (hi - lo);
    if (RadiusOfCurvatureAt(adaptor, left) < RadiusOfCurvatureAt(adaptor, right)) {
      hi = right;
    } else {
      lo = left;
    }
  }
  return (lo + hi) / 2;
}

// The tightest bend from samples over each of the curve's spans of continuous curvature, refined about the
// tightest sample; the tangents on either side of each span boundary show a corner there.
Bend TightestBend(const CurveShape& curve) {
  constexpr int kSamples = 16;
  BRepAdaptor_Curve adaptor(internal::EdgeOf(curve));
  const int spans = adaptor.NbIntervals(GeomAbs_C2);
  TColStd_Array1OfReal bounds(1, spans + 1);
  adaptor.Intervals(bounds, GeomAbs_C2);
  Bend tightest{std::numeric_limits<double>::infinity(), adaptor.Value(adaptor.FirstParameter()), 0.0};
  double best_u = adaptor.FirstParameter();
  double best_step = 0.0;
  for (int span = 1; span <= spans; ++span) {
    const double a = bounds(span);
    const double b = bounds(span + 1);
    if (span > 1) {
      const double angle = TangentJumpAt(adaptor, a, b);
      if (angle > geometry::kJointAngle) return Bend{0.0, adaptor.Value(a), angle};
    }
    for (int k = 0; k <= kSamples; ++k) {
      const double u = a + (b - a) * k / kSamples;
      const double radius = RadiusOfCurvatureAt(adaptor, u);
      if (radius < tightest.radius) {
        tightest = Bend{radius, adaptor.Value(u), 0.0};
        best_u = u;
        best_step = (b - a) / kSamples;
      }
    }
  }
  if (best_step > 0.0 && tightest.radius > 0.0) {
    const double u = SmallestRadiusNear(adaptor, best_u, best_step);
    const double radius = RadiusOfCurvatureAt(adaptor, u);
    if (radius < tightest.radius) tightest = Bend{radius, adaptor.Value(u), 0.0};
  }
  return tightest;
}

}  // namespace

std::string SegmentPair(std::size_t a, std::size_t b) {
  return "segments " + std::to_string(a) + " and " + std::to_string(b);
}

void ValidateRadii(double outer_radius, double inner_radius) {
  if (!std::isfinite(outer_radius) || !std::isfinite(inner_radius)) {
    throw std::invalid_argument("the tube radii must be finite");
  }
  if (inner_radius < 0.0) throw std::invalid_argument("the inner radius " + Format(inner_radius) + " is negative");
  if (!(outer_radius > inner_radius)) {
    throw std::invalid_argument("the outer radius " + Format(outer_radius) + " must be larger than the inner radius " +
                                Format(inner_radius));
  }
}

std::vector<double> ValidateChain(const std::vector<CurveShape>& centerline, double outer_radius) {
  if (centerline.empty()) throw std::invalid_argument("the centerline has no segments");
  std::vector<double> kinks;
  for (std::size_t i = 0; i < centerline.size(); ++i) {
    const std::string kind = centerline[i].Kind();
    const std::string name = "segment " + std::to_string(i);
    if (kind == "circle") throw std::invalid_argument(name + " is a full circle, not a line or an open arc");
    if (kind == "arc" && !(centerline[i].Radius() > outer_radius)) {
      throw std::invalid_argument(name + " bends with radius " + Format(centerline[i].Radius()) +
                                  ", which is not larger than the outer radius " + Format(outer_radius));
    }
    if (kind == "line" || kind == "arc") continue;
    if (centerline[i].Closed()) throw std::invalid_argument(name + " is closed: it ends where it starts");
    const Bend bend = TightestBend(centerline[i]);
    if (bend.corner_angle > 0.0) {
      throw std::invalid_argument(name + " has a corner at " + Format(bend.at) + ": its tangent turns by " +
                                  Format(bend.corner_angle * 180 / M_PI) + " degrees there, which no tube follows");
    }
    if (!(bend.radius > outer_radius)) {
      throw std::invalid_argument(name + " bends with radius " + Format(bend.radius) + " at " + Format(bend.at) +
                                  ", which is not larger than the outer radius " + Format(outer_radius));
    }
  }
  for (std::size_t i = 0; i + 1 < centerline.size(); ++i) {
    const gp_Pnt end = ToPnt(centerline[i].End());
    const gp_Pnt start = ToPnt(centerline[i + 1].Start());
    if (!geometry::EndsMeet(ToVec3(end.XYZ()), ToVec3(start.XYZ()))) {
      throw std::invalid_argument(SegmentPair(i, i + 1) + " do not meet: segment " + std::to_string(i) + " ends at " +
                                  Format(end) + " and segment " + std::to_string(i + 1) + " starts at " +
                                  Format(start));
    }
    const gp_Vec before = ToVec(centerline[i].TangentAtLengthFraction(1.0));
    const gp_Vec after = ToVec(centerline[i + 1].TangentAtLengthFraction(0.0));
    const double angle = geometry::JointAngle(ToVec3(before.XYZ()), ToVec3(after.XYZ()));
    if (angle > kMaxKinkAngle) throw std::invalid_argument(geometry::KinkMessage(i, i + 1, ToVec3(end.XYZ()), angle));
    kinks.push_back(angle);
  }
  return kinks;
}

namespace {

// A stretch of the centerline for the self-contact test.
struct CheckPiece {
  std::size_t segment;
  TopoDS_Edge edge;
  gp_Pnt start;
  gp_Pnt end;
  Bnd_Box box;  // enlarged by the outer radius
};

// The curve cut into pieces along each of which its tangent turns by at most `angle`, judged from tangents at
// samples along it.
std::vector<CurveShape> PiecesTurningAtMost(const CurveShape& curve, double angle) {
  constexpr int kSamples = 64;
  std::vector<CurveShape> pieces;
  double from = 0.0;
  double turned = 0.0;
  gp_Vec previous = ToVec(curve.TangentAtLengthFraction(0.0));
  for (int k = 1; k <= kSamples; ++k) {
    const double fraction = double(k) / kSamples;
    const gp_Vec tangent = ToVec(curve.TangentAtLengthFraction(fraction));
    const double step = previous.Angle(tangent);
    const double before = double(k - 1) / kSamples;
    if (turned + step > angle && before > from) {
      pieces.push_back(curve.Piece(from, before));
      from = before;
      turned = 0.0;
    }
    turned += step;
    previous = tangent;
  }
  pieces.push_back(from == 0.0 ? curve : curve.Piece(from, 1.0));
  return pieces;
}

std::vector<CheckPiece> CheckPieces(const std::vector<CurveShape>& centerline, double outer_radius) {
  std::vector<CheckPiece> pieces;
  for (std::size_t i = 0; i < centerline.size(); ++i) {
    const CurveShape& segment = centerline[i];
    std::vector<CurveShape> parts;
    if (segment.Kind() == "arc") {
      const int count = static_cast<int>(std::ceil(segment.Length() / segment.Radius() / kCheckArcAngle - 1e-9));
      for (int k = 0; k < count; ++k) {
        parts.push_back(CurveShape::ArcThroughPoints(segment.PointAtLengthFraction(double(k) / count),
                                                     segment.PointAtLengthFraction((k + 0.5) / count),
                                                     segment.PointAtLengthFraction(double(k + 1) / count)));
      }
    } else if (segment.Kind() == "line") {
      parts.push_back(segment);
    } else {
      parts = PiecesTurningAtMost(segment, kCheckArcAngle);
    }
    for (const CurveShape& part : parts) {
      CheckPiece piece{i, internal::EdgeOf(part), ToPnt(part.Start()), ToPnt(part.End()), Bnd_Box()};
      BRepBndLib::Add(piece.edge, piece.box, Standard_False);
      piece.box.Enlarge(outer_radius);
      pieces.push_back(piece);
    }
  }
  return pieces;
}

// The pieces' boxes, each holding the position of its piece, for finding the pieces whose boxes overlap one's
// without testing every pair.
using PieceBoxes = BVH_BoxSet<Standard_Real, 3, int>;

// The traversal needs no metric; this one is initialised, as the traversal leaves its metrics to their constructor.
struct NoMetric {
  bool unused = false;
};

// Selects the pieces whose boxes meet `box`, descending only into the tree's nodes whose boxes meet it.
class BoxOverlap : public BVH_Traverse<Standard_Real, 3, PieceBoxes, NoMetric> {
 public:
  BoxOverlap(const Bnd_Box& box, std::vector<int>& selected) : box_(box), selected_(selected) {}

  Standard_Boolean RejectNode(const BVH_Vec3d& low, const BVH_Vec3d& high, NoMetric&) const override {
    return IsOut(low, high);
  }

  // A leaf holds several pieces: each is taken only when its own box meets `box`.
  Standard_Boolean Accept(const Standard_Integer index, const NoMetric&) override {
    const BVH_Box<Standard_Real, 3> piece = myBVHSet->Box(index);
    if (IsOut(piece.CornerMin(), piece.CornerMax())) return Standard_False;
    selected_.push_back(myBVHSet->Element(index));
    return Standard_True;
  }

 private:
  bool IsOut(const BVH_Vec3d& low, const BVH_Vec3d& high) const {
    return box_.IsOut(Bnd_Box(gp_Pnt(low.x(), low.y(), low.z()), gp_Pnt(high.x(), high.y(), high.z())));
  }

  const Bnd_Box& box_;
  std::vector<int>& selected_;
};

gp_Vec TangentAt(const CheckPiece& piece, const gp_Pnt& point) {
  BRepAdaptor_Curve curve(piece.edge);
  double parameter = curve.FirstParameter();
  if (point.Distance(piece.end) < point.Distance(piece.start)) parameter = curve.LastParameter();
  if (point.Distance(piece.start) > kJointGap && point.Distance(piece.end) > kJointGap) {
    // An inner point: find its parameter on the curve by projection.
    Extrema_ExtPC projection(point, curve);
    double best = 0.0;
    for (int k = 1; projection.IsDone() && k <= projection.NbExt(); ++k) {
      if (k == 1 || projection.SquareDistance(k) < best) {
        best = projection.SquareDistance(k);
        parameter = projection.Point(k).Parameter();
      }
    }
  }
  gp_Pnt on_curve;
  gp_Vec derivative;
  curve.D1(parameter, on_curve, derivative);
  return derivative.Normalized();
}

// Refuses two pieces of the centerline, `first` before `second` and not next to it, that come closer than the
// tube's diameter: where they cross, or where the line between their closest points is square to both. A closest
// approach only at the joint from `first`'s end to `second`'s start is no contact.
void RefuseContactBetween(const CheckPiece& first, const CheckPiece& second, double outer_radius) {
  const double reach = 2.0 * outer_radius;
  BRepExtrema_DistShapeShape distance(first.edge, second.edge);
  if (!distance.IsDone() || distance.Value() >= reach * (1.0 - 1e-9)) return;
  for (int k = 1; k <= distance.NbSolution(); ++k) {
    const gp_Pnt p = distance.PointOnShape1(k);
    const gp_Pnt q = distance.PointOnShape2(k);
    if (p.Distance(first.end) <= kJointGap && q.Distance(second.start) <= kJointGap) continue;
    const double gap = p.Distance(q);
    bool crossing = gap <= kJointGap;
    if (!crossing) {
      const gp_Vec across(p, q);
      crossing = std::abs(across.Dot(TangentAt(first, p))) <= 1e-4 * gap &&
                 std::abs(across.Dot(TangentAt(second, q))) <= 1e-4 * gap;
    }
    if (crossing) {
      throw std::invalid_argument(SegmentPair(first.segment, second.segment) + " come within " + Format(gap) +
                                  " of each other near " + Format(p) + ", less than twice the outer radius " +
                                  Format(outer_radius) + ": the tube would intersect itself");
    }
  }
}

}  // namespace

void RefuseSelfContact(const std::vector<CurveShape>& centerline, double outer_radius) {
  const std::vector<CheckPiece> pieces = CheckPieces(centerline, outer_radius);
  const opencascade::handle<PieceBoxes> boxes = new PieceBoxes();
  for (std::size_t a = 0; a < pieces.size(); ++a) {
    double x0 = 0.0, y0 = 0.0, z0 = 0.0, x1 = 0.0, y1 = 0.0, z1 = 0.0;
    pieces[a].box.Get(x0, y0, z0, x1, y1, z1);
    boxes->Add(static_cast<int>(a), BVH_Box<Standard_Real, 3>(BVH_Vec3d(x0, y0, z0), BVH_Vec3d(x1, y1, z1)));
  }
  boxes->Build();
  // The pairs in the order of a scan of all of them, so that of several contacts the same one is named.
  std::vector<int> overlapping;
  for (std::size_t a = 0; a < pieces.size(); ++a) {
    overlapping.clear();
    BoxOverlap overlap(pieces[a].box, overlapping);
    overlap.SetBVHSet(boxes.get());
    overlap.Select();
    std::sort(overlapping.begin(), overlapping.end());
    for (int b : overlapping) {
      if (static_cast<std::size_t>(b) >= a + 2) RefuseContactBetween(pieces[a], pieces[b], outer_radius);
    }
  }
}

}  // namespace kernel::internal
