// Finds the centerline of each solid of a body. The walls that lie on cylinders, cones and tori are grouped by the
// axis they share (a line, or a torus's centre circle), so that inner and outer walls and a surface split into
// several faces count once; the wall holes drilled into another group's wall are set aside. Each group's boundary
// loops show where its walls end; loops that touch (through a shared edge, a sphere between them, or one group's
// loops at one place) make a junction. Between consecutive junctions a group gives one piece of its axis. Freeform
// walls are marched from junction or end cap to junction or end cap. Pieces chain through the junctions; every face
// must be explained by the chain, so that no centerline is made up.
#include "extraction/centerline_extraction.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepGProp.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <GeomAPI_ExtremaCurveCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Conic.hxx>
#include <Geom_Line.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <NCollection_UBTree.hxx>
#include <NCollection_UBTreeFiller.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <algorithm>
#include <array>
#include <cmath>
#include <gp_Ax2.hxx>
#include <gp_Ax3.hxx>
#include <gp_Circ.hxx>
#include <gp_Lin.hxx>
#include <gp_Pln.hxx>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <string>

#include "extraction_internal.h"

namespace extraction {
namespace {

using internal::FormatPoint;
using internal::Guarded;

using Kind = WallSurface::Kind;

constexpr double kTwoPi = 2.0 * M_PI;
// Points closer than this (mm) are one point, unless the body's own tolerances are coarser.
constexpr double kBaseTolerance = 1e-6;
// Axes closer than this in direction (radians) and kBaseTolerance in position are one axis.
constexpr double kAxisAngle = 1e-7;
// Points per edge, but for lines and conics, where the extent of a face along its axis is taken.
constexpr int kEdgeSamples = 16;
// The size (mm) of the cells in which axes are looked up.
constexpr double kAxisCell = 1e-3;

gp_Pnt ToPnt(const Point3d& p) { return gp_Pnt(p.X, p.Y, p.Z); }
gp_Vec ToVec(const Vector3d& v) { return gp_Vec(v.X, v.Y, v.Z); }
Point3d ToPoint(const gp_Pnt& p) { return Point3d{p.X(), p.Y(), p.Z()}; }
Vector3d ToVector(const gp_Vec& v) { return Vector3d{v.X(), v.Y(), v.Z()}; }

double Wrap(double angle) {
  angle = std::fmod(angle, kTwoPi);
  return angle < 0 ? angle + kTwoPi : angle;
}

class UnionFind {
 public:
  explicit UnionFind(std::size_t size) : parent_(size) { std::iota(parent_.begin(), parent_.end(), 0); }
  std::size_t Find(std::size_t i) {
    while (parent_[i] != i) i = parent_[i] = parent_[parent_[i]];
    return i;
  }
  void Unite(std::size_t a, std::size_t b) { parent_[Find(a)] = Find(b); }

 private:
  std::vector<std::size_t> parent_;
};

// The axis that a group of walls shares: a line (of cylinders and cones) or a circle (the centre circle of tori).
// Along a line the parameter is the distance from the frame's origin; around a circle it is the angle from the
// frame's x direction, in [0, 2 pi).
struct Axis {
  bool circular = false;
  gp_Ax2 frame;
  double radius = 0.0;

  double Parameter(const gp_Pnt& p) const {
    const gp_Vec offset(frame.Location(), p);
    if (!circular) return offset.Dot(gp_Vec(frame.Direction()));
    return Wrap(std::atan2(offset.Dot(gp_Vec(frame.YDirection())), offset.Dot(gp_Vec(frame.XDirection()))));
  }
  gp_Pnt Point(double t) const {
    if (!circular) return frame.Location().Translated(gp_Vec(frame.Direction()) * t);
    return frame.Location().Translated(
        (gp_Vec(frame.XDirection()) * std::cos(t) + gp_Vec(frame.YDirection()) * std::sin(t)) * radius);
  }
  // Unit, toward a growing parameter.
  gp_Vec Tangent(double t) const {
    if (!circular) return gp_Vec(frame.Direction());
    return gp_Vec(frame.XDirection()) * -std::sin(t) + gp_Vec(frame.YDirection()) * std::cos(t);
  }
  double Distance(const gp_Pnt& p) const {
    const gp_Vec offset(frame.Location(), p);
    const double along = offset.Dot(gp_Vec(frame.Direction()));
    const double across = (offset - gp_Vec(frame.Direction()) * along).Magnitude();
    if (!circular) return across;
    return std::hypot(across - radius, along);
  }
  // Lengths along the axis per unit of parameter.
  double Scale() const { return circular ? radius : 1.0; }
  // The parameter where the plane crosses the axis, nearest to `near`; nothing where the plane runs along it.
  std::optional<double> Crossing(const gp_Pln& plane, double near) const {
    const gp_Vec normal(plane.Axis().Direction());
    const double offset = gp_Vec(frame.Location(), plane.Location()).Dot(normal);
    if (!circular) {
      const double slope = gp_Vec(frame.Direction()).Dot(normal);
      if (std::abs(slope) < 1e-6) return std::nullopt;
      return offset / slope;
    }
    const double a = radius * gp_Vec(frame.XDirection()).Dot(normal);
    const double b = radius * gp_Vec(frame.YDirection()).Dot(normal);
    const double amplitude = std::hypot(a, b);
    if (amplitude < 1e-6 * radius) return std::nullopt;
    const double ratio = offset / amplitude;
    if (std::abs(ratio) > 1.0 + 1e-12) return std::nullopt;
    const double phase = std::atan2(b, a);
    const double spread = std::acos(std::clamp(ratio, -1.0, 1.0));
    const double first = Wrap(phase + spread);
    const double second = Wrap(phase - spread);
    return CyclicGap(first, near) <= CyclicGap(second, near) ? first : second;
  }
  Handle(Geom_Curve) Curve() const {
    if (!circular) return new Geom_Line(frame.Location(), frame.Direction());
    return new Geom_Circle(frame, radius);
  }

