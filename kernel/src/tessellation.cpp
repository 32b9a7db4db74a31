#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Curve2d.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_TangentialDeflection.hxx>
#include <Poly_PolygonOnTriangulation.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "kernel/kernel_internal.h"

// Faces that are bands round a cylinder, cone, sphere or torus (the walls of a tube) are laid out as a grid of rows
// of points, each row a circle of the surface; every other face goes to OCCT's mesher. A band's first and last rows
// are the points of its two bounding edges, which it shares with the faces beside it, so the faces meet without
// cracks: an edge that the mesher has already cut is taken as it cut it, and every other edge is cut once, for all
// the faces that hold it. Rows with different numbers of points are joined by advancing along both rows in step.

namespace kernel {
namespace {

constexpr double kTwoPi = 2 * M_PI;

struct Tolerances {
  double chord;
  double angle;
};

// The angle between the points of a circle of that radius whose chords stay within the chord tolerance and turn by
// at most the angle tolerance.
double AngleStep(double radius, const Tolerances& tolerances) {
  const double chord_step = radius > tolerances.chord ? 2 * std::acos(1 - tolerances.chord / radius) : kTwoPi;
  return std::min(tolerances.angle, chord_step);
}

// The number of equal steps that cover `angle` on a circle of that radius within the tolerances.
int StepCount(double angle, double radius, const Tolerances& tolerances) {
  return std::max(1, static_cast<int>(std::ceil(angle / AngleStep(radius, tolerances) - 1e-9)));
}

// A point of an edge's polyline: its parameter on the edge and its place in space.
struct EdgePoint {
  double parameter;
  gp_Pnt point;
};
using EdgePolyline = std::vector<EdgePoint>;

// The edge cut into chords within the tolerances: a circle at equal angles, any other curve by OCCT's tangential
// deflection.
EdgePolyline CutEdge(const TopoDS_Edge& edge, const Tolerances& tolerances) {
  const BRepAdaptor_Curve curve(edge);
  const double first = curve.FirstParameter();
  const double last = curve.LastParameter();
  EdgePolyline polyline;
  if (curve.GetType() == GeomAbs_Circle) {
    // A closed circle needs three chords at the least to bound an area.
    const int least = BRep_Tool::IsClosed(edge) ? 3 : 1;
    const int steps = std::max(least, StepCount(last - first, curve.Circle().Radius(), tolerances));
    for (int i = 0; i <= steps; ++i) {
      const double t = i == steps ? last : first + (last - first) * i / steps;
      polyline.push_back({t, curve.Value(t)});
    }
    return polyline;
  }
  const GCPnts_TangentialDeflection points(curve, first, last, tolerances.angle, tolerances.chord);
  for (int i = 1; i <= points.NbPoints(); ++i) polyline.push_back({points.Parameter(i), points.Value(i)});
  return polyline;
}

// The polyline that the mesher made for the edge on the face's triangulation, if any, in its parameters and
// nodes.
std::optional<EdgePolyline> MeshedEdge(const TopoDS_Edge& edge, const TopoDS_Face& face) {
  TopLoc_Location location;
  const Handle(Poly_Triangulation) triangulation = BRep_Tool::Triangulation(face, location);
  if (triangulation.IsNull()) return std::nullopt;
  const Handle(Poly_PolygonOnTriangulation) polygon = BRep_Tool::PolygonOnTriangulation(edge, triangulation, location);
  if (polygon.IsNull() || !polygon->HasParameters()) return std::nullopt;
  const gp_Trsf& trsf = location.Transformation();
  EdgePolyline polyline;
  for (int i = 1; i <= polygon->NbNodes(); ++i) {
    polyline.push_back({polygon->Parameter(i), triangulation->Node(polygon->Node(i)).Transformed(trsf)});
  }
  return polyline;
}

// A face that runs once round a cylinder, cone, sphere or torus between two edges, each a whole circle of the
// surface: one parameter (around) covers its full period on the face, the other (along) is constant on each of
// the two edges; the face's only other edge is its seam.
struct Band {
  bool around_is_u = true;
  double along[2] = {0, 0};  // the along parameters of the two edges, the smaller first
  TopoDS_Edge ends[2];       // the two edges, in the order of `along`
  double around_radius = 0;  // the largest radius of the circles along the around parameter
  double along_radius = 0;   // the radius of the curves along the along parameter, 0 where they are straight
};

// The radii of the surface's circles round (around) and along it, where `around_is_u` says which parameter runs
// round; empty for a surface that has no bands or not in that direction.
std::optional<std::pair<double, double>> BandRadii(const BRepAdaptor_Surface& surface, bool around_is_u,
                                                   const double along[2]) {
  switch (surface.GetType()) {
    case GeomAbs_Cylinder:
      if (!around_is_u) return std::nullopt;
      return std::make_pair(surface.Cylinder().Radius(), 0.0);
    case GeomAbs_Cone: {
      if (!around_is_u) return std::nullopt;
      const gp_Cone cone = surface.Cone();
      const auto radius_at = [&](double v) { return std::abs(cone.RefRadius() + v * std::sin(cone.SemiAngle())); };
      return std::make_pair(std::max(radius_at(along[0]), radius_at(along[1])), 0.0);
    }
    case GeomAbs_Sphere:
      if (!around_is_u) return std::nullopt;
      return std::make_pair(surface.Sphere().Radius(), surface.Sphere().Radius());
    case GeomAbs_Torus: {
      const gp_Torus torus = surface.Torus();
      const double outer = torus.MajorRadius() + torus.MinorRadius();
      return around_is_u ? std::make_pair(outer, torus.MinorRadius()) : std::make_pair(torus.MinorRadius(), outer);
    }
    default:
      return std::nullopt;
  }
}

// One of a band's two bounding edges: a line of its pcurve in the around direction over the whole period.
struct BandEnd {
  TopoDS_Edge edge;
  bool around_is_u;
  double along;
};

std::optional<BandEnd> AsBandEnd(const TopoDS_Edge& edge, const TopoDS_Face& face) {
  const BRepAdaptor_Curve2d pcurve(edge, face);
  if (pcurve.GetType() != GeomAbs_Line) return std::nullopt;
  const gp_Dir2d direction = pcurve.Line().Direction();
  const bool around_is_u = std::abs(direction.Y()) < 1e-12;
  if (!around_is_u && std::abs(direction.X()) >= 1e-12) return std::nullopt;
  if (std::abs(std::abs(pcurve.LastParameter() - pcurve.FirstParameter()) - kTwoPi) > 1e-9) return std::nullopt;
  const gp_Pnt2d start = pcurve.Value(pcurve.FirstParameter());
  return BandEnd{edge, around_is_u, around_is_u ? start.Y() : start.X()};
}

// The face as a band, or empty when it is not one.
std::optional<Band> AsBand(const TopoDS_Face& face) {
  int wires = 0;
  for (TopExp_Explorer explorer(face, TopAbs_WIRE); explorer.More(); explorer.Next()) ++wires;
  if (wires != 1) return std::nullopt;
  std::vector<BandEnd> ends;
  for (TopExp_Explorer explorer(face, TopAbs_EDGE); explorer.More(); explorer.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(explorer.Current());
    if (BRep_Tool::Degenerated(edge)) return std::nullopt;
    if (BRep_Tool::IsClosed(edge, face)) continue;  // the seam, met twice
    const std::optional<BandEnd> end = AsBandEnd(edge, face);
    if (!end || ends.size() == 2) return std::nullopt;
    ends.push_back(*end);
  }
  if (ends.size() != 2 || ends[0].around_is_u != ends[1].around_is_u) return std::nullopt;
  if (ends[0].along > ends[1].along) std::swap(ends[0], ends[1]);
  Band band;
  band.around_is_u = ends[0].around_is_u;
  band.along[0] = ends[0].along;
  band.along[1] = ends[1].along;
  if (!(band.along[1] - band.along[0] > 1e-9)) return std::nullopt;
  band.ends[0] = ends[0].edge;
  band.ends[1] = ends[1].edge;
  const std::optional<std::pair<double, double>> radii =
      BandRadii(BRepAdaptor_Surface(face, Standard_False), band.around_is_u, band.along);
  if (!radii) return std::nullopt;
  band.around_radius = radii->first;
  band.along_radius = radii->second;
  return band;
}

// A point of a band's row: its around parameter, its place in space and the outward normal there.
struct RowPoint {
  double around;
  gp_Pnt point;
  gp_Vec normal;
};

// Builds a band's mesh row by row: each row's points with their normals, and the triangles between a row and the
// one before it.
class BandMesher {
 public:
  BandMesher(const TopoDS_Face& face, const Band& band, Mesh& mesh)
      : face_(face),
        surface_(face, Standard_False),
        band_(band),
        outward_(face.Orientation() == TopAbs_REVERSED ? -1.0 : 1.0),
        mesh_(mesh) {}

