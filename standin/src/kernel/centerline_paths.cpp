// Free curves chained end to end into paths, split at branch points, and cut into pieces of equal arc length.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <GeomConvert.hxx>
#include <GeomConvert_ApproxCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Curve.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "geometry/chain_rules.h"
#include "kernel/kernel_internal.h"

namespace standin::kernel {
namespace {

using internal::Guarded;

// A whole number of pieces is kept when the length exceeds it by at most this share of max_length, so that rounding
// in the length never adds a piece.
constexpr double kPieceSlack = 1e-9;
// How closely a B-spline approximates a curve that has no exact B-spline form (mm).
constexpr double kBSplineApproximation = 1e-7;

// Three-argument std::hypot takes the root without squares that could overflow for far-off
// coordinates.
double Distance(const Point3d& a, const Point3d& b) { return std::hypot(a.X - b.X, a.Y - b.Y, a.Z - b.Z); }

// The curve passed in keeps its direction: Reversed() on the edge returns a copy with the opposite
// orientation over the same geometry. ChainCurves needs this for curves that run against their
// path.
CurveShape Reversed(const CurveShape& curve) {
  return Guarded("reversing a curve",
                 [&] { return internal::CurveFromEdge(TopoDS::Edge(internal::EdgeOf(curve).Reversed())); });
}

// Groups items by parent links, where an item that is its own parent is the root of its group. The
// root is also the smallest member: after Join(5, 3) and Join(3, 1), Find(5) returns 1.
class DisjointSets {
 public:
  explicit DisjointSets(std::size_t size) : parent_(size) { std::iota(parent_.begin(), parent_.end(), 0); }
  // Each step also links the visited item to its grandparent, which shortens later searches. The
  // item must be below the size given to the constructor, as nothing checks it.
  std::size_t Find(std::size_t item) {
    while (parent_[item] != item) item = parent_[item] = parent_[parent_[item]];
    return item;
  }
  void Join(std::size_t a, std::size_t b) {
    a = Find(a);
    b = Find(b);
    // Linking the larger root under the smaller keeps the smallest member as root, whatever the
    // order of the joins.
    if (a != b) parent_[std::max(a, b)] = std::min(a, b);
  }

 private:
  std::vector<std::size_t> parent_;
};

// The ends that lie within the tolerance of each other are one node. Pairs of ends of different curves that lie
// farther apart but within the near-miss reach are refused.
std::vector<std::size_t> NodesOfEnds(const std::vector<CurveShape>& curves, double tolerance) {
  // Curve i owns end 2 * i, its start, and end 2 * i + 1, its end. So end / 2 gives the curve and
  // end % 2 the side; ChainCurves relies on the same numbering.
  const std::size_t count = curves.size() * 2;
  std::vector<Point3d> points(count);
  std::vector<double> reach(count);
  double widest = tolerance;
  for (std::size_t i = 0; i < curves.size(); ++i) {
    points[2 * i] = curves[i].Start();
    points[2 * i + 1] = curves[i].End();
    reach[2 * i] = reach[2 * i + 1] = kNearMissFraction * curves[i].Length();
    widest = std::max(widest, reach[2 * i]);
  }
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), 0);
  // Sorting along X lets the sweep below compare each end with its near neighbours instead of with
  // all the others.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return points[a].X < points[b].X; });
  DisjointSets nodes(count);
  std::vector<std::pair<std::size_t, std::size_t>> near_misses;
  for (std::size_t i = 0; i < count; ++i) {
    // Two ends are at least as far apart as their X values, so past the widest limit a pair can
    // neither join nor be a near miss. With widest 0.5 and ends at X 0, 0.3 and 0.9, only the
    // first two are compared.
    for (std::size_t j = i + 1; j < count && points[order[j]].X - points[order[i]].X <= widest; ++j) {
      const std::size_t a = std::min(order[i], order[j]);
      const std::size_t b = std::max(order[i], order[j]);
      const double distance = Distance(points[a], points[b]);
      if (distance <= tolerance) {
        nodes.Join(a, b);
      } else if (a / 2 != b / 2 && distance <= std::min(reach[a], reach[b])) {
        // The shorter reach decides, so a long curve does not cause a refusal next to a short one:
        // with reaches 0.5 and 0.02, a gap of 0.1 is no near miss. The pair is only noted here,
        // because a later join may still bring both ends into one node.
        near_misses.emplace_back(a, b);
      }
    }
  }
  // Ends that a third end joins into one node meet, however far apart they are themselves.
  std::sort(near_misses.begin(), near_misses.end());
  // The pairs are in ascending order, so the error names the lowest-numbered pair and not the one
  // the sweep along X happened to meet first.
  for (const auto& [a, b] : near_misses) {
    if (nodes.Find(a) == nodes.Find(b)) continue;
    const auto vec3 = [](const Point3d& p) { return geometry::Vec3{p.X, p.Y, p.Z}; };
    throw std::invalid_argument("curves " + std::to_string(a / 2) + " and " + std::to_string(b / 2) + " do not meet: " +
                                geometry::JointGapMessage(vec3(points[a]), vec3(points[b]), tolerance));
  }
  std::vector<std::size_t> node_of(count);
  // A node's number is the smallest end in it, so node numbers have gaps but stay below the number
  // of ends.
  for (std::size_t i = 0; i < count; ++i) node_of[i] = nodes.Find(i);
  return node_of;
}

}  // namespace

