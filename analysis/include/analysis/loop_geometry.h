// The exact geometry of a section loop in its sketch plane, as pieces that the figures can integrate, measure
// distances to and take widths of.
//
// A line or a circular curve of the loop becomes one piece that is exactly that curve; any other curve becomes the
// chords of its fine samples (within 1e-6 mm of the curve), or of its drawing samples when it has no fine ones.
// Pieces run in the loop's order, each from its start to its end, in the sketch's x and y (z is dropped).
#pragma once

#include <cstddef>
#include <vector>

#include "geometry/loop_view.h"

namespace analysis {

struct Point2 {
  double x = 0;
  double y = 0;
};

struct Piece {
  enum class Kind { kLine, kArc };
  Kind kind = Kind::kLine;
  Point2 start;
  Point2 end;
  // Arcs only: the circle, the angle of the start seen from the centre, and the signed angle swept from there
  // (counterclockwise positive; a whole circle sweeps 2 pi).
  Point2 center;
  double radius = 0;
  double start_angle = 0;
  double sweep = 0;
  double length = 0;
};

std::vector<Piece> LoopPieces(const geometry::LoopView& loop);

// The point at fraction t (0 to 1) of the piece's length, and the derivative of that point with respect to t.
Point2 PointOnPiece(const Piece& piece, double t);
Point2 DerivativeOnPiece(const Piece& piece, double t);

// Whether the arc passes the direction at that angle from its centre (radians, any turn).
bool ArcHoldsAngle(const Piece& arc, double angle);

// The distance from the point to the nearest point of the pieces (infinite for no pieces).
double DistanceToPieces(const std::vector<Piece>& pieces, const Point2& point);

// The distance from points to the nearest point of fixed pieces, the same as DistanceToPieces but quicker for many
// points and pieces: a tree over runs of consecutive pieces (which lie close together along a loop), searched
// nearer run first, skipping every run that lies farther away than the nearest piece found so far. A run is bounded
// twice: by its box, and by its capsule, the points within its reach of the segment from the run's start to its end;
// along a smooth curve that reach is the tiny sag of the run, so that runs that lie just behind the nearest piece are
// skipped too. The search starts from the piece nearest to the previous point, so points asked in order along a curve
// prune almost everything; that hint makes an object unsafe to share between threads.
class PieceDistance {
 public:
  explicit PieceDistance(std::vector<Piece> pieces);
  double operator()(const Point2& point) const;

 private:
  struct Box {
    Point2 low;
    Point2 high;
  };
  struct Segment {
    Point2 start;
    Point2 run;                  // from the start to the end
    double inverse_squared = 0;  // of the run's length; 0 for a segment of no length
  };
  // A node covers the pieces [begin, end); a leaf has no children (first_child == 0), an inner node has two, at
  // first_child and first_child + 1. Every point of its pieces lies in its box and within `reach` of its axis.
  struct Node {
    Box box;
    Segment axis;
    double reach = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t first_child = 0;
  };
  void Build(std::size_t node, std::size_t begin, std::size_t end);
  // Of the piece at that position; lines are measured as their segments, arcs as pieces.
  double SquaredDistance(std::size_t piece, const Point2& point) const;

  std::vector<Piece> pieces_;
  std::vector<Segment> segments_;
  std::vector<char> arcs_;  // 1 where the piece is an arc
  std::vector<Node> nodes_;
  mutable std::size_t hint_ = 0;
};

// The largest value of p . direction over the points p of the pieces.
double Support(const std::vector<Piece>& pieces, const Point2& direction);

}  // namespace analysis
