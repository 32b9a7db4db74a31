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

namespace standin::kernel::internal {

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

// The grid over the face's domain, with the plane's distance and the surface's point at each node, and the
// crossings of its edges with the plane's curves, found as they are asked for. An edge is named by its first node,
// (i, j), and its direction: 2 (i nv + j) along u, one more along v.
class Grid {
 public:
  Grid(const PlaneDistance& distance, std::vector<double> us, std::vector<double> vs, double zero)
      : distance_(distance), us_(std::move(us)), vs_(std::move(vs)), zero_(zero) {
    values_.resize(us_.size() * vs_.size());
    points_.resize(values_.size());
    for (std::size_t i = 0; i < us_.size(); ++i) {
      for (std::size_t j = 0; j < vs_.size(); ++j) values_[Node(i, j)] = distance.At(Uv(i, j), points_[Node(i, j)]);
    }
  }

  std::size_t Columns() const { return us_.size(); }
  std::size_t Rows() const { return vs_.size(); }
  double Value(std::size_t i, std::size_t j) const { return values_[Node(i, j)]; }
  const gp_Pnt2d& CrossingAt(std::size_t edge) const { return crossings_.at(edge); }

  // The edge from node (i, j) along u or v, if the plane's curve crosses it, its crossing solved on the surface.
  std::optional<std::size_t> Crossing(std::size_t i, std::size_t j, bool along_u) {
    const std::size_t i2 = along_u ? i + 1 : i;
    const std::size_t j2 = along_u ? j : j + 1;
    const double fa = Value(i, j);
    const double fb = Value(i2, j2);
    if ((fa < 0) == (fb < 0)) return std::nullopt;
    const std::size_t edge = 2 * Node(i, j) + (along_u ? 0 : 1);
    if (crossings_.count(edge) == 0) crossings_[edge] = RootOnSegment(distance_, Uv(i, j), fa, Uv(i2, j2), fb);
    return edge;
  }

  double CentreValue(std::size_t i, std::size_t j) const {
    return distance_.At(gp_Pnt2d((us_[i] + us_[i + 1]) / 2, (vs_[j] + vs_[j + 1]) / 2));
  }

  // Whether the cell from node (i, j), whose corners lie on one side of the plane, keeps to that side. Closer to the
  // plane than the cell is wide, it might still hold a small loop of the curve or a bulge across the plane: its
  // centre and the middles of its sides must lie on the same side too, or the grid is too coarse there. Values
  // within rounding of zero belong to either side.
  bool KeepsToOneSide(std::size_t i, std::size_t j) const {
    const double corners[4] = {Value(i, j), Value(i + 1, j), Value(i, j + 1), Value(i + 1, j + 1)};
    double nearest = std::abs(corners[0]);
    double farthest = corners[0];
    for (double corner : corners) {
      nearest = std::min(nearest, std::abs(corner));
      if (std::abs(corner) > std::abs(farthest)) farthest = corner;
    }
    const double width = std::max(points_[Node(i, j)].Distance(points_[Node(i + 1, j + 1)]),
                                  points_[Node(i + 1, j)].Distance(points_[Node(i, j + 1)]));
    if (nearest > width) return true;
    const double u_middle = (us_[i] + us_[i + 1]) / 2;
    const double v_middle = (vs_[j] + vs_[j + 1]) / 2;
    for (const gp_Pnt2d& uv : {gp_Pnt2d(u_middle, v_middle), gp_Pnt2d(u_middle, vs_[j]), gp_Pnt2d(u_middle, vs_[j + 1]),
                               gp_Pnt2d(us_[i], v_middle), gp_Pnt2d(us_[i + 1], v_middle)}) {
      const double f = distance_.At(uv);
      if (std::abs(f) > zero_ && (f < 0) != (farthest < 0)) return false;
    }
    return true;
  }

 private:
  std::size_t Node(std::size_t i, std::size_t j) const { return i * vs_.size() + j; }
  gp_Pnt2d Uv(std::size_t i, std::size_t j) const { return gp_Pnt2d(us_[i], vs_[j]); }

