#include <BRepAdaptor_Curve.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRepTools_ReShape.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Extrema_ExtPC.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Surface.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Wire.hxx>
#include <cmath>
#include <gp_Ax2.hxx>
#include <gp_Ax3.hxx>
#include <gp_Circ.hxx>
#include <gp_Lin.hxx>
#include <gp_Pln.hxx>
#include <gp_Vec2d.hxx>
#include <optional>
#include <stdexcept>
#include <string>

#include "geometry/chain_rules.h"
#include "kernel/kernel_internal.h"

namespace standin::kernel {
namespace {

using internal::Guarded;

using geometry::kJointAngle;
using geometry::kJointGap;
using geometry::kMaxKinkAngle;
using geometry::kSmallKinkAngle;

// The self-contact test looks at arcs in pieces of at most this angle, so that neighbouring pieces cannot bend
// back onto each other.
constexpr double kCheckArcAngle = M_PI / 2;

gp_Pnt ToPnt(const Point3d& p) { return gp_Pnt(p.X, p.Y, p.Z); }
gp_Vec ToVec(const Vector3d& v) { return gp_Vec(v.X, v.Y, v.Z); }
geometry::Vec3 ToVec3(const gp_XYZ& p) { return {p.X(), p.Y(), p.Z()}; }

std::string Format(double value) { return geometry::FormatNumber(value); }
std::string Format(const gp_Pnt& p) { return geometry::FormatPoint(ToVec3(p.XYZ())); }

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

// Validates the chain and returns, for each joint (joint i follows segment i), the angle between the tangents when
// it is a kink that needs a round transition, else 0.
std::vector<double> ValidateChain(const std::vector<CurveShape>& centerline, double outer_radius) {
  if (centerline.empty()) throw std::invalid_argument("the centerline has no segments");
  std::vector<double> kinks;
  for (std::size_t i = 0; i < centerline.size(); ++i) {
    const std::string kind = centerline[i].Kind();
    const std::string name = "segment " + std::to_string(i);
    if (kind == "circle") throw std::invalid_argument(name + " is a full circle, not a line or an open arc");
    if (kind != "line" && kind != "arc") throw std::invalid_argument(name + " is neither a line nor a circular arc");
    if (kind == "arc" && !(centerline[i].Radius() > outer_radius)) {
      throw std::invalid_argument(name + " bends with radius " + Format(centerline[i].Radius()) +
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
    kinks.push_back(angle > kJointAngle ? angle : 0.0);
  }
  return kinks;
}

// A stretch of the centerline for the self-contact test.
struct CheckPiece {
  std::size_t segment;
  TopoDS_Edge edge;
  gp_Pnt start;
  gp_Pnt end;
  Bnd_Box box;  // enlarged by the outer radius
};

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
    } else {
      parts.push_back(segment);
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

// Refuses a centerline whose stretches, away from where they join, come closer than twice the outer radius at a
// point where the line between them is normal to both: the swept discs there would overlap, so the tube would
// pass through itself.
void RefuseSelfContact(const std::vector<CurveShape>& centerline, double outer_radius) {
  const std::vector<CheckPiece> pieces = CheckPieces(centerline, outer_radius);
  const double reach = 2.0 * outer_radius;
  for (std::size_t a = 0; a < pieces.size(); ++a) {
    for (std::size_t b = a + 2; b < pieces.size(); ++b) {
      if (pieces[a].box.IsOut(pieces[b].box)) continue;
      BRepExtrema_DistShapeShape distance(pieces[a].edge, pieces[b].edge);
      if (!distance.IsDone() || distance.Value() >= reach * (1.0 - 1e-9)) continue;
      for (int k = 1; k <= distance.NbSolution(); ++k) {
        const gp_Pnt p = distance.PointOnShape1(k);
        const gp_Pnt q = distance.PointOnShape2(k);
        if (p.Distance(pieces[a].end) <= kJointGap && q.Distance(pieces[b].start) <= kJointGap) continue;
        const double gap = p.Distance(q);
        bool crossing = gap <= kJointGap;
        if (!crossing) {
          const gp_Vec across(p, q);
          crossing = std::abs(across.Dot(TangentAt(pieces[a], p))) <= 1e-4 * gap &&
                     std::abs(across.Dot(TangentAt(pieces[b], q))) <= 1e-4 * gap;
        }
        if (crossing) {
          throw std::invalid_argument(SegmentPair(pieces[a].segment, pieces[b].segment) + " come within " +
                                      Format(gap) + " of each other near " + Format(p) +
                                      ", less than twice the outer radius " + Format(outer_radius) +
                                      ": the tube would intersect itself");
        }
      }
    }
  }
}

TopoDS_Face AnnulusFace(const gp_Ax2& axes, double outer_radius, double inner_radius) {
  const TopoDS_Wire outer = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(axes, outer_radius))).Wire();
  BRepBuilderAPI_MakeFace face(gp_Pln(gp_Ax3(axes)), outer, Standard_True);
  if (inner_radius > 0.0) {
    const TopoDS_Wire inner = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(axes, inner_radius))).Wire();
    face.Add(TopoDS::Wire(inner.Reversed()));
  }
  if (!face.IsDone()) throw KernelError("cannot make the tube's cross-section");
  return face.Face();
}

