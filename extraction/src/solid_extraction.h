// The extraction of one solid's centerline, step by step: the solid's faces indexed and grouped into walls by axis
// (wall_groups.cpp), the walls' ends joined into junctions and the axes cut into pieces (wall_junctions.cpp), freeform
// walls marched (marched_pieces.cpp), and the pieces chained into paths (centerline_chain.cpp). Private to the
// extraction's sources.
#pragma once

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
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <string>

#include "extraction_internal.h"

namespace extraction::internal {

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

inline gp_Pnt ToPnt(const Point3d& p) { return gp_Pnt(p.X, p.Y, p.Z); }
inline gp_Vec ToVec(const Vector3d& v) { return gp_Vec(v.X, v.Y, v.Z); }
inline Point3d ToPoint(const gp_Pnt& p) { return Point3d{p.X(), p.Y(), p.Z()}; }
inline Vector3d ToVector(const gp_Vec& v) { return Vector3d{v.X(), v.Y(), v.Z()}; }

inline double Wrap(double angle) {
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
inline Range RangeOf(const Axis& axis, std::vector<double> parameters) {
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

inline bool RangeHolds(const Axis& axis, const Range& range, double t, double tolerance) {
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
  // A flat face off the walls that meets other flat faces at an angle (a lug, a block): no part of the tube.
  bool stray = false;
};

inline bool IsAxial(Kind kind) { return kind == Kind::kCylinder || kind == Kind::kCone || kind == Kind::kTorus; }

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
  SolidExtraction(const TopoDS_Shape& solid, const std::string& name, double tolerance)
      : solid_(solid), name_(name), tolerance_(std::max(kBaseTolerance, tolerance)) {}

  // The paths found and what they leave uncovered (their `solid` left 0). A path both of whose ends run into
  // stray flat faces is dropped; the solid is refused when no path is left.
  struct Result {
    std::vector<ExtractedCenterline> paths;
    std::vector<Uncovered> uncovered;
  };
  Result Run();

 private:
  [[noreturn]] void Refuse(const std::string& reason) const {
    throw CenterlineRefusal(internal::RefusalMessage(name_, reason));
  }

  // ---- Faces to walls (wall_groups.cpp)

  Point3d FaceMiddle(int f) const;

  std::string FaceName(int f) const;

  // One pass over the faces and their edges: each face's surface and edges, each edge's faces, vertices and sample
  // points, and the coarsest vertex tolerance.
  void IndexTopology();

  EdgeRecord MakeEdgeRecord(const TopoDS_Edge& edge);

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

  void RequireWalls();

  bool Coplanar(const WallSurface& a, const WallSurface& b) const;

  // A flat face closes a tube's end (or steps between its walls) when no edge of it borders another flat face
  // except one in its own plane.
  bool IsCapLike(int f) const;

  // Whether the face lies within one group's walls: within its reach of the axis and within its extent along it, as
  // a flat, a notch or a slot milled into the tube does.
  bool WithinWalls(int f) const;

  // A flat face that meets other flat faces at an angle must be cut into the walls; else it is stray, and the
  // reason is kept for the report.
  void FindStrayFlats();

  // The stray faces in sets joined through their edges, each set with the box around it.
  std::vector<std::pair<std::vector<int>, Bnd_Box>> StrayParts() const;

  // The paths kept, and the stray parts as uncovered: where the centerline stops at them, and why.
  Result Served(std::vector<ExtractedCenterline> paths) const;

  Axis AxisOf(const WallSurface& surface) const;

  bool SameAxis(const Axis& a, const Axis& b) const;

  // Where an axis is, for finding axes near it: the point of a line nearest the origin, the centre of a circle,
  // in cells far larger than the tolerance. An axis is looked for in its own cell, and in the next one along each
  // coordinate where it lies within the tolerance of that cell's side.
  using Cell = std::array<long long, 3>;
  std::vector<Cell> CellsNear(const Axis& axis) const;

  void GroupWallsByAxis();

  // The group on the axis, made when there is none yet.
  int GroupOfAxis(const Axis& axis, std::map<Cell, std::vector<int>>& groups_by_cell);

  // The group's reach, boxes, extent along its axis (also per face) and spread.
  void MeasureGroup(AxisGroup& group) const;

  // A group whose faces all lie within another group's walls (within its reach of that axis and within its extent
  // along it) is a hole or a cut in that wall, not a stretch of the tube; so is a torus whose own axis is a line
  // group's axis (a bead or a groove rolled round the tube).
  void SetFeaturesAside();

  // Sets the group aside as a feature cut into the host's wall.
  void SetAside(int h, int host);

  // Tori whose own axis is a line group's axis.
  void SetBeadsAside();

  // ---- Walls to pieces (wall_junctions.cpp)

  // The loops where a group's walls end: its faces' edges that border faces of neither the group nor a hole in it,
  // joined through their vertices.
  void FindLoops();

  // The edges of the group's faces with a face across them of another group (but a hole's) or of no group; each edge
  // once, marked in `edge_group`.
  std::vector<int> BoundaryEdges(int g, std::vector<int>& edge_group) const;

  // The edges in groups that share vertices, in the order of their first edges.
  std::vector<std::vector<int>> JoinedThroughVertices(const std::vector<int>& edges) const;

  // A loop's neighbours, centroid and where it lies along its group's axis: where its plane crosses the axis when it
  // is flat (the plane of its first circle or ellipse, else of three of its points far apart); else, for a loop that
  // reaches one end of a line group's walls (as at an end flatted, notched or stepped), that end; else where its
  // centroid lies.
  Loop MakeLoop(int g, std::vector<int> loop_edges) const;

  // Puts a loop that is not flat at the end of the line group's walls that it reaches, when it reaches one only.
  void MoveToWallsEnd(const AxisGroup& group, const std::vector<gp_Pnt>& points, Loop& loop) const;

  // The plane through three of the points that lie far apart: the first, the farthest from it, and the farthest from
  // the line through those two; nothing when they lie on a line.
  static std::optional<gp_Pln> PlaneThrough(const std::vector<gp_Pnt>& points);

  // Loops join into one junction when they share an edge, border one sphere, or belong to one group at one place
  // along its axis; junctions between the same two or more groups are one junction (as at a kink, where the outer
  // and inner walls meet in separate loops).
  void FindJunctions();

  // Loops that share an edge, or border one sphere.
  void UniteTouchingLoops(UnionFind& sets) const;

  // Loops of one group at one place along its axis.
  void UniteLoopsAtOnePlace(UnionFind& sets) const;

  // Junctions between the same two or more groups.
  void UniteJunctionsOfTheSameGroups(UnionFind& sets) const;

  void DescribeJunction(Junction& junction) const;

  // Where a junction lies along one of its groups' axes: where the planes of that group's flat loops there cross it,
  // else where their centroids lie along it.
  double JunctionParameter(int j, int g) const;

  void CutGroupsIntoPieces();

  // The junctions along the group's axis, as (parameter, junction), in order; refuses walls without two ends.
  std::vector<std::pair<double, int>> Stops(int g) const;

  // Whether the group's walls run along its axis from `from` to `to`. Walls cut off obliquely reach past the
  // junction where their axis ends, so only the middle of the interval tells.
  static bool WallsAlong(const AxisGroup& group, double from, double to);

  void AddPiece(int g, double from, double to, int from_junction, int to_junction);

  void MakeNodes();

  // ---- Marching across freeform walls (marched_pieces.cpp)

  bool HasFreeformNeighbour(const Node& node) const;

  // Whether the solid's material lies outside the face's surface, away from the axis, as around a hole.
  bool MaterialOutside(int f, const Axis& axis) const;

  // A group of walls with the material outside them (a hole) whose faces border freeform faces only is a hole through
  // freeform walls: a feature of the walls that are marched, not a stretch of the tube.
  bool IsHoleInFreeformWalls(int g) const;
  void SetHolesInFreeformWallsAside();

  // The ends of the freeform stretches: nodes whose loops border freeform walls, and flat caps bounded by them; each
  // with the node it is (-1 for a cap) or the cap face it is (-1 for a node).
  struct StretchEnds {
    std::vector<internal::StretchEnd> ends;
    std::vector<int> nodes;
    std::vector<int> caps;
  };

  StretchEnds FindStretchEnds() const;

  void MarchFreeformWalls();

  // The marched piece, its ends at the nodes of the stretch ends it joins; a cap gets a node of its own.
  void AddMarchedPiece(const internal::MarchedStretch& stretch, const StretchEnds& ends);

  internal::StretchEnd CapEnd(int f) const;

  // ---- Pieces to paths (centerline_chain.cpp)

  // The ends at a node must meet in one point. Two lines or circles that meet at an angle (a kink) have walls that
  // end in loops that are not flat, so their ends are moved onto the point where their axes cross.
  void SettleNodes();

  bool MoveOntoCrossing(Node& node);

  bool GroupEndsAt(int g, const Node& node) const;

  bool NodeHasMarch(const Node& node) const;

  // A sphere closes a tube's end as a dome when its centre lies on the axis of a piece that ends at the node, and
  // joins two pieces at a kink when its centre is the node's point.
  bool SphereFits(int f, const Node& node) const;

  // A node with one end must be closed by a cap or a dome; one whose walls run into stray faces is a loose end.
  void RequireExplainedNodes();

  gp_Pnt JunctionPoint(const Node& node) const;

  // Refuses a face around the node that the pieces ending there do not explain; true for a face that closes an end
  // (a flat cap or a dome).
  bool ExplainNeighbour(int f, const Node& node) const;

  // Every face must be part of what the chain explains: its walls, their holes, caps, domes and kinks, and the
  // freeform walls along the marched curves.
  void RequireExplainedFaces() const;

  std::vector<bool> ExplainedFaces() const;

  // Whether the middle of the face lies within the reach of a marched piece's cuts.
  bool AlongAMarch(int f) const;

  // The pieces in order from one open end to the other, consecutive pieces of one axis taken together.
  std::vector<ExtractedCenterline> Chain() const;

  // The pieces, each with whether it runs forward, from the end on through the nodes until an open end; marks them
  // used.
  std::vector<std::pair<int, bool>> RunFrom(int end, std::vector<bool>& used) const;

  ExtractedCenterline PathOf(const std::vector<std::pair<int, bool>>& run) const;

  // The tube's outer radius along a piece: its group's reach, or the reach of its march's sections.
  double OuterRadius(int p) const;

  static CurveShape AxisCurve(const Axis& axis, double from, double to);

  static CurveShape Reversed(const CurveShape& curve);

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
  std::string stray_reason_;        // why the first stray face is no part of the tube
  std::vector<gp_Pnt> loose_ends_;  // where a path runs into stray faces and stops
};

}  // namespace extraction::internal