  const PlaneDistance& distance_;
  std::vector<double> us_;
  std::vector<double> vs_;
  double zero_;
  std::vector<double> values_;
  std::vector<gp_Pnt> points_;
  std::map<std::size_t, gp_Pnt2d> crossings_;
};

// For each crossing, the crossings it is joined to within the cells on either side of its edge.
using Links = std::map<std::size_t, std::vector<std::size_t>>;

void Join(Links& links, std::size_t a, std::size_t b) {
  links[a].push_back(b);
  links[b].push_back(a);
}

// Joins the crossings of the cell from node (i, j) in pairs (marching squares); false where the curve passes the
// cell ambiguously.
bool LinkCell(Grid& grid, std::size_t i, std::size_t j, Links& links) {
  // Around the cell: bottom, right, top, left.
  const std::optional<std::size_t> sides[4] = {grid.Crossing(i, j, true), grid.Crossing(i + 1, j, false),
                                               grid.Crossing(i, j + 1, true), grid.Crossing(i, j, false)};
  std::vector<std::size_t> found;
  for (const auto& side : sides) {
    if (side) found.push_back(*side);
  }
  if (found.empty()) return grid.KeepsToOneSide(i, j);
  if (found.size() == 2) {
    Join(links, found[0], found[1]);
    return true;
  }
  if (found.size() != 4) return false;
  // A saddle: the sign at the cell's centre tells which corners the curves cut off. With the centre on the side of
  // the bottom-left corner, they cut off the bottom-right and top-left corners (bottom with right, top with left);
  // else the bottom-left and top-right ones (bottom with left, right with top).
  const double centre = grid.CentreValue(i, j);
  if (centre == 0) return false;
  constexpr std::size_t kBottomWithRightTopWithLeft[2][2] = {{0, 1}, {2, 3}};
  constexpr std::size_t kBottomWithLeftRightWithTop[2][2] = {{0, 3}, {1, 2}};
  const auto& pairs =
      (centre < 0) == (grid.Value(i, j) < 0) ? kBottomWithRightTopWithLeft : kBottomWithLeftRightWithTop;
  for (const auto& pair : pairs) Join(links, found[pair[0]], found[pair[1]]);
  return true;
}

// The chain that starts at a crossing and follows its links until it reaches the grid's border or comes back to
// the start, which it then repeats to close the loop.
Chain Walk(const Grid& grid, const Links& links, std::size_t start, std::map<std::size_t, bool>& visited) {
  Chain chain;
  std::size_t previous = start;
  std::size_t at = start;
  for (;;) {
    visited[at] = true;
    chain.push_back(grid.CrossingAt(at));
    const std::vector<std::size_t>& next = links.at(at);
    std::optional<std::size_t> step;
    for (std::size_t candidate : next) {
      if (candidate != previous && !visited[candidate]) step = candidate;
    }
    if (!step) {
      const bool back_at_start = next.size() == 2 && (next[0] == start || next[1] == start);
      if (back_at_start && chain.size() > 2) chain.push_back(grid.CrossingAt(start));
      return chain;
    }
    previous = at;
    at = *step;
  }
}

// The grid's crossings with the plane's curves, chained cell by cell: from the ends on the grid's border first,
// then around the loops that remain. False where the curve passes a cell ambiguously.
bool ChainsOnGrid(Grid& grid, std::vector<Chain>& chains) {
  Links links;
  for (std::size_t i = 0; i + 1 < grid.Columns(); ++i) {
    for (std::size_t j = 0; j + 1 < grid.Rows(); ++j) {
      if (!LinkCell(grid, i, j, links)) return false;
    }
  }
  std::map<std::size_t, bool> visited;
  for (const auto& [crossing, next] : links) {
    if (next.size() > 2) return false;
    if (next.size() == 1 && !visited[crossing]) chains.push_back(Walk(grid, links, crossing, visited));
  }
  for (const auto& [crossing, next] : links) {
    if (!visited[crossing]) chains.push_back(Walk(grid, links, crossing, visited));
  }
  return true;
}

// The chain's points on the surface, a point within the tolerance of the one before dropped, their tangents turned
// to run along the chain; std::nullopt where the plane touches the surface.
std::optional<std::vector<CurvePoint>> PointsOf(const Tracer& tracer, const Chain& chain, double tolerance) {
  std::vector<CurvePoint> points;
  for (const gp_Pnt2d& uv : chain) {
    std::optional<CurvePoint> point = tracer.PointAt(uv);
    if (!point) return std::nullopt;
    if (!points.empty() && point->point.Distance(points.back().point) <= tolerance) continue;
    points.push_back(*point);
  }
  for (std::size_t k = 0; k < points.size(); ++k) {
    const gp_Vec ahead = k + 1 < points.size() ? gp_Vec(points[k].point, points[k + 1].point)
                                               : gp_Vec(points[k - 1].point, points[k].point);
    if (points[k].tangent.Dot(ahead) < 0) points[k].tangent.Reverse();
  }
  return points;
}

// The edge on the cubic B-spline of these Bezier pieces (three poles to each after the first, joined end to
// start): knots of full multiplicity, spaced by the pieces' chords.
std::optional<TopoDS_Edge> EdgeOfCubics(const std::vector<gp_Pnt>& poles) {
  const std::size_t cubics = (poles.size() - 1) / 3;
  TColgp_Array1OfPnt pole_array(1, static_cast<int>(poles.size()));
  for (std::size_t k = 0; k < poles.size(); ++k) pole_array(static_cast<int>(k) + 1) = poles[k];
  TColStd_Array1OfReal knots(1, static_cast<int>(cubics) + 1);
  TColStd_Array1OfInteger multiplicities(1, static_cast<int>(cubics) + 1);
  double at = 0;
  for (std::size_t k = 0; k <= cubics; ++k) {
    if (k > 0) at += std::max(poles[3 * (k - 1)].Distance(poles[3 * k]), 1e-12);
    knots(static_cast<int>(k) + 1) = at;
    multiplicities(static_cast<int>(k) + 1) = (k == 0 || k == cubics) ? 4 : 3;
  }
  Handle(Geom_BSplineCurve) curve = new Geom_BSplineCurve(pole_array, knots, multiplicities, 3);
  BRepBuilderAPI_MakeEdge make_edge(curve, knots.First(), knots.Last());
  if (!make_edge.IsDone()) return std::nullopt;
  return make_edge.Edge();
}

}  // namespace

