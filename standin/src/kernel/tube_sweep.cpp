// The sweep of a run of tangent segments into one solid, without any Boolean operation: segment by segment for
// lines and arcs, as one pipe for a run that holds other curves.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepOffsetAPI_MakePipe.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRepTools_ReShape.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_Surface.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Wire.hxx>
#include <algorithm>
#include <gp_Ax2.hxx>
#include <gp_Ax3.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>
#include <string>

#include "geometry/chain_rules.h"
#include "kernel/kernel_internal.h"
#include "kernel/tube_parts.h"

namespace standin::kernel::internal {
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

// One segment's sweep of a cross-section, and the face where it ends.
struct SweptPiece {
  TopoDS_Shape piece;
  TopoDS_Shape last;
};

// Sweeps the cross-section exactly along the segment (`index` in the centerline): a line extrudes it into
// cylinders, an arc revolves it about the arc's axis into tori. Moves `section_axes` to the segment's end.
SweptPiece SweepSegment(const CurveShape& segment, const TopoDS_Face& section, gp_Ax2& section_axes,
                        std::size_t index) {
  SweptPiece swept;
  if (segment.Kind() == "line") {
    const gp_Vec run(ToPnt(segment.Start()), ToPnt(segment.End()));
    BRepPrimAPI_MakePrism prism(section, run, Standard_False);
    if (!prism.IsDone()) throw KernelError("cannot sweep segment " + std::to_string(index));
    swept.piece = prism.Shape();
    swept.last = prism.LastShape();
    ReviseExtrusionsAsCylinders(swept.piece, run.Magnitude());
    section_axes.Translate(run);
  } else {
    const gp_Pnt center = ToPnt(*segment.Center());
    const gp_Vec radial(center, ToPnt(segment.Start()));
    const gp_Ax1 axis(center, gp_Dir(radial.Crossed(ToVec(segment.TangentAtLengthFraction(0.0)))));
    const double angle = segment.Length() / segment.Radius();
    BRepPrimAPI_MakeRevol revol(section, axis, angle, Standard_False);
    if (!revol.IsDone()) throw KernelError("cannot sweep segment " + std::to_string(index));
    swept.piece = revol.Shape();
    swept.last = revol.LastShape();
    ReviseRevolutionsAsTori(swept.piece);
    section_axes.Rotate(axis, angle);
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

}  // namespace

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
    SweptPiece swept = SweepSegment(segment, section, section_axes, i);
    TopoDS_Shape first = section;
    if (i > first_segment) {
      ShareStartWithPreviousEnd(swept, section, previous_end);
      first = previous_end;
    }
    const TopoDS_Shape& piece = swept.piece;
    const TopoDS_Shape& last = swept.last;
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

}  // namespace standin::kernel::internal
