/*
 * Builds curves and solids directly with OCCT primitives, sweeps, lofts and Booleans, and hands
 * them back wrapped in the kernel's own types. An operation unwraps its arguments with EdgeOf or
 * ShapeOf, works on raw shapes inside a Guarded lambda labelled with what it is doing, and wraps
 * the result at the end. Boolean and sweep results go through OnlySolid and then Checked, so a
 * broken body stops the test where it is built and not later in the extraction; Together skips
 * that check. Fixtures can be chained, since each takes and returns a SolidShape. The one state
 * touched outside a call is OCCT's STEP unit setting, which WriteStepInInches changes and puts
 * back.
 */
#include "support/tube_fixtures.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepLib.hxx>
#include <BRepOffsetAPI_MakePipe.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeHalfSpace.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRep_Builder.hxx>
#include <GeomAPI_Interpolate.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BezierCurve.hxx>
#include <Geom_Curve.hxx>
#include <Interface_Static.hxx>
#include <STEPControl_Controller.hxx>
#include <STEPControl_Writer.hxx>
#include <ShapeUpgrade_ShapeDivideClosed.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Wire.hxx>
#include <cmath>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Elips.hxx>
#include <gp_Pln.hxx>
#include <stdexcept>

#include "extraction/wall_surface.h"
#include "kernel/kernel_internal.h"
#include "kernel/tube_parts.h"

