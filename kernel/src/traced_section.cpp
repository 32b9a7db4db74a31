#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <algorithm>
#include <cmath>
#include <gp_Pln.hxx>
#include <gp_Pnt2d.hxx>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "kernel/kernel_internal.h"
#include "kernel/section_faces.h"

namespace kernel::internal {

namespace {

// Each interval of the surface's second-order continuity is sampled at this many steps, and each direction of the
// face at no fewer than kLeastSteps in all: the grid on which the plane's curves are found. The grid only finds the
// curves; their points between its lines are solved on the surface.
constexpr int kStepsPerInterval = 2;
constexpr int kLeastSteps = 16;
// Where a point of the curve lies within this share of the face's size of the cubic piece through its neighbours,
// the piece stands for the curve there.
constexpr double kRelativeDeviation = 1e-10;
// Pieces are halved at most this many times.
constexpr int kMostHalvings = 16;
// The plane's distance along the surface changes by less than this share of the surface's own rate where it
// touches the surface: no transversal cut there.
constexpr double kLeastSlope = 1e-9;

// The signed distance from the plane of the face's surface, and its derivatives in the surface's parameters.
class PlaneDistance {
 public:
  PlaneDistance(const BRepAdaptor_Surface& surface, const gp_Pln& plane)
      : surface_(surface), origin_(plane.Location().XYZ()), normal_(plane.Axis().Direction().XYZ()) {}

  double At(const gp_Pnt2d& uv) const { return normal_.Dot(surface_.Value(uv.X(), uv.Y()).XYZ() - origin_); }
  double At(const gp_Pnt2d& uv, gp_Pnt& point) const {
    point = surface_.Value(uv.X(), uv.Y());
    return normal_.Dot(point.XYZ() - origin_);
  }

  struct Local {
    double distance;
    double du;
    double dv;
    gp_Pnt point;
    gp_Vec tangent;  // of the plane's curve: along the plane and the surface
    bool transversal;
  };

  Local LocalAt(const gp_Pnt2d& uv) const {
    gp_Pnt point;
    gp_Vec su;
    gp_Vec sv;
    surface_.D1(uv.X(), uv.Y(), point, su, sv);
    Local local{
        normal_.Dot(point.XYZ() - origin_), normal_.Dot(su.XYZ()), normal_.Dot(sv.XYZ()), point, gp_Vec(), false};
    const gp_Vec along = gp_Vec(normal_).Crossed(su.Crossed(sv));
    const double rate = su.Magnitude() + sv.Magnitude();
    local.transversal = std::abs(local.du) + std::abs(local.dv) > kLeastSlope * rate && along.Magnitude() > 0;
    if (along.Magnitude() > 0) local.tangent = along.Normalized();
    return local;
  }