  static double CyclicGap(double a, double b) {
    const double d = Wrap(a - b);
    return std::min(d, kTwoPi - d);
  }
};

// An interval of an axis's parameter. Around a circle, low is in [0, 2 pi) and high - low is at most 2 pi.
struct Range {
  double low = 0.0;
  double high = 0.0;
};

// The range that parameters of points cover: along a line from the least to the largest, around a circle the
// complement of the largest gap between them.
Range RangeOf(const Axis& axis, std::vector<double> parameters) {
  if (parameters.empty()) return Range{};
  std::sort(parameters.begin(), parameters.end());
  if (!axis.circular) return Range{parameters.front(), parameters.back()};
  double gap = parameters.front() + kTwoPi - parameters.back();
  double low = parameters.front();
  for (std::size_t i = 1; i < parameters.size(); ++i) {
    if (parameters[i] - parameters[i - 1] > gap) {
      gap = parameters[i] - parameters[i - 1];
      low = parameters[i];
    }
  }
  return Range{low, low + kTwoPi - gap};
}

bool RangeHolds(const Axis& axis, const Range& range, double t, double tolerance) {
  if (!axis.circular) return t >= range.low - tolerance && t <= range.high + tolerance;
  const double d = Wrap(t - range.low);
  return d <= range.high - range.low + tolerance || d >= kTwoPi - tolerance;
}

struct EdgeRecord {
  std::vector<int> faces;  // the faces it bounds, each once
  // Its points from its start to its end, in the solid's list of samples; none for a degenerate edge.
  std::size_t first_sample = 0;
  std::size_t sample_count = 0;
  int vertices[2] = {0, 0};  // its first and last vertex, as indices of the solid's vertices from 1; 0 for none
  bool closed = false;
  std::optional<gp_Pln> conic_plane;  // the plane of a circle or an ellipse
};

struct FaceRecord {
  TopoDS_Face face;
  WallSurface surface;
  std::vector<int> edges;  // indices into the solid's edges, each once
  int group = -1;          // its axis group, for cylinders, cones and tori
  bool feature = false;
};

bool IsAxial(Kind kind) { return kind == Kind::kCylinder || kind == Kind::kCone || kind == Kind::kTorus; }

struct AxisGroup {
  Axis axis;
  std::vector<int> faces;
  double reach = 0.0;  // the largest distance of its faces' boundaries from the axis
  Range extent;
  std::vector<Range> face_ranges;  // per face, the range of its boundary along the axis
  Bnd_Box boundary;                // of its faces' boundaries
  Bnd_Box walls;                   // the boundary's box grown by the reach: it holds the whole walls
  bool feature = false;            // a hole (or other cut) in another group's wall, not a stretch of the tube
  int host = -1;                   // for a feature, the group whose wall it is cut into
  double spread = 0.0;             // the largest distance between its faces' own axes and the group's axis
  std::vector<int> loops;
  std::vector<int> pieces;
};

// A closed loop of edges where a group's walls end.
struct Loop {
  int group;
  std::vector<int> edges;
  std::vector<int> neighbours;  // the faces across it, none of its group's and none a feature's
  gp_Pnt centroid;
  bool planar = false;
  double parameter = 0.0;  // where its plane crosses the group's axis; else where its centroid lies along it
  int junction = -1;
};

struct Junction {
  std::vector<int> loops;
  std::vector<int> groups;      // sorted, once each
  std::vector<int> neighbours;  // sorted, once each
  gp_Pnt centroid;              // of its loops, to name it in a message
};

// A stretch of the centerline: a piece of a group's axis between two junctions, or a marched curve.
struct Piece {
  bool marched = false;
  int group = -1;
  double from = 0.0;  // parameters on the group's axis, from < to (around a circle, to - from <= 2 pi)
  double to = 0.0;
  std::optional<CurveShape> curve;  // marched only, from its start to its end
  double accuracy = 0.0;
  int ends[2] = {-1, -1};
};

// One end of a piece at a node.
struct End {
  int piece;
  int side;  // 0: where the piece starts, 1: where it ends
  int node = -1;
  gp_Pnt point;
  gp_Vec outward;  // unit tangent leaving the piece
};

struct Node {
  std::vector<int> ends;
  std::vector<int> neighbours;  // faces around it: those across its junction's loops, or a cap
  int junction = -1;            // -1 for a node at a cap that a march reached
  gp_Pnt point;
};

// Boxes of groups in a tree, and the selector of those that meet a box.
using BoxTree = NCollection_UBTree<int, Bnd_Box>;
class BoxesMeeting : public BoxTree::Selector {
 public:
  explicit BoxesMeeting(const Bnd_Box& box) : box_(box) {}
  Standard_Boolean Reject(const Bnd_Box& box) const override { return box.IsOut(box_); }
  Standard_Boolean Accept(const int& index) override {
    found.push_back(index);
    return Standard_True;
  }
  std::vector<int> found;

 private:
  Bnd_Box box_;
};

class SolidExtraction {
 public:
  SolidExtraction(const TopoDS_Shape& solid, const std::string& name) : solid_(solid), name_(name) {}

  std::vector<ExtractedCenterline> Run() {
    IndexTopology();
    RequireWalls();
    RequireCapsAreCaps();
    GroupWallsByAxis();
    SetFeaturesAside();
    FindLoops();
    FindJunctions();
    CutGroupsIntoPieces();
    MakeNodes();
    MarchFreeformWalls();
    SettleNodes();
    RequireExplainedNodes();
    RequireExplainedFaces();
    return Chain();
  }

 private:
  [[noreturn]] void Refuse(const std::string& reason) const {
    throw CenterlineRefusal(internal::RefusalMessage(name_, reason));
  }

  Point3d FaceMiddle(int f) const {
    double u0, u1, v0, v1;
    BRepTools::UVBounds(faces_[f].face, u0, u1, v0, v1);
    const Handle(Geom_Surface) surface = BRep_Tool::Surface(faces_[f].face);
    return ToPoint(surface->Value((u0 + u1) / 2, (v0 + v1) / 2));
  }

  std::string FaceName(int f) const {
    std::string kind = "freeform";
    switch (faces_[f].surface.kind) {
      case Kind::kPlane:
        kind = "flat";
        break;
      case Kind::kCylinder:
        kind = "cylindrical";
        break;
      case Kind::kCone:
        kind = "conical";
        break;
      case Kind::kTorus:
        kind = "toroidal";
        break;
      case Kind::kSphere:
        kind = "spherical";
        break;
      case Kind::kFreeform:
        break;
    }
    return "the " + kind + " face near " + FormatPoint(FaceMiddle(f));
  }

  // One pass over the faces and their edges: each face's surface and edges, each edge's faces, vertices and sample
  // points, and the coarsest vertex tolerance.
  void IndexTopology() {
    for (TopExp_Explorer faces(solid_, TopAbs_FACE); faces.More(); faces.Next()) {
      const int f = face_map_.Add(faces.Current()) - 1;
      if (f < static_cast<int>(faces_.size())) continue;
      FaceRecord record;
      record.face = TopoDS::Face(faces.Current());
      record.surface = ClassifyWallSurface(record.face);
      for (TopExp_Explorer explorer(record.face, TopAbs_EDGE); explorer.More(); explorer.Next()) {
        const int e = edge_map_.Add(explorer.Current()) - 1;
        if (e == static_cast<int>(edges_.size())) edges_.push_back(MakeEdgeRecord(TopoDS::Edge(explorer.Current())));
        if (edges_[e].sample_count == 0) continue;
        if (std::find(record.edges.begin(), record.edges.end(), e) != record.edges.end()) continue;
        record.edges.push_back(e);
        edges_[e].faces.push_back(f);
      }
      faces_.push_back(record);
    }
  }

