// Free curves chained end to end into paths, split at branch points, and cut into pieces of equal arc length.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <GeomConvert.hxx>
#include <GeomConvert_ApproxCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Curve.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <IntCurvesFace_ShapeIntersector.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <gp_Ax2.hxx>
#include <gp_Lin.hxx>
#include <memory>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "geometry/chain_rules.h"
#include "kernel/kernel_internal.h"

namespace kernel {
namespace {

using internal::Guarded;

// A whole number of pieces is kept when the length exceeds it by at most this share of max_length, so that rounding
// in the length never adds a piece.
constexpr double kPieceSlack = 1e-9;
// How closely a B-spline approximates a curve that has no exact B-spline form (mm).
constexpr double kBSplineApproximation = 1e-7;

double Distance(const Point3d& a, const Point3d& b) { return std::hypot(a.X - b.X, a.Y - b.Y, a.Z - b.Z); }

CurveShape Reversed(const CurveShape& curve) {
  return Guarded("reversing a curve",
                 [&] { return internal::CurveFromEdge(TopoDS::Edge(internal::EdgeOf(curve).Reversed())); });
}

class DisjointSets {
 public:
  explicit DisjointSets(std::size_t size) : parent_(size) { std::iota(parent_.begin(), parent_.end(), 0); }
  std::size_t Find(std::size_t item) {
    while (parent_[item] != item) item = parent_[item] = parent_[parent_[item]];
    return item;
  }
  void Join(std::size_t a, std::size_t b) {
    a = Find(a);
    b = Find(b);
    if (a != b) parent_[std::max(a, b)] = std::min(a, b);
  }

 private:
  std::vector<std::size_t> parent_;
};

// The ends that lie within the tolerance of each other are one node. Pairs of ends of different curves that lie
// farther apart but within the near-miss reach are refused.
std::vector<std::size_t> NodesOfEnds(const std::vector<CurveShape>& curves, double tolerance) {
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
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return points[a].X < points[b].X; });
  DisjointSets nodes(count);
  std::vector<std::pair<std::size_t, std::size_t>> near_misses;
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t j = i + 1; j < count && points[order[j]].X - points[order[i]].X <= widest; ++j) {
      const std::size_t a = std::min(order[i], order[j]);
      const std::size_t b = std::max(order[i], order[j]);
      const double distance = Distance(points[a], points[b]);
      if (distance <= tolerance) {
        nodes.Join(a, b);
      } else if (a / 2 != b / 2 && distance <= std::min(reach[a], reach[b])) {
        near_misses.emplace_back(a, b);
      }
    }
  }
  // Ends that a third end joins into one node meet, however far apart they are themselves.
  std::sort(near_misses.begin(), near_misses.end());
  for (const auto& [a, b] : near_misses) {
    if (nodes.Find(a) == nodes.Find(b)) continue;
    const auto vec3 = [](const Point3d& p) { return geometry::Vec3{p.X, p.Y, p.Z}; };
    throw std::invalid_argument("curves " + std::to_string(a / 2) + " and " + std::to_string(b / 2) + " do not meet: " +
                                geometry::JointGapMessage(vec3(points[a]), vec3(points[b]), tolerance));
  }
  std::vector<std::size_t> node_of(count);
  for (std::size_t i = 0; i < count; ++i) node_of[i] = nodes.Find(i);
  return node_of;
}

// How the curve ends meet: the node of each end (end 2i is curve i's start, 2i + 1 its end), and the ends at each
// node in the order of the curves.
struct EndGraph {
  std::vector<std::size_t> node_of;
  std::vector<std::vector<std::size_t>> ends_at;
};

EndGraph EndGraphOf(std::vector<std::size_t> node_of) {
  EndGraph graph{std::move(node_of), {}};
  graph.ends_at.resize(graph.node_of.size());
  for (std::size_t end = 0; end < graph.node_of.size(); ++end) graph.ends_at[graph.node_of[end]].push_back(end);
  return graph;
}