 private:
  const BRepAdaptor_Surface& surface_;
  gp_XYZ origin_;
  gp_XYZ normal_;
};

// The root of the distance on the parameter segment from a to b, where it changes sign (fa < 0 <= fb or the
// reverse): a bracketing secant (Illinois) search down to rounding.
gp_Pnt2d RootOnSegment(const PlaneDistance& distance, gp_Pnt2d a, double fa, gp_Pnt2d b, double fb) {
  if (fa == 0) return a;
  if (fb == 0) return b;
  int side = 0;
  gp_Pnt2d c = a;
  for (int i = 0; i < 100; ++i) {
    const double t = fa / (fa - fb);
    c = gp_Pnt2d(a.XY() + (b.XY() - a.XY()) * t);
    const double fc = distance.At(c);
    if (fc == 0 || a.Distance(b) <= 1e-15 * (1 + std::abs(a.X()) + std::abs(a.Y()))) break;
    if ((fc < 0) == (fa < 0)) {
      a = c;
      fa = fc;
      if (side == -1) fb /= 2;
      side = -1;
    } else {
      b = c;
      fb = fc;
      if (side == 1) fa /= 2;
      side = 1;
    }
  }
  return c;
}

// A point of the plane's curve near `uv`, reached by Newton steps along the distance's gradient until the distance
// is at most `zero`.
std::optional<gp_Pnt2d> OntoCurve(const PlaneDistance& distance, gp_Pnt2d uv, double zero) {
  for (int i = 0; i < 30; ++i) {
    const PlaneDistance::Local local = distance.LocalAt(uv);
    if (std::abs(local.distance) <= zero) return uv;
    const double slope = local.du * local.du + local.dv * local.dv;
    if (!local.transversal || slope == 0) return std::nullopt;
    uv = gp_Pnt2d(uv.X() - local.distance * local.du / slope, uv.Y() - local.distance * local.dv / slope);
  }
  return std::nullopt;
}

// The grid values of one direction: the ends of the continuity intervals, each interval cut into steps.
std::vector<double> GridValues(const BRepAdaptor_Surface& surface, bool u_direction, double first, double last) {
  const int intervals = u_direction ? surface.NbUIntervals(GeomAbs_C2) : surface.NbVIntervals(GeomAbs_C2);
  TColStd_Array1OfReal ends(1, intervals + 1);
  if (u_direction) {
    surface.UIntervals(ends, GeomAbs_C2);
  } else {
    surface.VIntervals(ends, GeomAbs_C2);
  }
  std::vector<double> breaks = {first};
  for (int i = ends.Lower(); i <= ends.Upper(); ++i) {
    if (ends(i) > first && ends(i) < last) breaks.push_back(ends(i));
  }
  breaks.push_back(last);
  const int per_interval = std::max(kStepsPerInterval, (kLeastSteps + static_cast<int>(breaks.size()) - 2) /
                                                           std::max(1, static_cast<int>(breaks.size()) - 1));
  std::vector<double> values;
  for (std::size_t i = 0; i + 1 < breaks.size(); ++i) {
    for (int k = 0; k < per_interval; ++k) values.push_back(breaks[i] + (breaks[i + 1] - breaks[i]) * k / per_interval);
  }
  values.push_back(last);
  return values;
}

// A point of the traced curve: its parameters, position and unit tangent.
struct CurvePoint {
  gp_Pnt2d uv;
  gp_Pnt point;
  gp_Vec tangent;
};

// The cubic from a to b with the given end tangents, its control points set back from the ends as for a circular
// arc through both: exact for circles, and of sixth order in the step for any smooth curve.
void CubicBetween(const CurvePoint& a, const CurvePoint& b, gp_Pnt control[4]) {
  const gp_Vec chord(a.point, b.point);
  const double length = chord.Magnitude();
  const double turn = a.tangent.Angle(b.tangent);
  const double reach = turn > 1e-8 ? 4.0 / 3.0 * std::tan(turn / 4) * length / (2 * std::sin(turn / 2)) : length / 3;
  control[0] = a.point;
  control[1] = a.point.Translated(a.tangent * reach);
  control[2] = b.point.Translated(-b.tangent * reach);
  control[3] = b.point;
}

gp_Pnt CubicValue(const gp_Pnt control[4], double t) {
  const double s = 1 - t;
  return gp_Pnt(control[0].XYZ() * (s * s * s) + control[1].XYZ() * (3 * s * s * t) +
                control[2].XYZ() * (3 * s * t * t) + control[3].XYZ() * (t * t * t));
}

class Tracer {
 public:
  Tracer(const PlaneDistance& distance, double zero, double deviation)
      : distance_(distance), zero_(zero), deviation_(deviation) {}

  std::optional<CurvePoint> PointAt(const gp_Pnt2d& uv) const {
    const PlaneDistance::Local local = distance_.LocalAt(uv);
    if (!local.transversal) return std::nullopt;
    return CurvePoint{uv, local.point, local.tangent};
  }