// An elementary surface that a swept surface is, parametrised like it but for a shift of the second parameter: the
// swept surface's point (u, v) is the elementary surface's point (u, v + shift).
struct SurfaceMatch {
  Handle(Geom_Surface) surface;
  double shift;
};

// The cylinder that a circle extruded along its axis sweeps over the extrusion lengths up to `reach`. Empty when the
// surface is no such extrusion.
std::optional<SurfaceMatch> CylinderMatching(const Handle(Geom_Surface) & surface, double reach) {
  const auto extrusion = Handle(Geom_SurfaceOfLinearExtrusion)::DownCast(surface);
  if (extrusion.IsNull()) return std::nullopt;
  Handle(Geom_Curve) profile = extrusion->BasisCurve();
  while (auto trimmed = Handle(Geom_TrimmedCurve)::DownCast(profile)) profile = trimmed->BasisCurve();
  const auto circle = Handle(Geom_Circle)::DownCast(profile);
  if (circle.IsNull()) return std::nullopt;
  SurfaceMatch match{new Geom_CylindricalSurface(gp_Ax3(circle->Position()), circle->Radius()), 0.0};
  // Only an extrusion along the circle's axis is a cylinder; a tilted one stays as it is.
  const double tolerance = 1e-9 * std::max(1.0, reach);
  for (double u : {0.0, 1.0, 2.5, 4.0}) {
    for (double v : {-reach, 0.0, reach}) {
      if (extrusion->Value(u, v).Distance(match.surface->Value(u, v)) > tolerance) return std::nullopt;
    }
  }
  return match;
}

