#include "analysis/loop_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace analysis {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;
// Pieces per leaf of the distance tree: few enough that a leaf's box stays tight, enough that the tree stays shallow.
constexpr std::size_t kLeafPieces = 8;

Point2 Flat(const geometry::Vec3& p) { return {p[0], p[1]}; }

double Distance(const Point2& a, const Point2& b) { return std::hypot(a.x - b.x, a.y - b.y); }

Piece Line(const Point2& start, const Point2& end) {
  Piece piece;
  piece.start = start;
  piece.end = end;
  piece.length = Distance(start, end);
  return piece;
}

void AddPolyline(const std::vector<geometry::Vec3>& points, std::vector<Piece>& pieces) {
  for (std::size_t i = 1; i < points.size(); ++i) {
    const Piece chord = Line(Flat(points[i - 1]), Flat(points[i]));
    if (chord.length > 0) pieces.push_back(chord);
  }
}

// A circular curve as one arc. Its sweep has the curve's length over its radius; its sense is the sense in which
// the samples leave the start.
bool AddArc(const geometry::CurveView& curve, std::vector<Piece>& pieces) {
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
  const double turn =
      (arc.start.x - arc.center.x) * (next.y - arc.center.y) - (arc.start.y - arc.center.y) * (next.x - arc.center.x);
  const double magnitude = curve.kind == "circle" ? kTwoPi : std::min(curve.length / curve.radius, kTwoPi);
  arc.sweep = turn >= 0 ? magnitude : -magnitude;
  pieces.push_back(arc);
  return true;
}

// The angle from the arc's start to the direction of `angle`, measured in the arc's sense, in [0, 2 pi).
double AngleAlong(const Piece& arc, double angle) {
  double along = arc.sweep >= 0 ? angle - arc.start_angle : arc.start_angle - angle;
  along = std::fmod(along, kTwoPi);
  return along < 0 ? along + kTwoPi : along;
}

double SquaredDistanceToSegment(const Point2& start, const Point2& run, double inverse_squared, const Point2& point) {
  const double px = point.x - start.x;
  const double py = point.y - start.y;
  double t = (px * run.x + py * run.y) * inverse_squared;
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  const double dx = px - t * run.x;
  const double dy = py - t * run.y;
  return dx * dx + dy * dy;
}

double InverseSquared(const Point2& run) {
  const double squared = run.x * run.x + run.y * run.y;
  return squared > 0 ? 1 / squared : 0;
}

double SquaredDistanceToPiece(const Piece& piece, const Point2& point) {
  const auto squared = [](double dx, double dy) { return dx * dx + dy * dy; };
  if (piece.kind == Piece::Kind::kArc) {
    const double from_center = Distance(point, piece.center);
    if (from_center == 0) return piece.radius * piece.radius;
    const double angle = std::atan2(point.y - piece.center.y, point.x - piece.center.x);
    if (ArcHoldsAngle(piece, angle)) return (from_center - piece.radius) * (from_center - piece.radius);
    return std::min(squared(point.x - piece.start.x, point.y - piece.start.y),
                    squared(point.x - piece.end.x, point.y - piece.end.y));
  }
  const Point2 run{piece.end.x - piece.start.x, piece.end.y - piece.start.y};
  return SquaredDistanceToSegment(piece.start, run, InverseSquared(run), point);
}

double PieceSupport(const Piece& piece, const Point2& direction) {
  double best = std::max(piece.start.x * direction.x + piece.start.y * direction.y,
                         piece.end.x * direction.x + piece.end.y * direction.y);
  if (piece.kind == Piece::Kind::kArc && ArcHoldsAngle(piece, std::atan2(direction.y, direction.x))) {
    const double norm = std::hypot(direction.x, direction.y);
    best = std::max(best, piece.center.x * direction.x + piece.center.y * direction.y + piece.radius * norm);
  }
  return best;
}

// The squared distance from a point to the box from `low` to `high`; 0 inside it.
double SquaredDistanceToBox(const Point2& low, const Point2& high, const Point2& point) {
  const double dx = low.x > point.x ? low.x - point.x : (point.x > high.x ? point.x - high.x : 0);
  const double dy = low.y > point.y ? low.y - point.y : (point.y > high.y ? point.y - high.y : 0);
  return dx * dx + dy * dy;
}