  // The point of the curve reached from the parameters at that fraction of the way from a to b, its tangent
  // running on from a to b.
  std::optional<CurvePoint> CurvePointNear(const CurvePoint& a, const CurvePoint& b, double t) const {
    const std::optional<gp_Pnt2d> uv = OntoCurve(distance_, gp_Pnt2d(a.uv.XY() * (1 - t) + b.uv.XY() * t), zero_);
    if (!uv) return std::nullopt;
    std::optional<CurvePoint> point = PointAt(*uv);
    if (point && point->tangent.Dot(gp_Vec(a.point, b.point)) < 0) point->tangent.Reverse();
    return point;
  }

  // Appends the cubics that stand for the curve from a to b (b's tangent turned to run on from a's), halving where
  // a point of the curve between them strays from the cubic. False where the curve cannot be followed.
  bool AddCubics(const CurvePoint& a, const CurvePoint& b, int halvings, std::vector<gp_Pnt>& poles) const {
    gp_Pnt control[4];
    CubicBetween(a, b, control);
    // The cubic is measured against the curve at its quarters: a cubic that matches a circular arc's ends and
    // tangents strays most near a fifth of the way from either end, and not at all at its middle.
    double deviation = 0;
    for (double t : {0.25, 0.75}) {
      const std::optional<CurvePoint> on_curve = CurvePointNear(a, b, t);
      if (!on_curve) return false;
      // The distance across the curve from the cubic's point; along the curve the two may differ.
      gp_Vec off(on_curve->point, CubicValue(control, t));
      off -= on_curve->tangent * off.Dot(on_curve->tangent);
      deviation = std::max(deviation, off.Magnitude());
    }
    if (deviation <= deviation_) {
      poles.push_back(control[1]);
      poles.push_back(control[2]);
      poles.push_back(control[3]);
      return true;
    }
    const std::optional<CurvePoint> middle = CurvePointNear(a, b, 0.5);
    if (!middle) return false;
    if (halvings >= kMostHalvings) return false;
    return AddCubics(a, *middle, halvings + 1, poles) && AddCubics(*middle, b, halvings + 1, poles);
  }

 private:
  const PlaneDistance& distance_;
  double zero_;  // a distance from the plane that counts as on it
  double deviation_;
};

// A chain of crossings of the grid in parameter space, from one side of the face to another or around a loop.
using Chain = std::vector<gp_Pnt2d>;

// The plane's distance sampled at the nodes of the grid, with the surface's points there.
struct DistanceGrid {
  const std::vector<double>& us;
  const std::vector<double>& vs;
  std::vector<double> values;
  std::vector<gp_Pnt> points;

