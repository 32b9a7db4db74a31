#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "geometry/bspline.h"
#include "kernel/kernel.h"
#include "support/case_table.h"
#include "support/kernel_test_models.h"
#include "support/tube_fixtures.h"

namespace kernel {
namespace {

using centerline_test::NamedCase;
using testing::Distance;

// The joint tolerance in millimetres given to ChainCurves. The gaps in the refusal test are chosen
// around this value, so changing it means choosing them anew.
constexpr double kTolerance = 1e-6;

// Works for lines and arcs only: whatever is not a line is rebuilt as an arc. Passing the midpoint
// as the through point keeps the turned arc on the same side of its chord.
CurveShape Reversed(const CurveShape& curve) {
  if (curve.Kind() == "line") return CurveShape::Line(curve.End(), curve.Start());
  return CurveShape::ArcThroughPoints(curve.End(), curve.PointAtLengthFraction(0.5), curve.Start());
}

// The same curve, run the same way or the other way round (the midpoint tells apart curves with the same ends).
bool SameWay(const CurveShape& a, const CurveShape& b) {
  // This is a thousand times tighter than kTolerance, so a curve matches only if chaining left its
  // geometry as it was.
  return Distance(a.Start(), b.Start()) < 1e-9 && Distance(a.End(), b.End()) < 1e-9 &&
         Distance(a.PointAtLengthFraction(0.5), b.PointAtLengthFraction(0.5)) < 1e-9;
}
// Half the length is the same point from either end, so the midpoints are compared directly while
// the ends are swapped.
bool OppositeWay(const CurveShape& a, const CurveShape& b) {
  return Distance(a.Start(), b.End()) < 1e-9 && Distance(a.End(), b.Start()) < 1e-9 &&
         Distance(a.PointAtLengthFraction(0.5), b.PointAtLengthFraction(0.5)) < 1e-9;
}

// Three wires from the ends of a Y meet at (0, 0, 0): the stem along -Y, the arms up to the left and right.
std::vector<CurveShape> YOfThreeWires() {
  // The stem and the arc end at the junction while the left arm starts there, so the fork is met
  // by curves of both directions.
  return {CurveShape::Line({0, -30, 0}, {0, 0, 0}), CurveShape::Line({0, 0, 0}, {-20, 20, 0}),
          CurveShape::ArcThroughPoints({20, 20, 0}, {8, 6, 0}, {0, 0, 0})};
}

struct ChainCase {
  const char* name = "";
  std::vector<CurveShape> curves;
  std::vector<std::size_t> curves_per_path;  // one entry per expected path
  std::vector<bool> closed;                  // likewise
  // Zero by default, so only the forked cases set it.
  std::size_t branch_points = 0;
};

// Every case: each path runs head to tail, every curve is used once (in its own direction or reversed), the first
// curve of each path in the input keeps its direction, and the paths come in the order of their first curves.
TEST(CenterlinePathsTest, CurvesChainHeadToTailAndTheFirstOfEachPathKeepsItsDirection) {
  const std::vector<CurveShape> bend = testing::LineThenBend();
  const CurveShape tail = CurveShape::Line({60, 0, 20}, {60, 0, 50});
  const std::vector<ChainCase> cases = {
      NamedCase<ChainCase>("a chain given out of order, its middle reversed",
                           [&](ChainCase& c) {
                             // The tail is first in the input but last along the path. Its
                             // direction is the one to keep, so the line must lead and the
                             // reversed bend must be turned back.
                             c.curves = {tail, bend[0], Reversed(bend[1])};
                             c.curves_per_path = {3};
                             c.closed = {false};
                           }),
      NamedCase<ChainCase>("two disjoint chains",
                           [&](ChainCase& c) {
                             // The chains are interleaved: inputs 0 and 3 form one, inputs 1 and 2
                             // the other. The paths are ordered by their lowest inputs, 0 and then
                             // 1, although the second path begins with input 2.
                             c.curves = {CurveShape::Line({0, 100, 0}, {10, 100, 0}), bend[1], bend[0],
                                         CurveShape::Line({10, 100, 0}, {20, 100, 0})};
                             c.curves_per_path = {2, 2};
                             c.closed = {false, false};
                           }),
      NamedCase<ChainCase>("a closed ring of four lines, two reversed",
                           [](ChainCase& c) {
                             // Going round from the first line, the second and third have to be
                             // turned, and the fourth already runs back to (0, 0, 0).
                             c.curves = {
                                 CurveShape::Line({0, 0, 0}, {10, 0, 0}), CurveShape::Line({10, 10, 0}, {10, 0, 0}),
                                 CurveShape::Line({0, 10, 0}, {10, 10, 0}), CurveShape::Line({0, 10, 0}, {0, 0, 0})};
                             c.curves_per_path = {4};
                             c.closed = {true};
                           }),
      NamedCase<ChainCase>("a Y of three wires",
                           [](ChainCase& c) {
                             c.curves = YOfThreeWires();
                             c.curves_per_path = {1, 1, 1};
                             c.closed = {false, false, false};
                             c.branch_points = 1;
                           }),
      NamedCase<ChainCase>("a Y whose stem is two curves",
                           [](ChainCase& c) {
                             const std::vector<CurveShape> y = YOfThreeWires();
                             // Two ends meet at (0, -30, 0), which continues the path; three meet
                             // at (0, 0, 0), which ends it. Hence a path of two curves and two of
                             // one.
                             c.curves = {CurveShape::Line({0, -60, 0}, {0, -30, 0}), y[0], y[1], y[2]};
                             c.curves_per_path = {2, 1, 1};
                             c.closed = {false, false, false};
                             c.branch_points = 1;
                           }),
      NamedCase<ChainCase>("a circle of two half arcs",
                           [](ChainCase& c) {
                             // Both arcs have the same two end points, so only their midpoints,
                             // (0, 10, 0) and (0, -10, 0), keep each from being counted as the
                             // other one reversed.
                             c.curves = {CurveShape::ArcThroughPoints({10, 0, 0}, {0, 10, 0}, {-10, 0, 0}),
                                         CurveShape::ArcThroughPoints({-10, 0, 0}, {0, -10, 0}, {10, 0, 0})};
                             c.curves_per_path = {2};
                             c.closed = {true};
                           }),
  };
  for (const ChainCase& test : cases) {
    SCOPED_TRACE(test.name);
    const ChainedCurves chained = ChainCurves(test.curves, kTolerance);
    ASSERT_EQ(chained.paths.size(), test.curves_per_path.size());
    EXPECT_EQ(chained.branch_points.size(), test.branch_points);
    // Counts matches over all paths of the case; a curve that was dropped ends at 0 and one used
    // twice at 2.
    std::vector<int> uses(test.curves.size(), 0);
    std::size_t previous_first = 0;
    for (std::size_t p = 0; p < chained.paths.size(); ++p) {
      SCOPED_TRACE("path " + std::to_string(p));
      const CurvePath& path = chained.paths[p];
      ASSERT_EQ(path.curves.size(), test.curves_per_path[p]);
      EXPECT_EQ(path.closed, test.closed[p]);
      // Starts one past the last index, meaning no match yet. The assertion after the loop stops
      // the test on that value before it is used as an index.
      std::size_t first_input = test.curves.size();
      for (std::size_t c = 0; c < path.curves.size(); ++c) {
        if (c > 0) {
          EXPECT_LT(Distance(path.curves[c - 1].End(), path.curves[c].Start()), kTolerance);
        }
        for (std::size_t i = 0; i < test.curves.size(); ++i) {
          if (SameWay(path.curves[c], test.curves[i]) || OppositeWay(path.curves[c], test.curves[i])) {
            ++uses[i];
            if (i < first_input) first_input = i;
          }
        }
      }
      if (path.closed) {
        EXPECT_LT(Distance(path.curves.back().End(), path.curves.front().Start()), kTolerance);
      }
      ASSERT_LT(first_input, test.curves.size());
      // The lowest input can lie anywhere along the path, as the tail does in the first case, so
      // the whole path is searched for it.
      bool kept = false;
      for (const CurveShape& curve : path.curves) kept = kept || SameWay(curve, test.curves[first_input]);
      EXPECT_TRUE(kept) << "input curve " << first_input << " was turned around";
      // The first path is skipped because its lowest input may be 0, which is not greater than the
      // initial value.
      if (p > 0) {
        EXPECT_GT(first_input, previous_first);
      }
      previous_first = first_input;
    }
    for (std::size_t i = 0; i < uses.size(); ++i) EXPECT_EQ(uses[i], 1) << "input curve " << i;
  }
}

TEST(CenterlinePathsTest, ABranchPointIsWhereThreeCurveEndsMeetAndNamesItsPaths) {
  const ChainedCurves chained = ChainCurves(YOfThreeWires(), kTolerance);
  ASSERT_EQ(chained.branch_points.size(), 1u);
  EXPECT_LT(Distance(chained.branch_points[0].point, {0, 0, 0}), 1e-9);
  // The numbers are indices into the chained paths, which here equal the input indices because
  // each wire is a path of its own.
  EXPECT_EQ(chained.branch_points[0].paths, (std::vector<std::size_t>{0, 1, 2}));
  // Each centerline starts or ends at the branch point, and none passes through it.
  for (const CurvePath& path : chained.paths) {
    // Either end may lie on the junction, since a path of one curve keeps the direction it was
    // given in.
    const bool touches =
        Distance(path.curves.front().Start(), {0, 0, 0}) < 1e-9 || Distance(path.curves.back().End(), {0, 0, 0}) < 1e-9;
    EXPECT_TRUE(touches);
  }
}

// Ends within the tolerance meet, even when only a third end joins them; a gap above it that still looks like a
// joint is refused with both curves, the distance and the tolerance.
TEST(CenterlinePathsTest, AJointThatMissesByMoreThanTheToleranceIsRefused) {
  // The ends lie at x = 10, 10 + 0.6e-6 and 10 + 1.2e-6. The outer two are 1.2e-6 apart, above the
  // tolerance, but each is 0.6e-6 from the middle one, so all three form a single joint.
  const std::vector<CurveShape> close = {CurveShape::Line({0, 0, 0}, {10, 0, 0}),
                                         CurveShape::Line({10 + 0.6e-6, 0, 0}, {20, 0, 0}),
                                         CurveShape::Line({10 + 1.2e-6, 0, 0}, {10, 10, 0})};
  EXPECT_EQ(ChainCurves(close, kTolerance).branch_points.size(), 1u);

  const std::vector<CurveShape> gap = {CurveShape::Line({0, 0, 0}, {10, 0, 0}),
                                       CurveShape::Line({10.002, 0, 0}, {20, 0, 0})};
  try {
    ChainCurves(gap, kTolerance);
    // Without this the test would pass when nothing is thrown, because the checks sit in the
    // handler.
    ADD_FAILURE() << "a joint with a gap of 0.002 mm was accepted";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(),
                 "curves 0 and 1 do not meet: their ends (10, 0, 0) and (10.002, 0, 0) are 0.002 mm apart, more than "
                 "the tolerance of 1e-06 mm");
  }
  // Far apart, the same curves are two centerlines.
  const std::vector<CurveShape> apart = {CurveShape::Line({0, 0, 0}, {10, 0, 0}),
                                         CurveShape::Line({12, 0, 0}, {20, 0, 0})};
  // A gap of 2 mm separates two paths, while one of 0.002 mm is an error.
  EXPECT_EQ(ChainCurves(apart, kTolerance).paths.size(), 2u);
}

// Whether two ends that miss each other look like a joint is judged by the shorter curve: a gap that is small
// beside a long curve but large beside a short one parts two centerlines, and only a gap small beside both is
// refused.
TEST(CenterlinePathsTest, ANearMissIsJudgedAgainstTheShorterCurve) {
  const std::vector<CurveShape> short_after_long = {CurveShape::Line({0, 0, 0}, {1000, 0, 0}),
                                                    CurveShape::Line({1002, 0, 0}, {1012, 0, 0})};
  const ChainedCurves chained = ChainCurves(short_after_long, kTolerance);
  ASSERT_EQ(chained.paths.size(), 2u);
  EXPECT_EQ(chained.paths[0].curves.size(), 1u);
  EXPECT_EQ(chained.paths[1].curves.size(), 1u);

  const std::vector<CurveShape> both_long = {CurveShape::Line({0, 0, 0}, {1000, 0, 0}),
                                             CurveShape::Line({1002, 0, 0}, {2000, 0, 0})};
  EXPECT_THROW(ChainCurves(both_long, kTolerance), std::invalid_argument);
}

// The branch point is the mean of the ends that meet there, wherever the branch lies; its ends may lie apart within
// the tolerance.
TEST(CenterlinePathsTest, ABranchPointAwayFromTheOriginIsTheMeanOfItsEnds) {
  const Point3d at{30, -12, 7};
  const auto moved = [&](double x, double y, double z) { return Point3d{at.X + x, at.Y + y, at.Z + z}; };
  const double d = 0.3e-6;
  const std::vector<CurveShape> y = {CurveShape::Line(moved(0, -30, 0), moved(0, 0, 0)),
                                     CurveShape::Line(moved(d, 0, 0), moved(-20, 20, 0)),
                                     CurveShape::ArcThroughPoints(moved(20, 20, 0), moved(8, 6, 0), moved(0, d, 0))};
  const ChainedCurves chained = ChainCurves(y, kTolerance);
  ASSERT_EQ(chained.branch_points.size(), 1u);
  EXPECT_LT(Distance(chained.branch_points[0].point, moved(d / 3, d / 3, 0)), 1e-9);
  EXPECT_EQ(chained.branch_points[0].paths, (std::vector<std::size_t>{0, 1, 2}));
}

struct PieceCase {
  const char* name;
  double max_length;
  // A double, because a count such as 1e302 fits no integer type.
  double pieces;
};

TEST(CenterlinePathsTest, ACurveSplitsIntoTheFewestPiecesNoLongerThanTheMaximum) {
  const CurveShape line = CurveShape::Line({0, 0, 0}, {0, 100, 0});
  // For the 100 mm line, a maximum of 30 gives 3.33, rounded up to 4 pieces of 25 mm. With a
  // maximum of 100/3 the count must stay 3, even if rounding puts the quotient a hair above it.
  const std::vector<PieceCase> cases = {
      {"a whole number of pieces", 10, 10}, {"one more for the rest", 30, 4},    {"a third, rounded", 100.0 / 3.0, 3},
      {"longer than the curve", 1000, 1},   {"beyond any limit", 1e-300, 1e302},
  };
  for (const PieceCase& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_DOUBLE_EQ(PieceCount(line, test.max_length), test.pieces);
  }
  // NaN needs its own entry because every ordered comparison with it is false, so a test for
  // values at or below zero does not catch it.
  for (const double bad : {0.0, -1.0, HUGE_VAL, std::nan("")})
    EXPECT_THROW(PieceCount(line, bad), std::invalid_argument);
}

// The pieces are of equal arc length, run on end to end over the whole curve, and lie on the curve's own
// geometry: an arc's pieces are arcs of its circle.
TEST(CenterlinePathsTest, SplitPiecesAreOfEqualArcLengthOnTheCurvesOwnGeometry) {
  const CurveShape arc = testing::LineThenBend()[1];
  const CurveShape line = testing::LineThenBend()[0];
  for (const CurveShape& curve : {arc, line}) {
    SCOPED_TRACE(curve.Kind());
    const std::vector<CurveShape> pieces = SplitByArcLength(curve, 7);
    ASSERT_EQ(pieces.size(), 7u);
    EXPECT_LT(Distance(pieces.front().Start(), curve.Start()), 1e-12);
    EXPECT_LT(Distance(pieces.back().End(), curve.End()), 1e-12);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      SCOPED_TRACE("piece " + std::to_string(i));
      EXPECT_EQ(pieces[i].Kind(), curve.Kind());
      EXPECT_NEAR(pieces[i].Length(), curve.Length() / 7, 1e-9);
      if (i > 0) {
        EXPECT_LT(Distance(pieces[i - 1].End(), pieces[i].Start()), 1e-12);
      }
      // The middle of piece i lies at (i + 0.5) / 7 of the whole; for i = 3 that is 0.5, the
      // curve's own middle. This also shows that the pieces come in order along the curve.
      EXPECT_LT(Distance(pieces[i].PointAtLengthFraction(0.5), curve.PointAtLengthFraction((i + 0.5) / 7)), 1e-9);
      // Only the arc has a center. The assertion comes before the dereference, so a piece that
      // lost its circle fails cleanly.
      if (curve.Center()) {
        ASSERT_TRUE(pieces[i].Center());
        EXPECT_LT(Distance(*pieces[i].Center(), *curve.Center()), 1e-12);
        EXPECT_NEAR(pieces[i].Radius(), curve.Radius(), 1e-12);
      }
    }
  }
  EXPECT_EQ(SplitByArcLength(arc, 1).size(), 1u);
  EXPECT_THROW(SplitByArcLength(arc, 0), std::invalid_argument);
}

