/*
 * Pins the rules by which the segments of a chain are judged: whether three points make an arc,
 * whether coordinates are small enough to be held finely, whether two ends meet and how sharply
 * they turn. Cases are set close to either side of a limit where there is one, so a changed
 * constant or comparison shows up here. The refusal messages are compared whole, so their wording
 * and number format are fixed too. The tests are independent of each other and share no state.
 */
#include "geometry/chain_rules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace geometry {
namespace {

struct ArcPointsCase {
  const char* name;
  Vec3 start;
  Vec3 through;
  Vec3 end;
  bool collinear;
};

TEST(ChainRulesTest, ThreePointsDefineAnArcUnlessTheyAreCollinearOrTwoCoincide) {
  // Seen from the start, a through point 1 along the chord and 2e-9 off it has a sine of 2e-9 and
  // still makes an arc, while 0.5e-9 does not. At 1e7 doubles lie about 1.9e-9 apart, so that
  // quarter circle has rounded coordinates and must still pass.
  const ArcPointsCase cases[] = {
      {"quarter circle", {0, 0, 0}, {1, 1, 0}, {2, 0, 0}, false},
      {"on one line", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, true},
      {"through point on the line beyond the end", {0, 0, 0}, {3, 0, 0}, {2, 0, 0}, true},
      {"through point at the start", {0, 0, 0}, {0, 0, 0}, {2, 2, 2}, true},
      {"through point at the end", {0, 0, 0}, {2, 2, 2}, {2, 2, 2}, true},
      {"end at the start", {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, true},
      {"sine just above the limit", {0, 0, 0}, {1, 2e-9, 0}, {2, 0, 0}, false},
      {"quarter circle of radius 5, 1e7 mm out",
       {1e7, 1e7, 1e7},
       {1e7 + 5 - 5 * std::sqrt(0.5), 1e7 + 5 * std::sqrt(0.5), 1e7},
       {1e7 + 5, 1e7 + 5, 1e7},
       false},
      {"sine just below the limit", {0, 0, 0}, {1, 0.5e-9, 0}, {2, 0, 0}, true},
  };
  for (const ArcPointsCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ArcPointsCollinear(c.start, c.through, c.end), c.collinear);
  }
}

TEST(ChainRulesTest, GeometryIsFaithfulUpToTheMaximumCoordinate) {
  // The limit itself is allowed, with either sign; the next double above it is not. NaN compares
  // false with everything, so the check must be one that NaN fails rather than one that looks for
  // values beyond the limit.
  EXPECT_TRUE(WithinFaithfulRange({kMaxCoordinate, -kMaxCoordinate, 0}));
  EXPECT_FALSE(WithinFaithfulRange({0, std::nextafter(kMaxCoordinate, 2 * kMaxCoordinate), 0}));
  EXPECT_FALSE(WithinFaithfulRange({0, 0, -1e15}));
  EXPECT_FALSE(WithinFaithfulRange({NAN, 0, 0}));
  // Within the range coordinates lie well within the joint gap of each other.
  EXPECT_LT(std::nextafter(kMaxCoordinate, 2 * kMaxCoordinate) - kMaxCoordinate, kJointGap / 50);
  // The spacing follows from the coordinate: 1e15 lies between 2^49 and 2^50, where doubles are
  // 2^(49-52) = 0.125 apart.
  EXPECT_EQ(BeyondFaithfulRangeMessage({1e15, -10, 0}),
            "(1e+15, -10, 0) lies too far from the origin for its geometry to be computed faithfully: its coordinate "
            "of 1e+15 mm is beyond the 1e+08 mm within which coordinates are held finely enough for the joint gap of "
            "1e-06 mm (there they are held 0.125 mm apart); move the model nearer the origin");
}

TEST(ChainRulesTest, EndsMeetWithinTheJointGap) {
  EXPECT_TRUE(EndsMeet({40, 0, 0}, {40, 0, 0}));
  EXPECT_TRUE(EndsMeet({40, 0, 0}, {40, 0.9e-6, 0}));
  EXPECT_FALSE(EndsMeet({40, 0, 0}, {40, 0, 1.1e-6}));
}

TEST(ChainRulesTest, JointAngleIsTheTurnFromTheIncomingToTheOutgoingTangent) {
  EXPECT_NEAR(JointAngle({1, 0, 0}, {1, 0, 0}), 0, 1e-15);
  EXPECT_NEAR(JointAngle({1, 0, 0}, {0, 0, 1}), kPi / 2, 1e-15);
  EXPECT_NEAR(JointAngle({1, 0, 0}, {-1, 0, 0}), kPi, 1e-15);
  // The outgoing tangent has cosine 0.5, a turn of 60 degrees, which ties the constant to the
  // angle named in the kink message.
  EXPECT_NEAR(JointAngle({1, 0, 0}, {0.5, std::sqrt(0.75), 0}), kMaxKinkAngle, 1e-15);
  // Tiny turns keep their size rather than vanishing in the rounding of a cosine.
  EXPECT_NEAR(JointAngle({1, 0, 0}, {1, 1e-9, 0}), 1e-9, 1e-20);
}

TEST(ChainRulesTest, KinkMessageNamesTheJointAndBothAngles) {
  // The angle goes in as radians and comes out in degrees.
  EXPECT_EQ(KinkMessage(2, 3, {80, 0.5, -1e-7}, kPi / 2),
            "segments 2 and 3 are not tangent at their joint (80, 0.5, -1e-07): they meet at 90 degrees, more than "
            "the 60 degrees a round transition allows");
  EXPECT_EQ(FormatNumber(123.456789), "123.457");
}

}  // namespace
}  // namespace geometry
