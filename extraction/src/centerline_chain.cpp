// Pieces to paths: the ends of the pieces settled onto one point at each node, every node and face explained by the
// pieces, and the pieces chained from one open end to the other into paths of exact curves.
#include "solid_extraction.h"

namespace extraction::internal {

// Compares the ends at each node pair by pair. A node whose largest gap is within the tolerance
// stays as it is. A wider gap between two analytic pieces is closed by MoveOntoCrossing, and any
// other wide gap between two ends is refused.
void SolidExtraction::SettleNodes() {
  for (int n = 0; n < static_cast<int>(nodes_.size()); ++n) {
    Node& node = nodes_[n];
    if (node.ends.size() < 2) continue;
    double gap = 0.0;
    for (int a : node.ends) {
      for (int b : node.ends) gap = std::max(gap, ends_[a].point.Distance(ends_[b].point));
    }
    if (gap <= tolerance_) continue;
    // MoveOntoCrossing slides an end along the axis of its piece's group, so both pieces must be
    // analytic; a marched piece is a fitted curve and cannot be moved this way.
    if (node.ends.size() == 2 && !pieces_[ends_[node.ends[0]].piece].marched &&
        !pieces_[ends_[node.ends[1]].piece].marched) {
      if (MoveOntoCrossing(node)) continue;
    }
    // Three or more ends pass through here with their gap open; RequireExplainedNodes refuses such
    // a node as a branch.
    if (node.ends.size() == 2) {
      Refuse("the walls that meet near " + FormatPoint(ToPoint(node.point)) + " have axes that do not meet each other");
    }
  }
}

// Trims or extends both pieces to the point where their axes cross. Needs exactly two ends, both
// of analytic pieces. Returns false, with node and pieces unchanged, when no crossing lies near
// enough.
bool SolidExtraction::MoveOntoCrossing(Node& node) {
  End& a = ends_[node.ends[0]];
  End& b = ends_[node.ends[1]];
  const Axis& axis_a = groups_[pieces_[a.piece].group].axis;
  const Axis& axis_b = groups_[pieces_[b.piece].group].axis;
  GeomAPI_ExtremaCurveCurve extrema(axis_a.Curve(), axis_b.Curve());
  const gp_Pnt middle((a.point.XYZ() + b.point.XYZ()) / 2);
  // The larger outer radius sets how far a crossing may lie from the middle of the two ends: with
  // reaches of 10 and 8 it is accepted up to 20 away.
  const double reach = std::max(groups_[pieces_[a.piece].group].reach, groups_[pieces_[b.piece].group].reach);
  std::optional<gp_Pnt> best;
  for (int k = 1; k <= extrema.NbExtrema(); ++k) {
    // An extremum is only a place where the distance between the curves is stationary; it counts
    // as a crossing when the axes come within the tolerance there.
    if (extrema.Distance(k) > tolerance_) continue;
    gp_Pnt on_a;
    gp_Pnt on_b;
    extrema.Points(k, on_a, on_b);
    const gp_Pnt crossing((on_a.XYZ() + on_b.XYZ()) / 2);
    if (crossing.Distance(middle) > 2 * reach) continue;
    // A circle can meet another axis twice, so the crossing nearest to the present ends wins.
    if (!best || crossing.Distance(middle) < best->Distance(middle)) best = crossing;
  }
  if (!best) return false;
  for (End* end : {&a, &b}) {
    Piece& piece = pieces_[end->piece];
    const Axis& axis = groups_[piece.group].axis;
    double t = axis.Parameter(*best);
    // An angle is known only up to full turns, so the one nearest the old value is taken;
    // otherwise the arc could gain or lose a turn. With old = 6.4 and t = 0.1 the remainder is
    // about -0.017, which gives t = 6.383.
    if (axis.circular) {
      const double old = end->side == 0 ? piece.from : piece.to;
      t = old + std::remainder(t - old, kTwoPi);
    }
    (end->side == 0 ? piece.from : piece.to) = t;
    // Each end is put back on its own axis, so the two ends may still differ within the tolerance,
    // while the node takes the midpoint between the axes.
    end->point = axis.Point(t);
    // Side 0 is the end at the piece's lower parameter, where leaving the piece means going
    // against the tangent.
    end->outward = axis.Tangent(t) * (end->side == 0 ? -1.0 : 1.0);
  }
  node.point = *best;
  return true;
}

bool SolidExtraction::GroupEndsAt(int g, const Node& node) const {
  for (int e : node.ends) {
    const Piece& piece = pieces_[ends_[e].piece];
    if (!piece.marched && piece.group == g) return true;
  }
  return false;
}

bool SolidExtraction::NodeHasMarch(const Node& node) const {
  for (int e : node.ends) {
    if (pieces_[ends_[e].piece].marched) return true;
  }
  return false;
}

// A dome fits when its centre is the node's point or lies on the axis of an analytic piece ending
// there. A marched piece has no axis to test, so for it only the node's point counts.
bool SolidExtraction::SphereFits(int f, const Node& node) const {
  const gp_Pnt center = ToPnt(faces_[f].surface.origin);
  if (center.Distance(node.point) <= tolerance_) return true;
  for (int e : node.ends) {
    const Piece& piece = pieces_[ends_[e].piece];
    if (!piece.marched && groups_[piece.group].axis.Distance(center) <= tolerance_) return true;
  }
  return false;
}

// Besides refusing branches and unclosed ends, this fills loose_ends_, which Served later reads to
// drop paths and to word its reports.
void SolidExtraction::RequireExplainedNodes() {
  for (const Node& node : nodes_) {
    if (node.ends.empty()) continue;
    if (node.ends.size() > 2) {
      Refuse("the tube branches near " + FormatPoint(ToPoint(JunctionPoint(node))) + ", where " +
             std::to_string(node.ends.size()) + " stretches of it meet; a branching body is not extracted");
    }
    bool closed = false;
    // The call stands before the "or" so that it runs for each neighbour; the other way round, the
    // first closing face would end the checks and a branch wall after it would go unnoticed.
    for (int f : node.neighbours) closed = ExplainNeighbour(f, node) || closed;
    const bool stray =
        std::any_of(node.neighbours.begin(), node.neighbours.end(), [&](int f) { return faces_[f].stray; });
    // Tested before the closing faces, so an end that touches both a cap and a stray face counts
    // as loose.
    if (node.ends.size() == 1 && stray) {
      loose_ends_.push_back(node.point);
    } else if (node.ends.size() == 1 && !closed) {
      Refuse("the walls end near " + FormatPoint(ToPoint(node.point)) +
             " without a flat end cap or a dome closing them");
    }
  }
}

gp_Pnt SolidExtraction::JunctionPoint(const Node& node) const {
  return node.junction >= 0 ? junctions_[node.junction].centroid : node.point;
}

// Returns true only for a face that closes an end: a flat face that is not stray, or a fitting
// sphere. False means a wall that is accepted but closes nothing; a face that fits neither way is
// refused.
bool SolidExtraction::ExplainNeighbour(int f, const Node& node) const {
  const FaceRecord& face = faces_[f];
  switch (face.surface.kind) {
    case Kind::kPlane:
      return !face.stray;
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
      // Cylinders, cones and tori come here. A wall whose group has no piece ending at this node
      // leads somewhere else, which makes it a branch; a face without a group is not checked.
      if (face.group >= 0 && !GroupEndsAt(face.group, node)) {
        Refuse("the tube branches near " + FormatPoint(ToPoint(JunctionPoint(node))) +
               ": a wall meets it there that does not continue its centerline; a branching body is not extracted");
      }
      return false;
  }
}

void SolidExtraction::RequireExplainedFaces() const {
  const std::vector<bool> explained = ExplainedFaces();
  for (int f = 0; f < static_cast<int>(faces_.size()); ++f) {
    if (explained[f]) continue;
    if (faces_[f].surface.kind == Kind::kSphere) {
      Refuse(FaceName(f) + " closes no end of the tube and joins none of its stretches");
    }
    Refuse(FaceName(f) + " lies off the centerline that runs between the tube's ends; is it a branch?");
  }
}

// Flat faces pass here even when stray, since StrayParts reports those. A grouped wall needs at
// least one piece made from its group, and a freeform one must lie along a march.
std::vector<bool> SolidExtraction::ExplainedFaces() const {
  std::vector<bool> explained(faces_.size(), false);
  for (int f = 0; f < static_cast<int>(faces_.size()); ++f) {
    const FaceRecord& face = faces_[f];
    explained[f] = face.feature || face.surface.kind == Kind::kPlane ||
                   (face.group >= 0 && !groups_[face.group].pieces.empty()) ||
                   (face.surface.kind == Kind::kFreeform && AlongAMarch(f));
  }
  // Spheres are explained through the nodes they adjoin, but only where a piece ends;
  // RequireExplainedNodes checks whether they fit there.
  for (const Node& node : nodes_) {
    if (node.ends.empty()) continue;
    for (int f : node.neighbours) {
      if (faces_[f].surface.kind == Kind::kSphere) explained[f] = true;
    }
  }
  return explained;
}

// Measures from the middle of the face to the stations, not to the fitted curve: with a reach of
// 10, a station within 20 is enough.
bool SolidExtraction::AlongAMarch(int f) const {
  const gp_Pnt middle = ToPnt(FaceMiddle(f));
  for (const internal::MarchedStretch& stretch : marched_) {
    for (const Point3d& station : stretch.stations) {
      if (middle.Distance(ToPnt(station)) <= 2 * stretch.reach) return true;
    }
  }
  return false;
}

// Walks from each open end, a node with a single end, to the far end of its tube, and refuses when
// pieces remain that no open end leads to.
std::vector<ExtractedCenterline> SolidExtraction::Chain() const {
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
  // Sorting fixes the direction of each path: it starts at the end that comes first by x, then y,
  // then z.
  std::sort(starts.begin(), starts.end(), before);
  std::vector<ExtractedCenterline> paths;
  for (int start : starts) {
    const int first_end = nodes_[start].ends.front();
    // A tube's two open ends are both in the list; the run from the first uses up its pieces, so
    // the second is skipped.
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

// Returns the pieces in walking order, each with true when it is entered at side 0 and so followed
// in its own direction. Relies on nodes having at most two ends.
std::vector<std::pair<int, bool>> SolidExtraction::RunFrom(int end, std::vector<bool>& used) const {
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
    // Stops a walk that comes back to a piece already taken, which would otherwise circle without
    // end.
    if (used[ends_[end].piece]) break;
  }
  return run;
}

ExtractedCenterline SolidExtraction::PathOf(const std::vector<std::pair<int, bool>>& run) const {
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
      path.outer_radii.push_back(OuterRadius(run[i].first));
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
        // Adds the next piece's length instead of taking over its end value, because an arc may be
        // stored a turn away: 5 to 6 followed by -0.28 to 0.72 becomes 5 to 7.
        to += more.to - more.from;
      } else {
        // Walking backward, the next piece lies below this one: 40 to 100 followed by 0 to 40
        // becomes 0 to 100.
        from -= more.to - more.from;
      }
      ++next;
    }
    const CurveShape curve = AxisCurve(groups_[piece.group].axis, from, to);
    // The curve is built with rising parameters and turned afterwards, so that the path's curves
    // join end to start.
    path.curves.push_back(forward ? curve : Reversed(curve));
    path.outer_radii.push_back(OuterRadius(run[i].first));
    i = next;
  }
  for (const CurveShape& curve : path.curves) path.length += curve.Length();
  path.method = analytic && marched ? "mixed" : analytic ? "analytic" : "marched";
  return path;
}