// Written as B-splines, a line, an arc and a piece of an arc keep their ends and their geometry: every point of the
// B-spline lies on the arc's circle, and it passes the shared rules for B-splines.
TEST(CenterlinePathsTest, CurvesAreExpressedAsExactBSplinesBetweenTheirEnds) {
  const CurveShape arc = testing::LineThenBend()[1];
  // The last curve is the middle third of the arc, trimmed at both ends, so its B-spline must stop
  // at the piece's ends and not at the arc's.
  const std::vector<CurveShape> curves = {testing::LineThenBend()[0], arc, SplitByArcLength(arc, 3)[1]};
  for (const CurveShape& curve : curves) {
    SCOPED_TRACE(curve.Kind());
    const geometry::BSplineCurve bspline = BSplineOf(curve);
    // The check returns a value only when a rule is broken, and the message is evaluated only on
    // failure, so the dereference there has something to read.
    ASSERT_FALSE(geometry::CheckBSpline(bspline).has_value()) << geometry::CheckBSpline(bspline)->detail;
    const double first = geometry::FirstParameter(bspline);
    const double last = geometry::LastParameter(bspline);
    // Maps 0 to 1 linearly onto the parameter range. That is not a fraction of arc length, so
    // inner points are tested against the shape and not against PointAtLengthFraction.
    const auto point_at = [&](double t) {
      const geometry::Vec3 p = geometry::Evaluate(bspline, first + t * (last - first)).point;
      return Point3d{p[0], p[1], p[2]};
    };
    EXPECT_LT(Distance(point_at(0), curve.Start()), 1e-9);
    EXPECT_LT(Distance(point_at(1), curve.End()), 1e-9);
    for (const double t : {0.1, 0.37, 0.5, 0.83}) {
      if (curve.Center()) {
        EXPECT_NEAR(Distance(point_at(t), *curve.Center()), curve.Radius(), 1e-9);
      } else {
        // The distances to the two ends add up to the line's length only for a point on the
        // segment between them.
        EXPECT_NEAR(Distance(point_at(t), curve.Start()) + Distance(point_at(t), curve.End()), curve.Length(), 1e-9);
      }
    }
    // The length tells the arc from the rest of its circle, which has the same ends and radius:
    // for the quarter bend of radius 20, about 31.4 mm against 94.2 mm.
    EXPECT_NEAR(geometry::BSplineLength(bspline), curve.Length(), 1e-6);
  }
}

}  // namespace
}  // namespace kernel