// Which curves the paths traced so far hold, and the path of each.
struct PathMembership {
  std::vector<bool> used;
  std::vector<std::size_t> path_of;
};

void TakeCurve(std::size_t curve, std::size_t path_index, PathMembership& membership) {
  membership.used[curve] = true;
  membership.path_of[curve] = path_index;
}

// The one other unused curve end at the node of `end`, when the node joins exactly two ends.
std::optional<std::size_t> ContinuationOf(std::size_t end, const EndGraph& graph, const PathMembership& membership) {
  const std::vector<std::size_t>& here = graph.ends_at[graph.node_of[end]];
  if (here.size() != 2) return std::nullopt;
  const std::size_t other = here[0] == end ? here[1] : here[0];
  if (membership.used[other / 2]) return std::nullopt;
  return other;
}

// Walks on from the path end `end` over the curves that continue it, taking each for the path `path_index`, and
// leaves `end` at the last end reached. Walking `forward` (from the path's end), each next curve starts where the path
// ends; walking backward (from its start), each curve ends where the path starts. Returns the curves in the order
// met, each in the path's direction.
std::vector<CurveShape> WalkFrom(std::size_t& end, bool forward, std::size_t path_index,
                                 const std::vector<CurveShape>& curves, const EndGraph& graph,
                                 PathMembership& membership) {
  std::vector<CurveShape> met;
  while (const std::optional<std::size_t> next = ContinuationOf(end, graph, membership)) {
    const std::size_t curve = *next / 2;
    const bool meets_at_start = *next % 2 == 0;
    TakeCurve(curve, path_index, membership);
    met.push_back(meets_at_start == forward ? curves[curve] : Reversed(curves[curve]));
    end = meets_at_start ? 2 * curve + 1 : 2 * curve;
  }
  return met;
}

// The path through the unused curve `first`: the curves that continue it at either end while their nodes join just two
// ends, in order and direction; closed when its two ends meet at such a node.
CurvePath TracePath(std::size_t first, std::size_t path_index, const std::vector<CurveShape>& curves,
                    const EndGraph& graph, PathMembership& membership) {
  CurvePath path;
  TakeCurve(first, path_index, membership);
  path.curves.push_back(curves[first]);
  std::size_t tail = 2 * first + 1;
  const std::vector<CurveShape> after = WalkFrom(tail, /*forward=*/true, path_index, curves, graph, membership);
  path.curves.insert(path.curves.end(), after.begin(), after.end());
  std::size_t head = 2 * first;
  const std::vector<CurveShape> before = WalkFrom(head, /*forward=*/false, path_index, curves, graph, membership);
  path.curves.insert(path.curves.begin(), before.rbegin(), before.rend());
  path.closed = graph.node_of[head] == graph.node_of[tail] && graph.ends_at[graph.node_of[head]].size() == 2;
  return path;
}

// The branch point where the curve ends `here` (three or more) meet: their mean point and the paths they belong to,
// each once in ascending order.
BranchPoint BranchPointOf(const std::vector<std::size_t>& here, const std::vector<CurveShape>& curves,
                          const std::vector<std::size_t>& path_of) {
  BranchPoint branch;
  Point3d sum{0, 0, 0};
  for (const std::size_t end : here) {
    const Point3d p = end % 2 == 0 ? curves[end / 2].Start() : curves[end / 2].End();
    sum = Point3d{sum.X + p.X, sum.Y + p.Y, sum.Z + p.Z};
    branch.paths.push_back(path_of[end / 2]);
  }
  const double n = static_cast<double>(here.size());
  branch.point = Point3d{sum.X / n, sum.Y / n, sum.Z / n};
  std::sort(branch.paths.begin(), branch.paths.end());
  branch.paths.erase(std::unique(branch.paths.begin(), branch.paths.end()), branch.paths.end());
  return branch;
}

