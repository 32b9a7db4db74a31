#include "analysis/section_metrics.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

namespace analysis {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Arcs are integrated in spans of at most this angle, on which the Gauss rule below is exact to rounding.
constexpr double kArcSpan = kPi / 8;
// 8-point Gauss-Legendre nodes (the positive half) and weights on [-1, 1].
constexpr double kNodes[4] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267, 0.9602898564975363};
constexpr double kWeights[4] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};
// The 2-point Gauss-Legendre nodes on [0, 1] lie this far either side of the middle (half of 1 / sqrt 3).
constexpr double kLineNode = 0.28867513459481288;
// Directions in which the caliper widths are first sampled, over half a turn, before the extremes are refined.
constexpr int kCaliperDirections = 720;
// How many of the sampled local extremes of a width or a thickness are refined.
constexpr std::size_t kRefinedExtremes = 8;
// Spacing of the points along the outer loop at which the wall thickness is first sampled, and their bounds.
constexpr double kWallSpacing = 0.01;
constexpr std::size_t kMinWallSamples = 1024;
constexpr std::size_t kMaxWallSamples = 20000;

// Integrals over the area a loop encloses, about a reference point: a (area), sx and sy (first moments, of x and
// of y), ixx (of y^2), iyy (of x^2), ixy (of x y). Signed by the loop's sense: positive counterclockwise.
struct Moments {
  double a = 0;
  double sx = 0;
  double sy = 0;
  double ixx = 0;
  double iyy = 0;
  double ixy = 0;

  void Add(const Moments& other, double factor) {
    a += factor * other.a;
    sx += factor * other.sx;
    sy += factor * other.sy;
    ixx += factor * other.ixx;
    iyy += factor * other.iyy;
    ixy += factor * other.ixy;
  }
};

// Green's theorem turns each area integral into one along the boundary. On a line the boundary integrands are
// polynomials of degree at most 3, which the 2-point Gauss rule integrates exactly; on an arc they are trigonometric
// polynomials, which the 8-point rule integrates exactly to rounding over spans of kArcSpan.
Moments LoopMoments(const std::vector<Piece>& pieces, const Point2& reference) {
  Moments m;
  const auto add = [&m, &reference](const Point2& p, const Point2& d, double w) {
    const double x = p.x - reference.x;
    const double y = p.y - reference.y;
    m.a += w * x * d.y;
    m.sx += w * 0.5 * x * x * d.y;
    m.sy -= w * 0.5 * y * y * d.x;
    m.iyy += w * x * x * x / 3 * d.y;
    m.ixx -= w * y * y * y / 3 * d.x;
    m.ixy += w * 0.5 * x * x * y * d.y;
  };
  for (const Piece& piece : pieces) {
    if (piece.kind == Piece::Kind::kLine) {
      const Point2 d{piece.end.x - piece.start.x, piece.end.y - piece.start.y};
      for (const double t : {0.5 - kLineNode, 0.5 + kLineNode}) {
        add({piece.start.x + t * d.x, piece.start.y + t * d.y}, d, 0.5);
      }
      continue;
    }
    const int spans = std::max(1, static_cast<int>(std::ceil(std::abs(piece.sweep) / kArcSpan)));
    for (int span = 0; span < spans; ++span) {
      const double mid = (span + 0.5) / spans;
      const double half = 0.5 / spans;
      for (int k = 0; k < 4; ++k) {
        for (const double sign : {-1.0, 1.0}) {
          const double t = mid + sign * half * kNodes[k];
          add(PointOnPiece(piece, t), DerivativeOnPiece(piece, t), kWeights[k] * half);
        }
      }
    }
  }
  return m;
}