  // The row of the edge at band.along[which], its points put in order of their around parameter in [0, 2 pi).
  std::vector<RowPoint> EndRow(int which, const EdgePolyline& polyline) const {
    const BRepAdaptor_Curve2d pcurve(band_.ends[which], face_);
    std::vector<RowPoint> row;
    for (const EdgePoint& p : polyline) {
      const gp_Pnt2d uv = pcurve.Value(p.parameter);
      const double around = Wrapped(band_.around_is_u ? uv.X() : uv.Y());
      gp_Pnt on_surface;
      row.push_back({around, p.point, Normal(around, band_.along[which], on_surface)});
    }
    std::sort(row.begin(), row.end(), [](const RowPoint& a, const RowPoint& b) { return a.around < b.around; });
    // The edge is closed: its first and last points are one, which now lie a period apart or side by side.
    constexpr double kSame = 1e-9;
    row.erase(std::unique(row.begin(), row.end(),
                          [](const RowPoint& a, const RowPoint& b) { return b.around - a.around < kSame; }),
              row.end());
    if (row.size() > 1 && row.back().around - row.front().around > kTwoPi - kSame) row.pop_back();
    return row;
  }

  // A row inside the band at that along parameter: `count` points at equal steps from `first`.
  std::vector<RowPoint> InnerRow(double along, double first, int count) const {
    std::vector<RowPoint> row;
    for (int k = 0; k < count; ++k) {
      const double around = first + kTwoPi * k / count;
      gp_Pnt point;
      const gp_Vec normal = Normal(around, along, point);
      row.push_back({around, point, normal});
    }
    return row;
  }