// The torus that a circle revolved about an axis in its plane sweeps. Empty when the surface is no such revolution.
std::optional<SurfaceMatch> TorusMatching(const Handle(Geom_Surface) & surface) {
  const auto revolution = Handle(Geom_SurfaceOfRevolution)::DownCast(surface);
  if (revolution.IsNull()) return std::nullopt;
  Handle(Geom_Curve) profile = revolution->BasisCurve();
  while (auto trimmed = Handle(Geom_TrimmedCurve)::DownCast(profile)) profile = trimmed->BasisCurve();
  const auto circle = Handle(Geom_Circle)::DownCast(profile);
  if (circle.IsNull()) return std::nullopt;
  const gp_Ax1 axis = revolution->Axis();
  const gp_Circ profile_circle = circle->Circ();
  const gp_Ax2& position = profile_circle.Position();
  const double minor_radius = circle->Radius();
  const gp_Lin axis_line(axis);
  const double major_radius = axis_line.Distance(position.Location());
  if (!(major_radius > minor_radius)) return std::nullopt;
  // The radial direction from the axis to the circle's centre, and the torus's own axis: the revolution's axis or
  // its reverse, whichever turns the radial direction into the circle's plane with the circle's sense.
  const gp_Vec to_center(axis.Location(), position.Location());
  const gp_Vec along(axis.Direction());
  const gp_Vec radial = to_center - along * to_center.Dot(along);
  const gp_Dir x_direction(radial);
  const double sense = gp_Vec(x_direction).Crossed(along).Dot(gp_Vec(position.Direction()));
  // The torus is centred on the axis's own point, which the walls of one bend share exactly, so that a plane
  // through it holds both walls' axes.
  gp_Ax3 frame(axis.Location(), axis.Direction(), x_direction);
  if (sense < 0) frame.ZReverse();
  const gp_Vec x_circle(position.XDirection());
  const double shift = std::atan2(x_circle.Dot(gp_Vec(frame.Direction())), x_circle.Dot(gp_Vec(x_direction)));
  SurfaceMatch match{new Geom_ToroidalSurface(frame, major_radius, minor_radius), shift};
  // The derivation holds only for a circle whose plane holds the axis; any other revolution stays as it is.
  const double tolerance = 1e-9 * std::max(1.0, major_radius);
  for (double u : {0.0, 1.0, 2.5}) {
    for (double v : {0.0, 1.0, 2.0, 4.0}) {
      if (revolution->Value(u, v).Distance(match.surface->Value(u, v + shift)) > tolerance) return std::nullopt;
    }
  }
  return match;
}

// Puts every face of `shape` whose swept surface `matching` recognises onto the elementary surface that it is, with
// its edges' curves on the face shifted to that surface's parameters. The faces keep their geometry and topology;
// the plane sections of a torus or a cylinder are computed exactly, those of a general swept surface by
// approximation.
template <class Matching>
void ReviseAsElementarySurfaces(const TopoDS_Shape& shape, const Matching& matching) {
  BRep_Builder builder;
  for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
    const TopoDS_Face& face = TopoDS::Face(faces.Current());
    TopLoc_Location location;
    const Handle(Geom_Surface) old_surface = BRep_Tool::Surface(face, location);
    const std::optional<SurfaceMatch> match = matching(old_surface);
    if (!match) continue;
    const gp_Vec2d shift(0.0, match->shift);
    const auto shifted = [&](const Handle(Geom2d_Curve) & curve) {
      return Handle(Geom2d_Curve)::DownCast(curve->Translated(shift));
    };
    TopTools_IndexedMapOfShape done;
    for (TopExp_Explorer edges(face, TopAbs_EDGE); edges.More(); edges.Next()) {
      if (done.Contains(edges.Current())) continue;
      done.Add(edges.Current());
      const TopoDS_Edge forward = TopoDS::Edge(edges.Current().Oriented(TopAbs_FORWARD));
      const TopoDS_Edge reversed = TopoDS::Edge(edges.Current().Oriented(TopAbs_REVERSED));
      double first = 0.0;
      double last = 0.0;
      const Handle(Geom2d_Curve) on_forward = BRep_Tool::CurveOnSurface(forward, old_surface, location, first, last);
      if (on_forward.IsNull()) throw KernelError("a swept face of the tube lacks a curve of its boundary");
      const double tolerance = BRep_Tool::Tolerance(forward);
      if (BRep_Tool::IsClosed(forward, old_surface, location)) {
        const Handle(Geom2d_Curve) on_reversed =
            BRep_Tool::CurveOnSurface(reversed, old_surface, location, first, last);
        builder.UpdateEdge(forward, Handle(Geom2d_Curve)(), old_surface, location, tolerance);
        builder.UpdateEdge(forward, shifted(on_forward), shifted(on_reversed), match->surface, location, tolerance);
      } else {
        builder.UpdateEdge(forward, Handle(Geom2d_Curve)(), old_surface, location, tolerance);
        builder.UpdateEdge(forward, shifted(on_forward), match->surface, location, tolerance);
      }
    }
    builder.UpdateFace(face, match->surface, location, BRep_Tool::Tolerance(face));
  }
}