  EdgeRecord MakeEdgeRecord(const TopoDS_Edge& edge) {
    EdgeRecord record;
    TopoDS_Vertex first;
    TopoDS_Vertex last;
    TopExp::Vertices(edge, first, last);
    for (const TopoDS_Vertex* vertex : {&first, &last}) {
      if (vertex->IsNull()) continue;
      tolerance_ = std::max(tolerance_, 2.0 * BRep_Tool::Tolerance(*vertex));
      record.vertices[vertex == &first ? 0 : 1] = vertex_map_.Add(*vertex);
    }
    record.closed = record.vertices[0] == record.vertices[1];
    if (BRep_Tool::Degenerated(edge)) return record;
    double u0 = 0.0;
    double u1 = 0.0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, u0, u1);
    if (curve.IsNull()) return record;
    Handle(Geom_Curve) basis = curve;
    while (auto trimmed = Handle(Geom_TrimmedCurve)::DownCast(basis)) basis = trimmed->BasisCurve();
    // A line is known by its ends, a conic by a few points; other curves need more.
    int count = kEdgeSamples;
    if (basis->IsKind(STANDARD_TYPE(Geom_Line))) {
      count = 1;
    } else if (const auto conic = Handle(Geom_Conic)::DownCast(basis)) {
      count = 8;
      record.conic_plane = gp_Pln(gp_Ax3(conic->Position()));
    }
    record.first_sample = samples_.size();
    record.sample_count = static_cast<std::size_t>(count) + 1;
    for (int k = 0; k <= count; ++k) samples_.push_back(curve->Value(u0 + (u1 - u0) * k / count));
    return record;
  }

  // The sample points of an edge.
  struct SampleSpan {
    const gp_Pnt* first;
    const gp_Pnt* last;
    const gp_Pnt* begin() const { return first; }
    const gp_Pnt* end() const { return last; }
  };
  SampleSpan Samples(int e) const {
    const gp_Pnt* first = samples_.data() + edges_[e].first_sample;
    return SampleSpan{first, first + edges_[e].sample_count};
  }

  // Calls `visit` with every sample point of the face's boundary.
  template <class Visit>
  void ForEachSample(int f, const Visit& visit) const {
    for (int e : faces_[f].edges) {
      for (const gp_Pnt& p : Samples(e)) visit(p);
    }
  }

  void RequireWalls() {
    for (const FaceRecord& face : faces_) {
      if (IsAxial(face.surface.kind) || face.surface.kind == Kind::kFreeform) return;
    }
    Refuse(
        "it has no wall around a centerline: its faces are all flat or spherical, where a tube's walls are "
        "cylinders, cones, tori or freeform surfaces");
  }

  bool Coplanar(const WallSurface& a, const WallSurface& b) const {
    const gp_Vec na = ToVec(a.axis);
    return na.Crossed(ToVec(b.axis)).Magnitude() <= kAxisAngle &&
           std::abs(gp_Vec(ToPnt(a.origin), ToPnt(b.origin)).Dot(na)) <= tolerance_;
  }

  // A flat face closes a tube's end (or steps between its walls) when no edge of it borders another flat face
  // except one in its own plane.
  bool IsCapLike(int f) const {
    for (int e : faces_[f].edges) {
      for (int other : edges_[e].faces) {
        if (other == f || faces_[other].surface.kind != Kind::kPlane) continue;
        if (!Coplanar(faces_[f].surface, faces_[other].surface)) return false;
      }
    }
    return true;
  }

  void RequireCapsAreCaps() {
    for (int f = 0; f < static_cast<int>(faces_.size()); ++f) {
      if (faces_[f].surface.kind == Kind::kPlane && !IsCapLike(f)) {
        Refuse(FaceName(f) +
               " meets other flat faces at an angle, where a tube's flat faces are end caps bounded by its walls");
      }
    }
  }

  Axis AxisOf(const WallSurface& surface) const {
    Axis axis;
    const gp_Dir direction(ToVec(surface.axis));
    axis.circular = surface.kind == Kind::kTorus;
    axis.radius = axis.circular ? surface.radius : 0.0;
    axis.frame = gp_Ax2(ToPnt(surface.origin), direction);
    return axis;
  }

  bool SameAxis(const Axis& a, const Axis& b) const {
    if (a.circular != b.circular) return false;
    const gp_Vec da(a.frame.Direction());
    const gp_Vec db(b.frame.Direction());
    if (da.Crossed(db).Magnitude() > kAxisAngle) return false;
    if (!a.circular) return a.Distance(b.frame.Location()) <= tolerance_;
    return a.frame.Location().Distance(b.frame.Location()) <= tolerance_ && std::abs(a.radius - b.radius) <= tolerance_;
  }

  // Where an axis is, for finding axes near it: the point of a line nearest the origin, the centre of a circle,
  // in cells far larger than the tolerance. An axis is looked for in its own cell, and in the next one along each
  // coordinate where it lies within the tolerance of that cell's side.
  using Cell = std::array<long long, 3>;
  std::vector<Cell> CellsNear(const Axis& axis) const {
    gp_XYZ key = axis.frame.Location().XYZ();
    if (!axis.circular) {
      const gp_XYZ along = axis.frame.Direction().XYZ();
      key -= along * key.Dot(along);
    }
    const double size = kAxisCell * std::max(1.0, tolerance_ / kBaseTolerance);
    std::vector<Cell> cells(1);
    for (int k = 0; k < 3; ++k) {
      const double position = key.Coord(k + 1) / size;
      const long long cell = static_cast<long long>(std::floor(position));
      const double into = (position - static_cast<double>(cell)) * size;
      const std::size_t count = cells.size();
      for (std::size_t i = 0; i < count; ++i) {
        cells[i][k] = cell;
        for (const long long next : {cell - 1, cell + 1}) {
          if ((next < cell && into > 2 * tolerance_) || (next > cell && size - into > 2 * tolerance_)) continue;
          Cell neighbour = cells[i];
          neighbour[k] = next;
          cells.push_back(neighbour);
        }
      }
    }
    return cells;
  }

  void GroupWallsByAxis() {
    std::map<Cell, std::vector<int>> groups_by_cell;
    for (int f = 0; f < static_cast<int>(faces_.size()); ++f) {
      if (!IsAxial(faces_[f].surface.kind)) continue;
      const int group = GroupOfAxis(AxisOf(faces_[f].surface), groups_by_cell);
      groups_[group].faces.push_back(f);
      faces_[f].group = group;
    }
    for (AxisGroup& group : groups_) MeasureGroup(group);
  }

  // The group on the axis, made when there is none yet.
  int GroupOfAxis(const Axis& axis, std::map<Cell, std::vector<int>>& groups_by_cell) {
    const std::vector<Cell> cells = CellsNear(axis);
    for (const Cell& cell : cells) {
      const auto found = groups_by_cell.find(cell);
      if (found == groups_by_cell.end()) continue;
      for (int g : found->second) {
        if (SameAxis(groups_[g].axis, axis)) return g;
      }
    }
    const int group = static_cast<int>(groups_.size());
    groups_.push_back(AxisGroup{});
    groups_.back().axis = axis;
    groups_by_cell[cells.front()].push_back(group);
    return group;
  }