// Golden-section search for an extreme of f on [low, high]; `lowest` picks a minimum, else a maximum.
template <class F>
std::pair<double, double> RefineExtreme(const F& f, double low, double high, bool lowest) {
  const double sign = lowest ? 1.0 : -1.0;
  constexpr double kRatio = 0.6180339887498949;
  double a = low, b = high;
  double c = b - kRatio * (b - a), d = a + kRatio * (b - a);
  double fc = sign * f(c), fd = sign * f(d);
  for (int i = 0; i < 80 && b - a > 1e-14 * (1 + std::abs(a)); ++i) {
    if (fc < fd) {
      b = d, d = c, fd = fc;
      c = b - kRatio * (b - a);
      fc = sign * f(c);
    } else {
      a = c, c = d, fc = fd;
      d = a + kRatio * (b - a);
      fd = sign * f(d);
    }
  }
  const double at = fc < fd ? c : d;
  return {at, f(at)};
}

struct Extremes {
  double min = 0;
  double max = 0;
  double mean = 0;  // of the samples, which are evenly spaced over the period
};

// The extremes of a function of a periodic variable, sampled evenly and refined between the neighbours of the
// best sampled local extremes.
template <class F>
Extremes PeriodicExtremes(const F& f, double period, std::size_t count) {
  const auto samples = static_cast<double>(count);
  std::vector<double> values(count);
  double sum = 0;
  for (std::size_t i = 0; i < count; ++i) {
    values[i] = f(period * static_cast<double>(i) / samples);
    sum += values[i];
  }
  const auto refine = [&](bool lowest) {
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < count; ++i) {
      const double before = values[(i + count - 1) % count];
      const double after = values[(i + 1) % count];
      if (lowest ? (values[i] <= before && values[i] <= after) : (values[i] >= before && values[i] >= after)) {
        candidates.push_back(i);
      }
    }
    std::sort(candidates.begin(), candidates.end(),
              [&](std::size_t a, std::size_t b) { return lowest ? values[a] < values[b] : values[a] > values[b]; });
    if (candidates.size() > kRefinedExtremes) candidates.resize(kRefinedExtremes);
    double best = lowest ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    const double step = period / samples;
    for (const std::size_t i : candidates) {
      const double at = step * static_cast<double>(i);
      const double value = RefineExtreme(f, at - step, at + step, lowest).second;
      best = lowest ? std::min({best, value, values[i]}) : std::max({best, value, values[i]});
    }
    return best;
  };
  return {refine(true), refine(false), sum / samples};
}

// A loop walked by arc length.
class LoopWalk {
 public:
  explicit LoopWalk(std::vector<Piece> pieces) : pieces_(std::move(pieces)) {
    for (const Piece& piece : pieces_) {
      starts_.push_back(length_);
      length_ += piece.length;
    }
  }
  double length() const { return length_; }
  // The point at arc length s, taken modulo the loop's length.
  Point2 At(double s) const {
    s = std::fmod(s, length_);
    if (s < 0) s += length_;
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), s);
    const std::size_t i = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, after - starts_.begin() - 1));
    const Piece& piece = pieces_[i];
    return PointOnPiece(piece, piece.length > 0 ? std::clamp((s - starts_[i]) / piece.length, 0.0, 1.0) : 0.0);
  }

 private:
  std::vector<Piece> pieces_;
  std::vector<double> starts_;
  double length_ = 0;
};