// Groups stray faces that are linked through shared edges, each group with a box around its sample
// points. If strays 3 and 7 share an edge and 9 stands apart, the parts are {3, 7} and {9}.
std::vector<std::pair<std::vector<int>, Bnd_Box>> SolidExtraction::StrayParts() const {
  UnionFind joined(faces_.size());
  for (const EdgeRecord& edge : edges_) {
    for (int a : edge.faces) {
      for (int b : edge.faces) {
        if (faces_[a].stray && faces_[b].stray) joined.Unite(a, b);
      }
    }
  }
  std::map<std::size_t, std::size_t> part_of_root;
  std::vector<std::pair<std::vector<int>, Bnd_Box>> parts;
  for (int f = 0; f < static_cast<int>(faces_.size()); ++f) {
    if (!faces_[f].stray) continue;
    // The number of parts is read before a new one is added, so a fresh root gets the index of the
    // part created next.
    const auto [it, fresh] = part_of_root.emplace(joined.Find(f), parts.size());
    if (fresh) parts.emplace_back();
    auto& [part, box] = parts[it->second];
    part.push_back(f);
    // The box is captured under a new name because C++17 lambdas cannot capture a structured
    // binding directly.
    ForEachSample(f, [&box = box](const gp_Pnt& p) { box.Add(p); });
  }
  return parts;
}

