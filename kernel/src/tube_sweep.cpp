// The sweep of a run of tangent segments into one solid, without any Boolean operation: segment by segment for
// lines and arcs, their pieces built directly on cylinders and tori, as one pipe for a run that holds other curves.
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepOffsetAPI_MakePipe.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRepTools_ReShape.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <ElCLib.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom2d_Line.hxx>
#include <Geom_Circle.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Geom_Surface.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <Precision.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <algorithm>
#include <cmath>
#include <gp.hxx>
#include <gp_Ax1.hxx>
#include <gp_Ax2.hxx>
#include <gp_Ax2d.hxx>
#include <gp_Ax3.hxx>
#include <gp_Circ.hxx>
#include <gp_Dir2d.hxx>
#include <gp_Pnt2d.hxx>
#include <gp_Torus.hxx>
#include <gp_Vec2d.hxx>
#include <string>
#include <vector>

#include "geometry/chain_rules.h"
#include "kernel/kernel_internal.h"
#include "kernel/tube_parts.h"

namespace kernel::internal {
namespace {

gp_Pnt ToPnt(const Point3d& p) { return gp_Pnt(p.X, p.Y, p.Z); }
gp_Vec ToVec(const Vector3d& v) { return gp_Vec(v.X, v.Y, v.Z); }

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

// How a segment carries the cross-section from its start to its end: a line moves it along `run`, an arc turns it by
// `angle` about `axis`, the arc's axis.
struct SegmentMotion {
  bool line;
  gp_Vec run;
  gp_Ax1 axis;
  double angle;
};

SegmentMotion MotionOf(const CurveShape& segment) {
  if (segment.Kind() == "line") return {true, gp_Vec(ToPnt(segment.Start()), ToPnt(segment.End())), gp_Ax1(), 0.0};
  const gp_Pnt center = ToPnt(*segment.Center());
  const gp_Vec radial(center, ToPnt(segment.Start()));
  const gp_Ax1 axis(center, gp_Dir(radial.Crossed(ToVec(segment.TangentAtLengthFraction(0.0)))));
  return {false, gp_Vec(), axis, segment.Length() / segment.Radius()};
}

gp_Ax2 Moved(const gp_Ax2& axes, const SegmentMotion& motion) {
  return motion.line ? axes.Translated(motion.run) : axes.Rotated(motion.axis, motion.angle);
}

// The cross-section's frame at the segment's own start, square to its own start tangent, its x direction the
// carried frame's turned into that plane. Derived afresh from each segment, so that rounding does not add up along
// a run as it does in a frame carried through thousands of segments.
gp_Ax2 OwnStartFrame(const CurveShape& segment, const gp_Ax2& carried) {
  return gp_Ax2(ToPnt(segment.Start()), gp_Dir(ToVec(segment.TangentAtLengthFraction(0.0))), carried.XDirection());
}

// A bound on how far a rim of that radius on the circle of `carried` lies from the circle of the same radius on
// `own`, point for point at the same parameter: the distance of the centres plus the radius times the length of the
// change in the x and y directions together, which the change of cos t x + sin t y never exceeds. The bound is
// reached where the frames differ by a pure tilt or shift.
double RimDeviation(const gp_Ax2& carried, const gp_Ax2& own, double radius) {
  const gp_Vec x_change = gp_Vec(carried.XDirection()) - gp_Vec(own.XDirection());
  const gp_Vec y_change = gp_Vec(carried.YDirection()) - gp_Vec(own.YDirection());
  return carried.Location().Distance(own.Location()) +
         radius * std::sqrt(x_change.SquareMagnitude() + y_change.SquareMagnitude());
}

// A piece whose start rims, carried from the piece before, lie within this of the circles of its own exact walls is
// built on those walls, its shared rims' tolerances raised to cover the deviation: the joint gap, the distance that
// the chain rules already let consecutive segments' ends lie apart. It takes in the through points of arcs rounded as
// model files round them (7 decimals turn an arc's start by 1e-8 to 1e-7 rad, R times that for the rim) and the drift
// of a frame carried through thousands of segments, but no kink that a sweep should follow.
constexpr double kMaxRimDeviation = geometry::kJointGap;

// One segment's piece of the tube, and the face where it ends.
struct SweptPiece {
  TopoDS_Shape piece;
  TopoDS_Shape last;
};

// Sweeps the cross-section exactly along the segment (`index` in the centerline): a line extrudes it, an arc
// revolves it about the arc's axis; the swept faces that are cylinders or tori are then put onto them.
SweptPiece SweepSegment(const SegmentMotion& motion, const TopoDS_Face& section, std::size_t index) {
  SweptPiece swept;
  if (motion.line) {
    BRepPrimAPI_MakePrism prism(section, motion.run, Standard_False);
    if (!prism.IsDone()) throw KernelError("cannot sweep segment " + std::to_string(index));
    swept.piece = prism.Shape();
    swept.last = prism.LastShape();
    ReviseExtrusionsAsCylinders(swept.piece, motion.run.Magnitude());
  } else {
    BRepPrimAPI_MakeRevol revol(section, motion.axis, motion.angle, Standard_False);
    if (!revol.IsDone()) throw KernelError("cannot sweep segment " + std::to_string(index));
    swept.piece = revol.Shape();
    swept.last = revol.LastShape();
    ReviseRevolutionsAsTori(swept.piece);
  }
  return swept;
}

// Swaps the piece's fresh cross-section `section`, with its edges and vertices, for the previous piece's end face,
// so that the two pieces share the face where they meet.
void ShareStartWithPreviousEnd(SweptPiece& swept, const TopoDS_Face& section, const TopoDS_Shape& previous_end) {
  BRepTools_ReShape reshape;
  const std::vector<TopoDS_Shape> fresh = EdgesAndVertices(section);
  const std::vector<TopoDS_Shape> shared = EdgesAndVertices(previous_end);
  if (fresh.size() != shared.size()) throw KernelError("the tube's cross-sections do not match");
  for (std::size_t k = 0; k < fresh.size(); ++k) {
    if (fresh[k].ShapeType() == TopAbs_EDGE) {
      CopyCurvesOnFaces(swept.piece, TopoDS::Edge(fresh[k]), TopoDS::Edge(shared[k]), section);
    }
    reshape.Replace(fresh[k], shared[k]);
  }
  reshape.Replace(section.Oriented(TopAbs_FORWARD), previous_end.Oriented(TopAbs_FORWARD));
  swept.piece = reshape.Apply(swept.piece);
  swept.last = reshape.Value(swept.last);
}

// The piece of a segment swept by SweepSegment from `start`, the run's first cross-section or the previous piece's
// end face, and checked. A piece after another sweeps a fresh cross-section made where the previous piece ends, and
// its boundary is then swapped for that piece's end face's: sweeping the end face itself would stack one placement
// per segment onto the shared topology and make long tubes slow.
SweptPiece SweepPiece(const SegmentMotion& motion, const gp_Ax2& section_axes, const TopoDS_Face& start,
                      bool start_shared, double outer_radius, double inner_radius, std::size_t index) {
  const TopoDS_Face section = start_shared ? AnnulusFace(section_axes, outer_radius, inner_radius) : start;
  SweptPiece swept = SweepSegment(motion, section, index);
  if (start_shared) ShareStartWithPreviousEnd(swept, section, start);
  // The shape check of a whole long tube costs time quadratic in its length, so each piece is checked on its own
  // and the joined shell by the linear test of the run.
  if (!BRepCheck_Analyzer(swept.piece).IsValid()) {
    throw KernelError("segment " + std::to_string(index) + " of the tube fails the shape check");
  }
  return swept;
}

// One wall of a piece built directly: its surface and the seam that the vertex of its start rim sweeps, a curve from
// parameter 0 to seam_end. On the surface the seam runs from `origin` along `along_seam`, its other side lies a
// period (2 pi) further along `around`, and the start and end rims run along `around` from the seam's ends: the
// parameters the sweep gives the surface.
struct WallCurves {
  Handle(Geom_Surface) surface;
  Handle(Geom_Curve) seam;
  double seam_end = 0.0;
  gp_Pnt2d origin;
  gp_Dir2d along_seam;
  gp_Dir2d around;
};

// The wall that a rim of radius `radius` at `axes`, its vertex at `vertex`, sweeps along a line square to it: the
// cylinder on the rim with its axis reversed, v running from 0 at the start to minus the line's length at the end,
// as the extrusion gives it.
WallCurves CylinderWall(const gp_Ax2& axes, double radius, const gp_Pnt& vertex, const gp_Vec& run) {
  gp_Ax3 frame(axes);
  frame.ZReverse();
  return WallCurves{new Geom_CylindricalSurface(frame, radius),
                    new Geom_Line(vertex, gp_Dir(run)),
                    run.Magnitude(),
                    gp_Pnt2d(0.0, 0.0),
                    gp_Dir2d(0.0, -1.0),
                    gp_Dir2d(1.0, 0.0)};
}

// The wall that a rim, its vertex at `vertex`, sweeps about `axis` by `angle` when it revolves onto `torus`, its v
// shifted by `shift` from the rim's parameter (see TorusOfRevolution): the seam is the circle that the vertex runs
// along about the axis.
WallCurves TorusWall(const gp_Torus& torus, double shift, const gp_Pnt& vertex, const gp_Ax1& axis, double angle) {
  const gp_Vec direction(axis.Direction());
  const gp_Pnt foot = axis.Location().Translated(direction * gp_Vec(axis.Location(), vertex).Dot(direction));
  const gp_Ax2 seam_axes(foot, axis.Direction(), gp_Dir(gp_Vec(foot, vertex)));
  return WallCurves{new Geom_ToroidalSurface(torus),
                    new Geom_Circle(seam_axes, foot.Distance(vertex)),
                    angle,
                    gp_Pnt2d(0.0, shift),
                    gp_Dir2d(1.0, 0.0),
                    gp_Dir2d(0.0, 1.0)};
}

// The circles of a cross-section face as AnnulusFace makes it (or a sweep carries it to a piece's end), forward: the
// outer one, then the inner one if any.
std::vector<TopoDS_Edge> RimsOf(const TopoDS_Shape& section) {
  std::vector<TopoDS_Edge> rims;
  for (TopExp_Explorer edges(section, TopAbs_EDGE); edges.More(); edges.Next()) {
    rims.push_back(TopoDS::Edge(edges.Current().Oriented(TopAbs_FORWARD)));
  }
  return rims;
}

// The wall's face, bounded by the two rims and the seam between their vertices, each rim given its curve on the
// wall's surface; the edges are ordered and oriented as the sweep orders them. The start rim and its vertex get
// `start_tolerance` where that is more than they have: the start rim may lie that far off the wall.
TopoDS_Face WallFace(const WallCurves& curves, const TopoDS_Edge& start_rim, const TopoDS_Edge& end_rim,
                     double start_tolerance) {
  const double tolerance = Precision::Confusion();
  const TopLoc_Location here;
  BRep_Builder builder;
  builder.UpdateVertex(TopExp::FirstVertex(start_rim), start_tolerance);
  TopoDS_Edge seam;
  builder.MakeEdge(seam, curves.seam, tolerance);
  builder.Add(seam, TopExp::FirstVertex(start_rim).Oriented(TopAbs_FORWARD));
  builder.Add(seam, TopExp::FirstVertex(end_rim).Oriented(TopAbs_REVERSED));
  builder.Range(seam, 0.0, curves.seam_end);
  const gp_Vec2d period = gp_Vec2d(curves.around) * (2 * M_PI);
  const gp_Pnt2d seam_end = curves.origin.Translated(gp_Vec2d(curves.along_seam) * curves.seam_end);
  builder.UpdateEdge(seam, new Geom2d_Line(curves.origin, curves.along_seam),
                     new Geom2d_Line(curves.origin.Translated(period), curves.along_seam), curves.surface, here,
                     tolerance);
  builder.UpdateEdge(start_rim, new Geom2d_Line(curves.origin, curves.around), curves.surface, here, start_tolerance);
  builder.UpdateEdge(end_rim, new Geom2d_Line(seam_end, curves.around), curves.surface, here, tolerance);
  TopoDS_Wire wire;
  builder.MakeWire(wire);
  builder.Add(wire, seam);
  builder.Add(wire, seam.Reversed());
  builder.Add(wire, start_rim.Reversed());
  builder.Add(wire, end_rim);
  wire.Closed(Standard_True);
  TopoDS_Face face;
  builder.MakeFace(face, curves.surface, tolerance);
  builder.Add(face, wire);
  return face;
}

// The piece of a line or an arc built directly, without a sweep or a check: each wall one face on the cylinder or
// torus that SweepSegment would give the cross-section at `section_axes`, bounded by the rims of `start` (the run's
// first cross-section or the previous piece's end face, its circles at `start_axes`), the rims of a cross-section
// made where the segment ends, and the seam between their vertices. Where the two frames differ, the start rims and
// their vertices get tolerances that cover how far they lie from the walls' own start circles. The faces come in the
// sweep's order and orientations: outer wall, inner wall, start, end. An empty piece where the sweep's walls are no
// cylinders or tori: a line that leaves the cross-section aslant, or an arc whose axis is not in the cross-section's
// plane (as after a small kink).
SweptPiece BuildPiece(const SegmentMotion& motion, const gp_Ax2& start_axes, const gp_Ax2& section_axes,
                      const TopoDS_Face& start, double outer_radius, double inner_radius) {
  if (motion.line && !gp_Dir(motion.run).IsParallel(section_axes.Direction(), Precision::Angular())) return {};
  const std::vector<TopoDS_Edge> start_rims = RimsOf(start);
  std::vector<WallCurves> walls;
  std::vector<double> start_tolerances;
  for (std::size_t k = 0; k < start_rims.size(); ++k) {
    const double radius = k == 0 ? outer_radius : inner_radius;
    // The deviation on top of the tolerance that exact rims have: the shape check finds distances up to the
    // deviation itself (where the frames differ by a pure tilt or shift), which rounding may put above it.
    start_tolerances.push_back(Precision::Confusion() + RimDeviation(start_axes, section_axes, radius));
    // The seam starts on the wall's own start circle, where the start rim's vertex lies within its tolerance.
    const gp_Pnt vertex = ElCLib::Value(0.0, gp_Circ(section_axes, radius));
    if (motion.line) {
      walls.push_back(CylinderWall(section_axes, radius, vertex, motion.run));
      continue;
    }
    gp_Torus torus;
    double shift = 0.0;
    if (!TorusOfRevolution(gp_Circ(section_axes, radius), motion.axis, torus, shift)) return {};
    walls.push_back(TorusWall(torus, shift, vertex, motion.axis, motion.angle));
  }
  const TopoDS_Face end = AnnulusFace(Moved(section_axes, motion), outer_radius, inner_radius);
  const std::vector<TopoDS_Edge> end_rims = RimsOf(end);
  BRep_Builder builder;
  TopoDS_Shell piece;
  builder.MakeShell(piece);
  for (std::size_t k = 0; k < walls.size(); ++k) {
    const TopoDS_Face wall = WallFace(walls[k], start_rims[k], end_rims[k], start_tolerances[k]);
    builder.Add(piece, k == 0 ? wall.Reversed() : TopoDS_Shape(wall));
  }
  builder.Add(piece, start.Reversed());
  builder.Add(piece, end);
  return SweptPiece{piece, end};
}

}  // namespace

TopoDS_Face AnnulusFace(const gp_Ax2& axes, double outer_radius, double inner_radius) {
  const double tolerance = Precision::Confusion();
  const Handle(Geom_Plane) plane = new Geom_Plane(gp_Ax3(axes));
  BRep_Builder builder;
  const auto rim = [&](double radius) {
    const Handle(Geom_Circle) circle = new Geom_Circle(axes, radius);
    TopoDS_Vertex vertex;
    builder.MakeVertex(vertex, circle->Value(0.0), tolerance);
    TopoDS_Edge edge;
    builder.MakeEdge(edge, circle, tolerance);
    builder.Add(edge, vertex.Oriented(TopAbs_FORWARD));
    builder.Add(edge, vertex.Oriented(TopAbs_REVERSED));
    builder.Range(edge, 0.0, 2 * M_PI);
    builder.UpdateEdge(edge, new Geom2d_Circle(gp_Ax2d(gp::Origin2d(), gp::DX2d()), radius), plane, TopLoc_Location(),
                       tolerance);
    TopoDS_Wire wire;
    builder.MakeWire(wire);
    builder.Add(wire, edge);
    wire.Closed(Standard_True);
    return wire;
  };
  TopoDS_Face face;
  builder.MakeFace(face, plane, tolerance);
  builder.Add(face, rim(outer_radius));
  if (inner_radius > 0.0) builder.Add(face, rim(inner_radius).Reversed());
  return face;
}

// Each segment's piece is exact: along a line its walls are cylinders, along an arc tori about the arc's axis.
// Neighbouring pieces share the face where they meet, with its edges and vertices, so that leaving out the shared
// faces gives one closed shell without any Boolean operation. A piece is built directly on its surfaces
// (BuildPiece): on the cross-section square to its own start where the rims carried from the piece before lie
// within kMaxRimDeviation of that one's, else on the carried cross-section where that lies square to the segment;
// otherwise it is swept and checked (SweepPiece).
TopoDS_Solid SweepTangentRun(const std::vector<CurveShape>& centerline, std::size_t first_segment,
                             std::size_t last_segment, double outer_radius, double inner_radius) {
  BRep_Builder builder;
  TopoDS_Shell shell;
  builder.MakeShell(shell);
  gp_Ax2 section_axes(ToPnt(centerline[first_segment].Start()),
                      gp_Dir(ToVec(centerline[first_segment].TangentAtLengthFraction(0.0))));
  TopoDS_Face start = AnnulusFace(section_axes, outer_radius, inner_radius);
  for (std::size_t i = first_segment; i <= last_segment; ++i) {
    const SegmentMotion motion = MotionOf(centerline[i]);
    const gp_Ax2 own_axes = OwnStartFrame(centerline[i], section_axes);
    SweptPiece swept;
    if (RimDeviation(section_axes, own_axes, outer_radius) <= kMaxRimDeviation) {
      swept = BuildPiece(motion, section_axes, own_axes, start, outer_radius, inner_radius);
      if (!swept.piece.IsNull()) section_axes = own_axes;
    }
    if (swept.piece.IsNull()) swept = BuildPiece(motion, section_axes, section_axes, start, outer_radius, inner_radius);
    if (swept.piece.IsNull()) {
      swept = SweepPiece(motion, section_axes, start, i > first_segment, outer_radius, inner_radius, i);
    }
    for (TopExp_Explorer explorer(swept.piece, TopAbs_FACE); explorer.More(); explorer.Next()) {
      const TopoDS_Shape& face = explorer.Current();
      if (i > first_segment && face.IsSame(start)) continue;
      if (i < last_segment && face.IsSame(swept.last)) continue;
      builder.Add(shell, face);
    }
    start = TopoDS::Face(swept.last);
    section_axes = Moved(section_axes, motion);
  }
  RequireClosedAndOriented(shell);
  shell.Closed(Standard_True);
  TopoDS_Solid solid;
  builder.MakeSolid(solid);
  builder.Add(solid, shell);
  return solid;
}

// The cross-section swept along one spine of the run's curves, its frame carried along by discrete steps, which
// stays steady through inflections and the small kinks a run may hold where the moving frames of curvature do not:
// the sweep puts the walls along lines on cylinders and along arcs on tori, and approximates them elsewhere.
TopoDS_Solid SweepPipeRun(const std::vector<CurveShape>& centerline, std::size_t first_segment,
                          std::size_t last_segment, double outer_radius, double inner_radius) {
  const std::string run = "segments " + std::to_string(first_segment) + " to " + std::to_string(last_segment);
  BRepBuilderAPI_MakeWire spine;
  // Consecutive curves meet within the joint gap; each is moved onto the end of the one before, as the sweep of
  // lines and arcs places each piece at the end of the one before, so that the wire joins them.
  Point3d end = centerline[first_segment].Start();
  for (std::size_t i = first_segment; i <= last_segment; ++i) {
    const Point3d start = centerline[i].Start();
    const Frame shift{{end.X - start.X, end.Y - start.Y, end.Z - start.Z}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const CurveShape placed = centerline[i].ToModel(shift);
    spine.Add(EdgeOf(placed));
    if (!spine.IsDone()) throw KernelError("the curves of " + run + " do not join into one spine");
    end = placed.End();
  }
  const gp_Ax2 axes(ToPnt(centerline[first_segment].Start()),
                    gp_Dir(ToVec(centerline[first_segment].TangentAtLengthFraction(0.0))));
  BRepOffsetAPI_MakePipe pipe(spine.Wire(), AnnulusFace(axes, outer_radius, inner_radius), GeomFill_IsDiscreteTrihedron,
                              Standard_False);
  pipe.Build();
  if (!pipe.IsDone()) throw KernelError("cannot sweep " + run);
  TopExp_Explorer solids(pipe.Shape(), TopAbs_SOLID);
  if (!solids.More()) throw KernelError("the sweep of " + run + " is no solid");
  TopoDS_Solid solid = TopoDS::Solid(solids.Current());
  if (!BRepCheck_Analyzer(solid).IsValid()) throw KernelError("the sweep of " + run + " fails the shape check");
  return solid;
}

}  // namespace kernel::internal
