#include "analysis/loop_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "loop_fixtures.h"

namespace {

using analysis::Point2;
using analysis_test::kPi;

// The pruned search must find exactly what a look at every piece finds, wherever the points lie and in whatever
// order they are asked: along a loop (where its hint helps), jumping across the plane (where it misleads), inside,
// outside and on the pieces.
TEST(PieceDistance, EqualsTheDistanceToEveryPiece) {
  struct Case {
    std::string name;
    geometry::LoopView loop;
  };
  const std::vector<Case> cases = {
      {"circle", analysis_test::Circle(1, -2, 4)},
      {"clockwise half arcs",
       analysis_test::Loop({analysis_test::ArcCurve(0, 0, 3, 0, -kPi), analysis_test::ArcCurve(0, 0, 3, -kPi, -kPi)},
                           kPi * 9)},
      {"rectangle", analysis_test::Rectangle(-3, -1, 5, 2)},
      {"rounded square", analysis_test::RoundedSquare(0.5, 0.5, 4, 1.5)},
      {"fine ellipse", analysis_test::Ellipse(2, 1, 6, 3.5, 0.4)},
  };
  std::vector<Point2> points;
  for (int i = 0; i < 400; ++i) {
    const double t = 2 * kPi * i / 400;
    points.push_back({2 + 7 * std::cos(t), 1 + 4.5 * std::sin(t)});  // around every loop, in order
  }
  for (int i = 0; i < 400; ++i) {
    // A scatter that jumps from side to side, through the middle and far out.
    const double r = 12.0 * std::fmod(i * 0.618033988749895, 1.0);
    const double t = i * 2.399963229728653;
    points.push_back({r * std::cos(t), r * std::sin(t)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<analysis::Piece> pieces = analysis::LoopPieces(c.loop);
    ASSERT_FALSE(pieces.empty());
    std::vector<Point2> asked = points;
    for (const analysis::Piece& piece : pieces) asked.push_back(analysis::PointOnPiece(piece, 0.37));  // on the loop
    const analysis::PieceDistance distance(pieces);
    for (const Point2& point : asked) {
      EXPECT_NEAR(distance(point), analysis::DistanceToPieces(pieces, point), 1e-12)
          << "at (" << point.x << ", " << point.y << ")";
    }
  }
  EXPECT_TRUE(std::isinf(analysis::PieceDistance({})({0, 0})));
}

}  // namespace
