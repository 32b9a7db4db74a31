// What the extraction's tests expect of a path that should be a body's exact axes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extraction/centerline_extraction.h"
#include "support/kernel_test_models.h"

namespace extraction {

// The same curve within the tolerance: its kind, its ends, its middle, and for a circle its centre and radius.
inline void ExpectSameCurve(const CurveShape& actual, const CurveShape& expected, double tolerance) {
  ASSERT_EQ(actual.Kind(), expected.Kind());
  EXPECT_LT(kernel::testing::Distance(actual.Start(), expected.Start()), tolerance);
  EXPECT_LT(kernel::testing::Distance(actual.End(), expected.End()), tolerance);
  EXPECT_LT(kernel::testing::Distance(actual.PointAtLengthFraction(0.5), expected.PointAtLengthFraction(0.5)),
            tolerance);
  if (expected.Center()) {
    ASSERT_TRUE(actual.Center());
    EXPECT_LT(kernel::testing::Distance(*actual.Center(), *expected.Center()), tolerance);
    EXPECT_NEAR(actual.Radius(), expected.Radius(), tolerance);
  }
}

// One analytic path along the axes, curve by curve, within the tolerance, its accuracy figure within it too.
inline void ExpectExactAxes(const std::vector<ExtractedCenterline>& paths, const std::vector<CurveShape>& axes,
                            double tolerance) {
  ASSERT_EQ(paths.size(), 1u);
  const ExtractedCenterline& path = paths[0];
  EXPECT_EQ(path.method, "analytic");
  EXPECT_LT(path.accuracy, tolerance);
  EXPECT_NEAR(path.length, kernel::testing::TotalLength(axes), tolerance);
  ASSERT_EQ(path.curves.size(), axes.size());
  for (std::size_t i = 0; i < axes.size(); ++i) {
    SCOPED_TRACE("curve " + std::to_string(i));
    ExpectSameCurve(path.curves[i], axes[i], tolerance);
    if (i > 0) {
      EXPECT_LT(kernel::testing::Distance(path.curves[i - 1].End(), path.curves[i].Start()), tolerance);
    }
  }
}

// A marched path's largest distance from the true centerline and its accuracy figure against what the march measures:
// the goal is 1% of the radius, and the cases measure at most 0.1% (deviation and accuracy alike), so a march that
// strays several times further than it does is caught well inside the goal.
inline void ExpectMarchedAsMeasured(double deviation, double accuracy, double radius) {
  EXPECT_LT(deviation, 0.01 * radius);
  const double measured = 0.002 * radius;
  EXPECT_LT(deviation, measured);
  EXPECT_LT(accuracy, measured);
}

}  // namespace extraction