  // The group's reach, boxes, extent along its axis (also per face) and spread.
  void MeasureGroup(AxisGroup& group) const {
    std::vector<double> parameters;
    for (int f : group.faces) {
      std::vector<double> face_parameters;
      ForEachSample(f, [&](const gp_Pnt& p) {
        face_parameters.push_back(group.axis.Parameter(p));
        group.reach = std::max(group.reach, group.axis.Distance(p));
        group.boundary.Add(p);
      });
      parameters.insert(parameters.end(), face_parameters.begin(), face_parameters.end());
      group.face_ranges.push_back(RangeOf(group.axis, std::move(face_parameters)));
    }
    group.extent = RangeOf(group.axis, parameters);
    group.walls = group.boundary;
    group.walls.Enlarge(group.reach + tolerance_);
    // The faces' own axes, seen along the group's: how far the walls taken as one stray from each other.
    const double middle = (group.extent.low + group.extent.high) / 2;
    for (int f : group.faces) {
      const Axis own = AxisOf(faces_[f].surface);
      for (double t : {group.extent.low, middle, group.extent.high}) {
        group.spread = std::max(group.spread, own.Distance(group.axis.Point(t)));
      }
    }
  }

  // A group whose faces all lie within another group's walls (within its reach of that axis and within its extent
  // along it) is a hole or a cut in that wall, not a stretch of the tube.
  void SetFeaturesAside() {
    if (groups_.size() < 2) return;
    BoxTree walls;
    NCollection_UBTreeFiller<int, Bnd_Box> filler(walls);
    for (int g = 0; g < static_cast<int>(groups_.size()); ++g) filler.Add(g, groups_[g].walls);
    filler.Fill();
    for (int h = 0; h < static_cast<int>(groups_.size()); ++h) {
      BoxesMeeting meeting(groups_[h].boundary);
      walls.Select(meeting);
      std::sort(meeting.found.begin(), meeting.found.end());
      for (const int g : meeting.found) {
        if (g == h || groups_[g].feature) continue;
        const AxisGroup& host = groups_[g];
        bool inside = true;
        const double along = tolerance_ / host.axis.Scale();
        for (int f : groups_[h].faces) {
          ForEachSample(f, [&](const gp_Pnt& p) {
            inside = inside && host.axis.Distance(p) <= host.reach + tolerance_ &&
                     RangeHolds(host.axis, host.extent, host.axis.Parameter(p), along);
          });
        }
        if (inside) {
          groups_[h].feature = true;
          groups_[h].host = g;
          break;
        }
      }
      if (groups_[h].feature) {
        for (int f : groups_[h].faces) faces_[f].feature = true;
      }
    }
  }

  // The loops where a group's walls end: its faces' edges that border faces of neither the group nor a hole in it,
  // joined through their vertices.
  void FindLoops() {
    std::vector<int> edge_group(edges_.size(), -1);
    for (int g = 0; g < static_cast<int>(groups_.size()); ++g) {
      if (groups_[g].feature) continue;
      for (std::vector<int>& loop_edges : JoinedThroughVertices(BoundaryEdges(g, edge_group))) {
        groups_[g].loops.push_back(static_cast<int>(loops_.size()));
        loops_.push_back(MakeLoop(g, std::move(loop_edges)));
      }
    }
  }

  // The edges of the group's faces with a face across them of another group (but a hole's) or of no group; each edge
  // once, marked in `edge_group`.
  std::vector<int> BoundaryEdges(int g, std::vector<int>& edge_group) const {
    std::vector<int> boundary;
    for (int f : groups_[g].faces) {
      for (int e : faces_[f].edges) {
        if (edge_group[e] == g) continue;
        edge_group[e] = g;
        bool across = false;
        for (int other : edges_[e].faces) across = across || (faces_[other].group != g && !faces_[other].feature);
        if (across) boundary.push_back(e);
      }
    }
    return boundary;
  }

  // The edges in groups that share vertices, in the order of their first edges.
  std::vector<std::vector<int>> JoinedThroughVertices(const std::vector<int>& edges) const {
    UnionFind joined(edges.size());
    std::map<int, std::size_t> by_vertex;
    for (std::size_t i = 0; i < edges.size(); ++i) {
      for (const int vertex : edges_[edges[i]].vertices) {
        if (vertex == 0) continue;
        const auto [it, fresh] = by_vertex.emplace(vertex, i);
        if (!fresh) joined.Unite(i, it->second);
      }
    }
    std::map<std::size_t, std::size_t> component_of_root;
    std::vector<std::vector<int>> components;
    for (std::size_t i = 0; i < edges.size(); ++i) {
      const auto [it, fresh] = component_of_root.emplace(joined.Find(i), components.size());
      if (fresh) components.emplace_back();
      components[it->second].push_back(edges[i]);
    }
    return components;
  }

  // A loop's neighbours, centroid and where it lies along its group's axis: where its plane crosses the axis when it
  // is flat (the plane of its first circle or ellipse, else of three of its points far apart), else where its
  // centroid lies.
  Loop MakeLoop(int g, std::vector<int> loop_edges) const {
    const Axis& axis = groups_[g].axis;
    Loop loop;
    loop.group = g;
    loop.edges = std::move(loop_edges);
    std::set<int> neighbours;
    std::vector<gp_Pnt> points;
    std::optional<gp_Pln> plane;
    for (int e : loop.edges) {
      for (int other : edges_[e].faces) {
        if (faces_[other].group != g && !faces_[other].feature) neighbours.insert(other);
      }
      const SampleSpan samples = Samples(e);
      // A closed edge's last point is its first.
      points.insert(points.end(), samples.begin(), samples.end() - (edges_[e].closed ? 1 : 0));
      if (!plane && edges_[e].conic_plane) plane = edges_[e].conic_plane;
    }
    loop.neighbours.assign(neighbours.begin(), neighbours.end());
    gp_XYZ sum(0, 0, 0);
    for (const gp_Pnt& p : points) sum += p.XYZ();
    loop.centroid = gp_Pnt(sum / static_cast<double>(std::max<std::size_t>(points.size(), 1)));
    loop.parameter = axis.Parameter(loop.centroid);
    if (!plane) plane = PlaneThrough(points);
    if (!plane) return loop;
    for (const gp_Pnt& p : points) {
      if (plane->Distance(p) > tolerance_) return loop;
    }
    if (const std::optional<double> crossing = axis.Crossing(*plane, loop.parameter)) {
      loop.parameter = axis.circular ? Wrap(*crossing) : *crossing;
      loop.planar = true;
    }
    return loop;
  }