// The convex hull of the points, counterclockwise, without collinear points.
std::vector<Point2> ConvexHull(std::vector<Point2> points) {
  std::sort(points.begin(), points.end(),
            [](const Point2& a, const Point2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  if (points.size() < 3) return points;
  const auto turn = [](const Point2& o, const Point2& a, const Point2& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
  };
  std::vector<Point2> hull(2 * points.size());
  std::size_t k = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    while (k >= 2 && turn(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && turn(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  hull.resize(k - 1);
  return hull;
}

// The support function of a set of pieces: the largest p . u over their points. Lines reach it at an end, so the
// convex hull of their ends stands for them, and it is found by climbing the hull from the last answer, since along
// a convex polygon p . u rises to its largest value and falls again; arcs are taken one by one.
class SupportOf {
 public:
  explicit SupportOf(const std::vector<Piece>& pieces) {
    std::vector<Point2> ends;
    for (const Piece& piece : pieces) {
      if (piece.kind == Piece::Kind::kArc) arcs_.push_back(piece);
      // Along a loop a piece starts where the one before ends: its start is taken only where the chain breaks.
      if (ends.empty() || ends.back().x != piece.start.x || ends.back().y != piece.start.y) ends.push_back(piece.start);
      ends.push_back(piece.end);
    }
    hull_ = ConvexHull(std::move(ends));
  }

  double operator()(const Point2& u) const {
    double best = Support(arcs_, u);
    if (hull_.empty()) return best;
    const std::size_t n = hull_.size();
    const auto along = [&](std::size_t i) { return hull_[i].x * u.x + hull_[i].y * u.y; };
    std::size_t& at = hint_;
    at %= n;
    // Across equal values too (points that coincide in rounding), each way at most once round.
    for (std::size_t step = 0; step < n && along((at + 1) % n) >= along(at); ++step) at = (at + 1) % n;
    for (std::size_t step = 0; step < n && along((at + n - 1) % n) >= along(at); ++step) at = (at + n - 1) % n;
    return std::max(best, along(at));
  }

 private:
  std::vector<Piece> arcs_;
  std::vector<Point2> hull_;
  mutable std::size_t hint_ = 0;
};

SecondMoments Principal(double ixx, double iyy, double ixy) {
  SecondMoments moments{ixx, iyy, ixy, 0, 0, 0};
  const double mean = 0.5 * (ixx + iyy);
  const double radius = std::hypot(0.5 * (ixx - iyy), ixy);
  moments.major = mean + radius;
  moments.minor = mean - radius;
  // The moment about the axis at angle t is mean + radius cos(2 t + phi), with tan(phi) = 2 ixy / (ixx - iyy).
  // Where the moment is the same about every axis (to rounding), no axis is the major one: 0 is reported.
  double angle = radius > 1e-9 * std::abs(mean) ? -0.5 * std::atan2(ixy, 0.5 * (ixx - iyy)) * 180 / kPi : 0.0;
  if (angle <= -90) angle += 180;
  moments.major_axis_deg = angle;
  return moments;
}

// The centroid of the region's material, its offset from `point`, and the material's second moments about it.
void MeasureMoments(const std::vector<std::vector<Piece>>& pieces, const SectionFigures& figures, const Point2& point,
                    SectionMetrics& metrics) {
  Moments material;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const LoopFigures& loop = figures.loops[i];
    if (!loop.in_region || !loop.closed) continue;
    Moments m = LoopMoments(pieces[i], point);
    const double sense = m.a < 0 ? -1.0 : 1.0;
    material.Add(m, loop.depth % 2 == 0 ? sense : -sense);
  }
  if (material.a == 0) return;
  const double cx = material.sx / material.a;
  const double cy = material.sy / material.a;
  metrics.centroid = {point.x + cx, point.y + cy};
  metrics.centroid_offset = std::hypot(cx, cy);
  metrics.second_moments = Principal(material.ixx - material.a * cy * cy, material.iyy - material.a * cx * cx,
                                     material.ixy - material.a * cx * cy);
}

// A circle that a loop's pieces trace whole: arcs of one centre and one radius that sweep a full turn between them.
struct Circle {
  Point2 center;
  double radius = 0;
};

std::optional<Circle> WholeCircle(const std::vector<Piece>& pieces) {
  if (pieces.empty() || pieces.front().kind != Piece::Kind::kArc) return std::nullopt;
  const Piece& first = pieces.front();
  const double same = 1e-12 * (first.radius + std::abs(first.center.x) + std::abs(first.center.y));
  double swept = 0;
  for (const Piece& piece : pieces) {
    if (piece.kind != Piece::Kind::kArc || std::abs(piece.radius - first.radius) > same ||
        std::abs(piece.center.x - first.center.x) > same || std::abs(piece.center.y - first.center.y) > same) {
      return std::nullopt;
    }
    swept += std::abs(piece.sweep);
  }
  if (swept < 2 * kPi * (1 - 1e-12)) return std::nullopt;
  return Circle{first.center, first.radius};
}

// How near one circle the ends of a loop's chords must lie, and how far its chords may stray inside the circle, for
// the loop to be measured as that circle.
constexpr double kOnCircle = 1e-7;
constexpr double kChordSag = 1e-6;

// A closed run of chords that winds once round one circle, every chord's ends within kOnCircle of it and every chord
// within kChordSag of it: a freeform curve (a B-spline cut from a round tube's swept wall) that traces a circle. The
// circle stands for the chords, and so for the curve, within kOnCircle + kChordSag beyond the chords' own 1e-6 mm.
std::optional<Circle> ChordCircle(const std::vector<Piece>& pieces) {
  const std::size_t n = pieces.size();
  if (n < 8) return std::nullopt;
  for (const Piece& piece : pieces) {
    if (piece.kind != Piece::Kind::kLine) return std::nullopt;
  }
  // The circle through three ends a third of the loop apart.
  const Point2& a = pieces[0].start;
  const Point2& b = pieces[n / 3].start;
  const Point2& c = pieces[2 * n / 3].start;
  const double bx = b.x - a.x, by = b.y - a.y, cx = c.x - a.x, cy = c.y - a.y;
  const double d = 2 * (bx * cy - by * cx);
  if (d == 0) return std::nullopt;
  const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
  const Point2 center{a.x + (cy * b2 - by * c2) / d, a.y + (bx * c2 - cx * b2) / d};
  const double radius = std::hypot(a.x - center.x, a.y - center.y);
  double winding = 0;
  for (const Piece& piece : pieces) {
    const Point2 from{piece.start.x - center.x, piece.start.y - center.y};
    const Point2 to{piece.end.x - center.x, piece.end.y - center.y};
    if (std::abs(std::hypot(from.x, from.y) - radius) > kOnCircle ||
        std::abs(std::hypot(to.x, to.y) - radius) > kOnCircle ||
        piece.length * piece.length / (8 * radius) > kChordSag) {
      return std::nullopt;
    }
    winding += std::atan2(from.x * to.y - from.y * to.x, from.x * to.x + from.y * to.y);
  }
  const Point2& last = pieces.back().end;
  if (last.x != a.x || last.y != a.y || std::abs(std::abs(winding) - 2 * kPi) > 1e-6) return std::nullopt;
  return Circle{center, radius};
}

// The circle a loop's pieces trace: whole arcs of it, or chords round it.
std::optional<Circle> CircleOf(const std::vector<Piece>& pieces) {
  if (std::optional<Circle> circle = WholeCircle(pieces)) return circle;
  return ChordCircle(pieces);
}

// The smallest and largest widths, over all directions, of the region's closed loops that no region loop encloses,
// and the ovality they give: 0 for a circle, else sampled over 720 directions and refined.
void MeasureCalipers(const std::vector<std::vector<Piece>>& pieces, const SectionFigures& figures,
                     SectionMetrics& metrics) {
  std::vector<Piece> outer;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const LoopFigures& loop = figures.loops[i];
    if (!loop.in_region || !loop.closed) continue;
    if (loop.parent < 0 || !figures.loops[static_cast<std::size_t>(loop.parent)].in_region) {
      outer.insert(outer.end(), pieces[i].begin(), pieces[i].end());
    }
  }
  if (outer.empty()) return;
  if (const std::optional<Circle> circle = CircleOf(outer)) {
    // A circle is as wide in every direction.
    metrics.min_caliper = metrics.max_caliper = 2 * circle->radius;
    return;
  }
  // Two copies of one hull, each climbing from its own last answer.
  const SupportOf ahead(outer);
  const SupportOf behind = ahead;
  const auto width = [&](double angle) {
    const Point2 u{std::cos(angle), std::sin(angle)};
    return ahead(u) + behind({-u.x, -u.y});
  };
  const Extremes widths = PeriodicExtremes(width, kPi, kCaliperDirections);
  metrics.min_caliper = widths.min;
  metrics.max_caliper = widths.max;
  if (widths.max + widths.min > 0) metrics.ovality = (widths.max - widths.min) / (0.5 * (widths.max + widths.min));
}

// The bore: the innermost region loop around the point, when it bounds a hole.
std::optional<std::size_t> FindBore(const SectionFigures& figures) {
  const std::size_t n = figures.loops.size();
  std::size_t bore = n;
  for (std::size_t i = 0; i < n; ++i) {
    const LoopFigures& loop = figures.loops[i];
    if (loop.in_region && loop.encloses_point && (bore == n || loop.area < figures.loops[bore].area)) bore = i;
  }
  if (bore == n || figures.loops[bore].depth % 2 == 0) return std::nullopt;
  return bore;
}

// The bore's open area and wetted perimeter, less and plus the loops right inside it.
BoreFigures BoreFiguresOf(const SectionFigures& figures, std::size_t bore) {
  BoreFigures bore_figures{figures.loops[bore].area, figures.loops[bore].length, 0};
  for (const LoopFigures& loop : figures.loops) {
    if (loop.parent == static_cast<int>(bore)) {
      bore_figures.area -= loop.area;
      bore_figures.perimeter += loop.length;
    }
  }
  if (bore_figures.perimeter > 0) bore_figures.hydraulic_diameter = 4 * bore_figures.area / bore_figures.perimeter;
  return bore_figures;
}

// The distance from the centre of a circle along one piece: its least and greatest value and its integral over the
// piece's length, in closed form. On a line at height h above the centre's foot, at signed position x from it, the
// distance is sqrt(x^2 + h^2); on an arc of radius R whose centre lies e from the circle's centre in the direction
// phi it is sqrt(R^2 + e^2 + 2 R e cos(t - phi)) = (R + e) sqrt(1 - k^2 sin^2((t - phi) / 2)) with
// k^2 = 4 R e / (R + e)^2, whose integral is an elliptic integral of the second kind.
struct Reach {
  double least = std::numeric_limits<double>::infinity();
  double most = 0;
  double integral = 0;
};

// The integral of sqrt(x^2 + h^2) over x, from 0 to x.
double RootPrimitive(double x, double h) {
  if (h == 0) return 0.5 * x * std::abs(x);
  return 0.5 * (x * std::hypot(x, h) + h * h * std::asinh(x / h));
}

Reach ReachAlongLine(const Piece& line, const Point2& center) {
  const double length = line.length;
  const Point2 along{(line.end.x - line.start.x) / length, (line.end.y - line.start.y) / length};
  const Point2 to_center{center.x - line.start.x, center.y - line.start.y};
  const double foot = to_center.x * along.x + to_center.y * along.y;
  const double height = std::abs(to_center.x * along.y - to_center.y * along.x);
  const double from_start = -foot, from_end = length - foot;
  Reach reach;
  reach.least = std::hypot(std::clamp(0.0, from_start, from_end), height);
  reach.most = std::max(std::hypot(from_start, height), std::hypot(from_end, height));
  reach.integral = RootPrimitive(from_end, height) - RootPrimitive(from_start, height);
  return reach;
}

Reach ReachAlongArc(const Piece& arc, const Point2& center) {
  const Point2 offset{arc.center.x - center.x, arc.center.y - center.y};
  const double e = std::hypot(offset.x, offset.y);
  const double r = arc.radius;
  Reach reach;
  const auto at = [&](double angle) { return std::sqrt(std::max(0.0, r * r + e * e + 2 * r * e * std::cos(angle))); };
  const double phi = std::atan2(offset.y, offset.x);
  const double from = std::min(arc.start_angle, arc.start_angle + arc.sweep) - phi;
  const double to = std::max(arc.start_angle, arc.start_angle + arc.sweep) - phi;
  for (const double angle : {from, to}) {
    reach.least = std::min(reach.least, at(angle));
    reach.most = std::max(reach.most, at(angle));
  }
  // The distance is greatest in the direction phi and least opposite it, where the arc passes those directions.
  if (ArcHoldsAngle(arc, phi)) reach.most = r + e;
  if (ArcHoldsAngle(arc, phi + kPi)) reach.least = std::abs(r - e);
  const double k = std::min(1.0, 2 * std::sqrt(r * e) / (r + e));
  reach.integral = r * 2 * (r + e) * (std::ellint_2(k, 0.5 * to) - std::ellint_2(k, 0.5 * from));
  return reach;
}

// The wall's thickness in closed form where the bore is one whole circle: from each point of the wall's loop it is
// the distance from the circle's centre less the radius. None where the wall's loop comes nearer the centre than the
// radius (it would cross the bore).
std::optional<WallThickness> WallAroundCircle(const std::vector<Piece>& wall, const Circle& bore) {
  Reach total;
  double length = 0;
  for (const Piece& piece : wall) {
    if (!(piece.length > 0)) continue;
    const Reach reach =
        piece.kind == Piece::Kind::kArc ? ReachAlongArc(piece, bore.center) : ReachAlongLine(piece, bore.center);
    total.least = std::min(total.least, reach.least);
    total.most = std::max(total.most, reach.most);
    total.integral += reach.integral;
    length += piece.length;
  }
  if (!(length > 0) || total.least < bore.radius) return std::nullopt;
  return WallThickness{total.least - bore.radius, total.integral / length - bore.radius, total.most - bore.radius};
}

// The thickness of the wall between the bore and the loop right around it: in closed form where the bore is a
// circle, else sampled along that loop; none without such a loop or without the bore's pieces. Takes the two
// loops' pieces, which are needed no more.
std::optional<WallThickness> MeasureWall(std::vector<std::vector<Piece>>& pieces, const SectionFigures& figures,
                                         std::size_t bore, WallMethod method) {
  const int around = figures.loops[bore].parent;
  if (around < 0) return std::nullopt;
  if (pieces[bore].empty()) return std::nullopt;
  std::vector<Piece>& wall_pieces = pieces[static_cast<std::size_t>(around)];
  if (method == WallMethod::kClosedFormWhereExact) {
    if (const std::optional<Circle> circle = CircleOf(pieces[bore])) {
      if (std::optional<WallThickness> exact = WallAroundCircle(wall_pieces, *circle)) return exact;
    }
  }
  const LoopWalk wall(std::move(wall_pieces));
  if (!(wall.length() > 0)) return std::nullopt;
  const PieceDistance to_bore(std::move(pieces[bore]));
  const auto thickness = [&](double s) { return to_bore(wall.At(s)); };
  const std::size_t count =
      std::clamp(static_cast<std::size_t>(std::ceil(wall.length() / kWallSpacing)), kMinWallSamples, kMaxWallSamples);
  const Extremes extremes = PeriodicExtremes(thickness, wall.length(), count);
  return WallThickness{extremes.min, extremes.mean, extremes.max};
}

}  // namespace

SectionMetrics MeasureSection(const std::vector<geometry::LoopView>& loops, const SectionFigures& figures,
                              const Point2& point, WallMethod method) {
  SectionMetrics metrics;
  if (!figures.has_region || loops.size() != figures.loops.size()) return metrics;
  std::vector<std::vector<Piece>> pieces(loops.size());
  for (std::size_t i = 0; i < loops.size(); ++i) {
    if (figures.loops[i].in_region) pieces[i] = LoopPieces(loops[i]);
  }
  MeasureMoments(pieces, figures, point, metrics);
  MeasureCalipers(pieces, figures, metrics);
  const std::optional<std::size_t> bore = FindBore(figures);
  if (!bore) return metrics;
  metrics.bore = BoreFiguresOf(figures, *bore);
  metrics.wall_thickness = MeasureWall(pieces, figures, *bore, method);
  return metrics;
}

double ObliquenessDegrees(const geometry::Vec3& normal, const geometry::Vec3& tangent) {
  const double cx = normal[1] * tangent[2] - normal[2] * tangent[1];
  const double cy = normal[2] * tangent[0] - normal[0] * tangent[2];
  const double cz = normal[0] * tangent[1] - normal[1] * tangent[0];
  const double dot = normal[0] * tangent[0] + normal[1] * tangent[1] + normal[2] * tangent[2];
  return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), std::abs(dot)) * 180 / kPi;
}

}  // namespace analysis
