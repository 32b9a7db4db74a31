/*
 * Turns the curves of a loop into flat pieces, straight or circular, and answers geometric
 * questions about them in the XY plane. LoopPieces comes first: it keeps lines and circular arcs
 * exact and replaces other curves by chords between their samples. The remaining functions work on
 * the pieces alone, giving a point or derivative at a parameter, the distance from a point, or the
 * extent in a direction. PieceDistance takes over a list of pieces and groups it into boxes, so
 * that repeated distance queries need not visit all of them.
 */
#include "runner/loop_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace runner {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;

// Z is dropped, so all lengths and angles in this code are those of the projection onto XY.
Point2 Flat(const standin::Point3d& p) { return {p.X, p.Y}; }

double Distance(const Point2& a, const Point2& b) { return std::hypot(a.x - b.x, a.y - b.y); }

Piece Line(const Point2& start, const Point2& end) {
  Piece piece;
  piece.start = start;
  piece.end = end;
  piece.length = Distance(start, end);
  return piece;
}

void AddPolyline(const std::vector<standin::Point3d>& points, std::vector<Piece>& pieces) {
  for (std::size_t i = 1; i < points.size(); ++i) {
    const Piece chord = Line(Flat(points[i - 1]), Flat(points[i]));
    // Repeated samples give chords of zero length, which are left out. With fewer than two points
    // nothing is added.
    if (chord.length > 0) pieces.push_back(chord);
  }
}

// A circular curve as one arc. Its sweep has the curve's length over its radius; its sense is the sense in which
// the samples leave the start.
bool AddArc(const standin::CurveView& curve, std::vector<Piece>& pieces) {
  // On false nothing has been added, so the caller can fall back to chords. Writing !(radius > 0)
  // also turns away a NaN radius.
  if (!curve.center || !(curve.radius > 0) || curve.samples.size() < 2) return false;
  Piece arc;
  arc.kind = Piece::Kind::kArc;
  arc.start = Flat(curve.start);
  arc.end = Flat(curve.end);
  arc.center = Flat(*curve.center);
  arc.radius = curve.radius;
  arc.length = curve.length;
  arc.start_angle = std::atan2(arc.start.y - arc.center.y, arc.start.x - arc.center.x);
  // A sample about a quarter along the curve, less than half a turn from the start, tells the sense.
  const Point2 next = Flat(curve.samples[std::max<std::size_t>(1, curve.samples.size() / 4)]);
  // The cross product of the two radii, positive for a counterclockwise turn: from (1, 0) to (0,
  // 1) about the origin it is 1.
  const double turn =
      (arc.start.x - arc.center.x) * (next.y - arc.center.y) - (arc.start.y - arc.center.y) * (next.x - arc.center.x);
  // A length of 3 on a radius of 2 sweeps 1.5 radians. A full circle takes 2 pi directly and so
  // does not depend on how exact its length is.
  const double magnitude = curve.kind == "circle" ? kTwoPi : std::min(curve.length / curve.radius, kTwoPi);
  arc.sweep = turn >= 0 ? magnitude : -magnitude;
  pieces.push_back(arc);
  return true;
}

// The angle from the arc's start to the direction of `angle`, measured in the arc's sense, in [0, 2 pi).
double AngleAlong(const Piece& arc, double angle) {
  double along = arc.sweep >= 0 ? angle - arc.start_angle : arc.start_angle - angle;
  // fmod keeps the sign of its argument, so a negative result needs a turn added. From a start
  // angle of 3 to an angle of -3, counterclockwise, the difference is -6, which becomes about
  // 0.283.
  along = std::fmod(along, kTwoPi);
  return along < 0 ? along + kTwoPi : along;
}

bool ArcHoldsAngle(const Piece& arc, double angle) {
  return std::abs(arc.sweep) >= kTwoPi || AngleAlong(arc, angle) <= std::abs(arc.sweep);
}

double DistanceToPiece(const Piece& piece, const Point2& point) {
  if (piece.kind == Piece::Kind::kArc) {
    const double from_center = Distance(point, piece.center);
    // At the centre there is no direction to test, and each point of the arc is one radius away.
    if (from_center == 0) return piece.radius;
    const double angle = std::atan2(point.y - piece.center.y, point.x - piece.center.x);
    // The nearest point of the full circle lies in the direction of `point`. If the arc does not
    // reach that direction, the nearest point is one of its ends.
    if (ArcHoldsAngle(piece, angle)) return std::abs(from_center - piece.radius);
    return std::min(Distance(point, piece.start), Distance(point, piece.end));
  }
  const double dx = piece.end.x - piece.start.x;
  const double dy = piece.end.y - piece.start.y;
  const double squared = dx * dx + dy * dy;
  // The position of the point's projection along the chord, 0 at the start and 1 at the end. For a
  // chord from (0, 0) to (4, 0) and the point (5, 3) it is 20 / 16 = 1.25, which the clamp brings
  // back to 1, the end.
  double t = squared > 0 ? ((point.x - piece.start.x) * dx + (point.y - piece.start.y) * dy) / squared : 0;
  t = std::clamp(t, 0.0, 1.0);
  return Distance(point, {piece.start.x + t * dx, piece.start.y + t * dy});
}