namespace fixtures {
namespace {

using kernel::internal::Guarded;

gp_Pnt ToPnt(const Point3d& p) { return gp_Pnt(p.X, p.Y, p.Z); }
gp_Vec ToVec(const Vector3d& v) { return gp_Vec(v.X, v.Y, v.Z); }

// The null test has to come first: the analyzer needs a shape to look at. `what` opens the error
// message, so it should read as a noun phrase, as in "the cut solid is not valid".
SolidShape Checked(const TopoDS_Shape& shape, const char* what) {
  if (shape.IsNull() || !BRepCheck_Analyzer(shape).IsValid()) throw KernelError(std::string(what) + " is not valid");
  return kernel::internal::SolidFromShape(shape);
}

// The two-argument constructor runs the Boolean at once, so its status can be read straight away.
// HasErrors is asked besides IsDone so that a reported error becomes an exception and not a
// damaged shape.
TopoDS_Shape Fuse(const TopoDS_Shape& a, const TopoDS_Shape& b) {
  BRepAlgoAPI_Fuse fuse(a, b);
  if (!fuse.IsDone() || fuse.HasErrors()) throw KernelError("cannot fuse two solids");
  return fuse.Shape();
}

// The order of arguments matters, unlike in Fuse: `b` is the tool and is taken out of `a`.
TopoDS_Shape Cut(const TopoDS_Shape& a, const TopoDS_Shape& b) {
  BRepAlgoAPI_Cut cut(a, b);
  if (!cut.IsDone() || cut.HasErrors()) throw KernelError("cannot cut a solid");
  return cut.Shape();
}

// The single solid of a Boolean result, or the result as it is when it holds several.
TopoDS_Shape OnlySolid(const TopoDS_Shape& shape) {
  // OCCT's Booleans wrap even a lone result in a compound. Unwrapping it gives later steps a plain
  // solid, while two separated pieces stay together in their compound so that neither is lost.
  TopoDS_Shape only;
  int count = 0;
  for (TopExp_Explorer explorer(shape, TopAbs_SOLID); explorer.More(); explorer.Next()) {
    only = explorer.Current();
    ++count;
  }
  // A count of zero also falls through to the shape as it came, so a result without solids is
  // passed on to the caller's check and not turned into a null shape.
  return count == 1 ? only : shape;
}

}  // namespace

// Without a start tangent one interpolation pass is enough. With one, a first free pass supplies
// the end tangent, and a second pass runs with both ends set, because Load takes the two tangents
// as a pair.
CurveShape SplineThrough(const std::vector<Point3d>& points, const Vector3d& start_tangent) {
  return Guarded("making a spline", [&] {
    // OCCT arrays of this kind count from 1 here, hence the shift by one when the points are
    // copied in.
    Handle(TColgp_HArray1OfPnt) array = new TColgp_HArray1OfPnt(1, static_cast<int>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) array->SetValue(static_cast<int>(i) + 1, ToPnt(points[i]));
    // Standard_False asks for an open curve, not a periodic one; 1e-9 is the distance below which
    // neighbouring points count as coincident.
    GeomAPI_Interpolate interpolate(array, Standard_False, 1e-9);
    const gp_Vec tangent = ToVec(start_tangent);
    if (tangent.Magnitude() > 0) {
      // Only the start is tied; the end's tangent is left free by asking for the natural one there.
      interpolate.Perform();
      gp_Pnt end;
      gp_Vec end_tangent;
      interpolate.Curve()->D1(interpolate.Curve()->LastParameter(), end, end_tangent);
      // The given tangent only sets a direction. It takes its magnitude from the free curve's end
      // derivative, so both ends are of like size whatever the length of `start_tangent`.
      interpolate.Load(tangent.Normalized() * end_tangent.Magnitude(), end_tangent, Standard_True);
    }
    // For a tied start this is the second run, which replaces the free curve; for a zero tangent
    // it is the first and only one.
    interpolate.Perform();
    if (!interpolate.IsDone()) throw KernelError("cannot interpolate the spline");
    const Handle(Geom_BSplineCurve)& curve = interpolate.Curve();
    return kernel::internal::CurveFromEdge(BRepBuilderAPI_MakeEdge(curve).Edge());
  });
}

CurveShape CubicBetween(const Point3d& start, const Vector3d& start_tangent, const Point3d& end,
                        const Vector3d& end_tangent) {
  return Guarded("making a cubic bend", [&] {
    // Tangents are normalized below, so only their directions count. From (0, 0, 0) along +X to
    // (20, 0, 20) arriving along +Z the chord is 28.28 and the third 9.43, which puts the inner
    // poles at (9.43, 0, 0) and (20, 0, 10.57).
    const double third = ToPnt(start).Distance(ToPnt(end)) / 3;
    TColgp_Array1OfPnt poles(1, 4);
    poles.SetValue(1, ToPnt(start));
    poles.SetValue(2, ToPnt(start).Translated(ToVec(start_tangent).Normalized() * third));
    // The step is negative because the curve arrives along `end_tangent`: the pole before the end
    // lies behind it.
    poles.SetValue(3, ToPnt(end).Translated(ToVec(end_tangent).Normalized() * -third));
    poles.SetValue(4, ToPnt(end));
    const Handle(Geom_BezierCurve) curve = new Geom_BezierCurve(poles);
    return kernel::internal::CurveFromEdge(BRepBuilderAPI_MakeEdge(curve).Edge());
  });
}

double DistanceToCurve(const CurveShape& curve, const Point3d& point) {
  return Guarded("measuring a distance to a curve", [&] {
    double first = 0.0;
    double last = 0.0;
    const Handle(Geom_Curve) geometry = BRep_Tool::Curve(kernel::internal::EdgeOf(curve), first, last);
    GeomAPI_ProjectPointOnCurve projection(ToPnt(point), geometry, first, last);
    // The projection finds only perpendicular feet within the edge's range, so the two ends are
    // measured separately. For a line from (0, 0, 0) to (40, 0, 0) and the point (43, 4, 0) there
    // is no foot, and the answer is the 5 to the far end.
    double distance =
        std::min(ToPnt(point).Distance(geometry->Value(first)), ToPnt(point).Distance(geometry->Value(last)));
    // LowerDistance throws when no foot was found, so the count is tested first.
    if (projection.NbPoints() > 0) distance = std::min(distance, projection.LowerDistance());
    return distance;
  });
}

double DistanceToPath(const std::vector<CurveShape>& path, const Point3d& point) {
  // An empty path leaves this infinite, which fails an upper bound on the distance and does not
  // pass it by accident.
  double distance = INFINITY;
  for (const CurveShape& curve : path) distance = std::min(distance, DistanceToCurve(curve, point));
  return distance;
}

// The path must hold at least one curve, since its first one places the section.
SolidShape PipeAlong(const std::vector<CurveShape>& path, double outer_radius, double inner_radius) {
  return Guarded("sweeping a pipe", [&] {
    BRepBuilderAPI_MakeWire wire;
    // Each edge has to meet the wire built so far, so the curves must come in path order with
    // matching ends.
    for (const CurveShape& curve : path) wire.Add(kernel::internal::EdgeOf(curve));
    if (!wire.IsDone()) throw KernelError("the path's curves do not join");
    // The main direction of this frame is the normal of the section's plane, so the annulus stands
    // square to the path at its start. For a path leaving the origin along +X it lies in the YZ
    // plane.
    const gp_Ax2 start(ToPnt(path.front().Start()), gp_Dir(ToVec(path.front().TangentAtLengthFraction(0.0))));
    BRepOffsetAPI_MakePipe pipe(wire.Wire(), kernel::internal::AnnulusFace(start, outer_radius, inner_radius));
    pipe.Build();
    if (!pipe.IsDone()) throw KernelError("cannot sweep the pipe");
    return Checked(OnlySolid(pipe.Shape()), "the swept pipe");
  });
}

// No Boolean is run, so bodies that touch or overlap keep their own faces, and the compound is not
// put through Checked. Use Fused where the walls have to merge.
SolidShape Together(const std::vector<SolidShape>& solids) {
  return Guarded("putting solids together", [&] {
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    for (const SolidShape& solid : solids) builder.Add(compound, kernel::internal::ShapeOf(solid));
    return kernel::internal::SolidFromShape(compound);
  });
}

// Needs at least one solid. The others are fused onto the first one by one; solids that stay apart
// come back as a compound of several.
SolidShape Fused(const std::vector<SolidShape>& solids) {
  return Guarded("fusing solids", [&] {
    TopoDS_Shape shape = kernel::internal::ShapeOf(solids.front());
    for (std::size_t i = 1; i < solids.size(); ++i) shape = Fuse(shape, kernel::internal::ShapeOf(solids[i]));
    return Checked(OnlySolid(shape), "the fused solid");
  });
}

SolidShape CutAway(const SolidShape& solid, const PlaneGeometry& plane) {
  return Guarded("cutting a solid by a plane", [&] {
    const gp_Pln pln(ToPnt(plane.origin), gp_Dir(ToVec(plane.normal)));
    // The bounding face reaches 1e4 each way from the plane's origin, so the body's section in the
    // plane has to fit within that square.
    constexpr double kSize = 1e4;
    const TopoDS_Face face = BRepBuilderAPI_MakeFace(pln, -kSize, kSize, -kSize, kSize).Face();
    // This point picks which side of the face the half space fills. With the origin at (40, 0, 0)
    // and the normal +X it is (41, 0, 0), so everything beyond x = 40 is removed; a point on the
    // other side would keep that part instead.
    const gp_Pnt away = ToPnt(plane.origin).Translated(ToVec(plane.normal).Normalized());
    const TopoDS_Solid half = BRepPrimAPI_MakeHalfSpace(face, away).Solid();
    return Checked(OnlySolid(Cut(kernel::internal::ShapeOf(solid), half)), "the cut solid");
  });
}

// The drill is a cylinder whose flat base sits at `from`, so nothing behind that point is cut, and
// `depth` decides how many walls it crosses. On a tube along X with radii 10 and 8, drilling from
// z = 12 along -Z for 8 stops at z = 4: through the upper wall, short of the lower one.
SolidShape Drilled(const SolidShape& solid, const Point3d& from, const Vector3d& direction, double radius,
                   double depth) {
  return Guarded("drilling a hole", [&] {
    const TopoDS_Shape drill =
        BRepPrimAPI_MakeCylinder(gp_Ax2(ToPnt(from), gp_Dir(ToVec(direction))), radius, depth).Shape();
    return Checked(OnlySolid(Cut(kernel::internal::ShapeOf(solid), drill)), "the drilled solid");
  });
}

// The box is aligned with the coordinate axes whatever way the solid lies, and it needs some
// extent along each of them.
SolidShape Milled(const SolidShape& solid, const Point3d& low, const Point3d& high) {
  return Guarded("milling a solid", [&] {
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(ToPnt(low), ToPnt(high)).Shape();
    return Checked(OnlySolid(Cut(kernel::internal::ShapeOf(solid), box)), "the milled solid");
  });
}

namespace {

// Beaded and Grooved share this torus, so the same arguments give a bead and a groove of the same
// section at the same place.
TopoDS_Shape RingSolid(const Point3d& center, const Vector3d& axis, double major_radius, double minor_radius) {
  return BRepPrimAPI_MakeTorus(gp_Ax2(ToPnt(center), gp_Dir(ToVec(axis))), major_radius, minor_radius).Shape();
}

}  // namespace

// With a major radius equal to the tube's outer radius, half the ring's section stands out. On an
// outer radius of 10, a minor radius of 1 lifts the bead to 11; its inner half reaches down to 9
// and stays hidden in the wall if the bore's radius is below that.
SolidShape Beaded(const SolidShape& solid, const Point3d& center, const Vector3d& axis, double major_radius,
                  double minor_radius) {
  return Guarded("rolling a bead", [&] {
    const TopoDS_Shape ring = RingSolid(center, axis, major_radius, minor_radius);
    return Checked(OnlySolid(Fuse(kernel::internal::ShapeOf(solid), ring)), "the beaded solid");
  });
}

// The ring's inner half sets the depth: major radius 10 and minor radius 1 on an outer radius of
// 10 leave a groove bottom at 9. The bore's radius has to be below that for the wall to stay
// closed.
SolidShape Grooved(const SolidShape& solid, const Point3d& center, const Vector3d& axis, double major_radius,
                   double minor_radius) {
  return Guarded("rolling a groove", [&] {
    const TopoDS_Shape ring = RingSolid(center, axis, major_radius, minor_radius);
    return Checked(OnlySolid(Cut(kernel::internal::ShapeOf(solid), ring)), "the grooved solid");
  });
}

SolidShape HexNut(const Point3d& center, const Vector3d& axis, double across_flats, double thickness,
                  double bore_radius) {
  return Guarded("making a nut", [&] {
    const gp_Ax2 frame(ToPnt(center), gp_Dir(ToVec(axis)));
    // Distance from the axis to a corner of the hexagon. For 17.32 across the flats it is 10, with
    // the flats 8.66 from the axis.
    const double corner = across_flats / std::sqrt(3.0);
    BRepBuilderAPI_MakePolygon hexagon;
    for (int k = 0; k < 6; ++k) {
      const double a = k * M_PI / 3;
      // The first corner lies on the frame's X direction and the rest follow at steps of 60
      // degrees, in the plane through `center`, which is thus the middle of one end face and not
      // of the nut.
      hexagon.Add(frame.Location().Translated(gp_Vec(frame.XDirection()) * corner * std::cos(a) +
                                              gp_Vec(frame.YDirection()) * corner * std::sin(a)));
    }
    hexagon.Close();
    const TopoDS_Face face = BRepBuilderAPI_MakeFace(hexagon.Wire(), Standard_True).Face();
    const TopoDS_Shape prism = BRepPrimAPI_MakePrism(face, gp_Vec(frame.Direction()) * thickness).Shape();
    // Flats lie at 1 and corners at 1.155 times the half width, so a radius of 1.1 times trims the
    // corners and leaves the middle of each flat. With 17.32 across, it is 9.53 against corners at
    // 10.
    const TopoDS_Shape turned = BRepPrimAPI_MakeCylinder(frame, 1.1 * across_flats / 2, thickness).Shape();
    BRepAlgoAPI_Common common(prism, turned);
    if (!common.IsDone() || common.HasErrors()) throw KernelError("cannot turn the nut's corners");
    const TopoDS_Shape bore = BRepPrimAPI_MakeCylinder(frame, bore_radius, thickness).Shape();
    return Checked(OnlySolid(Cut(common.Shape(), bore)), "the nut");
  });
}

SolidShape WithClosedFacesSplit(const SolidShape& solid, int pieces) {
  return Guarded("splitting closed faces", [&] {
    ShapeUpgrade_ShapeDivideClosed divide(kernel::internal::ShapeOf(solid));
    // OCCT counts cuts, not faces: a closed face split into 4 pieces takes 3 cuts besides the seam
    // it already has.
    divide.SetNbSplitPoints(pieces - 1);
    // Perform also reports false when it had nothing to divide, so a solid without closed faces is
    // an error here and not returned unchanged.
    if (!divide.Perform()) throw KernelError("no closed face to split");
    return Checked(divide.Result(), "the split solid");
  });
}

SolidShape WithBendsAsBSplines(const SolidShape& solid) {
  return Guarded("turning bends into B-splines", [&] {
    // Converting faces singly gives the bends edges of their own, no longer shared with their
    // neighbours. Sewing joins edges that lie within 1e-6 of each other into shared ones again.
    BRepBuilderAPI_Sewing sewing(1e-6);
    for (TopExp_Explorer explorer(kernel::internal::ShapeOf(solid), TopAbs_FACE); explorer.More(); explorer.Next()) {
      const TopoDS_Face& face = TopoDS::Face(explorer.Current());
      // The faces are told apart by the extraction's own classifier at its default tolerance, so
      // what counts as a bend here is what the extraction takes for a torus.
      if (extraction::ClassifyWallSurface(face).kind == extraction::WallSurface::Kind::kTorus) {
        sewing.Add(BRepBuilderAPI_NurbsConvert(face, Standard_True).Shape());
      } else {
        sewing.Add(face);
      }
    }
    sewing.Perform();
    // The faces are expected to sew into one shell, as those of an open-ended tube do: outer wall,
    // end caps and inner wall are all connected. The shell met last is the one that becomes the
    // solid.
    TopoDS_Shell shell;
    for (TopExp_Explorer explorer(sewing.SewedShape(), TopAbs_SHELL); explorer.More(); explorer.Next()) {
      shell = TopoDS::Shell(explorer.Current());
    }
    if (shell.IsNull()) throw KernelError("the faces do not sew into a shell");
    TopoDS_Solid result = BRepBuilderAPI_MakeSolid(shell).Solid();
    // A sewn shell may have its faces pointing inward, which would make the solid everything
    // outside the body; this turns it so that the inside is finite.
    BRepLib::OrientClosedSolid(result);
    return Checked(result, "the solid with B-spline bends");
  });
}

// The whole body is converted in one go, so neighbouring faces keep their shared edges and no
// sewing is needed, unlike in WithBendsAsBSplines.
SolidShape WithFacesAsBSplines(const SolidShape& solid) {
  return Guarded("turning faces into B-splines", [&] {
    return Checked(BRepBuilderAPI_NurbsConvert(kernel::internal::ShapeOf(solid), Standard_True).Shape(),
                   "the solid with B-spline faces");
  });
}

SolidShape WithVertexTolerance(const SolidShape& solid, double tolerance) {
  return Guarded("raising the vertices' tolerance", [&] {
    // Tolerances live in the topology that shapes share, so changing them in place would alter the
    // caller's solid too; hence the copy.
    const TopoDS_Shape copy = BRepBuilderAPI_Copy(kernel::internal::ShapeOf(solid)).Shape();
    BRep_Builder builder;
    for (TopExp_Explorer explorer(copy, TopAbs_VERTEX); explorer.More(); explorer.Next()) {
      // The explorer meets a vertex once for each edge use, which does no harm: UpdateVertex only
      // ever raises a tolerance, so a vertex already coarser than `tolerance` keeps its own.
      builder.UpdateVertex(TopoDS::Vertex(explorer.Current()), tolerance);
    }
    return Checked(copy, "the solid with coarse vertices");
  });
}

SolidShape Revolved(const std::vector<ProfileStation>& outer, const std::vector<ProfileStation>& inner) {
  return Guarded("revolving a profile", [&] {
    BRepBuilderAPI_MakePolygon polygon;
    for (const ProfileStation& s : outer) polygon.Add(gp_Pnt(s.x, s.radius, 0));
    // The inner profile runs backwards so that the outline goes round without crossing itself.
    // Outer (0, 10), (100, 10) and inner (0, 8), (100, 8) give (0, 10), (100, 10), (100, 8), (0,
    // 8); the side at x = 100 and the closing one at x = 0 become the flat ends.
    for (auto it = inner.rbegin(); it != inner.rend(); ++it) polygon.Add(gp_Pnt(it->x, it->radius, 0));
    polygon.Close();
    const TopoDS_Face face = BRepBuilderAPI_MakeFace(polygon.Wire(), Standard_True).Face();
    BRepPrimAPI_MakeRevol revol(face, gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0)), 2 * M_PI);
    return Checked(revol.Shape(), "the revolved solid");
  });
}