// The B-spline of a curve that is one already: a copy, made non-periodic and cut to the edge's parameter range.
Handle(Geom_BSplineCurve) TrimmedBSpline(const Handle(Geom_BSplineCurve) & given, double first, double last) {
  Handle(Geom_BSplineCurve) bspline = Handle(Geom_BSplineCurve)::DownCast(given->Copy());
  if (bspline->IsPeriodic()) bspline->SetNotPeriodic();
  if (first > bspline->FirstParameter() || last < bspline->LastParameter()) bspline->Segment(first, last);
  return bspline;
}

// The B-spline of another curve over the parameter range: its exact form when it has one, else an approximation.
Handle(Geom_BSplineCurve) ConvertedToBSpline(const Handle(Geom_Curve) & carrier, double first, double last) {
  const Handle(Geom_TrimmedCurve) trimmed = new Geom_TrimmedCurve(carrier, first, last);
  Handle(Geom_BSplineCurve) bspline;
  try {
    bspline = GeomConvert::CurveToBSplineCurve(trimmed);
  } catch (const Standard_Failure&) {
    bspline.Nullify();
  }
  if (bspline.IsNull()) {
    GeomConvert_ApproxCurve approximation(trimmed, kBSplineApproximation, GeomAbs_C2, 1000, 14);
    if (!approximation.HasResult()) throw KernelError("cannot express the curve as a B-spline");
    bspline = approximation.Curve();
  }
  if (bspline->IsPeriodic()) bspline->SetNotPeriodic();
  return bspline;
}

// How many pieces of equal arc length each curve is tested at, and in how many directions normal to it.
constexpr int kOutsideTestPieces = 16;
// The most threads that test points, and the fewest points worth a thread of their own.
constexpr std::size_t kMaxTestThreads = 8;
constexpr std::size_t kPointsPerThread = 4;
constexpr int kBoreRays = 8;

// Whether points lie in one of the body's solids or on one within the tolerance; each solid's classifier is loaded
// once for all the points asked about.
class MaterialTest {
 public:
  explicit MaterialTest(const TopoDS_Shape& body) {
    for (TopExp_Explorer explorer(body, TopAbs_SOLID); explorer.More(); explorer.Next()) {
      classifiers_.push_back(std::make_unique<BRepClass3d_SolidClassifier>(explorer.Current()));
    }
  }

  bool Holds(const gp_Pnt& point, double tolerance) {
    for (const auto& classifier : classifiers_) {
      classifier->Perform(point, tolerance);
      if (classifier->State() == TopAbs_IN || classifier->State() == TopAbs_ON) return true;
    }
    return false;
  }

 private:
  std::vector<std::unique_ptr<BRepClass3d_SolidClassifier>> classifiers_;
};

// Whether rays from the point in every one of kBoreRays directions normal to the tangent meet the body.
bool Enclosed(IntCurvesFace_ShapeIntersector& faces, const gp_Pnt& point, const gp_Dir& tangent) {
  const gp_Dir first = gp_Ax2(point, tangent).XDirection();
  const gp_Dir second = tangent.Crossed(first);
  for (int k = 0; k < kBoreRays; ++k) {
    const double angle = 2 * M_PI * k / kBoreRays;
    const gp_Dir direction(gp_Vec(first) * std::cos(angle) + gp_Vec(second) * std::sin(angle));
    faces.Perform(gp_Lin(point, direction), 0.0, Precision::Infinite());
    if (!faces.IsDone() || faces.NbPnt() == 0) return false;
  }
  return true;
}

}  // namespace