namespace kernel {
namespace {

// The centerline of a tube lies in its bore, outside its material, and is within the body; a line that turns across
// the bore and leaves the tube sideways is found on its first sample point that rays along the bore escape from, at
// the latest where it leaves the wall.
TEST(CurvesInBodyTest, ACurveThatLeavesTheBodyIsFoundWhereItLeaves) {
  const std::vector<CurveShape> centerline = {CurveShape::Line({0, 0, 0}, {100, 0, 0})};
  const SolidShape tube = SolidShape::Tube(centerline, 5, 4);
  EXPECT_FALSE(FirstPointOutside(centerline, tube, 1e-6).has_value());
  const SolidShape rod = SolidShape::Tube(centerline, 5, 0);
  EXPECT_FALSE(FirstPointOutside(centerline, rod, 1e-6).has_value());
  const std::vector<CurveShape> sketch = {CurveShape::Line({0, 0, 0}, {50, 0, 0}),
                                          CurveShape::Line({50, 0, 0}, {50, 80, 0})};
  const std::optional<PointOutside> outside = FirstPointOutside(sketch, tube, 1e-6);
  ASSERT_TRUE(outside.has_value());
  EXPECT_EQ(outside->curve, 1u);
  EXPECT_NEAR(outside->point.X, 50, 1e-9);
  EXPECT_GE(outside->point.Y, 0);
  EXPECT_LE(outside->point.Y, 10);
}

// Where a body ends ahead of a centerline's open end: at the apex of a domed end, whether the end lies in the rod's
// material or in the tube's bore; nowhere from a flat end cap, from the open mouth of a bore, or where the body goes
// on for more than its radius (the middle of a straight run).
TEST(BodyEndTest, TheBodyEndsAtTheApexOfADomeAndNowhereElse) {
  struct EndCase {
    const char* name;
    SolidShape body;
    Point3d point;
    Vector3d direction;
    std::optional<Point3d> end;
  };
  const EndCase cases[] = {
      {"rod, from the dome's centre", fixtures::DomedTube(40, 5, 0), {40, 0, 0}, {1, 0, 0}, Point3d{45, 0, 0}},
      {"tube, from the dome's centre in the bore",
       fixtures::DomedTube(40, 5, 4),
       {40, 0, 0},
       {1, 0, 0},
       Point3d{45, 0, 0}},
      {"rod, on its flat end cap", fixtures::DomedTube(40, 5, 0), {0, 0, 0}, {-1, 0, 0}, std::nullopt},
      {"tube, in the mouth of its bore", fixtures::DomedTube(40, 5, 4), {0, 0, 0}, {-1, 0, 0}, std::nullopt},
      {"rod, in the middle of its straight run", fixtures::DomedTube(40, 5, 0), {20, 0, 0}, {1, 0, 0}, std::nullopt},
      {"outside the body", fixtures::DomedTube(40, 5, 0), {0, 20, 0}, {1, 0, 0}, std::nullopt},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Point3d> end = EndOfBodyAhead(c.body, c.point, c.direction, 1e-6);
    ASSERT_EQ(end.has_value(), c.end.has_value());
    if (end) {
      EXPECT_LT(Distance(*end, *c.end), 1e-7);
    }
  }
}

}  // namespace
}  // namespace kernel