  // Appends the row's points and their normals, and the triangles that join it to the row appended before it.
  void AddRow(const std::vector<RowPoint>& row) {
    const auto first = static_cast<std::uint32_t>(mesh_.vertices.size());
    for (const RowPoint& p : row) {
      mesh_.vertices.push_back({p.point.X(), p.point.Y(), p.point.Z()});
      mesh_.normals.push_back({p.normal.X(), p.normal.Y(), p.normal.Z()});
    }
    if (!previous_.empty()) Join(previous_, previous_first_, row, first);
    previous_ = row;
    previous_first_ = first;
  }

 private:
  static double Wrapped(double angle) { return angle - kTwoPi * std::floor(angle / kTwoPi); }
  double U(double around, double along) const { return band_.around_is_u ? around : along; }
  double V(double around, double along) const { return band_.around_is_u ? along : around; }

  // The unit normal out of the solid at that point of the surface, which goes to `point`.
  gp_Vec Normal(double around, double along, gp_Pnt& point) const {
    gp_Vec d1u, d1v;
    surface_.D1(U(around, along), V(around, along), point, d1u, d1v);
    return d1u.Crossed(d1v).Normalized() * outward_;
  }

  // Triangles between two closed rows, the second further along: walks round both at once, always stepping on
  // the row whose next point comes first round the period.
  void Join(const std::vector<RowPoint>& a, std::uint32_t a_first, const std::vector<RowPoint>& b,
            std::uint32_t b_first) {
    // (around, along) turns counterclockwise as D1U x D1V where around is u, the other way where it is v; the
    // face's orientation turns it once more.
    const bool flip = band_.around_is_u != (outward_ > 0);
    const auto next_around = [](const std::vector<RowPoint>& row, std::size_t i) {
      return i + 1 < row.size() ? row[i + 1].around : row[0].around + kTwoPi;
    };
    const auto index = [](const std::vector<RowPoint>& row, std::uint32_t row_first, std::size_t i) {
      return row_first + static_cast<std::uint32_t>(i % row.size());
    };
    std::size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
      const bool step_a = j == b.size() || (i < a.size() && next_around(a, i) <= next_around(b, j));
      std::array<std::uint32_t, 3> triangle{};
      if (step_a) {
        triangle = {index(a, a_first, i), index(a, a_first, i + 1), index(b, b_first, j)};
        ++i;
      } else {
        triangle = {index(a, a_first, i), index(b, b_first, j + 1), index(b, b_first, j)};
        ++j;
      }
      if (flip) std::swap(triangle[1], triangle[2]);
      mesh_.triangles.push_back(triangle);
    }
  }