// A node of the distance tree waiting to be searched, after the squared distance to its box. The tree halves its
// runs, so it is at most 64 levels deep, and each level leaves at most one node waiting.
using WaitingNode = std::pair<double, std::size_t>;
using WaitingNodes = std::array<WaitingNode, 2 * 64 + 2>;

// Pushes the two children of a node, the nearer one last so that it is taken next; a child already farther than
// the nearest piece is left out.
void PushChildren(WaitingNode a, WaitingNode b, double nearest, WaitingNodes& waiting, std::size_t& count) {
  if (b.first < a.first) std::swap(a, b);
  if (b.first < nearest) waiting[count++] = b;
  if (a.first < nearest) waiting[count++] = a;
}

}  // namespace

bool ArcHoldsAngle(const Piece& arc, double angle) {
  return std::abs(arc.sweep) >= kTwoPi || AngleAlong(arc, angle) <= std::abs(arc.sweep);
}

std::vector<Piece> LoopPieces(const geometry::LoopView& loop) {
  std::vector<Piece> pieces;
  std::size_t most = 0;
  for (const geometry::CurveView& curve : loop.curves)
    most += std::max(curve.fine_samples.size(), curve.samples.size());
  pieces.reserve(most);
  for (const geometry::CurveView& curve : loop.curves) {
    if (curve.kind == "line") {
      const Piece line = Line(Flat(curve.start), Flat(curve.end));
      if (line.length > 0) pieces.push_back(line);
    } else if (!(curve.center && AddArc(curve, pieces))) {
      AddPolyline(curve.fine_samples.size() >= 2 ? curve.fine_samples : curve.samples, pieces);
    }
  }
  return pieces;
}

Point2 PointOnPiece(const Piece& piece, double t) {
  if (piece.kind == Piece::Kind::kArc) {
    const double angle = piece.start_angle + t * piece.sweep;
    return {piece.center.x + piece.radius * std::cos(angle), piece.center.y + piece.radius * std::sin(angle)};
  }
  return {piece.start.x + t * (piece.end.x - piece.start.x), piece.start.y + t * (piece.end.y - piece.start.y)};
}

Point2 DerivativeOnPiece(const Piece& piece, double t) {
  if (piece.kind == Piece::Kind::kArc) {
    const double angle = piece.start_angle + t * piece.sweep;
    return {-piece.radius * piece.sweep * std::sin(angle), piece.radius * piece.sweep * std::cos(angle)};
  }
  return {piece.end.x - piece.start.x, piece.end.y - piece.start.y};
}

double DistanceToPieces(const std::vector<Piece>& pieces, const Point2& point) {
  double nearest = std::numeric_limits<double>::infinity();
  for (const Piece& piece : pieces) nearest = std::min(nearest, SquaredDistanceToPiece(piece, point));
  return std::sqrt(nearest);
}

PieceDistance::PieceDistance(std::vector<Piece> pieces) : pieces_(std::move(pieces)) {
  if (pieces_.empty()) return;
  segments_.reserve(pieces_.size());
  arcs_.reserve(pieces_.size());
  for (const Piece& piece : pieces_) {
    const Point2 run{piece.end.x - piece.start.x, piece.end.y - piece.start.y};
    segments_.push_back(Segment{piece.start, run, InverseSquared(run)});
    arcs_.push_back(piece.kind == Piece::Kind::kArc ? 1 : 0);
  }
  nodes_.reserve(2 * (pieces_.size() / kLeafPieces + 1));
  nodes_.emplace_back();
  Build(0, 0, pieces_.size());
}