// Keeps the paths with at least one end that is not loose, refuses when none is left, and reports
// each stray part as uncovered.
SolidExtraction::Result SolidExtraction::Served(std::vector<ExtractedCenterline> paths) const {
  const auto loose = [&](const Point3d& point) {
    return std::any_of(loose_ends_.begin(), loose_ends_.end(),
                       [&](const gp_Pnt& end) { return end.Distance(ToPnt(point)) <= tolerance_; });
  };
  Result result;
  // A path that runs into stray faces at both ends is a bore through a block, not a tube.
  for (ExtractedCenterline& path : paths) {
    if (!loose(path.curves.front().Start()) || !loose(path.curves.back().End())) result.paths.push_back(path);
  }
  if (result.paths.empty()) Refuse(stray_reason_.empty() ? "no stretch of its walls ends in a cap" : stray_reason_);
  for (const auto& [part, box] : StrayParts()) {
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    Uncovered uncovered;
    uncovered.low = Point3d{x0, y0, z0};
    uncovered.high = Point3d{x1, y1, z1};
    uncovered.reason = std::to_string(part.size()) + " flat face(s) from " + FormatPoint(uncovered.low) + " to " +
                       FormatPoint(uncovered.high) + " of " + name_ +
                       " meet other flat faces at an angle off the walls, where a tube's flat faces are end caps";
    Bnd_Box near = box;
    near.Enlarge(tolerance_);
    for (const gp_Pnt& end : loose_ends_) {
      if (!near.IsOut(end)) uncovered.reason += "; the centerline stops at them, at " + FormatPoint(ToPoint(end));
    }
    result.uncovered.push_back(uncovered);
  }
  return result;
}