bool TraceFaceSection(const SectionFace& face, const gp_Pln& plane, std::vector<TopoDS_Edge>& pieces) {
  const FaceDomain domain = DomainOf(face);
  if (!domain.rectangle) return false;
  const BRepAdaptor_Surface surface(FaceOf(face), Standard_False);
  const PlaneDistance distance(surface, plane);
  const gp_Pnt low = surface.Value(domain.u_min, domain.v_min);
  const gp_Pnt high = surface.Value(domain.u_max, domain.v_max);
  const double size = std::max(1.0, low.Distance(high));
  // Rounding of the distance grows with the coordinates' magnitude.
  const double reach = std::max({std::abs(low.X()), std::abs(low.Y()), std::abs(low.Z()), size});
  const double zero = 1e-14 * reach;
  const Tracer tracer(distance, zero, kRelativeDeviation * size);

  Grid grid(distance, GridValues(surface, true, domain.u_min, domain.u_max),
            GridValues(surface, false, domain.v_min, domain.v_max), zero);
  std::vector<Chain> chains;
  if (!ChainsOnGrid(grid, chains)) return false;
  for (const Chain& chain : chains) {
    const std::optional<std::vector<CurvePoint>> points = PointsOf(tracer, chain, ToleranceOf(face));
    if (!points) return false;
    if (points->size() < 2) continue;
    std::vector<gp_Pnt> poles = {points->front().point};
    for (std::size_t k = 0; k + 1 < points->size(); ++k) {
      if (!tracer.AddCubics((*points)[k], (*points)[k + 1], 0, poles)) return false;
    }
    const std::optional<TopoDS_Edge> edge = EdgeOfCubics(poles);
    if (!edge) return false;
    pieces.push_back(*edge);
  }
  return true;
}

}  // namespace standin::kernel::internal