// Each path grows from the lowest-numbered curve not yet used, which keeps its own direction and
// sets that of the path. The negated comparison also refuses a NaN tolerance. No curves give no
// paths and no branch points.
ChainedCurves ChainCurves(const std::vector<CurveShape>& curves, double tolerance) {
  if (!(tolerance > 0) || !std::isfinite(tolerance)) throw std::invalid_argument("the tolerance must be positive");
  const std::vector<std::size_t> node_of = NodesOfEnds(curves, tolerance);
  const std::size_t end_count = node_of.size();
  // The curve ends at each node, in the order of the curves.
  std::vector<std::vector<std::size_t>> ends_at(end_count);
  // Indexed by node number, so the entries of ends that are not the smallest of their node stay
  // empty.
  for (std::size_t end = 0; end < end_count; ++end) ends_at[node_of[end]].push_back(end);

  ChainedCurves chained;
  std::vector<bool> used(curves.size(), false);
  std::vector<std::size_t> path_of(curves.size());
  // The one other unused curve end at the node of `end`, when the node joins exactly two ends.
  const auto continuation = [&](std::size_t end) -> std::optional<std::size_t> {
    const std::vector<std::size_t>& here = ends_at[node_of[end]];
    // One end alone is a free end, and three or more make a branch point; a path stops at either.
    if (here.size() != 2) return std::nullopt;
    const std::size_t other = here[0] == end ? here[1] : here[0];
    // This ends the walk round a ring when it comes back to the first curve. It also covers a
    // single curve whose own two ends meet, since that curve is already marked as used.
    if (used[other / 2]) return std::nullopt;
    return other;
  };
  for (std::size_t first = 0; first < curves.size(); ++first) {
    if (used[first]) continue;
    const std::size_t path_index = chained.paths.size();
    CurvePath path;
    used[first] = true;
    path_of[first] = path_index;
    path.curves.push_back(curves[first]);
    // Forward from the first curve's end: each next curve starts where the path ends.
    std::size_t tail = 2 * first + 1;
    while (const std::optional<std::size_t> next = continuation(tail)) {
      const std::size_t curve = *next / 2;
      // If curve 0 runs A to B and curve 1 runs C to B, tail 1 leads to end 3. That is the end of
      // curve 1, so the curve is added reversed and the tail becomes 2, its start at C.
      const bool starts_here = *next % 2 == 0;
      used[curve] = true;
      path_of[curve] = path_index;
      path.curves.push_back(starts_here ? curves[curve] : Reversed(curves[curve]));
      tail = starts_here ? 2 * curve + 1 : 2 * curve;
    }
    // Backward from the first curve's start: each curve before ends where the path starts.
    std::size_t head = 2 * first;
    std::vector<CurveShape> before;
    // After a ring this loop adds nothing, because the forward walk has used all of its curves.
    while (const std::optional<std::size_t> previous = continuation(head)) {
      const std::size_t curve = *previous / 2;
      const bool ends_here = *previous % 2 == 1;
      used[curve] = true;
      path_of[curve] = path_index;
      before.push_back(ends_here ? curves[curve] : Reversed(curves[curve]));
      head = ends_here ? 2 * curve : 2 * curve + 1;
    }
    // The curves were collected outward from the first one, so they go in front in reverse order.
    path.curves.insert(path.curves.begin(), before.rbegin(), before.rend());
    // The count of two keeps a loop that starts and ends at a branch point open, since a further
    // curve end meets it there.
    path.closed = node_of[head] == node_of[tail] && ends_at[node_of[head]].size() == 2;
    chained.paths.push_back(std::move(path));
  }

  // Nodes with three or more ends become branch points; the empty entries are skipped by the same
  // test.
  for (std::size_t node = 0; node < end_count; ++node) {
    const std::vector<std::size_t>& here = ends_at[node];
    if (here.size() < 3) continue;
    BranchPoint branch;
    Point3d sum{0, 0, 0};
    for (const std::size_t end : here) {
      const Point3d p = end % 2 == 0 ? curves[end / 2].Start() : curves[end / 2].End();
      sum = Point3d{sum.X + p.X, sum.Y + p.Y, sum.Z + p.Z};
      branch.paths.push_back(path_of[end / 2]);
    }
    const double n = static_cast<double>(here.size());
    branch.point = Point3d{sum.X / n, sum.Y / n, sum.Z / n};
    // A loop that leaves and re-enters the node lists its path twice, and std::unique drops only
    // neighbouring duplicates: 2, 0, 2 is sorted to 0, 2, 2 and becomes 0, 2.
    std::sort(branch.paths.begin(), branch.paths.end());
    branch.paths.erase(std::unique(branch.paths.begin(), branch.paths.end()), branch.paths.end());
    chained.branch_points.push_back(std::move(branch));
  }
  return chained;
}