// A shell bounds a solid when every edge is used exactly twice, once in each direction, by its faces (a seam edge
// twice by the same face).
void RequireClosedAndOriented(const TopoDS_Shell& shell) {
  TopTools_IndexedMapOfShape edges;
  std::vector<int> uses;
  std::vector<int> balance;
  for (TopExp_Explorer faces(shell, TopAbs_FACE); faces.More(); faces.Next()) {
    for (TopExp_Explorer explorer(faces.Current(), TopAbs_EDGE); explorer.More(); explorer.Next()) {
      const TopoDS_Shape& edge = explorer.Current();
      if (BRep_Tool::Degenerated(TopoDS::Edge(edge))) continue;
      const int index = edges.Add(edge);
      if (index > static_cast<int>(uses.size())) {
        uses.push_back(0);
        balance.push_back(0);
      }
      ++uses[index - 1];
      balance[index - 1] += edge.Orientation() == TopAbs_FORWARD ? 1 : edge.Orientation() == TopAbs_REVERSED ? -1 : 0;
    }
  }
  for (std::size_t i = 0; i < uses.size(); ++i) {
    if (uses[i] != 2 || balance[i] != 0) throw KernelError("the swept tube's faces do not close up into a solid");
  }
}

// The edges and vertices of a face in the order the explorer meets them.
std::vector<TopoDS_Shape> EdgesAndVertices(const TopoDS_Shape& face) {
  std::vector<TopoDS_Shape> parts;
  for (TopExp_Explorer edges(face, TopAbs_EDGE); edges.More(); edges.Next()) {
    parts.push_back(edges.Current().Oriented(TopAbs_FORWARD));
    for (TopExp_Explorer vertices(edges.Current(), TopAbs_VERTEX); vertices.More(); vertices.Next()) {
      parts.push_back(vertices.Current().Oriented(TopAbs_FORWARD));
    }
  }
  return parts;
}

// Gives `shared` the curves on the piece's faces that `fresh` carries, so that it can take `fresh`'s place there.
// Both edges run along the same circle with the same parameters.
void CopyCurvesOnFaces(const TopoDS_Shape& piece, const TopoDS_Edge& fresh, const TopoDS_Edge& shared,
                       const TopoDS_Face& section) {
  BRep_Builder builder;
  for (TopExp_Explorer faces(piece, TopAbs_FACE); faces.More(); faces.Next()) {
    const TopoDS_Face& face = TopoDS::Face(faces.Current());
    if (face.IsSame(section)) continue;
    for (TopExp_Explorer edges(face, TopAbs_EDGE); edges.More(); edges.Next()) {
      if (!edges.Current().IsSame(fresh)) continue;
      double first = 0.0;
      double last = 0.0;
      const Handle(Geom2d_Curve) on_face = BRep_Tool::CurveOnSurface(fresh, face, first, last);
      if (on_face.IsNull()) continue;
      TopLoc_Location location;
      const Handle(Geom_Surface)& surface = BRep_Tool::Surface(face, location);
      builder.UpdateEdge(shared, on_face, surface, location, BRep_Tool::Tolerance(fresh));
      break;
    }
  }
}

