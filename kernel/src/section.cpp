#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Section.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <ElCLib.hxx>
#include <ElSLib.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Line.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <ShapeAnalysis_FreeBounds.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_HSequenceOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <algorithm>
#include <cmath>
#include <gp.hxx>
#include <gp_Ax3.hxx>
#include <gp_Cone.hxx>
#include <gp_Cylinder.hxx>
#include <gp_Lin.hxx>
#include <gp_Pln.hxx>
#include <gp_Torus.hxx>
#include <optional>
#include <stdexcept>

#include "kernel/kernel_internal.h"
#include "kernel/section_faces.h"

namespace kernel {

namespace {

using internal::Guarded;

gp_Vec ToVec(const Vector3d& v) { return gp_Vec(v.X, v.Y, v.Z); }
gp_Vec ToVec(const Point3d& p) { return gp_Vec(p.X, p.Y, p.Z); }

gp_Dir UnitNormal(const Vector3d& normal) {
  internal::RequireFinite(normal, "plane normal");
  const gp_Vec vec = ToVec(normal);
  if (vec.Magnitude() < 1e-12) throw std::invalid_argument("the plane normal is a zero vector");
  return gp_Dir(vec);
}

// Wire ends closer than this close the wire.
constexpr double kClosureTolerance = 1e-6;

// The torus a surface is, whether it is stored as one or as a circle revolved about an axis in its plane.
std::optional<gp_Torus> TorusOf(const Handle(Geom_Surface) & surface) {
  if (auto torus = Handle(Geom_ToroidalSurface)::DownCast(surface)) return torus->Torus();
  const auto revolution = Handle(Geom_SurfaceOfRevolution)::DownCast(surface);
  if (revolution.IsNull()) return std::nullopt;
  Handle(Geom_Curve) profile = revolution->BasisCurve();
  while (auto trimmed = Handle(Geom_TrimmedCurve)::DownCast(profile)) profile = trimmed->BasisCurve();
  const auto circle = Handle(Geom_Circle)::DownCast(profile);
  if (circle.IsNull()) return std::nullopt;
  const gp_Ax1 axis = revolution->Axis();
  const gp_Circ profile_circle = circle->Circ();
  const gp_Pln profile_plane(profile_circle.Position());
  const double major_radius = gp_Lin(axis).Distance(profile_circle.Location());
  constexpr double kInPlane = 1e-9;
  const double scale = std::max(1.0, major_radius);
  if (std::abs(profile_plane.Axis().Direction().Dot(axis.Direction())) > kInPlane ||
      profile_plane.Distance(axis.Location()) > kInPlane * scale || !(major_radius > profile_circle.Radius())) {
    return std::nullopt;
  }
  return gp_Torus(gp_Ax3(axis.Location(), axis.Direction()), major_radius, profile_circle.Radius());
}

// The cut moved onto the centre of a torus whose axis it holds within rounding, or the cut as it is. The section
// algorithm cuts a torus in exact circles only for a plane through its centre to within far less than the rounding
// of coordinates a few metres from the origin, and otherwise falls back to a slow general intersection. The move is
// below the tolerance of the model.
gp_Pln SnappedOntoTorusCentre(const std::vector<const internal::SectionFace*>& faces, const gp_Pln& cut) {
  constexpr double kOnPlane = 1e-9;
  const gp_Dir& normal = cut.Axis().Direction();
  for (const internal::SectionFace* face : faces) {
    Handle(Geom_Surface) surface = BRep_Tool::Surface(internal::FaceOf(*face));
    if (auto trimmed = Handle(Geom_RectangularTrimmedSurface)::DownCast(surface)) surface = trimmed->BasisSurface();
    const auto torus = Handle(Geom_ToroidalSurface)::DownCast(surface);
    if (torus.IsNull()) continue;
    const gp_Ax1 axis = torus->Axis();
    const double scale = std::max(1.0, torus->MajorRadius());
    if (std::abs(normal.Dot(axis.Direction())) <= kOnPlane && cut.Distance(axis.Location()) <= kOnPlane * scale) {
      return gp_Pln(gp_Ax3(axis.Location(), normal, cut.Position().XDirection()));
    }
  }
  return cut;
}

// A plane that holds a torus's axis cuts it in circles, but the section algorithm returns them as approximating
// B-splines. Such an edge is replaced by the exact circle with the same vertices and direction; any other edge is
// returned as it is.
TopoDS_Edge ExactEdge(BRepAlgoAPI_Section& section, const TopoDS_Edge& edge, const gp_Pln& plane) {
  double first = 0.0;
  double last = 0.0;
  const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
  if (curve.IsNull() || curve->IsKind(STANDARD_TYPE(Geom_Line)) || curve->IsKind(STANDARD_TYPE(Geom_Circle))) {
    return edge;
  }
  TopoDS_Shape face;
  if (!section.HasAncestorFaceOn1(edge, face)) return edge;
  Handle(Geom_Surface) surface = BRep_Tool::Surface(TopoDS::Face(face));
  if (auto trimmed = Handle(Geom_RectangularTrimmedSurface)::DownCast(surface)) surface = trimmed->BasisSurface();
  std::optional<gp_Torus> torus = TorusOf(surface);
  if (!torus) return edge;
  const gp_Ax1& axis = torus->Axis();
  const gp_Dir& normal = plane.Axis().Direction();
  const double scale = std::max(1.0, torus->MajorRadius());
  constexpr double kOnPlane = 1e-9;
  if (std::abs(normal.Dot(axis.Direction())) > kOnPlane || plane.Distance(axis.Location()) > kOnPlane * scale) {
    return edge;
  }
  const gp_Pnt middle = curve->Value((first + last) / 2);
  gp_Vec radial(axis.Location(), middle);
  radial -= gp_Vec(axis.Direction()) * radial.Dot(gp_Vec(axis.Direction()));
  if (radial.Magnitude() < kOnPlane * scale) return edge;
  const gp_Pnt center = axis.Location().Translated(gp_Vec(gp_Dir(radial)) * torus->MajorRadius());
  gp_Circ circle(gp_Ax2(center, normal, gp_Dir(radial)), torus->MinorRadius());
  const gp_Pnt start = curve->Value(first);
  const gp_Pnt end = curve->Value(last);
  // Orient the circle so that it runs from the edge's start through its middle to its end.
  if (start.Distance(end) > kClosureTolerance) {
    const double t_end =
        ElCLib::InPeriod(ElCLib::Parameter(circle, end) - ElCLib::Parameter(circle, start), 0.0, 2 * M_PI);
    const double t_middle =
        ElCLib::InPeriod(ElCLib::Parameter(circle, middle) - ElCLib::Parameter(circle, start), 0.0, 2 * M_PI);
    if (t_middle > t_end) circle.SetAxis(circle.Axis().Reversed());
  } else {
    const gp_Pnt ahead = curve->Value(first + (last - first) / 4);
    if (ElCLib::InPeriod(ElCLib::Parameter(circle, ahead) - ElCLib::Parameter(circle, start), 0.0, 2 * M_PI) > M_PI) {
      circle.SetAxis(circle.Axis().Reversed());
    }
  }
  TopoDS_Vertex v_first;
  TopoDS_Vertex v_last;
  TopExp::Vertices(edge, v_first, v_last);
  BRepBuilderAPI_MakeEdge make_edge(circle, v_first, v_last);
  if (!make_edge.IsDone()) return edge;
  TopoDS_Edge exact = make_edge.Edge();
  exact.Orientation(edge.Orientation());
  return exact;
}

// The part of the cut plane around the whole solid: a square centred on the solid's bounds, wider than they are.
// The section algorithm misses cuts of an unbounded plane kilometres from the origin (an axis-aligned cut of a box
// at x = 3e6 mm finds nothing), and cuts the same curves from a bounded face everywhere.
TopoDS_Face CutFace(const SolidShape& solid, const gp_Pln& cut) {
  const Bounds bounds = solid.GetBounds();
  const gp_Pnt min(bounds.min.X, bounds.min.Y, bounds.min.Z);
  const gp_Pnt max(bounds.max.X, bounds.max.Y, bounds.max.Z);
  const double reach = min.Distance(max) + 1.0;
  double u = 0.0;
  double v = 0.0;
  ElSLib::Parameters(cut, gp_Pnt((min.XYZ() + max.XYZ()) / 2), u, v);
  BRepBuilderAPI_MakeFace face(cut, u - reach, u + reach, v - reach, v + reach);
  if (!face.IsDone()) throw KernelError("cannot bound the section plane");
  return face.Face();
}

// The section edges of a target, each curve made exact where the section algorithm approximated a circle.
std::vector<TopoDS_Edge> SectionEdges(BRepAlgoAPI_Section& section, const gp_Pln& plane, double& tolerance) {
  std::vector<TopoDS_Edge> edges;
  for (TopExp_Explorer explorer(section.Shape(), TopAbs_EDGE); explorer.More(); explorer.Next()) {
    edges.push_back(ExactEdge(section, TopoDS::Edge(explorer.Current()), plane));
    tolerance = std::max(tolerance, 2.0 * BRep_Tool::MaxTolerance(explorer.Current(), TopAbs_VERTEX));
  }
  return edges;
}

// The edges that bound the section's material: material (inside the solid, or on a face that the plane holds)
// on one side of the edge within the plane and none on the other. This drops the curves where the plane only
// touches the solid, and the edges of a held face along which the material goes on across the plane.
std::vector<TopoDS_Edge> EdgesBoundingMaterial(const std::vector<TopoDS_Edge>& edges, const TopoDS_Shape& solid,
                                               const gp_Pln& plane, double reach) {
  // The side points lie this far from the edge; a point within the classifier's tolerance of the solid's
  // boundary counts as material, so that a held face does. Both grow with the distance from the origin, as the
  // rounding of coordinates does.
  const double offset = 1e-5 + 1e-11 * reach;
  const double on_tolerance = 1e-9 + 1e-14 * reach;
  BRepClass3d_SolidClassifier classifier(solid);
  const auto material = [&](const gp_Pnt& point) {
    classifier.Perform(point, on_tolerance);
    return classifier.State() == TopAbs_IN || classifier.State() == TopAbs_ON;
  };
  const gp_Vec normal(plane.Axis().Direction());
  std::vector<TopoDS_Edge> kept;
  for (const TopoDS_Edge& edge : edges) {
    const BRepAdaptor_Curve curve(edge);
    gp_Pnt middle;
    gp_Vec tangent;
    curve.D1((curve.FirstParameter() + curve.LastParameter()) / 2, middle, tangent);
    const gp_Vec across = normal.Crossed(tangent);
    if (across.Magnitude() <= gp::Resolution()) continue;
    const gp_Vec step = across.Normalized() * offset;
    if (material(middle.Translated(step)) != material(middle.Translated(-step))) kept.push_back(edge);
  }
  return kept;
}

std::vector<Wire> ChainIntoWires(const std::vector<TopoDS_Edge>& edges, double tolerance) {
  std::vector<Wire> wires;
  if (edges.empty()) return wires;
  Handle(TopTools_HSequenceOfShape) sequence = new TopTools_HSequenceOfShape;
  for (const TopoDS_Edge& edge : edges) sequence->Append(edge);
  Handle(TopTools_HSequenceOfShape) chained = new TopTools_HSequenceOfShape;
  ShapeAnalysis_FreeBounds::ConnectEdgesToWires(sequence, tolerance, Standard_False, chained);
  for (int i = 1; i <= chained->Length(); ++i) {
    Wire wire;
    for (BRepTools_WireExplorer explorer(TopoDS::Wire(chained->Value(i))); explorer.More(); explorer.Next()) {
      wire.curves.push_back(internal::CurveFromEdge(explorer.Current()));
    }
    if (wire.curves.empty()) continue;
    const gp_Vec gap = ToVec(wire.curves.back().End()) - ToVec(wire.curves.front().Start());
    wire.closed = gap.Magnitude() <= tolerance;
    wires.push_back(std::move(wire));
  }
  return wires;
}

bool AllClosed(const std::vector<Wire>& wires) {
  return std::all_of(wires.begin(), wires.end(), [](const Wire& wire) { return wire.closed; });
}

// The largest coordinate magnitude of the solid's bounds.
double ReachOf(const SolidShape& solid) {
  const Bounds bounds = solid.GetBounds();
  return std::max({std::abs(bounds.min.X), std::abs(bounds.min.Y), std::abs(bounds.min.Z), std::abs(bounds.max.X),
                   std::abs(bounds.max.Y), std::abs(bounds.max.Z)});
}

// The section of the solid `owner` of the body by the plane, given the solid's faces that the plane may cross:
// by AnalyticSection when `fast` and it applies, else by the section algorithm on those faces, or on the whole
// solid when `whole`.
std::vector<Wire> SectionOfSolid(const std::vector<const internal::SectionFace*>& faces, const TopoDS_Shape& owner,
                                 bool whole, const SolidShape& body, const gp_Pln& requested, double reach, bool fast) {
  const gp_Pln cut = SnappedOntoTorusCentre(faces, requested);
  if (fast) {
    if (std::optional<std::vector<Wire>> wires = internal::AnalyticSection(faces, cut)) return std::move(*wires);
  }
  TopoDS_Shape target = owner;
  if (!whole) {
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    for (const internal::SectionFace* face : faces) builder.Add(compound, internal::FaceOf(*face));
    target = compound;
  }
  BRepAlgoAPI_Section section(target, CutFace(body, cut), Standard_False);
  // The body's shapes stay as they are: the section algorithm may raise the tolerances of its arguments' edges and
  // vertices, and would otherwise do so in the body itself, which other threads read (its mesh, its STEP file).
  section.SetNonDestructive(Standard_True);
  // Approximation keeps curves of a plane cutting a torus smooth and faithful instead of a dense polyline.
  section.Approximation(Standard_True);
  section.ComputePCurveOn1(Standard_False);
  section.ComputePCurveOn2(Standard_False);
  section.Build();
  if (!section.IsDone()) throw KernelError("the section algorithm failed");
  double tolerance = kClosureTolerance;
  std::vector<TopoDS_Edge> edges = SectionEdges(section, cut, tolerance);
  std::vector<Wire> wires = ChainIntoWires(edges, tolerance);
  // The loops of a closed solid's section are closed. Where the plane touches the solid instead of crossing it,
  // the curves of contact are dropped and the rest chained again.
  bool touches = !AllClosed(wires);
  for (std::size_t i = 0; !touches && i < faces.size(); ++i) {
    touches = internal::TouchesAlongACurve(*faces[i], cut, tolerance);
  }
  if (touches) {
    edges = EdgesBoundingMaterial(edges, owner, cut, reach);
    wires = ChainIntoWires(edges, tolerance);
  }
  return wires;
}

}  // namespace

std::vector<Wire> SectionByPlane(const SolidShape& solid, const PlaneGeometry& plane, SectionMethod method) {
  internal::RequireFinite(plane.origin, "plane origin");
  const gp_Dir normal = UnitNormal(plane.normal);
  return Guarded("cutting a solid by a plane", [&] {
    const gp_Pln requested(gp_Pnt(plane.origin.X, plane.origin.Y, plane.origin.Z), normal);
    const double reach = ReachOf(solid);
    std::vector<Wire> wires;
    const auto add = [&](std::vector<Wire> section, std::size_t position) {
      for (Wire& wire : section) {
        wire.solid = static_cast<int>(position);
        wires.push_back(std::move(wire));
      }
    };
    if (method == SectionMethod::kWholeBody) {
      for (std::size_t position = 0; position < solid.SolidCount(); ++position) {
        add(SectionOfSolid(internal::FacesOf(solid, position), internal::SolidOf(solid, position), true, solid,
                           requested, reach, false),
            position);
      }
      return wires;
    }
    const PlaneGeometry unit_plane{plane.origin, Vector3d{normal.X(), normal.Y(), normal.Z()}};
    const std::vector<std::vector<const internal::SectionFace*>> crossed = internal::FacesCrossedBy(solid, unit_plane);
    for (std::size_t position = 0; position < crossed.size(); ++position) {
      if (crossed[position].empty()) continue;
      add(SectionOfSolid(crossed[position], internal::SolidOf(solid, position), false, solid, requested, reach,
                         method == SectionMethod::kCulled),
          position);
    }
    return wires;
  });
}

std::size_t FacesCrossedCount(const SolidShape& solid, const PlaneGeometry& plane) {
  internal::RequireFinite(plane.origin, "plane origin");
  const gp_Dir normal = UnitNormal(plane.normal);
  return Guarded("finding the faces a plane crosses", [&] {
    const PlaneGeometry unit_plane{plane.origin, Vector3d{normal.X(), normal.Y(), normal.Z()}};
    std::size_t count = 0;
    for (const std::vector<const internal::SectionFace*>& faces : internal::FacesCrossedBy(solid, unit_plane)) {
      count += faces.size();
    }
    return count;
  });
}

namespace internal {

bool TakesTheFastPath(const SolidShape& body, const PlaneGeometry& plane) {
  internal::RequireFinite(plane.origin, "plane origin");
  const gp_Dir normal = UnitNormal(plane.normal);
  return Guarded("cutting a solid by a plane", [&] {
    const gp_Pln requested(gp_Pnt(plane.origin.X, plane.origin.Y, plane.origin.Z), normal);
    const PlaneGeometry unit_plane{plane.origin, Vector3d{normal.X(), normal.Y(), normal.Z()}};
    for (const std::vector<const SectionFace*>& faces : FacesCrossedBy(body, unit_plane)) {
      if (!faces.empty() && !AnalyticSection(faces, SnappedOntoTorusCentre(faces, requested))) return false;
    }
    return true;
  });
}

}  // namespace internal

WireMeasure MeasureWire(const Wire& wire, const Vector3d& plane_normal) {
  const gp_Dir normal = UnitNormal(plane_normal);
  return Guarded("measuring a wire", [&] {
    WireMeasure measure{0.0, 0.0};
    for (const CurveShape& curve : wire.curves) measure.length += curve.Length();
    if (wire.closed && !wire.curves.empty()) {
      const Point3d start = wire.curves.front().Start();
      double twice_area = 0.0;
      for (const CurveShape& curve : wire.curves)
        twice_area += internal::TwiceSweptArea(curve, start, Vector3d{normal.X(), normal.Y(), normal.Z()});
      measure.area = std::abs(twice_area) / 2;
    }
    return measure;
  });
}

}  // namespace kernel