std::optional<PointOutside> FirstPointOutside(const std::vector<CurveShape>& curves, const SolidShape& body,
                                              double tolerance) {
  if (!(tolerance > 0) || !std::isfinite(tolerance)) throw std::invalid_argument("the tolerance must be positive");
  struct TestPoint {
    std::size_t curve;
    Point3d at;
    Vector3d along;
  };
  std::vector<TestPoint> points;
  for (std::size_t i = 0; i < curves.size(); ++i) {
    for (int k = 0; k <= kOutsideTestPieces; ++k) {
      const double fraction = static_cast<double>(k) / kOutsideTestPieces;
      points.push_back({i, curves[i].PointAtLengthFraction(fraction), curves[i].TangentAtLengthFraction(fraction)});
    }
  }
  // The points are tested on several threads, each with its own classifiers and intersector over the body, which
  // they only read; a point on a freeform wall costs milliseconds.
  const TopoDS_Shape& shape = internal::ShapeOf(body);
  std::vector<char> outside(points.size(), 0);
  std::atomic<std::size_t> next{0};
  const auto test_some = [&] {
    Guarded("testing curves against a body", [&] {
      IntCurvesFace_ShapeIntersector faces;
      faces.Load(shape, tolerance);
      MaterialTest material(shape);
      for (std::size_t p = next++; p < points.size(); p = next++) {
        const gp_Pnt point(points[p].at.X, points[p].at.Y, points[p].at.Z);
        const Vector3d& along = points[p].along;
        const bool out =
            !material.Holds(point, tolerance) && !Enclosed(faces, point, gp_Dir(along.X, along.Y, along.Z));
        outside[p] = out ? 1 : 0;
      }
    });
  };
  const std::size_t threads = std::min<std::size_t>({kMaxTestThreads, std::max(1U, std::thread::hardware_concurrency()),
                                                     (points.size() + kPointsPerThread - 1) / kPointsPerThread});
  std::vector<std::exception_ptr> failures(threads);
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < threads; ++t) {
    helpers.emplace_back([&, t] {
      try {
        test_some();
      } catch (...) {
        failures[t] = std::current_exception();
      }
    });
  }
  try {
    test_some();
  } catch (...) {
    failures[0] = std::current_exception();
  }
  for (std::thread& helper : helpers) helper.join();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  for (std::size_t p = 0; p < points.size(); ++p) {
    if (outside[p] != 0) return PointOutside{points[p].curve, points[p].at};
  }
  return std::nullopt;
}

namespace {

// How far beyond the radius round a point the body may go on ahead of it and still be the end of that stretch.
constexpr double kEndReach = 1.5;

// Where the material of the body that holds the point, or surrounds the bore it lies in, ends along the ray: the first
// crossing for a point in the material, the second for a point in a bore (into the wall, then out of it). Nothing
// where the ray leaves no such material.
std::optional<double> MaterialEndAlong(IntCurvesFace_ShapeIntersector& faces, const gp_Pnt& point,
                                       const gp_Dir& direction, bool in_material, double tolerance) {
  faces.Perform(gp_Lin(point, direction), tolerance, Precision::Infinite());
  if (!faces.IsDone()) return std::nullopt;
  std::vector<double> crossings;
  for (int i = 1; i <= faces.NbPnt(); ++i) crossings.push_back(faces.WParameter(i));
  std::sort(crossings.begin(), crossings.end());
  // Crossings closer than the tolerance are one (a ray through an edge meets both faces there).
  crossings.erase(
      std::unique(crossings.begin(), crossings.end(), [&](double a, double b) { return std::abs(a - b) <= tolerance; }),
      crossings.end());
  const std::size_t wanted = in_material ? 0 : 1;
  if (crossings.size() <= wanted) return std::nullopt;
  return crossings[wanted];
}

}  // namespace