// The solid swept along segments first_segment to last_segment, which are tangent at every joint between them.
// Each segment is swept exactly: a line extrudes the cross-section (cylinders), an arc revolves it about the arc's
// axis (tori). Neighbouring pieces share the face where they meet, with its edges and vertices, so that leaving out
// the shared faces gives one closed shell without any Boolean operation. Each piece sweeps a fresh cross-section,
// made where the previous piece ends, and its boundary is then swapped for that piece's end face's: sweeping the
// end face itself would stack one placement per segment onto the shared topology and make long tubes slow.
TopoDS_Solid SweepTangentRun(const std::vector<CurveShape>& centerline, std::size_t first_segment,
                             std::size_t last_segment, double outer_radius, double inner_radius) {
  BRep_Builder builder;
  TopoDS_Shell shell;
  builder.MakeShell(shell);
  gp_Ax2 section_axes(ToPnt(centerline[first_segment].Start()),
                      gp_Dir(ToVec(centerline[first_segment].TangentAtLengthFraction(0.0))));
  TopoDS_Shape previous_end;
  for (std::size_t i = first_segment; i <= last_segment; ++i) {
    const CurveShape& segment = centerline[i];
    const TopoDS_Face section = AnnulusFace(section_axes, outer_radius, inner_radius);
    TopoDS_Shape piece;
    TopoDS_Shape last;
    if (segment.Kind() == "line") {
      const gp_Vec run(ToPnt(segment.Start()), ToPnt(segment.End()));
      BRepPrimAPI_MakePrism prism(section, run, Standard_False);
      if (!prism.IsDone()) throw KernelError("cannot sweep segment " + std::to_string(i));
      piece = prism.Shape();
      last = prism.LastShape();
      ReviseAsElementarySurfaces(
          piece, [&](const Handle(Geom_Surface) & surface) { return CylinderMatching(surface, run.Magnitude()); });
      section_axes.Translate(run);
    } else {
      const gp_Pnt center = ToPnt(*segment.Center());
      const gp_Vec radial(center, ToPnt(segment.Start()));
      const gp_Ax1 axis(center, gp_Dir(radial.Crossed(ToVec(segment.TangentAtLengthFraction(0.0)))));
      const double angle = segment.Length() / segment.Radius();
      BRepPrimAPI_MakeRevol revol(section, axis, angle, Standard_False);
      if (!revol.IsDone()) throw KernelError("cannot sweep segment " + std::to_string(i));
      piece = revol.Shape();
      last = revol.LastShape();
      ReviseAsElementarySurfaces(piece, TorusMatching);
      section_axes.Rotate(axis, angle);
    }
    TopoDS_Shape first = section;
    if (i > first_segment) {
      BRepTools_ReShape reshape;
      const std::vector<TopoDS_Shape> fresh = EdgesAndVertices(section);
      const std::vector<TopoDS_Shape> shared = EdgesAndVertices(previous_end);
      if (fresh.size() != shared.size()) throw KernelError("the tube's cross-sections do not match");
      for (std::size_t k = 0; k < fresh.size(); ++k) {
        if (fresh[k].ShapeType() == TopAbs_EDGE) {
          CopyCurvesOnFaces(piece, TopoDS::Edge(fresh[k]), TopoDS::Edge(shared[k]), section);
        }
        reshape.Replace(fresh[k], shared[k]);
      }
      reshape.Replace(section.Oriented(TopAbs_FORWARD), previous_end.Oriented(TopAbs_FORWARD));
      piece = reshape.Apply(piece);
      last = reshape.Value(last);
      first = previous_end;
    }
    // The shape check of a whole long tube costs time quadratic in its length, so each piece is checked on its
    // own and the joined shell by the linear test below.
    if (!BRepCheck_Analyzer(piece).IsValid()) {
      throw KernelError("segment " + std::to_string(i) + " of the tube fails the shape check");
    }
    for (TopExp_Explorer explorer(piece, TopAbs_FACE); explorer.More(); explorer.Next()) {
      const TopoDS_Shape& face = explorer.Current();
      if (i > first_segment && face.IsSame(first)) continue;
      if (i < last_segment && face.IsSame(last)) continue;
      builder.Add(shell, face);
    }
    previous_end = last;
  }
  RequireClosedAndOriented(shell);
  shell.Closed(Standard_True);
  TopoDS_Solid solid;
  builder.MakeSolid(solid);
  builder.Add(solid, shell);
  return solid;
}

