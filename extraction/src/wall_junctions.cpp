// Walls to pieces: the loops where each group's walls end, the junctions they make together, the pieces of each
// group's axis between consecutive junctions, and the nodes where pieces meet.
#include "solid_extraction.h"

namespace extraction::internal {

// Turns groups of wall faces around a shared axis into pieces of that axis and the nodes that join
// them. FindLoops gathers the edges where each non-feature group borders other walls,
// FindJunctions merges those loops into junctions, CutGroupsIntoPieces keeps the stretches between
// junctions that have wall, and MakeNodes makes a node for each junction. They must run in that
// order, since each reads what earlier steps left in the member tables. The tables refer to one
// another by index, so entries must not be reordered or removed in between.
void SolidExtraction::FindLoops() {
  std::vector<int> edge_group(edges_.size(), -1);
  for (int g = 0; g < static_cast<int>(groups_.size()); ++g) {
    if (groups_[g].feature) continue;
    for (std::vector<int>& loop_edges : JoinedThroughVertices(BoundaryEdges(g, edge_group))) {
      groups_[g].loops.push_back(static_cast<int>(loops_.size()));
      loops_.push_back(MakeLoop(g, std::move(loop_edges)));
    }
  }
}

// An edge is on the boundary when one of its faces is a non-feature face of another group; a
// border with a feature face alone does not count. edge_group holds the last group that visited
// each edge, so an edge between two faces of g is handled once, yet the group across it can still
// collect it later with the same array.
std::vector<int> SolidExtraction::BoundaryEdges(int g, std::vector<int>& edge_group) const {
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

std::vector<std::vector<int>> SolidExtraction::JoinedThroughVertices(const std::vector<int>& edges) const {
  UnionFind joined(edges.size());
  std::map<int, std::size_t> by_vertex;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    for (const int vertex : edges_[edges[i]].vertices) {
      // Vertex 0 joins nothing; if it did, all edges carrying it would fall into one component.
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

// The loop's parameter starts as that of its centroid and is replaced when something better is
// known: the crossing of its plane with the axis for a flat loop, or the end of the walls for some
// uneven ones.
Loop SolidExtraction::MakeLoop(int g, std::vector<int> loop_edges) const {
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
  // The divisor is at least 1, so a loop without samples does not divide by zero.
  loop.centroid = gp_Pnt(sum / static_cast<double>(std::max<std::size_t>(points.size(), 1)));
  loop.parameter = axis.Parameter(loop.centroid);
  if (!plane) plane = PlaneThrough(points);
  bool flat = plane.has_value();
  // The plane comes from one edge or from three points, so each sample must still lie on it before
  // the loop counts as flat.
  for (const gp_Pnt& p : points) flat = flat && plane->Distance(p) <= tolerance_;
  if (!flat) {
    // Only where flats close the walls (a flatted, notched or stepped end), not where other walls go on.
    const bool flats_only = std::all_of(loop.neighbours.begin(), loop.neighbours.end(),
                                        [&](int f) { return faces_[f].surface.kind == Kind::kPlane; });
    if (!axis.circular && flats_only && !loop.neighbours.empty()) MoveToWallsEnd(groups_[g], points, loop);
    return loop;
  }
  // Without a crossing the loop keeps its centroid's parameter and stays non-planar, which gives
  // it less weight in JunctionParameter.
  if (const std::optional<double> crossing = axis.Crossing(*plane, loop.parameter)) {
    loop.parameter = axis.circular ? Wrap(*crossing) : *crossing;
    loop.planar = true;
  }
  return loop;
}

// Moves the parameter only when the points reach exactly one end of the group's extent. With an
// extent of 0 to 100 and points from 90 to 100, a centroid at 96 becomes 100; points reaching both
// ends or neither leave it at 96.
void SolidExtraction::MoveToWallsEnd(const AxisGroup& group, const std::vector<gp_Pnt>& points, Loop& loop) const {
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  for (const gp_Pnt& p : points) {
    low = std::min(low, group.axis.Parameter(p));
    high = std::max(high, group.axis.Parameter(p));
  }
  const bool at_high = high >= group.extent.high - tolerance_;
  const bool at_low = low <= group.extent.low + tolerance_;
  if (at_high && !at_low) loop.parameter = group.extent.high;
  if (at_low && !at_high) loop.parameter = group.extent.low;
}

// Takes the first point, the point farthest from it, and the point that spans the largest triangle
// with those two, which keeps the normal stable for closely spaced samples.
std::optional<gp_Pln> SolidExtraction::PlaneThrough(const std::vector<gp_Pnt>& points) {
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
  // The cross product is the length of ab times the distance from it, so this limit scales with
  // the loop. It also catches coincident points, where both sides are zero and gp_Dir would fail.
  if (normal.Magnitude() <= 1e-12 * ab.SquareMagnitude()) return std::nullopt;
  return gp_Pln(a, gp_Dir(normal));
}

void SolidExtraction::FindJunctions() {
  UnionFind sets(loops_.size());
  UniteTouchingLoops(sets);
  UniteLoopsAtOnePlace(sets);
  // Runs last because it compares the groups gathered in each set, which the two passes above
  // still change.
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

// Loops touch when they share an edge, or when they border the same spherical face, as walls that
// end on one ball do without sharing edges.
void SolidExtraction::UniteTouchingLoops(UnionFind& sets) const {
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

void SolidExtraction::UniteLoopsAtOnePlace(UnionFind& sets) const {
  for (const AxisGroup& group : groups_) {
    for (std::size_t a = 0; a < group.loops.size(); ++a) {
      for (std::size_t b = a + 1; b < group.loops.size(); ++b) {
        const double ta = loops_[group.loops[a]].parameter;
        const double tb = loops_[group.loops[b]].parameter;
        const double gap = group.axis.circular ? Axis::CyclicGap(ta, tb) : std::abs(ta - tb);
        // Scale turns the parameter gap into a length, so that angles on a circular axis can be
        // compared with the tolerance.
        if (gap * group.axis.Scale() <= tolerance_) sets.Unite(group.loops[a], group.loops[b]);
      }
    }
  }
}

void SolidExtraction::UniteJunctionsOfTheSameGroups(UnionFind& sets) const {
  std::map<std::size_t, std::set<int>> groups_of_root;
  for (std::size_t l = 0; l < loops_.size(); ++l) groups_of_root[sets.Find(l)].insert(loops_[l].group);
  std::map<std::set<int>, std::size_t> by_groups;
  for (const auto& [root, groups] : groups_of_root) {
    // A set with a single group is usually an open end; merging those would join both ends of a
    // plain pipe into one junction. Sets must match in full: {1, 2} merges with {1, 2} but not
    // with {1, 2, 3}.
    if (groups.size() < 2) continue;
    const auto [it, fresh] = by_groups.emplace(groups, root);
    if (!fresh) sets.Unite(root, it->second);
  }
}

void SolidExtraction::DescribeJunction(Junction& junction) const {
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
  // Each loop counts once, however many samples it had. A junction is created together with its
  // first loop, so the divisor is not zero.
  junction.centroid = gp_Pnt(sum / static_cast<double>(junction.loops.size()));
}

// Averages the planar loops of g in the junction, and the others only when there are none. The
// junction must hold a loop of g, or this divides zero by zero; Stops asks only for junctions of
// the group's own loops.
double SolidExtraction::JunctionParameter(int j, int g) const {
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
      // Brings each angle within half a turn of the first before averaging. For 0.1 and 6.2 the
      // second becomes about -0.083 and the mean 0.008, where a plain mean would give 3.15, across
      // the circle.
      t = reference + std::remainder(t - reference, kTwoPi);
    }
    (loop.planar ? planar_sum : other_sum) += t;
    ++(loop.planar ? planar : other);
  }
  const double t = planar > 0 ? planar_sum / planar : other_sum / other;
  return groups_[g].axis.circular ? Wrap(t) : t;
}

void SolidExtraction::CutGroupsIntoPieces() {
  for (int g = 0; g < static_cast<int>(groups_.size()); ++g) {
    const AxisGroup& group = groups_[g];
    if (group.feature) continue;
    const std::vector<std::pair<double, int>> stops = Stops(g);
    // A circular axis has a further interval from the last stop back to the first. For a straight
    // one the subtraction is unsigned and needs the non-empty list that Stops insists on.
    const std::size_t intervals = group.axis.circular ? stops.size() : stops.size() - 1;
    for (std::size_t i = 0; i < intervals; ++i) {
      const double from = stops[i].first;
      double to = stops[(i + 1) % stops.size()].first;
      // Keeps to above from across the turn: stops at 1 and 5 give a second interval from 5 to
      // 7.28, whose middle is 6.14 and not 3.
      if (group.axis.circular && i + 1 == stops.size()) to += kTwoPi;
      if (WallsAlong(group, from, to)) AddPiece(g, from, to, stops[i].second, stops[(i + 1) % stops.size()].second);
    }
    if (group.pieces.empty()) {
      Refuse("the walls around the axis through " + FormatPoint(ToPoint(group.axis.frame.Location())) +
             " lie between no two of their ends");
    }
  }
}

// The set lists a junction once even when several of the group's loops belong to it, so no
// interval runs from a junction to itself on a straight axis.
std::vector<std::pair<double, int>> SolidExtraction::Stops(int g) const {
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

// Tests the middle alone, since at its ends an interval may merely touch the walls of the next
// one.
bool SolidExtraction::WallsAlong(const AxisGroup& group, double from, double to) {
  const double middle = group.axis.circular ? Wrap((from + to) / 2) : (from + to) / 2;
  for (const Range& range : group.face_ranges) {
    if (RangeHolds(group.axis, range, middle, 0.0)) return true;
  }
  return false;
}

void SolidExtraction::AddPiece(int g, double from, double to, int from_junction, int to_junction) {
  AxisGroup& group = groups_[g];
  Piece piece;
  piece.group = g;
  piece.from = from;
  piece.to = to;
  piece.accuracy = group.spread;
  // The ends store this index before the piece exists, so nothing may be added to pieces_ until
  // the push at the end.
  const int p = static_cast<int>(pieces_.size());
  for (int side = 0; side < 2; ++side) {
    End end;
    end.piece = p;
    end.side = side;
    const double t = side == 0 ? from : to;
    end.point = group.axis.Point(t);
    // The tangent is reversed at the from side so that both ends point away from the piece.
    end.outward = group.axis.Tangent(t) * (side == 0 ? -1.0 : 1.0);
    piece.ends[side] = static_cast<int>(ends_.size());
    ends_.push_back(end);
    junction_ends_[side == 0 ? from_junction : to_junction].push_back(piece.ends[side]);
  }
  group.pieces.push_back(p);
  pieces_.push_back(piece);
}

// A junction whose neighbouring intervals had no wall still gets a node, without ends and placed
// at its centroid. Otherwise the first end's point, which lies on an axis, replaces the centroid.
void SolidExtraction::MakeNodes() {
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

}  // namespace extraction::internal