SolidShape FlattenedEndTube(double length, double flat_length, double outer_radius, double inner_radius,
                            double flattened, double narrowed) {
  return Guarded("making a tube with a flattened end", [&] {
    const double round_length = length - flat_length;
    // Both frames name +Y as their X direction, so the circle and the ellipse start at the same
    // angle and the loft does not twist. It also lays the ellipse's major axis along Y, so
    // `flattened` must not be less than `narrowed`.
    const gp_Ax2 at_round(gp_Pnt(round_length, 0, 0), gp_Dir(1, 0, 0), gp_Dir(0, 1, 0));
    const gp_Ax2 at_end(gp_Pnt(length, 0, 0), gp_Dir(1, 0, 0), gp_Dir(0, 1, 0));
    // A round part up to where the walls begin to flatten, then the ruled loft from its circle to the ellipse.
    const auto body = [&](double radius, double a, double b, double start, double beyond) {
      const TopoDS_Shape round =
          BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(start, 0, 0), gp_Dir(1, 0, 0)), radius, round_length - start).Shape();
      // The first flag asks for a solid, the second for ruled walls, straight from circle to
      // ellipse.
      BRepOffsetAPI_ThruSections loft(Standard_True, Standard_True);
      loft.AddWire(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(at_round, radius))).Wire());
      const TopoDS_Wire end = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Elips(at_end, a, b))).Wire();
      loft.AddWire(end);
      loft.Build();
      if (!loft.IsDone()) throw KernelError("cannot loft the flattened end");
      TopoDS_Shape shape = Fuse(round, loft.Shape());
      // Carries the end ellipse straight on past the end plane, for a body used as a cutting tool.
      if (beyond > 0) {
        const TopoDS_Face face = BRepBuilderAPI_MakeFace(end, Standard_True).Face();
        shape = Fuse(shape, BRepPrimAPI_MakePrism(face, gp_Vec(beyond, 0, 0)).Shape());
      }
      return shape;
    };
    TopoDS_Shape tube = body(outer_radius, flattened, narrowed, 0, 0);
    if (inner_radius > 0) {
      const double wall = outer_radius - inner_radius;
      // The same shape, a wall's thickness smaller, is the tool for the bore. It overshoots both
      // ends by 1 so that its caps do not coincide with the tube's, which Booleans handle poorly.
      // Radii 10 and 8 with an end of 14 by 4 give a wall of 2 and an inner end of 12 by 2;
      // `narrowed` has to exceed the wall.
      tube = Cut(tube, body(inner_radius, flattened - wall, narrowed - wall, -1, 1));
    }
    return Checked(OnlySolid(tube), "the tube with a flattened end");
  });
}