  // The plane through three of the points that lie far apart: the first, the farthest from it, and the farthest from
  // the line through those two; nothing when they lie on a line.
  static std::optional<gp_Pln> PlaneThrough(const std::vector<gp_Pnt>& points) {
    if (points.size() < 3) return std::nullopt;
    const gp_Pnt& a = points.front();
    const gp_Pnt* b = &a;
    for (const gp_Pnt& p : points) {
      if (p.SquareDistance(a) > b->SquareDistance(a)) b = &p;
    }
    const gp_Vec ab(a, *b);
    gp_Vec normal(0, 0, 0);
    for (const gp_Pnt& p : points) {
      const gp_Vec n = ab.Crossed(gp_Vec(a, p));
      if (n.SquareMagnitude() > normal.SquareMagnitude()) normal = n;
    }
    if (normal.Magnitude() <= 1e-12 * ab.SquareMagnitude()) return std::nullopt;
    return gp_Pln(a, gp_Dir(normal));
  }

  // Loops join into one junction when they share an edge, border one sphere, or belong to one group at one place
  // along its axis; junctions between the same two or more groups are one junction (as at a kink, where the outer
  // and inner walls meet in separate loops).
  void FindJunctions() {
    UnionFind sets(loops_.size());
    UniteTouchingLoops(sets);
    UniteLoopsAtOnePlace(sets);
    UniteJunctionsOfTheSameGroups(sets);
    std::map<std::size_t, int> junction_of_root;
    for (int l = 0; l < static_cast<int>(loops_.size()); ++l) {
      const auto [it, fresh] = junction_of_root.emplace(sets.Find(l), static_cast<int>(junctions_.size()));
      if (fresh) junctions_.push_back(Junction{});
      loops_[l].junction = it->second;
      junctions_[it->second].loops.push_back(l);
    }
    for (Junction& junction : junctions_) DescribeJunction(junction);
  }

  // Loops that share an edge, or border one sphere.
  void UniteTouchingLoops(UnionFind& sets) const {
    std::vector<int> by_edge(edges_.size(), -1);
    std::map<int, int> by_sphere;
    for (int l = 0; l < static_cast<int>(loops_.size()); ++l) {
      for (int e : loops_[l].edges) {
        if (by_edge[e] >= 0) sets.Unite(l, by_edge[e]);
        by_edge[e] = l;
      }
      for (int f : loops_[l].neighbours) {
        if (faces_[f].surface.kind != Kind::kSphere) continue;
        const auto [it, fresh] = by_sphere.emplace(f, l);
        if (!fresh) sets.Unite(l, it->second);
      }
    }
  }

  // Loops of one group at one place along its axis.
  void UniteLoopsAtOnePlace(UnionFind& sets) const {
    for (const AxisGroup& group : groups_) {
      for (std::size_t a = 0; a < group.loops.size(); ++a) {
        for (std::size_t b = a + 1; b < group.loops.size(); ++b) {
          const double ta = loops_[group.loops[a]].parameter;
          const double tb = loops_[group.loops[b]].parameter;
          const double gap = group.axis.circular ? Axis::CyclicGap(ta, tb) : std::abs(ta - tb);
          if (gap * group.axis.Scale() <= tolerance_) sets.Unite(group.loops[a], group.loops[b]);
        }
      }
    }
  }

  // Junctions between the same two or more groups.
  void UniteJunctionsOfTheSameGroups(UnionFind& sets) const {
    std::map<std::size_t, std::set<int>> groups_of_root;
    for (std::size_t l = 0; l < loops_.size(); ++l) groups_of_root[sets.Find(l)].insert(loops_[l].group);
    std::map<std::set<int>, std::size_t> by_groups;
    for (const auto& [root, groups] : groups_of_root) {
      if (groups.size() < 2) continue;
      const auto [it, fresh] = by_groups.emplace(groups, root);
      if (!fresh) sets.Unite(root, it->second);
    }
  }

  void DescribeJunction(Junction& junction) const {
    std::set<int> groups;
    std::set<int> neighbours;
    gp_XYZ sum(0, 0, 0);
    for (int l : junction.loops) {
      groups.insert(loops_[l].group);
      neighbours.insert(loops_[l].neighbours.begin(), loops_[l].neighbours.end());
      sum += loops_[l].centroid.XYZ();
    }
    junction.groups.assign(groups.begin(), groups.end());
    junction.neighbours.assign(neighbours.begin(), neighbours.end());
    junction.centroid = gp_Pnt(sum / static_cast<double>(junction.loops.size()));
  }

  // Where a junction lies along one of its groups' axes: where the planes of that group's flat loops there cross it,
  // else where their centroids lie along it.
  double JunctionParameter(int j, int g) const {
    double planar_sum = 0.0;
    double other_sum = 0.0;
    int planar = 0;
    int other = 0;
    double reference = -1.0;
    for (int l : junctions_[j].loops) {
      const Loop& loop = loops_[l];
      if (loop.group != g) continue;
      double t = loop.parameter;
      if (groups_[g].axis.circular) {
        if (reference < 0) reference = t;
        t = reference + std::remainder(t - reference, kTwoPi);
      }
      (loop.planar ? planar_sum : other_sum) += t;
      ++(loop.planar ? planar : other);
    }
    const double t = planar > 0 ? planar_sum / planar : other_sum / other;
    return groups_[g].axis.circular ? Wrap(t) : t;
  }

  void CutGroupsIntoPieces() {
    for (int g = 0; g < static_cast<int>(groups_.size()); ++g) {
      const AxisGroup& group = groups_[g];
      if (group.feature) continue;
      const std::vector<std::pair<double, int>> stops = Stops(g);
      const std::size_t intervals = group.axis.circular ? stops.size() : stops.size() - 1;
      for (std::size_t i = 0; i < intervals; ++i) {
        const double from = stops[i].first;
        double to = stops[(i + 1) % stops.size()].first;
        if (group.axis.circular && i + 1 == stops.size()) to += kTwoPi;
        if (WallsAlong(group, from, to)) AddPiece(g, from, to, stops[i].second, stops[(i + 1) % stops.size()].second);
      }
      if (group.pieces.empty()) {
        Refuse("the walls around the axis through " + FormatPoint(ToPoint(group.axis.frame.Location())) +
               " lie between no two of their ends");
      }
    }
  }

  // The junctions along the group's axis, as (parameter, junction), in order; refuses walls without two ends.
  std::vector<std::pair<double, int>> Stops(int g) const {
    const AxisGroup& group = groups_[g];
    std::set<int> junctions;
    for (int l : group.loops) junctions.insert(loops_[l].junction);
    std::vector<std::pair<double, int>> stops;
    stops.reserve(junctions.size());
    for (int j : junctions) stops.emplace_back(JunctionParameter(j, g), j);
    std::sort(stops.begin(), stops.end());
    if (group.axis.circular && stops.size() < 2) {
      Refuse("its walls close into a ring around " + FormatPoint(ToPoint(group.axis.frame.Location())) +
             " without an open end where a centerline could start");
    }
    if (stops.empty()) {
      Refuse("the walls around the axis through " + FormatPoint(ToPoint(group.axis.frame.Location())) + " have no end");
    }
    return stops;
  }