std::optional<Point3d> EndOfBodyAhead(const SolidShape& body, const Point3d& point, const Vector3d& direction,
                                      double tolerance) {
  if (!(tolerance > 0) || !std::isfinite(tolerance)) throw std::invalid_argument("the tolerance must be positive");
  return Guarded("finding where a body ends", [&]() -> std::optional<Point3d> {
    const TopoDS_Shape& shape = internal::ShapeOf(body);
    const gp_Pnt from(point.X, point.Y, point.Z);
    const gp_Vec along(direction.X, direction.Y, direction.Z);
    if (along.Magnitude() <= 0) return std::nullopt;
    const gp_Dir ahead(along);
    bool in_material = false;
    for (TopExp_Explorer explorer(shape, TopAbs_SOLID); explorer.More(); explorer.Next()) {
      BRepClass3d_SolidClassifier classifier(explorer.Current(), from, tolerance);
      if (classifier.State() == TopAbs_ON) return std::nullopt;
      in_material = in_material || classifier.State() == TopAbs_IN;
    }
    IntCurvesFace_ShapeIntersector faces;
    faces.Load(shape, tolerance);
    // The radius round the point: the farthest that rays normal to the direction go before they leave the material.
    const gp_Dir first = gp_Ax2(from, ahead).XDirection();
    const gp_Dir second = ahead.Crossed(first);
    double radius = 0;
    for (int k = 0; k < kBoreRays; ++k) {
      const double angle = 2 * M_PI * k / kBoreRays;
      const gp_Dir sideways(gp_Vec(first) * std::cos(angle) + gp_Vec(second) * std::sin(angle));
      const std::optional<double> reach = MaterialEndAlong(faces, from, sideways, in_material, tolerance);
      if (!reach) return std::nullopt;
      radius = std::max(radius, *reach);
    }
    const std::optional<double> end = MaterialEndAlong(faces, from, ahead, in_material, tolerance);
    if (!end || *end > kEndReach * radius) return std::nullopt;
    const gp_Pnt at = from.Translated(gp_Vec(ahead) * *end);
    return Point3d{at.X(), at.Y(), at.Z()};
  });
}

ChainedCurves ChainCurves(const std::vector<CurveShape>& curves, double tolerance) {
  if (!(tolerance > 0) || !std::isfinite(tolerance)) throw std::invalid_argument("the tolerance must be positive");
  const EndGraph graph = EndGraphOf(NodesOfEnds(curves, tolerance));
  ChainedCurves chained;
  PathMembership membership{std::vector<bool>(curves.size(), false), std::vector<std::size_t>(curves.size())};
  for (std::size_t first = 0; first < curves.size(); ++first) {
    if (membership.used[first]) continue;
    chained.paths.push_back(TracePath(first, chained.paths.size(), curves, graph, membership));
  }
  for (const std::vector<std::size_t>& here : graph.ends_at) {
    if (here.size() >= 3) chained.branch_points.push_back(BranchPointOf(here, curves, membership.path_of));
  }
  return chained;
}

double PieceCount(const CurveShape& curve, double max_length) {
  if (!(max_length > 0) || !std::isfinite(max_length)) {
    throw std::invalid_argument("the maximum segment length must be a positive finite number");
  }
  const double pieces = std::ceil(curve.Length() / max_length - kPieceSlack);
  return std::max(1.0, pieces);
}

geometry::BSplineCurve BSplineOf(const CurveShape& curve) {
  return Guarded("expressing a curve as a B-spline", [&] {
    double first = 0;
    double last = 0;
    const Handle(Geom_Curve) geometry = BRep_Tool::Curve(internal::EdgeOf(curve), first, last);
    const auto given = Handle(Geom_BSplineCurve)::DownCast(geometry);
    return internal::DescriptionOf(
        *(given ? TrimmedBSpline(given, first, last) : ConvertedToBSpline(geometry, first, last)));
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
    const double step = curve.Length() / static_cast<double>(pieces);
    std::vector<double> cuts{first};
    for (std::size_t i = 1; i < pieces; ++i) {
      GCPnts_AbscissaPoint abscissa(1e-12 * std::max(1.0, curve.Length()), adaptor, step, cuts.back());
      if (!abscissa.IsDone()) throw KernelError("cannot find the point at that length along the curve");
      cuts.push_back(abscissa.Parameter());
    }
    cuts.push_back(last);
    std::vector<CurveShape> result;
    result.reserve(pieces);
    for (std::size_t i = 0; i < pieces; ++i) {
      BRepBuilderAPI_MakeEdge make_edge(geometry, cuts[i], cuts[i + 1]);
      if (!make_edge.IsDone()) throw KernelError("cannot make an edge of a piece of the curve");
      result.push_back(internal::CurveFromEdge(make_edge.Edge()));
    }
    return result;
  });
}

}  // namespace kernel