double SolidExtraction::OuterRadius(int p) const {
  if (!pieces_[p].marched) return groups_[pieces_[p].group].reach;
  // Marched pieces come in the order of their marches.
  std::size_t march = 0;
  // The n-th marched piece belongs to the n-th stretch in marched_, so reordering either list
  // would give wrong radii. With marched pieces at positions 1 and 3, piece 3 counts one before it
  // and reads marched_[1].
  for (int q = 0; q < p; ++q) march += pieces_[q].marched ? 1 : 0;
  return marched_[march].reach;
}

// Expects from below to on a circle, since OCCT runs the arc from the first parameter up to the
// second; PathOf turns backward runs afterwards.
CurveShape SolidExtraction::AxisCurve(const Axis& axis, double from, double to) {
  if (!axis.circular) return CurveShape::Line(ToPoint(axis.Point(from)), ToPoint(axis.Point(to)));
  BRepBuilderAPI_MakeEdge edge(gp_Circ(axis.frame, axis.radius), from, to);
  if (!edge.IsDone()) throw KernelError("cannot make an arc of a torus's centre circle");
  return internal::CurveFromEdge(edge.Edge());
}

CurveShape SolidExtraction::Reversed(const CurveShape& curve) {
  return internal::CurveFromEdge(TopoDS::Edge(internal::EdgeOf(curve).Reversed()));
}

}  // namespace extraction::internal