  std::size_t Node(std::size_t i, std::size_t j) const { return i * vs.size() + j; }
  double Value(std::size_t i, std::size_t j) const { return values[Node(i, j)]; }
  const gp_Pnt& Point(std::size_t i, std::size_t j) const { return points[Node(i, j)]; }
};

DistanceGrid SampleGrid(const PlaneDistance& distance, const std::vector<double>& us, const std::vector<double>& vs) {
  DistanceGrid grid{us, vs, std::vector<double>(us.size() * vs.size()), std::vector<gp_Pnt>(us.size() * vs.size())};
  for (std::size_t i = 0; i < us.size(); ++i) {
    for (std::size_t j = 0; j < vs.size(); ++j) {
      grid.values[grid.Node(i, j)] = distance.At(gp_Pnt2d(us[i], vs[j]), grid.points[grid.Node(i, j)]);
    }
  }
  return grid;
}

// The side of the plane of the cell's corner farthest from it; values within rounding of zero belong to either
// side.
double FarthestCorner(const DistanceGrid& grid, std::size_t i, std::size_t j) {
  double farthest = grid.Value(i, j);
  for (double corner : {grid.Value(i + 1, j), grid.Value(i, j + 1), grid.Value(i + 1, j + 1)}) {
    if (std::abs(corner) > std::abs(farthest)) farthest = corner;
  }
  return farthest;
}

// A cell whose corners lie on one side of the plane, but closer to it than the cell is wide, might still hold a
// small loop of the curve or a bulge across the plane: its centre and the middles of its sides must lie on the same
// side too, or the grid is too coarse to follow the curve there.
bool KeepsToOneSide(const PlaneDistance& distance, const DistanceGrid& grid, std::size_t i, std::size_t j,
                    double zero) {
  const double nearest = std::min({std::abs(grid.Value(i, j)), std::abs(grid.Value(i + 1, j)),
                                   std::abs(grid.Value(i, j + 1)), std::abs(grid.Value(i + 1, j + 1))});
  const double width = std::max(grid.Point(i, j).Distance(grid.Point(i + 1, j + 1)),
                                grid.Point(i + 1, j).Distance(grid.Point(i, j + 1)));
  if (nearest > width) return true;
  const double farthest = FarthestCorner(grid, i, j);
  const std::vector<double>& us = grid.us;
  const std::vector<double>& vs = grid.vs;
  const double u_middle = (us[i] + us[i + 1]) / 2;
  const double v_middle = (vs[j] + vs[j + 1]) / 2;
  for (const gp_Pnt2d& uv : {gp_Pnt2d(u_middle, v_middle), gp_Pnt2d(u_middle, vs[j]), gp_Pnt2d(u_middle, vs[j + 1]),
                             gp_Pnt2d(us[i], v_middle), gp_Pnt2d(us[i + 1], v_middle)}) {
    const double f = distance.At(uv);
    if (std::abs(f) > zero && (f < 0) != (farthest < 0)) return false;
  }
  return true;
}

// The crossings of the grid's edges with the plane's curves, and how the cells join them. An edge along u from
// node (i, j) is numbered 2 * (i * nv + j), along v 2 * (i * nv + j) + 1; a crossing on the grid's inside belongs
// to two cells.
struct CrossingGraph {
  std::map<std::size_t, gp_Pnt2d> crossings;
  std::map<std::size_t, std::vector<std::size_t>> links;