  const TopoDS_Face& face_;
  BRepAdaptor_Surface surface_;
  const Band& band_;
  double outward_;
  Mesh& mesh_;
  std::vector<RowPoint> previous_;
  std::uint32_t previous_first_ = 0;
};

// Appends the band's mesh: its two end rows from the edges' polylines and rows at equal steps of the along
// parameter between them, as many as the along curves need within the tolerances.
void AppendBand(const TopoDS_Face& face, const Band& band, const EdgePolyline& first_edge,
                const EdgePolyline& last_edge, const Tolerances& tolerances, Mesh& mesh) {
  BandMesher mesher(face, band, mesh);
  const std::vector<RowPoint> first = mesher.EndRow(0, first_edge);
  const std::vector<RowPoint> last = mesher.EndRow(1, last_edge);
  const double length = band.along[1] - band.along[0];
  const int steps = band.along_radius > 0 ? StepCount(length, band.along_radius, tolerances) : 1;
  const int count = std::max(3, StepCount(kTwoPi, band.around_radius, tolerances));
  // The inner rows start between the end rows' first points, so that their points line up with the ends'.
  const double step = kTwoPi / count;
  const double start = first.front().around;
  const double shift = std::remainder(last.front().around - start, step);
  mesher.AddRow(first);
  for (int j = 1; j < steps; ++j) {
    mesher.AddRow(mesher.InnerRow(band.along[0] + length * j / steps, start + shift * j / steps, count));
  }
  mesher.AddRow(last);
}

// Appends the triangulation stored on the face, if any, to the mesh: its nodes moved by the face's location, its
// normals and triangles turned to face outwards where the face is reversed.
void AppendFaceTriangles(const TopoDS_Face& face, Mesh& mesh) {
  TopLoc_Location location;
  const Handle(Poly_Triangulation) triangulation = BRep_Tool::Triangulation(face, location);
  if (triangulation.IsNull()) return;
  if (!triangulation->HasNormals()) triangulation->ComputeNormals();
  const gp_Trsf& trsf = location.Transformation();
  const bool reversed = face.Orientation() == TopAbs_REVERSED;
  const auto first = static_cast<std::uint32_t>(mesh.vertices.size());
  for (int i = 1; i <= triangulation->NbNodes(); ++i) {
    const gp_Pnt p = triangulation->Node(i).Transformed(trsf);
    gp_Dir n = triangulation->Normal(i).Transformed(trsf);
    if (reversed) n.Reverse();
    mesh.vertices.push_back({p.X(), p.Y(), p.Z()});
    mesh.normals.push_back({n.X(), n.Y(), n.Z()});
  }
  for (int i = 1; i <= triangulation->NbTriangles(); ++i) {
    int a = 0, b = 0, c = 0;
    triangulation->Triangle(i).Get(a, b, c);
    if (reversed) std::swap(b, c);
    mesh.triangles.push_back({first + static_cast<std::uint32_t>(a - 1), first + static_cast<std::uint32_t>(b - 1),
                              first + static_cast<std::uint32_t>(c - 1)});
  }
}

// The solid's faces, each with its band where it is one, else with the copy of it that the mesher meshed.
struct FacePlan {
  TopoDS_Face face;
  std::optional<Band> band;
  TopoDS_Face meshed;
};

// Meshes the faces that are no bands with OCCT's mesher, on several threads, each face on its own so that the
// triangles are the same as on one. The mesher stores its triangulation on the faces and edges it meshes; it meshes
// a copy of them (the copies of faces that share an edge share the copy of it), which keeps the triangulation off
// the solid that the sections cut, whose face bounds must not change with it.
void MeshOtherFaces(std::vector<FacePlan>& plans, const Tolerances& tolerances, BRepBuilderAPI_Copy& copier) {
  TopoDS_Compound others;
  BRep_Builder builder;
  builder.MakeCompound(others);
  bool any = false;
  for (const FacePlan& plan : plans) {
    if (plan.band) continue;
    builder.Add(others, plan.face);
    any = true;
  }
  if (!any) return;
  copier.Perform(others, Standard_False);
  // On the calling thread alone: the mesher's own threads would live on in the process, and a process forked while
  // one of them is still at work can inherit a lock that is never released.
  const BRepMesh_IncrementalMesh mesher(copier.Shape(), tolerances.chord, Standard_False, tolerances.angle,
                                        Standard_False);
  if (!mesher.IsDone()) throw KernelError("the solid could not be tessellated");
  for (FacePlan& plan : plans) {
    if (!plan.band) plan.meshed = TopoDS::Face(copier.ModifiedShape(plan.face).Oriented(plan.face.Orientation()));
  }
}

// Every band's edges cut once: as the mesher cut them for a face beside the band, else by CutEdge.
class EdgePolylines {
 public:
  EdgePolylines(const TopoDS_Shape& shape, const std::vector<FacePlan>& plans, const BRepBuilderAPI_Copy& copier,
                const Tolerances& tolerances)
      : tolerances_(tolerances) {
    TopExp::MapShapes(shape, TopAbs_EDGE, edges_);
    polylines_.resize(static_cast<std::size_t>(edges_.Extent()));
    for (const FacePlan& plan : plans) {
      if (plan.band) continue;
      for (TopExp_Explorer explorer(plan.face, TopAbs_EDGE); explorer.More(); explorer.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(explorer.Current());
        std::optional<EdgePolyline>& slot = Slot(edge);
        if (!slot) slot = MeshedEdge(TopoDS::Edge(copier.ModifiedShape(edge)), plan.meshed);
      }
    }
  }

