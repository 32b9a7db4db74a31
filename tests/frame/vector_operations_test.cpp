// The shared vector operations: three forward to the host's procedural routines, one computes by itself.

#include "vector/vector_operations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin/driver.h"
#include "support/host_fixture.h"

namespace centerline_test {
namespace {

using TovanOpen::Vector3d;

// Both tests count on a call log that is empty when they start: one asserts exactly four records,
// the other none.
class VectorOperationsTest : public HostTest {
 protected:
  void SetUp() override { ResetWithoutPlugin(); }
};

// Compares exactly, without a tolerance, so expected values must be whole, exact in binary or
// computed by the same product as the code under test.
void ExpectVector(const Vector3d& actual, const Vector3d& expected) {
  EXPECT_EQ(actual.X, expected.X);
  EXPECT_EQ(actual.Y, expected.Y);
  EXPECT_EQ(actual.Z, expected.Z);
}

TEST_F(VectorOperationsTest, ForwardToTheHostRoutinesWithTheirOperandsInOrder) {
  // By hand: 2*6 - 3*5 = -3, 3*4 - 1*6 = 6, 1*5 - 2*4 = -3. Swapped operands would flip these
  // signs, but leave the dot product at 32, so there only the logged arguments show the order.
  ExpectVector(centerline::CrossProduct({1, 2, 3}, {4, 5, 6}), {-3, 6, -3});
  EXPECT_EQ(centerline::DotProduct({1, 2, 3}, {4, 5, 6}), 32.0);
  EXPECT_TRUE(centerline::IsParallel({1, 0, 0}, {-2, 0, 0}, 1e-9));
  EXPECT_FALSE(centerline::IsParallel({1, 0, 0}, {0, 1, 0}, 1e-9));

  const std::vector<standin::CallRecord>& log = standin::CallLog();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].operation, "ZEL_VEC3_cross");
  EXPECT_EQ(log[0].arguments, "(1, 2, 3), (4, 5, 6)");
  EXPECT_EQ(log[1].operation, "ZEL_VEC3_dot");
  EXPECT_EQ(log[1].arguments, "(1, 2, 3), (4, 5, 6)");
  EXPECT_EQ(log[2].operation, "ZEL_VEC3_is_parallel");
  // A find result of 0 means the text begins with both vectors; what follows them is left open.
  EXPECT_EQ(log[2].arguments.rfind("(1, 0, 0), (-2, 0, 0), ", 0), 0u) << log[2].arguments;
  EXPECT_EQ(log[3].operation, "ZEL_VEC3_is_parallel");
}

TEST_F(VectorOperationsTest, ScaleVectorMultipliesEachComponentWithoutAHostCall) {
  ExpectVector(centerline::ScaleVector({1, -2, 3}, -0.5), {-0.5, 1, -1.5});
  ExpectVector(centerline::ScaleVector({3, 4, 0}, 0.2), {3 * 0.2, 4 * 0.2, 0});
  EXPECT_TRUE(standin::CallLog().empty());
}

}  // namespace
}  // namespace centerline_test
