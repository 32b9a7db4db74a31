// Freeform walls: B-spline faces that are cylinders, cones, spheres or tori taken for what they are, with their exact
// axes; and walls that are truly freeform marched, across holes through them, up to flattened ends and between bends
// with short straight stubs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "axis_expectations.h"
#include "extraction/centerline_extraction.h"
#include "extraction/wall_surface.h"
#include "kernel/kernel.h"
#include "support/kernel_test_models.h"
#include "support/tube_fixtures.h"

namespace extraction {
namespace {

namespace testing = kernel::testing;
using testing::Distance;
using testing::LineThenBend;
using testing::TwoBends;
using Kind = WallSurface::Kind;

// Axes fitted to B-spline walls converted from canonical surfaces are exact up to the rounding of the conversion.
constexpr double kFitted = 1e-6;

// A line along +X to (40, 0, 0), a quarter bend of the radius up toward +Z, and a line up +Z to z = 30.
std::vector<CurveShape> LineBendLine(double bend_radius) {
  const double s = bend_radius * std::sqrt(0.5);
  const double r = bend_radius;
  return {CurveShape::Line({0, 0, 0}, {40, 0, 0}),
          CurveShape::ArcThroughPoints({40, 0, 0}, {40 + s, 0, r - s}, {40 + r, 0, r}),
          CurveShape::Line({40 + r, 0, r}, {40 + r, 0, 30})};
}

struct FittedAxesCase {
  const char* name;
  SolidShape body;
  std::vector<CurveShape> axes;  // the centerline, from the end the path starts at
};

std::vector<FittedAxesCase> FittedAxesCases() {
  return {
      {"bends stored as B-spline surfaces", fixtures::WithBendsAsBSplines(SolidShape::Tube(TwoBends(), 5, 4)),
       TwoBends()},
      {"every face stored as B-spline surfaces", fixtures::WithFacesAsBSplines(SolidShape::Tube(LineThenBend(), 5, 4)),
       LineThenBend()},
      {"tight bend on a torus", SolidShape::Tube(LineBendLine(5.5), 5, 4), LineBendLine(5.5)},
      {"tight bend stored as a B-spline surface",
       fixtures::WithBendsAsBSplines(SolidShape::Tube(LineBendLine(5.5), 5, 4)), LineBendLine(5.5)},
      {"dome stored as a B-spline surface",
       fixtures::WithFacesAsBSplines(fixtures::DomedTube(30, 5, 4)),
       {CurveShape::Line({0, 0, 0}, {30, 0, 0})}},
      {"reducer stored as B-spline surfaces",
       fixtures::WithFacesAsBSplines(
           fixtures::Revolved({{0, 5}, {20, 5}, {30, 3}, {50, 3}}, {{0, 4}, {20, 4}, {30, 2}, {50, 2}})),
       {CurveShape::Line({0, 0, 0}, {50, 0, 0})}},
  };
}

// B-spline walls that are cylinders, cones, spheres or tori give the exact axes, as the same walls stored as what
// they are do; the accuracy figure includes how far the walls stray from the surfaces fitted to them.
TEST(FreeformWallsTest, CanonicalSurfacesStoredAsBSplinesGiveTheirExactAxes) {
  for (const FittedAxesCase& c : FittedAxesCases()) {
    SCOPED_TRACE(c.name);
    ExpectExactAxes(ExtractCenterlines(c.body).paths, c.axes, kFitted);
  }
}

// The surfaces fitted to B-spline faces: the kind, the axis (either way along it), the centre, the radii and the
// deviation, which is what the face strays from the fitted surface and stays within the tolerance.
TEST(FreeformWallsTest, FittedSurfacesAreTheConvertedOnes) {
  const std::vector<WallSurface> dome =
      fixtures::WallSurfaces(fixtures::WithFacesAsBSplines(fixtures::DomedTube(30, 5, 4)));
  const std::vector<WallSurface> bend =
      fixtures::WallSurfaces(fixtures::WithBendsAsBSplines(SolidShape::Tube(LineThenBend(), 5, 4)));
  std::vector<WallSurface> fitted;
  for (const auto* surfaces : {&dome, &bend}) {
    for (const WallSurface& s : *surfaces) {
      if (s.kind == Kind::kSphere || s.kind == Kind::kTorus) fitted.push_back(s);
    }
  }
  ASSERT_EQ(fitted.size(), 4u);
  struct Expected {
    Kind kind;
    Point3d center;
    Vector3d axis;
    double radius;
    double minor_radius;
  };
  const Expected expected[] = {{Kind::kSphere, {30, 0, 0}, {1, 0, 0}, 5, 0},
                               {Kind::kSphere, {30, 0, 0}, {1, 0, 0}, 4, 0},
                               {Kind::kTorus, {40, 0, 20}, {0, 1, 0}, 20, 5},
                               {Kind::kTorus, {40, 0, 20}, {0, 1, 0}, 20, 4}};
  // The faces come in the body's order; the spheres' and the tori's radii tell them apart.
  std::sort(fitted.begin(), fitted.end(), [](const WallSurface& a, const WallSurface& b) {
    return a.kind != b.kind ? a.kind == Kind::kSphere : a.radius + a.minor_radius > b.radius + b.minor_radius;
  });
  for (std::size_t i = 0; i < fitted.size(); ++i) {
    SCOPED_TRACE("surface " + std::to_string(i));
    const WallSurface& s = fitted[i];
    EXPECT_EQ(s.kind, expected[i].kind);
    EXPECT_LT(Distance(s.origin, expected[i].center), kFitted);
    const Vector3d& a = expected[i].axis;
    const double dot = s.axis.X * a.X + s.axis.Y * a.Y + s.axis.Z * a.Z;
    EXPECT_GT(std::abs(dot), 1 - 1e-12);
    EXPECT_NEAR(s.radius, expected[i].radius, kFitted);
    EXPECT_NEAR(s.minor_radius, expected[i].minor_radius, kFitted);
    EXPECT_GE(s.deviation, 0);
    EXPECT_LT(s.deviation, kFitted);
  }
  // Below the deviation, the fit is not taken: the faces stay freeform.
  for (const WallSurface& s :
       fixtures::WallSurfaces(fixtures::WithFacesAsBSplines(fixtures::DomedTube(30, 5, 4)), 1e-18)) {
    EXPECT_NE(s.kind, Kind::kSphere);
    EXPECT_NE(s.kind, Kind::kCylinder);
  }
}

// Walls that are no canonical surface stay freeform, even with a tolerance far above the default: a pipe swept
// along a spline, a loft from a round wall to a flattened end; planes stay planes and surfaces stored as what they
// are have no deviation.
TEST(FreeformWallsTest, TrulyFreeformWallsAreNotTakenForCanonicalOnes) {
  const CurveShape spline = fixtures::SplineThrough({{0, 0, 0}, {20, 5, 0}, {40, 0, 10}, {60, -10, 10}, {80, 0, 0}});
  struct Case {
    const char* name;
    SolidShape body;
    int freeform;  // faces
  };
  const Case cases[] = {
      {"pipe swept along a spline", fixtures::PipeAlong({spline}, 3, 2.5), 2},
      {"tube flattening into an elliptic end", fixtures::FlattenedEndTube(60, 20, 5, 4, 7, 2.8), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (double tolerance : {0.0, 1e-3}) {
      SCOPED_TRACE("tolerance " + std::to_string(tolerance));
      int freeform = 0;
      for (const WallSurface& s : fixtures::WallSurfaces(c.body, tolerance)) {
        if (s.kind == Kind::kFreeform) ++freeform;
        if (s.kind != Kind::kFreeform) {
          EXPECT_EQ(s.deviation, 0);
        }
      }
      EXPECT_EQ(freeform, c.freeform);
    }
  }
}

CurveShape Spline() { return fixtures::SplineThrough({{0, 0, 0}, {20, 5, 0}, {40, 0, 10}, {60, -10, 10}, {80, 0, 0}}); }

// A line along +X, a freeform bend to +Y, a straight stub of that length, a freeform bend back to +X and a line on.
std::vector<CurveShape> FreeformBendsWithStub(double stub) {
  const CurveShape first = fixtures::CubicBetween({0, 0, 0}, {1, 0, 0}, {20, 20, 0}, {0, 1, 0});
  const CurveShape straight = CurveShape::Line({20, 20, 0}, {20, 20 + stub, 0});
  const CurveShape second = fixtures::CubicBetween(straight.End(), {0, 1, 0}, {40, 40 + stub, 0}, {1, 0, 0});
  return {CurveShape::Line({-10, 0, 0}, {0, 0, 0}), first, straight, second,
          CurveShape::Line(second.End(), {50, 40 + stub, 0})};
}

struct MarchedCase {
  const char* name;
  SolidShape body;
  std::vector<CurveShape> truth;
  double radius;  // the smallest wall radius
  const char* method;
};

std::vector<MarchedCase> MarchedCases() {
  const CurveShape spline = Spline();
  const Point3d middle = spline.PointAtLengthFraction(0.5);
  const Vector3d tangent = spline.TangentAtLengthFraction(0.5);
  const double across = std::hypot(tangent.X, tangent.Y);
  const Vector3d side{-tangent.Y / across, tangent.X / across, 0};
  const Point3d drill_from{middle.X - 10 * side.X, middle.Y - 10 * side.Y, middle.Z};
  const std::vector<CurveShape> axis = {CurveShape::Line({0, 0, 0}, {60, 0, 0})};
  return {
      {"cross hole through a freeform stretch",
       fixtures::Drilled(fixtures::PipeAlong({spline}, 3, 2.5), drill_from, side, 1.5, 20),
       {spline},
       2.5,
       "marched"},
      {"tube flattening into an elliptic end", fixtures::FlattenedEndTube(60, 20, 5, 4, 7, 2.8), axis, 4, "mixed"},
      {"rod flattening into an elliptic end", fixtures::FlattenedEndTube(60, 20, 5, 0, 7, 2.8), axis, 2.8, "mixed"},
      {"tube crushed flat over little more than its radius", fixtures::FlattenedEndTube(60, 20, 16.85, 13.95, 24, 4),
       axis, 1.1, "mixed"},
      {"short straight stub between two freeform bends", fixtures::PipeAlong(FreeformBendsWithStub(1), 5, 4),
       FreeformBendsWithStub(1), 4, "mixed"},
  };
}

// Truly freeform walls are marched past what stops a march that sees only a tube: a hole through the walls (its
// rays run into it), a flattened end (the cut next to the cap, and sections whose centroids follow the tilt of their
// planes more than one to one where the walls flatten fast), the two ends of a short straight stub between freeform
// bends. The path stays within 1% of the smallest wall radius of the true centerline, from end to end, and
// its accuracy figure tells how far it strays.
TEST(FreeformWallsTest, MarchesGoOnPastHolesFlattenedEndsAndStubs) {
  for (const MarchedCase& c : MarchedCases()) {
    SCOPED_TRACE(c.name);
    const std::vector<ExtractedCenterline> paths = ExtractCenterlines(c.body).paths;
    ASSERT_EQ(paths.size(), 1u);
    const ExtractedCenterline& path = paths[0];
    EXPECT_EQ(path.method, c.method);
    const double goal = 0.01 * c.radius;
    EXPECT_LT(path.accuracy, goal);
    EXPECT_NEAR(path.length, testing::TotalLength(c.truth), goal);
    const Point3d ends[2] = {c.truth.front().Start(), c.truth.back().End()};
    const Point3d start = path.curves.front().Start();
    const bool reversed = Distance(start, ends[1]) < Distance(start, ends[0]);
    EXPECT_LT(Distance(start, ends[reversed ? 1 : 0]), goal);
    EXPECT_LT(Distance(path.curves.back().End(), ends[reversed ? 0 : 1]), goal);
    double deviation = 0;
    for (const CurveShape& curve : path.curves) {
      for (int k = 0; k <= 200; ++k) {
        deviation = std::max(deviation, fixtures::DistanceToPath(c.truth, curve.PointAtLengthFraction(k / 200.0)));
      }
    }
    ExpectMarchedAsMeasured(deviation, path.accuracy, c.radius);
    EXPECT_LT(deviation, 2 * path.accuracy + 1e-6 * c.radius);
  }
}

// Where the march cannot go on (here a ball on a freeform rod: the section jumps), the refusal says where it stopped:
// short of the ball, past the last place it reached along the rod.
TEST(FreeformWallsTest, AStalledMarchSaysWhereItStopped) {
  const CurveShape spline = Spline();
  const Point3d ball = spline.PointAtLengthFraction(0.5);
  const SolidShape body = fixtures::Fused({fixtures::PipeAlong({spline}, 2, 0), fixtures::Star(ball, {}, 0, 5)});
  try {
    ExtractCenterlines(body);
    ADD_FAILURE() << "no refusal";
  } catch (const CenterlineRefusal& refusal) {
    const std::string message = refusal.what();
    const std::string past = "cannot follow the tube past (";
    const std::size_t at = message.find(past);
    ASSERT_NE(at, std::string::npos) << message;
    Point3d where{};
    ASSERT_EQ(std::sscanf(message.c_str() + at + past.size(), "%lf, %lf, %lf", &where.X, &where.Y, &where.Z), 3);
    EXPECT_LT(fixtures::DistanceToCurve(spline, where), 0.01 * 2);
    // The ball (radius 6) meets the rod (radius 2) 5.66 from its centre; the march stops within a step of it.
    const double from_ball = Distance(where, ball);
    EXPECT_GT(from_ball, std::sqrt(32.0)) << message;
    EXPECT_LT(from_ball, std::sqrt(32.0) + 2) << message;
  }
}

}  // namespace
}  // namespace extraction