SolidShape DomedTube(double length, double outer_radius, double inner_radius) {
  return Guarded("making a domed tube", [&] {
    const gp_Ax2 end(gp_Pnt(length, 0, 0), gp_Dir(1, 0, 0));
    const TopoDS_Face section =
        kernel::internal::AnnulusFace(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0)), outer_radius, inner_radius);
    BRepOffsetAPI_MakePipe straight(
        BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(length, 0, 0))).Wire(), section);
    // The angles are latitudes from the equator to the pole about +X, so this is the half beyond
    // the tube's end, its flat side at x = length. The body therefore reaches to length +
    // outer_radius: 110 for a length of 100 and a radius of 10.
    TopoDS_Shape dome = BRepPrimAPI_MakeSphere(end, outer_radius, 0, M_PI / 2).Shape();
    // A whole inner sphere will do, since its other half lies outside the dome. The cut leaves the
    // dome's flat side as the same annulus as the tube's end, so the two bores meet.
    if (inner_radius > 0) dome = Cut(dome, BRepPrimAPI_MakeSphere(end, inner_radius).Shape());
    return Checked(OnlySolid(Fuse(straight.Shape(), dome)), "the domed tube");
  });
}

SolidShape Ring(double major_radius, double outer_radius, double inner_radius) {
  return Guarded("making a ring", [&] {
    // The section stands at (major_radius, 0, 0) facing +Y, the direction of travel there about Z.
    // The major radius has to exceed the outer one to keep the section clear of the axis; the full
    // turn closes the tube on itself, with no end caps.
    const gp_Ax2 start(gp_Pnt(major_radius, 0, 0), gp_Dir(0, 1, 0));
    const TopoDS_Face section = kernel::internal::AnnulusFace(start, outer_radius, inner_radius);
    BRepPrimAPI_MakeRevol revol(section, gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 2 * M_PI);
    return Checked(revol.Shape(), "the ring");
  });
}

