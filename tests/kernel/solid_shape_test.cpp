#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "kernel/kernel.h"

namespace kernel {
namespace {

struct OverlapCase {
  const char* name;
  std::vector<SolidShape> parts;
  std::vector<std::pair<int, int>> overlapping;
};

// Solids overlap when their common volume is not empty, whether one lies inside the other or they only share a
// corner; solids that touch along a face or lie apart do not.
TEST(SolidShapeTest, OverlappingSolidsAreThePairsWithACommonVolume) {
  const SolidShape outer = SolidShape::Box({0, 0, 0}, {16, 12, 10});
  const SolidShape inner = SolidShape::Box({6, 4, 2}, {8, 8, 8});
  const SolidShape corner = SolidShape::Box({15, 11, 9}, {20, 20, 20});
  const SolidShape touching = SolidShape::Box({16, 0, 0}, {20, 12, 10});
  const SolidShape apart = SolidShape::Box({100, 0, 0}, {110, 10, 10});
  const OverlapCase cases[] = {
      {"one solid", {outer}, {}},
      {"one inside the other", {outer, inner}, {{0, 1}}},
      {"sharing a corner", {outer, corner}, {{0, 1}}},
      {"touching along a face", {outer, touching}, {}},
      {"apart", {outer, apart}, {}},
      {"the last overlapping the first two", {inner, apart, outer}, {{0, 2}}},
  };
  for (const OverlapCase& c : cases) {
    SCOPED_TRACE(c.name);
    const SolidShape body = SolidShape::Combined(c.parts);
    EXPECT_EQ(body.SolidCount(), c.parts.size());
    EXPECT_EQ(body.OverlappingSolids(), c.overlapping);
  }
}

TEST(SolidShapeTest, CombinedBodyHoldsEverySolidOfItsParts) {
  const SolidShape pair =
      SolidShape::Combined({SolidShape::Box({0, 0, 0}, {1, 1, 1}), SolidShape::Box({2, 0, 0}, {3, 2, 1})});
  const SolidShape body = SolidShape::Combined({pair, SolidShape::Box({5, 0, 0}, {6, 1, 3})});
  EXPECT_EQ(body.SolidCount(), 3u);
  EXPECT_NEAR(body.Volume(), 1 + 2 + 3, 1e-9);
  EXPECT_EQ(body.FaceCount(), 18u);
  EXPECT_THROW(SolidShape::Combined({}), std::invalid_argument);
}

}  // namespace
}  // namespace kernel