void PieceDistance::Build(std::size_t node, std::size_t begin, std::size_t end) {
  Segment axis{pieces_[begin].start,
               {pieces_[end - 1].end.x - pieces_[begin].start.x, pieces_[end - 1].end.y - pieces_[begin].start.y}};
  axis.inverse_squared = InverseSquared(axis.run);
  const auto from_axis = [&axis](const Point2& p) {
    return std::sqrt(SquaredDistanceToSegment(axis.start, axis.run, axis.inverse_squared, p));
  };
  Box box{pieces_[begin].start, pieces_[begin].start};
  const auto widen = [&box](const Point2& p) {
    box.low = {std::min(box.low.x, p.x), std::min(box.low.y, p.y)};
    box.high = {std::max(box.high.x, p.x), std::max(box.high.y, p.y)};
  };
  double reach = 0;
  std::size_t first_child = 0;
  if (end - begin <= kLeafPieces) {
    for (std::size_t i = begin; i < end; ++i) {
      const Piece& piece = pieces_[i];
      widen(piece.start);
      widen(piece.end);
      if (piece.kind != Piece::Kind::kArc) {
        // The distance from a segment is convex along a line: a line lies as near as its farther end.
        reach = std::max({reach, from_axis(piece.start), from_axis(piece.end)});
        continue;
      }
      reach = std::max(reach, from_axis(piece.center) + piece.radius);
      // An arc reaches beyond its ends only at the extremes of its circle along x and y that it passes.
      for (int quarter = 0; quarter < 4; ++quarter) {
        const double angle = quarter * kPi / 2;
        if (ArcHoldsAngle(piece, angle)) {
          widen({piece.center.x + piece.radius * std::cos(angle), piece.center.y + piece.radius * std::sin(angle)});
        }
      }
    }
  } else {
    // Children are added before recursing: nodes_ may move, so nodes are addressed by position.
    first_child = nodes_.size();
    nodes_.emplace_back();
    nodes_.emplace_back();
    const std::size_t middle = begin + (end - begin) / 2;
    Build(first_child, begin, middle);
    Build(first_child + 1, middle, end);
    for (const std::size_t child : {first_child, first_child + 1}) {
      const Node& inner = nodes_[child];
      widen(inner.box.low);
      widen(inner.box.high);
      // The child's axis lies as near the axis as its farther end, and its pieces within its reach of its axis.
      const Point2 axis_end{inner.axis.start.x + inner.axis.run.x, inner.axis.start.y + inner.axis.run.y};
      reach = std::max(reach, std::max(from_axis(inner.axis.start), from_axis(axis_end)) + inner.reach);
    }
  }
  nodes_[node] = Node{box, axis, reach, begin, end, first_child};
}

double PieceDistance::SquaredDistance(std::size_t piece, const Point2& point) const {
  if (arcs_[piece]) return SquaredDistanceToPiece(pieces_[piece], point);
  const Segment& segment = segments_[piece];
  return SquaredDistanceToSegment(segment.start, segment.run, segment.inverse_squared, point);
}

double PieceDistance::operator()(const Point2& point) const {
  if (pieces_.empty()) return std::numeric_limits<double>::infinity();
  std::size_t nearest_piece = hint_;
  double nearest = SquaredDistance(nearest_piece, point);
  double root = std::sqrt(nearest);
  const auto to_box = [this, &point](std::size_t node) {
    return WaitingNode{SquaredDistanceToBox(nodes_[node].box.low, nodes_[node].box.high, point), node};
  };
  WaitingNodes waiting;
  std::size_t count = 0;
  waiting[count++] = to_box(0);
  while (count > 0) {
    const WaitingNode next = waiting[--count];
    // A node's pieces all lie at least as far as the nearest piece found when it lies beyond its box or its
    // capsule.
    if (next.first >= nearest) continue;
    const Node& node = nodes_[next.second];
    const double limit = root + node.reach;
    if (SquaredDistanceToSegment(node.axis.start, node.axis.run, node.axis.inverse_squared, point) >= limit * limit) {
      continue;
    }
    if (node.first_child != 0) {
      PushChildren(to_box(node.first_child), to_box(node.first_child + 1), nearest, waiting, count);
      continue;
    }
    for (std::size_t i = node.begin; i < node.end; ++i) {
      const double distance = SquaredDistance(i, point);
      if (distance < nearest) {
        nearest = distance;
        nearest_piece = i;
        root = std::sqrt(nearest);
      }
    }
  }
  hint_ = nearest_piece;
  return root;
}

double Support(const std::vector<Piece>& pieces, const Point2& direction) {
  double best = -std::numeric_limits<double>::infinity();
  for (const Piece& piece : pieces) best = std::max(best, PieceSupport(piece, direction));
  return best;
}

}  // namespace analysis