  // Whether the group's walls run along its axis from `from` to `to`. Walls cut off obliquely reach past the
  // junction where their axis ends, so only the middle of the interval tells.
  static bool WallsAlong(const AxisGroup& group, double from, double to) {
    const double middle = group.axis.circular ? Wrap((from + to) / 2) : (from + to) / 2;
    for (const Range& range : group.face_ranges) {
      if (RangeHolds(group.axis, range, middle, 0.0)) return true;
    }
    return false;
  }

  void AddPiece(int g, double from, double to, int from_junction, int to_junction) {
    AxisGroup& group = groups_[g];
    Piece piece;
    piece.group = g;
    piece.from = from;
    piece.to = to;
    piece.accuracy = group.spread;
    const int p = static_cast<int>(pieces_.size());
    for (int side = 0; side < 2; ++side) {
      End end;
      end.piece = p;
      end.side = side;
      const double t = side == 0 ? from : to;
      end.point = group.axis.Point(t);
      end.outward = group.axis.Tangent(t) * (side == 0 ? -1.0 : 1.0);
      piece.ends[side] = static_cast<int>(ends_.size());
      ends_.push_back(end);
      junction_ends_[side == 0 ? from_junction : to_junction].push_back(piece.ends[side]);
    }
    group.pieces.push_back(p);
    pieces_.push_back(piece);
  }

  void MakeNodes() {
    for (int j = 0; j < static_cast<int>(junctions_.size()); ++j) {
      Node node;
      node.junction = j;
      node.neighbours = junctions_[j].neighbours;
      node.point = junctions_[j].centroid;
      const auto found = junction_ends_.find(j);
      if (found != junction_ends_.end()) node.ends = found->second;
      const int n = static_cast<int>(nodes_.size());
      for (int e : node.ends) ends_[e].node = n;
      if (!node.ends.empty()) node.point = ends_[node.ends.front()].point;
      nodes_.push_back(node);
    }
  }

  bool HasFreeformNeighbour(const Node& node) const {
    for (int f : node.neighbours) {
      if (faces_[f].surface.kind == Kind::kFreeform) return true;
    }
    return false;
  }

  // The ends of the freeform stretches: nodes whose loops border freeform walls, and flat caps bounded by them; each
  // with the node it is (-1 for a cap) or the cap face it is (-1 for a node).
  struct StretchEnds {
    std::vector<internal::StretchEnd> ends;
    std::vector<int> nodes;
    std::vector<int> caps;
  };

  StretchEnds FindStretchEnds() const {
    StretchEnds found;
    for (int n = 0; n < static_cast<int>(nodes_.size()); ++n) {
      const Node& node = nodes_[n];
      if (node.ends.empty() || !HasFreeformNeighbour(node)) continue;
      const End& end = ends_[node.ends.front()];
      internal::StretchEnd stretch_end;
      stretch_end.point = ToPoint(end.point);
      stretch_end.inward = ToVector(end.outward);
      stretch_end.radius = groups_[pieces_[end.piece].group].reach;
      found.ends.push_back(stretch_end);
      found.nodes.push_back(n);
      found.caps.push_back(-1);
    }
    for (int f = 0; f < static_cast<int>(faces_.size()); ++f) {
      if (faces_[f].surface.kind != Kind::kPlane) continue;
      bool freeform = false;
      for (int e : faces_[f].edges) {
        for (int other : edges_[e].faces) freeform = freeform || faces_[other].surface.kind == Kind::kFreeform;
      }
      if (!freeform) continue;
      found.ends.push_back(CapEnd(f));
      found.nodes.push_back(-1);
      found.caps.push_back(f);
    }
    return found;
  }

  void MarchFreeformWalls() {
    bool any_freeform = false;
    for (const FaceRecord& face : faces_) any_freeform = any_freeform || face.surface.kind == Kind::kFreeform;
    if (!any_freeform) return;
    const StretchEnds ends = FindStretchEnds();
    if (ends.ends.empty()) {
      Refuse(
          "its freeform walls have no end to march from: no flat end cap bounded by a loop of them and no end of a "
          "cylinder, cone or torus where they go on (a closed ring, or ends that are not flat)");
    }
    for (const internal::MarchedStretch& stretch : internal::MarchFreeformStretches(solid_, ends.ends, name_)) {
      AddMarchedPiece(stretch, ends);
    }
  }

  // The marched piece, its ends at the nodes of the stretch ends it joins; a cap gets a node of its own.
  void AddMarchedPiece(const internal::MarchedStretch& stretch, const StretchEnds& ends) {
    Piece piece;
    piece.marched = true;
    piece.curve = stretch.curve;
    piece.accuracy = stretch.accuracy;
    const int p = static_cast<int>(pieces_.size());
    const std::size_t at[2] = {stretch.from, stretch.to};
    for (int side = 0; side < 2; ++side) {
      End end;
      end.piece = p;
      end.side = side;
      end.point = ToPnt(side == 0 ? stretch.curve.Start() : stretch.curve.End());
      const gp_Vec tangent = ToVec(stretch.curve.TangentAtLengthFraction(side == 0 ? 0.0 : 1.0));
      end.outward = tangent * (side == 0 ? -1.0 : 1.0);
      int n = ends.nodes[at[side]];
      if (n < 0) {
        Node node;
        node.neighbours = {ends.caps[at[side]]};
        node.point = end.point;
        n = static_cast<int>(nodes_.size());
        nodes_.push_back(node);
      }
      end.node = n;
      piece.ends[side] = static_cast<int>(ends_.size());
      nodes_[n].ends.push_back(piece.ends[side]);
      ends_.push_back(end);
    }
    pieces_.push_back(piece);
    marched_.push_back(stretch);
  }

  internal::StretchEnd CapEnd(int f) const {
    const TopoDS_Face& face = faces_[f].face;
    const TopoDS_Wire outer = BRepTools::OuterWire(face);
    const gp_Pln plane(ToPnt(faces_[f].surface.origin), gp_Dir(ToVec(faces_[f].surface.axis)));
    BRepBuilderAPI_MakeFace region(plane, outer, Standard_True);
    if (!region.IsDone()) throw KernelError("cannot make the region of an end cap");
    GProp_GProps properties;
    BRepGProp::SurfaceProperties(region.Face(), properties);
    internal::StretchEnd end;
    end.cap = true;
    end.point = ToPoint(properties.CentreOfMass());
    end.radius = std::sqrt(std::abs(properties.Mass()) / M_PI);
    // The face's normal points out of the solid where the face is used forward.
    gp_Vec normal = ToVec(faces_[f].surface.axis);
    if (face.Orientation() == TopAbs_FORWARD) normal.Reverse();
    end.inward = ToVector(normal);
    for (TopExp_Explorer explorer(outer, TopAbs_EDGE); explorer.More(); explorer.Next()) {
      const int e = edge_map_.FindIndex(explorer.Current()) - 1;
      if (e < 0) continue;
      for (const gp_Pnt& p : Samples(e)) end.boundary.push_back(ToPoint(p));
    }
    return end;
  }