  const EdgePolyline& Of(const TopoDS_Edge& edge) {
    std::optional<EdgePolyline>& slot = Slot(edge);
    if (!slot) slot = CutEdge(edge, tolerances_);
    return *slot;
  }

 private:
  std::optional<EdgePolyline>& Slot(const TopoDS_Edge& edge) {
    return polylines_[static_cast<std::size_t>(edges_.FindIndex(edge) - 1)];
  }

  Tolerances tolerances_;
  TopTools_IndexedMapOfShape edges_;
  std::vector<std::optional<EdgePolyline>> polylines_;
};

}  // namespace

Mesh Tessellate(const SolidShape& solid, double chord_tolerance, double angle_tolerance) {
  if (!(chord_tolerance > 0) || !std::isfinite(chord_tolerance) || !(angle_tolerance > 0)) {
    throw std::invalid_argument("the tessellation's tolerances must be positive and finite");
  }
  const Tolerances tolerances{chord_tolerance, angle_tolerance};
  return internal::Guarded("tessellating a solid", [&] {
    const TopoDS_Shape& shape = internal::ShapeOf(solid);
    std::vector<FacePlan> plans;
    for (TopExp_Explorer explorer(shape, TopAbs_FACE); explorer.More(); explorer.Next()) {
      const TopoDS_Face& face = TopoDS::Face(explorer.Current());
      plans.push_back({face, AsBand(face), {}});
    }
    BRepBuilderAPI_Copy copier;
    MeshOtherFaces(plans, tolerances, copier);
    EdgePolylines polylines(shape, plans, copier, tolerances);
    Mesh mesh;
    for (const FacePlan& plan : plans) {
      if (!plan.band) {
        AppendFaceTriangles(plan.meshed, mesh);
        continue;
      }
      const Band& band = *plan.band;
      AppendBand(plan.face, band, polylines.Of(band.ends[0]), polylines.Of(band.ends[1]), tolerances, mesh);
    }
    return mesh;
  });
}

}  // namespace kernel