  void Link(std::size_t a, std::size_t b) {
    links[a].push_back(b);
    links[b].push_back(a);
  }
};

// The number of the grid edge from node (i, j) along u or v where the plane crosses it, its crossing solved once;
// none where the edge's ends lie on one side.
std::optional<std::size_t> FindCrossing(const PlaneDistance& distance, const DistanceGrid& grid, std::size_t i,
                                        std::size_t j, bool along_u, CrossingGraph& graph) {
  const std::size_t i2 = along_u ? i + 1 : i;
  const std::size_t j2 = along_u ? j : j + 1;
  const double fa = grid.Value(i, j);
  const double fb = grid.Value(i2, j2);
  if ((fa < 0) == (fb < 0)) return std::nullopt;
  const std::size_t id = 2 * grid.Node(i, j) + (along_u ? 0 : 1);
  if (graph.crossings.count(id) == 0) {
    graph.crossings[id] =
        RootOnSegment(distance, gp_Pnt2d(grid.us[i], grid.vs[j]), fa, gp_Pnt2d(grid.us[i2], grid.vs[j2]), fb);
  }
  return id;
}

// Joins the four crossings of a saddle cell. The sign at the cell's centre tells which corners the curves cut off.
// With the centre on the side of the bottom-left corner, they cut off the bottom-right and top-left corners (bottom
// with right, top with left); else the bottom-left and top-right ones (bottom with left, right with top). False
// where the centre lies on the plane.
bool LinkSaddle(const PlaneDistance& distance, const DistanceGrid& grid, std::size_t i, std::size_t j,
                const std::vector<std::size_t>& found, CrossingGraph& graph) {
  const double centre = distance.At(gp_Pnt2d((grid.us[i] + grid.us[i + 1]) / 2, (grid.vs[j] + grid.vs[j + 1]) / 2));
  if (centre == 0) return false;
  constexpr std::size_t kBottomWithRightTopWithLeft[2][2] = {{0, 1}, {2, 3}};
  constexpr std::size_t kBottomWithLeftRightWithTop[2][2] = {{0, 3}, {1, 2}};
  const auto& pairs =
      (centre < 0) == (grid.Value(i, j) < 0) ? kBottomWithRightTopWithLeft : kBottomWithLeftRightWithTop;
  for (const auto& pair : pairs) graph.Link(found[pair[0]], found[pair[1]]);
  return true;
}

// Joins the crossings of cell (i, j) in pairs. False where the curve passes the cell ambiguously.
bool LinkCell(const PlaneDistance& distance, const DistanceGrid& grid, std::size_t i, std::size_t j, double zero,
              CrossingGraph& graph) {
  // Around the cell: bottom, right, top, left.
  const std::optional<std::size_t> sides[4] = {
      FindCrossing(distance, grid, i, j, true, graph), FindCrossing(distance, grid, i + 1, j, false, graph),
      FindCrossing(distance, grid, i, j + 1, true, graph), FindCrossing(distance, grid, i, j, false, graph)};
  std::vector<std::size_t> found;
  for (const auto& side : sides) {
    if (side) found.push_back(*side);
  }
  if (found.size() == 2) {
    graph.Link(found[0], found[1]);
    return true;
  }
  if (found.size() == 4) return LinkSaddle(distance, grid, i, j, found, graph);
  return found.empty() && KeepsToOneSide(distance, grid, i, j, zero);
}

// Follows the links from `start` until the chain ends or closes into a loop.
Chain WalkChain(std::size_t start, CrossingGraph& graph, std::map<std::size_t, bool>& visited) {
  Chain chain;
  std::size_t previous = start;
  std::size_t at = start;
  for (;;) {
    visited[at] = true;
    chain.push_back(graph.crossings[at]);
    const std::vector<std::size_t>& next = graph.links[at];
    std::optional<std::size_t> step;
    for (std::size_t candidate : next) {
      if (candidate != previous && !visited[candidate]) step = candidate;
    }
    if (!step) {
      // Back at the start of a loop: close it.
      if (next.size() == 2 && (next[0] == start || next[1] == start) && chain.size() > 2) {
        chain.push_back(graph.crossings[start]);
      }
      break;
    }
    previous = at;
    at = *step;
  }
  return chain;
}

// Walks the links: from the ends on the grid's border first, then around the loops that remain. False where a
// crossing joins more than two others.
bool WalkChains(CrossingGraph& graph, std::vector<Chain>& chains) {
  std::map<std::size_t, bool> visited;
  for (const auto& [id, next] : graph.links) {
    if (next.size() > 2) return false;
    if (next.size() == 1 && !visited[id]) chains.push_back(WalkChain(id, graph, visited));
  }
  for (const auto& [id, next] : graph.links) {
    if (!visited[id]) chains.push_back(WalkChain(id, graph, visited));
  }
  return true;
}

// The grid's crossings with the plane's curves, chained cell by cell (marching squares). False where the curve
// passes a cell ambiguously.
bool ChainsOnGrid(const PlaneDistance& distance, const std::vector<double>& us, const std::vector<double>& vs,
                  double zero, std::vector<Chain>& chains) {
  const DistanceGrid grid = SampleGrid(distance, us, vs);
  CrossingGraph graph;
  for (std::size_t i = 0; i + 1 < us.size(); ++i) {
    for (std::size_t j = 0; j + 1 < vs.size(); ++j) {
      if (!LinkCell(distance, grid, i, j, zero, graph)) return false;
    }
  }
  return WalkChains(graph, chains);
}

// The traced points of a chain, coincident neighbours dropped and the tangents turned to run along the chain. False
// where the plane touches the surface at a crossing.
bool CurvePointsOf(const Tracer& tracer, const Chain& chain, double tolerance, std::vector<CurvePoint>& points) {
  for (const gp_Pnt2d& uv : chain) {
    std::optional<CurvePoint> point = tracer.PointAt(uv);
    if (!point) return false;
    if (!points.empty() && point->point.Distance(points.back().point) <= tolerance) continue;
    points.push_back(*point);
  }
  if (points.size() < 2) return true;
  for (std::size_t k = 0; k < points.size(); ++k) {
    const gp_Vec ahead = k + 1 < points.size() ? gp_Vec(points[k].point, points[k + 1].point)
                                               : gp_Vec(points[k - 1].point, points[k].point);
    if (points[k].tangent.Dot(ahead) < 0) points[k].tangent.Reverse();
  }
  return true;
}

// The edge of the cubic Bezier pieces, one per three poles after the first, joined end to start: knots of full
// multiplicity, spaced by the pieces' chords.
std::optional<TopoDS_Edge> EdgeThroughCubics(const std::vector<gp_Pnt>& poles) {
  const int cubics = static_cast<int>(poles.size() - 1) / 3;
  TColgp_Array1OfPnt pole_array(1, static_cast<int>(poles.size()));
  for (std::size_t k = 0; k < poles.size(); ++k) pole_array(static_cast<int>(k) + 1) = poles[k];
  TColStd_Array1OfReal knots(1, cubics + 1);
  TColStd_Array1OfInteger multiplicities(1, cubics + 1);
  double at = 0;
  for (int k = 0; k <= cubics; ++k) {
    if (k > 0) {
      const std::size_t start = 3 * static_cast<std::size_t>(k - 1);
      at += std::max(poles[start].Distance(poles[start + 3]), 1e-12);
    }
    knots(k + 1) = at;
    multiplicities(k + 1) = (k == 0 || k == cubics) ? 4 : 3;
  }
  Handle(Geom_BSplineCurve) curve = new Geom_BSplineCurve(pole_array, knots, multiplicities, 3);
  BRepBuilderAPI_MakeEdge make_edge(curve, knots(1), knots(cubics + 1));
  if (!make_edge.IsDone()) return std::nullopt;
  return make_edge.Edge();
}

// Appends the edge that stands for one chain, if the chain spans more than the tolerance. False where the curve
// cannot be followed.
bool AddChainEdge(const Tracer& tracer, const Chain& chain, double tolerance, std::vector<TopoDS_Edge>& pieces) {
  std::vector<CurvePoint> points;
  if (!CurvePointsOf(tracer, chain, tolerance, points)) return false;
  if (points.size() < 2) return true;
  std::vector<gp_Pnt> poles = {points.front().point};
  for (std::size_t k = 0; k + 1 < points.size(); ++k) {
    if (!tracer.AddCubics(points[k], points[k + 1], 0, poles)) return false;
  }
  const std::optional<TopoDS_Edge> edge = EdgeThroughCubics(poles);
  if (!edge) return false;
  pieces.push_back(*edge);
  return true;
}

}  // namespace

bool TraceFaceSection(const SectionFace& face, const gp_Pln& plane, std::vector<TopoDS_Edge>& pieces) {
  const FaceDomain domain = DomainOf(face);
  if (!domain.rectangle) return false;
  const BRepAdaptor_Surface surface(FaceOf(face), Standard_False);
  const PlaneDistance distance(surface, plane);
  const double tolerance = ToleranceOf(face);
  const gp_Pnt low = surface.Value(domain.u_min, domain.v_min);
  const gp_Pnt high = surface.Value(domain.u_max, domain.v_max);
  const double size = std::max(1.0, low.Distance(high));
  // Rounding of the distance grows with the coordinates' magnitude.
  const double reach = std::max({std::abs(low.X()), std::abs(low.Y()), std::abs(low.Z()), size});
  const double zero = 1e-14 * reach;
  const Tracer tracer(distance, zero, kRelativeDeviation * size);

  std::vector<Chain> chains;
  if (!ChainsOnGrid(distance, GridValues(surface, true, domain.u_min, domain.u_max),
                    GridValues(surface, false, domain.v_min, domain.v_max), zero, chains)) {
    return false;
  }
  for (const Chain& chain : chains) {
    if (!AddChainEdge(tracer, chain, tolerance, pieces)) return false;
  }
  return true;
}

}  // namespace kernel::internal