  // The ends at a node must meet in one point. Two lines or circles that meet at an angle (a kink) have walls that
  // end in loops that are not flat, so their ends are moved onto the point where their axes cross.
  void SettleNodes() {
    for (int n = 0; n < static_cast<int>(nodes_.size()); ++n) {
      Node& node = nodes_[n];
      if (node.ends.size() < 2) continue;
      double gap = 0.0;
      for (int a : node.ends) {
        for (int b : node.ends) gap = std::max(gap, ends_[a].point.Distance(ends_[b].point));
      }
      if (gap <= tolerance_) continue;
      if (node.ends.size() == 2 && !pieces_[ends_[node.ends[0]].piece].marched &&
          !pieces_[ends_[node.ends[1]].piece].marched) {
        if (MoveOntoCrossing(node)) continue;
      }
      if (node.ends.size() == 2) {
        Refuse("the walls that meet near " + FormatPoint(ToPoint(node.point)) +
               " have axes that do not meet each other");
      }
    }
  }

  bool MoveOntoCrossing(Node& node) {
    End& a = ends_[node.ends[0]];
    End& b = ends_[node.ends[1]];
    const Axis& axis_a = groups_[pieces_[a.piece].group].axis;
    const Axis& axis_b = groups_[pieces_[b.piece].group].axis;
    GeomAPI_ExtremaCurveCurve extrema(axis_a.Curve(), axis_b.Curve());
    const gp_Pnt middle((a.point.XYZ() + b.point.XYZ()) / 2);
    const double reach = std::max(groups_[pieces_[a.piece].group].reach, groups_[pieces_[b.piece].group].reach);
    std::optional<gp_Pnt> best;
    for (int k = 1; k <= extrema.NbExtrema(); ++k) {
      if (extrema.Distance(k) > tolerance_) continue;
      gp_Pnt on_a;
      gp_Pnt on_b;
      extrema.Points(k, on_a, on_b);
      const gp_Pnt crossing((on_a.XYZ() + on_b.XYZ()) / 2);
      if (crossing.Distance(middle) > 2 * reach) continue;
      if (!best || crossing.Distance(middle) < best->Distance(middle)) best = crossing;
    }
    if (!best) return false;
    for (End* end : {&a, &b}) {
      Piece& piece = pieces_[end->piece];
      const Axis& axis = groups_[piece.group].axis;
      double t = axis.Parameter(*best);
      if (axis.circular) {
        const double old = end->side == 0 ? piece.from : piece.to;
        t = old + std::remainder(t - old, kTwoPi);
      }
      (end->side == 0 ? piece.from : piece.to) = t;
      end->point = axis.Point(t);
      end->outward = axis.Tangent(t) * (end->side == 0 ? -1.0 : 1.0);
    }
    node.point = *best;
    return true;
  }

  bool GroupEndsAt(int g, const Node& node) const {
    for (int e : node.ends) {
      const Piece& piece = pieces_[ends_[e].piece];
      if (!piece.marched && piece.group == g) return true;
    }
    return false;
  }

  bool NodeHasMarch(const Node& node) const {
    for (int e : node.ends) {
      if (pieces_[ends_[e].piece].marched) return true;
    }
    return false;
  }

  // A sphere closes a tube's end as a dome when its centre lies on the axis of a piece that ends at the node, and
  // joins two pieces at a kink when its centre is the node's point.
  bool SphereFits(int f, const Node& node) const {
    const gp_Pnt center = ToPnt(faces_[f].surface.origin);
    if (center.Distance(node.point) <= tolerance_) return true;
    for (int e : node.ends) {
      const Piece& piece = pieces_[ends_[e].piece];
      if (!piece.marched && groups_[piece.group].axis.Distance(center) <= tolerance_) return true;
    }
    return false;
  }

  void RequireExplainedNodes() const {
    for (const Node& node : nodes_) {
      if (node.ends.empty()) continue;
      if (node.ends.size() > 2) {
        Refuse("the tube branches near " + FormatPoint(ToPoint(JunctionPoint(node))) + ", where " +
               std::to_string(node.ends.size()) + " stretches of it meet; a branching body is not extracted");
      }
      bool closed = false;
      for (int f : node.neighbours) closed = ExplainNeighbour(f, node) || closed;
      if (node.ends.size() == 1 && !closed) {
        Refuse("the walls end near " + FormatPoint(ToPoint(node.point)) +
               " without a flat end cap or a dome closing them");
      }
    }
  }

  gp_Pnt JunctionPoint(const Node& node) const {
    return node.junction >= 0 ? junctions_[node.junction].centroid : node.point;
  }

  // Refuses a face around the node that the pieces ending there do not explain; true for a face that closes an end
  // (a flat cap or a dome).
  bool ExplainNeighbour(int f, const Node& node) const {
    const FaceRecord& face = faces_[f];
    switch (face.surface.kind) {
      case Kind::kPlane:
        return true;
      case Kind::kSphere:
        if (!SphereFits(f, node)) {
          Refuse(FaceName(f) + " ends the walls near " + FormatPoint(ToPoint(node.point)) +
                 " but is not centred on their axis");
        }
        return true;
      case Kind::kFreeform:
        if (!NodeHasMarch(node)) {
          Refuse("the freeform walls near " + FormatPoint(ToPoint(node.point)) +
                 " go on from an end that no march along them reached");
        }
        return false;
      default:
        if (face.group >= 0 && !GroupEndsAt(face.group, node)) {
          Refuse("the tube branches near " + FormatPoint(ToPoint(JunctionPoint(node))) +
                 ": a wall meets it there that does not continue its centerline; a branching body is not extracted");
        }
        return false;
    }
  }

  // Every face must be part of what the chain explains: its walls, their holes, caps, domes and kinks, and the
  // freeform walls along the marched curves.
  void RequireExplainedFaces() const {
    const std::vector<bool> explained = ExplainedFaces();
    for (int f = 0; f < static_cast<int>(faces_.size()); ++f) {
      if (explained[f]) continue;
      if (faces_[f].surface.kind == Kind::kSphere) {
        Refuse(FaceName(f) + " closes no end of the tube and joins none of its stretches");
      }
      Refuse(FaceName(f) + " lies off the centerline that runs between the tube's ends; is it a branch?");
    }
  }