// The round transition at a kink: the outer half of the cross-section, on the side away from the turn, revolved
// from the incoming to the outgoing tangent about the line through the joint normal to both. Its end faces lie in
// the neighbours' end planes; on the inner side of the turn the neighbours overlap each other instead.
TopoDS_Shape Knuckle(const gp_Pnt& joint, const gp_Vec& incoming, const gp_Vec& outgoing, double angle,
                     double outer_radius, double inner_radius) {
  const gp_Dir axis(incoming.Crossed(outgoing));
  const gp_Dir in(incoming);
  const gp_Dir turn = axis.Crossed(in);  // toward the inner side of the turn
  const gp_Ax2 axes(joint, in, turn.Reversed());
  // The half with a positive x coordinate, bounded by the diameter along the axis of revolution.
  const gp_Dir along = axes.YDirection();
  const auto point = [&](double distance) { return joint.Translated(gp_Vec(along) * distance); };
  BRepBuilderAPI_MakeWire wire;
  wire.Add(BRepBuilderAPI_MakeEdge(gp_Circ(axes, outer_radius), -M_PI / 2, M_PI / 2).Edge());
  if (inner_radius > 0.0) {
    wire.Add(BRepBuilderAPI_MakeEdge(point(outer_radius), point(inner_radius)).Edge());
    wire.Add(TopoDS::Edge(BRepBuilderAPI_MakeEdge(gp_Circ(axes, inner_radius), -M_PI / 2, M_PI / 2).Edge().Reversed()));
    wire.Add(BRepBuilderAPI_MakeEdge(point(-inner_radius), point(-outer_radius)).Edge());
  } else {
    wire.Add(BRepBuilderAPI_MakeEdge(point(outer_radius), point(-outer_radius)).Edge());
  }
  if (!wire.IsDone()) throw KernelError("cannot make the cross-section of a round transition");
  BRepBuilderAPI_MakeFace face(gp_Pln(gp_Ax3(axes)), wire.Wire(), Standard_True);
  if (!face.IsDone()) throw KernelError("cannot make the cross-section of a round transition");
  BRepPrimAPI_MakeRevol revol(face.Face(), gp_Ax1(joint, axis), angle, Standard_False);
  if (!revol.IsDone()) throw KernelError("cannot sweep a round transition");
  return revol.Shape();
}

}  // namespace

// Runs of tangent segments are swept into solids of their own; kinks get a round transition, and the runs and
// transitions, which overlap on the inner side of each kink, are joined by a Boolean union.
SolidShape SolidShape::Tube(const std::vector<CurveShape>& centerline, double outer_radius, double inner_radius) {
  ValidateRadii(outer_radius, inner_radius);
  const std::vector<double> kinks = ValidateChain(centerline, outer_radius);
  return Guarded("sweeping a tube", [&] {
    RefuseSelfContact(centerline, outer_radius);
    TopTools_ListOfShape parts;
    std::string kink_joints;
    std::size_t run_start = 0;
    for (std::size_t i = 0; i < centerline.size(); ++i) {
      const bool kink_after = i < kinks.size() && kinks[i] > kSmallKinkAngle;
      if (!kink_after && i + 1 < centerline.size()) continue;
      parts.Append(SweepTangentRun(centerline, run_start, i, outer_radius, inner_radius));
      if (kink_after) {
        kink_joints += std::string(kink_joints.empty() ? "" : ", ") + SegmentPair(i, i + 1);
        parts.Append(Knuckle(ToPnt(centerline[i].End()), ToVec(centerline[i].TangentAtLengthFraction(1.0)),
                             ToVec(centerline[i + 1].TangentAtLengthFraction(0.0)), kinks[i], outer_radius,
                             inner_radius));
      }
      run_start = i + 1;
    }
    if (parts.Size() == 1) return internal::SolidFromShape(parts.First());
    TopTools_ListOfShape arguments;
    arguments.Append(parts.First());
    parts.RemoveFirst();
    BRepAlgoAPI_Fuse fuse;
    fuse.SetArguments(arguments);
    fuse.SetTools(parts);
    fuse.SetFuzzyValue(1e-7);
    fuse.Build();
    TopoDS_Shape solid;
    int solids = 0;
    if (fuse.IsDone() && !fuse.HasErrors()) {
      for (TopExp_Explorer explorer(fuse.Shape(), TopAbs_SOLID); explorer.More(); explorer.Next()) {
        solid = explorer.Current();
        ++solids;
      }
    }
    if (solids != 1 || !BRepCheck_Analyzer(solid).IsValid()) {
      throw std::invalid_argument("the round transitions at the kinks of " + kink_joints +
                                  " do not join into a valid solid; make the centerline tangent there");
    }
    return internal::SolidFromShape(solid);
  });
}

}  // namespace standin::kernel