SolidShape Star(const Point3d& center, const std::vector<Vector3d>& directions, double length, double radius) {
  return Guarded("making a star of rods", [&] {
    // Each rod starts with a flat base at the centre. The ball, at 1.2 times their radius, buries
    // those bases and their rims: rods of radius 5 sit in a ball of radius 6. `length` has to
    // exceed the ball's radius for a rod's end to clear it.
    TopoDS_Shape shape = BRepPrimAPI_MakeSphere(ToPnt(center), 1.2 * radius).Shape();
    for (const Vector3d& direction : directions) {
      const gp_Ax2 axis(ToPnt(center), gp_Dir(ToVec(direction)));
      shape = Fuse(shape, BRepPrimAPI_MakeCylinder(axis, radius, length).Shape());
    }
    return Checked(OnlySolid(shape), "the star of rods");
  });
}

void WriteStepInInches(const std::string& path, const SolidShape& solid) {
  Guarded("writing a STEP file in inches", [&] {
    kernel::internal::QuietTranslators();
    // The translator's settings exist once it is initialised.
    STEPControl_Controller::Init();
    // Copied into a string of its own, because CVal returns a pointer into the settings that the
    // next call changes.
    const TCollection_AsciiString unit = Interface_Static::CVal("write.step.unit");
    // Set ahead of the transfer, so that the model is made in inches.
    Interface_Static::SetCVal("write.step.unit", "INCH");
    STEPControl_Writer writer;
    const bool transferred = writer.Transfer(kernel::internal::ShapeOf(solid), STEPControl_AsIs) == IFSelect_RetDone;
    const bool written = transferred && writer.Write(path.c_str()) == IFSelect_RetDone;
    // The setting is shared by the whole process, so it is put back before the outcome is judged.
    // Throwing first on a failed write would leave later STEP files in inches.
    Interface_Static::SetCVal("write.step.unit", unit.ToCString());
    if (!written) throw KernelError("cannot write the STEP file '" + path + "'");
  });
}