double PieceCount(const CurveShape& curve, double max_length) {
  if (!(max_length > 0) || !std::isfinite(max_length)) {
    throw std::invalid_argument("the maximum segment length must be a positive finite number");
  }
  // With a max_length of 10, a length of 30.000000001 gives 3 pieces and 30.1 gives 4. A length of
  // zero still gives one piece through the maximum below.
  const double pieces = std::ceil(curve.Length() / max_length - kPieceSlack);
  return std::max(1.0, pieces);
}

geometry::BSplineCurve BSplineOf(const CurveShape& curve) {
  return Guarded("expressing a curve as a B-spline", [&] {
    double first = 0;
    double last = 0;
    const Handle(Geom_Curve) geometry = BRep_Tool::Curve(internal::EdgeOf(curve), first, last);
    Handle(Geom_BSplineCurve) bspline;
    if (const auto given = Handle(Geom_BSplineCurve)::DownCast(geometry)) {
      // The copy is needed because SetNotPeriodic and Segment change the curve in place, and the
      // edge still uses the original.
      bspline = Handle(Geom_BSplineCurve)::DownCast(given->Copy());
      if (bspline->IsPeriodic()) bspline->SetNotPeriodic();
      // Cuts the copy down to the edge's range when the edge covers only part of its curve.
      if (first > bspline->FirstParameter() || last < bspline->LastParameter()) bspline->Segment(first, last);
    } else {
      const Handle(Geom_TrimmedCurve) trimmed = new Geom_TrimmedCurve(geometry, first, last);
      try {
        bspline = GeomConvert::CurveToBSplineCurve(trimmed);
      } catch (const Standard_Failure&) {
        // A failed exact conversion is not an error yet: the null handle leads to the
        // approximation below.
        bspline.Nullify();
      }
      if (bspline.IsNull()) {
        GeomConvert_ApproxCurve approximation(trimmed, kBSplineApproximation, GeomAbs_C2, 1000, 14);
        if (!approximation.HasResult()) throw KernelError("cannot express the curve as a B-spline");
        bspline = approximation.Curve();
      }
      if (bspline->IsPeriodic()) bspline->SetNotPeriodic();
    }
    geometry::BSplineCurve result;
    result.degree = bspline->Degree();
    for (int i = 1; i <= bspline->NbPoles(); ++i) {
      const gp_Pnt pole = bspline->Pole(i);
      result.poles.push_back({pole.X(), pole.Y(), pole.Z()});
      // The weights stay empty for a non-rational curve; otherwise there is one for each pole.
      if (bspline->IsRational()) result.weights.push_back(bspline->Weight(i));
    }
    for (int i = 1; i <= bspline->NbKnots(); ++i) {
      // Knots are listed once each, with their repeats in multiplicities. Both Open CASCADE lists
      // count from 1.
      result.knots.push_back(bspline->Knot(i));
      result.multiplicities.push_back(bspline->Multiplicity(i));
    }
    return result;
  });
}

std::vector<CurveShape> SplitByArcLength(const CurveShape& curve, std::size_t pieces) {
  if (pieces == 0) throw std::invalid_argument("a curve splits into at least one piece");
  if (pieces == 1) return {curve};
  return Guarded("splitting a curve by arc length", [&] {
    double first = 0;
    double last = 0;
    const Handle(Geom_Curve) geometry = BRep_Tool::Curve(internal::EdgeOf(curve), first, last);
    const GeomAdaptor_Curve adaptor(geometry, first, last);
    // A length of 10 in 4 pieces gives a step of 2.5 and five cuts, the two ends of the range
    // included.
    const double step = curve.Length() / static_cast<double>(pieces);
    std::vector<double> cuts{first};
    for (std::size_t i = 1; i < pieces; ++i) {
      // Each cut is measured one step on from the cut before it. The tolerance grows with the
      // length for curves longer than 1.
      GCPnts_AbscissaPoint abscissa(1e-12 * std::max(1.0, curve.Length()), adaptor, step, cuts.back());
      if (!abscissa.IsDone()) throw KernelError("cannot find the point at that length along the curve");
      cuts.push_back(abscissa.Parameter());
    }
    // The last cut is the edge's own end parameter, not a computed one, so rounding in the steps
    // cannot move the end of the last piece.
    cuts.push_back(last);
    std::vector<CurveShape> result;
    result.reserve(pieces);
    for (std::size_t i = 0; i < pieces; ++i) {
      // Neighbouring pieces share a cut parameter on the same geometry, so they meet without a
      // gap.
      BRepBuilderAPI_MakeEdge make_edge(geometry, cuts[i], cuts[i + 1]);
      if (!make_edge.IsDone()) throw KernelError("cannot make an edge of a piece of the curve");
      result.push_back(internal::CurveFromEdge(make_edge.Edge()));
    }
    return result;
  });
}

}  // namespace standin::kernel