// The largest dot product of `direction` with a point of the piece. On a line it is reached at an
// end; an arc can bulge beyond both ends, which matters only if it passes through the direction
// itself.
double PieceSupport(const Piece& piece, const Point2& direction) {
  double best = std::max(piece.start.x * direction.x + piece.start.y * direction.y,
                         piece.end.x * direction.x + piece.end.y * direction.y);
  if (piece.kind == Piece::Kind::kArc && ArcHoldsAngle(piece, std::atan2(direction.y, direction.x))) {
    const double norm = std::hypot(direction.x, direction.y);
    // `direction` need not have unit length, so the radius is scaled by its norm: radius 2 about
    // the origin and direction (0, 3) give 6, the dot product of (0, 2) and (0, 3).
    best = std::max(best, piece.center.x * direction.x + piece.center.y * direction.y + piece.radius * norm);
  }
  return best;
}

}  // namespace

std::vector<Piece> LoopPieces(const standin::LoopView& loop) {
  std::vector<Piece> pieces;
  for (const standin::CurveView& curve : loop.curves) {
    if (curve.kind == "line") {
      const Piece line = Line(Flat(curve.start), Flat(curve.end));
      if (line.length > 0) pieces.push_back(line);
    } else if (!(curve.center && AddArc(curve, pieces))) {
      // Covers curves that are neither lines nor usable arcs. The finer samples are preferred if
      // they form at least one chord.
      AddPolyline(curve.fine_samples.size() >= 2 ? curve.fine_samples : curve.samples, pieces);
    }
  }
  return pieces;
}

// t runs from 0 at the start to 1 at the end. It is not clamped, so values outside continue along
// the line or around the circle.
Point2 PointOnPiece(const Piece& piece, double t) {
  if (piece.kind == Piece::Kind::kArc) {
    const double angle = piece.start_angle + t * piece.sweep;
    return {piece.center.x + piece.radius * std::cos(angle), piece.center.y + piece.radius * std::sin(angle)};
  }
  return {piece.start.x + t * (piece.end.x - piece.start.x), piece.start.y + t * (piece.end.y - piece.start.y)};
}

// The derivative by t, not a unit tangent: its length is the chord's length, or radius times
// |sweep| for an arc.
Point2 DerivativeOnPiece(const Piece& piece, double t) {
  if (piece.kind == Piece::Kind::kArc) {
    const double angle = piece.start_angle + t * piece.sweep;
    return {-piece.radius * piece.sweep * std::sin(angle), piece.radius * piece.sweep * std::cos(angle)};
  }
  return {piece.end.x - piece.start.x, piece.end.y - piece.start.y};
}

double DistanceToPieces(const std::vector<Piece>& pieces, const Point2& point) {
  // Stays infinite when there are no pieces.
  double nearest = std::numeric_limits<double>::infinity();
  for (const Piece& piece : pieces) nearest = std::min(nearest, DistanceToPiece(piece, point));
  return nearest;
}

PieceDistance::PieceDistance(std::vector<Piece> pieces) : pieces_(std::move(pieces)) {
  constexpr std::size_t kBlockSize = 32;
  // 70 pieces give the blocks [0, 32), [32, 64) and [64, 70). An empty list gives no blocks, and
  // queries then return infinity.
  for (std::size_t begin = 0; begin < pieces_.size(); begin += kBlockSize) {
    Block block{begin, std::min(begin + kBlockSize, pieces_.size()), pieces_[begin].start, pieces_[begin].start};
    const auto widen = [&block](const Point2& p) {
      block.low = {std::min(block.low.x, p.x), std::min(block.low.y, p.y)};
      block.high = {std::max(block.high.x, p.x), std::max(block.high.y, p.y)};
    };
    for (std::size_t i = block.begin; i < block.end; ++i) {
      const Piece& piece = pieces_[i];
      widen(piece.end);
      if (piece.kind == Piece::Kind::kArc) {
        // The arc's circle bounds it.
        widen({piece.center.x - piece.radius, piece.center.y - piece.radius});
        widen({piece.center.x + piece.radius, piece.center.y + piece.radius});
      }
    }
    blocks_.push_back(block);
  }
}

double PieceDistance::operator()(const Point2& point) const {
  std::vector<std::pair<double, std::size_t>> bounds;
  bounds.reserve(blocks_.size());
  for (std::size_t b = 0; b < blocks_.size(); ++b) {
    const Block& block = blocks_[b];
    // Zero while the point is within the box's x range, otherwise the distance to the nearer side:
    // for a box from 2 to 5 and x = 7 the result is 2.
    const double dx = std::max({block.low.x - point.x, 0.0, point.x - block.high.x});
    const double dy = std::max({block.low.y - point.y, 0.0, point.y - block.high.y});
    bounds.emplace_back(std::hypot(dx, dy), b);
  }
  std::sort(bounds.begin(), bounds.end());
  double nearest = std::numeric_limits<double>::infinity();
  for (const auto& [bound, b] : bounds) {
    // The bounds are sorted in rising order, so once one is no smaller than the best distance
    // found, the same holds for those after it.
    if (bound >= nearest) break;
    for (std::size_t i = blocks_[b].begin; i < blocks_[b].end; ++i) {
      nearest = std::min(nearest, DistanceToPiece(pieces_[i], point));
    }
  }
  return nearest;
}

double Support(const std::vector<Piece>& pieces, const Point2& direction) {
  // Starts at minus infinity because the largest dot product may be negative; an empty list
  // returns it unchanged.
  double best = -std::numeric_limits<double>::infinity();
  for (const Piece& piece : pieces) best = std::max(best, PieceSupport(piece, direction));
  return best;
}

}  // namespace runner
