// The exact geometry of a section loop in its sketch plane, as pieces that the figures can integrate, measure
// distances to and take widths of.
//
// A line or a circular curve of the loop becomes one piece that is exactly that curve; any other curve becomes the
// chords of its fine samples (within 1e-6 mm of the curve), or of its drawing samples when it has no fine ones.
// Pieces run in the loop's order, each from its start to its end, in the sketch's x and y (z is dropped).
#pragma once

#include <cstddef>
#include <vector>

#include "standin/driver.h"

namespace runner {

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

std::vector<Piece> LoopPieces(const standin::LoopView& loop);

// The point at fraction t (0 to 1) of the piece's length, and the derivative of that point with respect to t.
Point2 PointOnPiece(const Piece& piece, double t);
Point2 DerivativeOnPiece(const Piece& piece, double t);

// The distance from the point to the nearest point of the pieces (infinite for no pieces).
double DistanceToPieces(const std::vector<Piece>& pieces, const Point2& point);

// The distance from points to the nearest point of fixed pieces, quicker than DistanceToPieces for many points and
// pieces: pieces are gathered in blocks of consecutive pieces, and a block is skipped when its bounding box lies
// farther away than the nearest piece found so far.
class PieceDistance {
 public:
  explicit PieceDistance(std::vector<Piece> pieces);
  double operator()(const Point2& point) const;

 private:
  struct Block {
    std::size_t begin = 0;
    std::size_t end = 0;
    Point2 low;
    Point2 high;
  };
  std::vector<Piece> pieces_;
  std::vector<Block> blocks_;
};

// The largest value of p . direction over the points p of the pieces.
double Support(const std::vector<Piece>& pieces, const Point2& direction);

}  // namespace runner