  std::vector<bool> ExplainedFaces() const {
    std::vector<bool> explained(faces_.size(), false);
    for (int f = 0; f < static_cast<int>(faces_.size()); ++f) {
      const FaceRecord& face = faces_[f];
      explained[f] = face.feature || face.surface.kind == Kind::kPlane ||
                     (face.group >= 0 && !groups_[face.group].pieces.empty()) ||
                     (face.surface.kind == Kind::kFreeform && AlongAMarch(f));
    }
    for (const Node& node : nodes_) {
      if (node.ends.empty()) continue;
      for (int f : node.neighbours) {
        if (faces_[f].surface.kind == Kind::kSphere) explained[f] = true;
      }
    }
    return explained;
  }

  // Whether the middle of the face lies within the reach of a marched piece's cuts.
  bool AlongAMarch(int f) const {
    const gp_Pnt middle = ToPnt(FaceMiddle(f));
    for (const internal::MarchedStretch& stretch : marched_) {
      for (const Point3d& station : stretch.stations) {
        if (middle.Distance(ToPnt(station)) <= 2 * stretch.reach) return true;
      }
    }
    return false;
  }

  // The pieces in order from one open end to the other, consecutive pieces of one axis taken together.
  std::vector<ExtractedCenterline> Chain() const {
    std::vector<bool> used(pieces_.size(), false);
    std::vector<int> starts;
    for (int n = 0; n < static_cast<int>(nodes_.size()); ++n) {
      if (nodes_[n].ends.size() == 1) starts.push_back(n);
    }
    const auto before = [&](int a, int b) {
      const gp_Pnt& p = nodes_[a].point;
      const gp_Pnt& q = nodes_[b].point;
      if (std::abs(p.X() - q.X()) > tolerance_) return p.X() < q.X();
      if (std::abs(p.Y() - q.Y()) > tolerance_) return p.Y() < q.Y();
      return p.Z() < q.Z();
    };
    std::sort(starts.begin(), starts.end(), before);
    std::vector<ExtractedCenterline> paths;
    for (int start : starts) {
      const int first_end = nodes_[start].ends.front();
      if (!used[ends_[first_end].piece]) paths.push_back(PathOf(RunFrom(first_end, used)));
    }
    for (std::size_t p = 0; p < pieces_.size(); ++p) {
      if (used[p]) continue;
      const gp_Pnt at = ends_[pieces_[p].ends[0]].point;
      Refuse("its walls close into a ring through " + FormatPoint(ToPoint(at)) +
             " without an open end where a centerline could start");
    }
    return paths;
  }

  // The pieces, each with whether it runs forward, from the end on through the nodes until an open end; marks them
  // used.
  std::vector<std::pair<int, bool>> RunFrom(int end, std::vector<bool>& used) const {
    std::vector<std::pair<int, bool>> run;
    while (true) {
      const int p = ends_[end].piece;
      used[p] = true;
      const bool forward = ends_[end].side == 0;
      run.emplace_back(p, forward);
      const int far = pieces_[p].ends[forward ? 1 : 0];
      const Node& node = nodes_[ends_[far].node];
      if (node.ends.size() < 2) break;
      end = node.ends[0] == far ? node.ends[1] : node.ends[0];
      if (used[ends_[end].piece]) break;
    }
    return run;
  }

  ExtractedCenterline PathOf(const std::vector<std::pair<int, bool>>& run) const {
    ExtractedCenterline path;
    bool analytic = false;
    bool marched = false;
    for (std::size_t i = 0; i < run.size();) {
      const Piece& piece = pieces_[run[i].first];
      const bool forward = run[i].second;
      path.accuracy = std::max(path.accuracy, piece.accuracy);
      if (piece.marched) {
        marched = true;
        path.curves.push_back(forward ? *piece.curve : Reversed(*piece.curve));
        ++i;
        continue;
      }
      analytic = true;
      double from = piece.from;
      double to = piece.to;
      std::size_t next = i + 1;
      // Consecutive pieces of one axis, running the same way, continue each other.
      while (next < run.size() && !pieces_[run[next].first].marched && pieces_[run[next].first].group == piece.group &&
             run[next].second == forward) {
        const Piece& more = pieces_[run[next].first];
        if (forward) {
          to += more.to - more.from;
        } else {
          from -= more.to - more.from;
        }
        ++next;
      }
      const CurveShape curve = AxisCurve(groups_[piece.group].axis, from, to);
      path.curves.push_back(forward ? curve : Reversed(curve));
      i = next;
    }
    for (const CurveShape& curve : path.curves) path.length += curve.Length();
    path.method = analytic && marched ? "mixed" : analytic ? "analytic" : "marched";
    return path;
  }

  static CurveShape AxisCurve(const Axis& axis, double from, double to) {
    if (!axis.circular) return CurveShape::Line(ToPoint(axis.Point(from)), ToPoint(axis.Point(to)));
    BRepBuilderAPI_MakeEdge edge(gp_Circ(axis.frame, axis.radius), from, to);
    if (!edge.IsDone()) throw KernelError("cannot make an arc of a torus's centre circle");
    return internal::CurveFromEdge(edge.Edge());
  }

  static CurveShape Reversed(const CurveShape& curve) {
    return internal::CurveFromEdge(TopoDS::Edge(internal::EdgeOf(curve).Reversed()));
  }

  const TopoDS_Shape& solid_;
  std::string name_;
  double tolerance_ = kBaseTolerance;
  TopTools_IndexedMapOfShape face_map_;
  TopTools_IndexedMapOfShape vertex_map_;
  TopTools_IndexedMapOfShape edge_map_;
  std::vector<EdgeRecord> edges_;
  std::vector<gp_Pnt> samples_;
  std::vector<FaceRecord> faces_;
  std::vector<AxisGroup> groups_;
  std::vector<Loop> loops_;
  std::vector<Junction> junctions_;
  std::map<int, std::vector<int>> junction_ends_;
  std::vector<Piece> pieces_;
  std::vector<End> ends_;
  std::vector<Node> nodes_;
  std::vector<internal::MarchedStretch> marched_;
};

}  // namespace

std::vector<ExtractedCenterline> ExtractCenterlines(const SolidShape& body) {
  return Guarded("extracting a centerline", [&] {
    std::vector<TopoDS_Shape> solids;
    for (TopExp_Explorer explorer(internal::ShapeOf(body), TopAbs_SOLID); explorer.More(); explorer.Next()) {
      solids.push_back(explorer.Current());
    }
    if (solids.empty()) throw CenterlineRefusal(internal::RefusalMessage("the body", "it holds no solid"));
    std::vector<ExtractedCenterline> paths;
    for (std::size_t i = 0; i < solids.size(); ++i) {
      const std::string name = solids.size() == 1 ? "the body" : "solid " + std::to_string(i) + " of the body";
      std::vector<ExtractedCenterline> found = SolidExtraction(solids[i], name).Run();
      for (ExtractedCenterline& path : found) paths.push_back(std::move(path));
    }
    return paths;
  });
}

}  // namespace extraction