// Runs the same test as Checked but answers false and does not throw, for bodies whose validity is
// itself in question.
bool PassesShapeCheck(const SolidShape& solid) {
  return Guarded("checking a shape",
                 [&] { return bool(BRepCheck_Analyzer(kernel::internal::ShapeOf(solid)).IsValid()); });
}

std::vector<std::string> SurfaceKinds(const SolidShape& solid) {
  return Guarded("telling the kinds of surfaces", [&] {
    std::vector<std::string> kinds;
    for (TopExp_Explorer faces(kernel::internal::ShapeOf(solid), TopAbs_FACE); faces.More(); faces.Next()) {
      // Goes by the type of the stored surface and fits nothing, so a round wall kept as a
      // B-spline counts as "other". Standard_False skips working out the face's bounds, which the
      // type does not depend on.
      switch (BRepAdaptor_Surface(TopoDS::Face(faces.Current()), Standard_False).GetType()) {
        case GeomAbs_Plane:
          kinds.emplace_back("plane");
          break;
        case GeomAbs_Cylinder:
          kinds.emplace_back("cylinder");
          break;
        case GeomAbs_Cone:
          kinds.emplace_back("cone");
          break;
        case GeomAbs_Sphere:
          kinds.emplace_back("sphere");
          break;
        case GeomAbs_Torus:
          kinds.emplace_back("torus");
          break;
        default:
          kinds.emplace_back("other");
          break;
      }
    }
    return kinds;
  });
}

// Walks the faces in the same order as SurfaceKinds, so entry i of both lists is about the same
// face, and a test can set the stored kind against what the extraction makes of it.
std::vector<extraction::WallSurface> WallSurfaces(const SolidShape& solid, double tolerance) {
  return Guarded("classifying the faces", [&] {
    std::vector<extraction::WallSurface> surfaces;
    for (TopExp_Explorer faces(kernel::internal::ShapeOf(solid), TopAbs_FACE); faces.More(); faces.Next()) {
      surfaces.push_back(extraction::ClassifyWallSurface(TopoDS::Face(faces.Current()), tolerance));
    }
    return surfaces;
  });
}

}  // namespace fixtures
