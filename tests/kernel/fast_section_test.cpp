// The fast section against the section algorithm: on every body and plane, the loops that the analytic path
// gives must be those of the boolean paths, curve kinds, lengths and areas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "kernel/kernel.h"
#include "kernel/section_faces.h"
#include "support/kernel_test_models.h"
#include "support/temp_folder.h"
#include "support/tube_fixtures.h"

namespace kernel {
namespace {

Vector3d Unit(const Vector3d& v) {
  const double length = std::hypot(v.X, v.Y, v.Z);
  return {v.X / length, v.Y / length, v.Z / length};
}

// The unit vector `degrees` away from the unit `axis`, turned toward `toward`, or toward X when `toward` lies
// along the axis.
Vector3d TiltedToward(const Vector3d& axis, Vector3d toward, double degrees) {
  if (std::abs(axis.X * toward.X + axis.Y * toward.Y + axis.Z * toward.Z) > 0.99) toward = {1, 0, 0};
  const double along = axis.X * toward.X + axis.Y * toward.Y + axis.Z * toward.Z;
  const Vector3d across = Unit({toward.X - along * axis.X, toward.Y - along * axis.Y, toward.Z - along * axis.Z});
  const double angle = degrees * M_PI / 180;
  return Unit({std::cos(angle) * axis.X + std::sin(angle) * across.X,
               std::cos(angle) * axis.Y + std::sin(angle) * across.Y,
               std::cos(angle) * axis.Z + std::sin(angle) * across.Z});
}

// What a loop is, to compare: its solid, its curves' kinds in sorted order, its length and its area.
struct LoopSummary {
  int solid;
  std::vector<std::string> kinds;
  double length;
  double area;
};

std::vector<LoopSummary> Summaries(const std::vector<Wire>& wires, const Vector3d& normal) {
  std::vector<LoopSummary> summaries;
  for (const Wire& wire : wires) {
    EXPECT_TRUE(wire.closed);
    const WireMeasure measure = MeasureWire(wire, normal);
    LoopSummary summary{wire.solid, {}, measure.length, measure.area};
    for (const CurveShape& curve : wire.curves) summary.kinds.push_back(curve.Kind());
    std::sort(summary.kinds.begin(), summary.kinds.end());
    summaries.push_back(summary);
  }
  std::sort(summaries.begin(), summaries.end(), [](const LoopSummary& a, const LoopSummary& b) {
    return std::tie(a.solid, a.area, a.length) < std::tie(b.solid, b.area, b.length);
  });
  return summaries;
}

void ExpectSameLoops(const std::vector<Wire>& actual, const std::vector<Wire>& expected, const Vector3d& normal) {
  const std::vector<LoopSummary> a = Summaries(actual, normal);
  const std::vector<LoopSummary> e = Summaries(expected, normal);
  ASSERT_EQ(a.size(), e.size());
  for (std::size_t i = 0; i < e.size(); ++i) {
    SCOPED_TRACE("loop " + std::to_string(i));
    EXPECT_EQ(a[i].solid, e[i].solid);
    EXPECT_EQ(a[i].kinds, e[i].kinds);
    EXPECT_NEAR(a[i].length, e[i].length, 1e-9 * e[i].length);
    EXPECT_NEAR(a[i].area, e[i].area, 1e-9 * e[i].area);
  }
}

struct Body {
  std::string name;
  SolidShape solid;
  std::vector<CurveShape> centerline;  // empty for bodies that are no tube
};

struct ExactCase {
  std::string name;
  const SolidShape* solid;
  PlaneGeometry plane;
  bool analytic;  // the fast path must take the cut without the section algorithm
};

class FastSectionTest : public ::testing::Test {
 protected:
  centerline_test::TempFolder temp_;
  const std::filesystem::path& dir_ = temp_.path();
};

// Tubes with bends on tori and straight stretches on cylinders, a rod, a thin wall, kinked tubes whose round
// transitions are joined by a union, a box, bodies read back from STEP and a body of two solids, each cut by the
// planes normal to its centerline at every segment's middle (the cut of every update), slanted planes, planes
// through its joints and planes with normals spread over the sphere.
TEST_F(FastSectionTest, LoopsAreTheSectionAlgorithmsOnEveryBodyAndPlane) {
  const std::string step_path = (dir_ / "tube.step").string();
  WriteStep(step_path, {SolidShape::Tube(testing::TwoBends(), 5, 4)}, {});
  const std::vector<Body> bodies = {
      {"tube with two bends", SolidShape::Tube(testing::TwoBends(), 5, 4), testing::TwoBends()},
      {"rod", SolidShape::Tube(testing::LineThenBend(), 3, 0), testing::LineThenBend()},
      {"thin wall", SolidShape::Tube(testing::LineThenBend(), 5, 4.9), testing::LineThenBend()},
      {"meander", SolidShape::Tube(testing::Meander(4), 5, 4), testing::Meander(4)},
      {"tube read from STEP", SolidShape::ReadStep(step_path), testing::TwoBends()},
      {"kinked tube", SolidShape::Tube(testing::LineThenKink(30, false), 5, 4), testing::LineThenKink(30, false)},
      {"kink into a bend", SolidShape::Tube(testing::LineThenKink(45, true), 5, 4), testing::LineThenKink(45, true)},
  };
  const SolidShape box = SolidShape::Box({0, 0, 0}, {10, 20, 30});
  const SolidShape two_boxes =
      SolidShape::Combined({SolidShape::Box({0, 0, 0}, {10, 10, 10}), SolidShape::Box({20, 0, 0}, {30, 10, 10})});

  std::vector<ExactCase> cases;
  for (const Body& body : bodies) {
    const bool kinked = body.name.find("kink") != std::string::npos;
    for (std::size_t i = 0; i < body.centerline.size(); ++i) {
      const CurveShape& segment = body.centerline[i];
      const PlaneGeometry normal_plane = testing::MidNormalPlane(segment);
      const std::string at = body.name + ", segment " + std::to_string(i);
      cases.push_back({at + ", normal at its middle", &body.solid, normal_plane, !kinked});
      for (const Vector3d& toward : {Vector3d{0, 0, 1}, Vector3d{0.6, 0.8, 0}}) {
        char name[160];
        std::snprintf(name, sizeof name, "%s, 20 degrees off toward (%g, %g, %g)", at.c_str(), toward.X, toward.Y,
                      toward.Z);
        cases.push_back(
            {name, &body.solid, {normal_plane.origin, TiltedToward(normal_plane.normal, toward, 20)}, false});
      }
      cases.push_back(
          {at + ", at its start", &body.solid, {segment.Start(), segment.TangentAtLengthFraction(0)}, false});
    }
    const Bounds bounds = body.solid.GetBounds();
    const Point3d middle{(bounds.min.X + bounds.max.X) / 2, (bounds.min.Y + bounds.max.Y) / 2,
                         (bounds.min.Z + bounds.max.Z) / 2};
    for (const Vector3d& normal : {Vector3d{0.3, -0.2, 0.9}, Vector3d{-0.7, 0.1, 0.2}, Vector3d{0, 1, 0}}) {
      cases.push_back({body.name + ", through the middle of its bounds", &body.solid, {middle, Unit(normal)}, false});
    }
  }
  const double h = std::sqrt(1.0 / 3);
  cases.push_back({"box, across", &box, {{3, 4, 5}, {0, 0, 1}}, true});
  cases.push_back({"box, oblique through its centre", &box, {{5, 10, 15}, Unit({1, 0, 1})}, true});
  cases.push_back({"box, skew", &box, {{5, 10, 15}, Unit({0.3, -0.5, 0.8})}, true});
  cases.push_back({"box, through three corners", &box, {{10, 0, 0}, Unit({2, 1, 2.0 / 3})}, true});
  cases.push_back({"box, through a corner at an even slant", &box, {{10, 20, 0}, {h, h, h}}, true});
  cases.push_back({"box, holding a face", &box, {{5, 0, 15}, {0, 1, 0}}, false});
  // Along the straight stretch (two lines on each wall) and normal to the bend's axis (arcs).
  for (const Body* body : {&bodies[1], &bodies[2]}) {
    cases.push_back(
        {body->name + ", normal to the bend's axis off its centre", &body->solid, {{50, 2, 10}, {0, -1, 0}}, true});
  }
  cases.push_back({"two boxes, across both", &two_boxes, {{15, 5, 5}, Unit({0.1, 0.2, 1})}, true});
  // A bend that turns down from a straight stretch: its torus reaches a radius above the top of its centre circle,
  // where horizontal planes cut the bend's walls along with the straight stretch's.
  const double s = 20 * std::sqrt(0.5);
  const SolidShape down_bend =
      SolidShape::Tube({CurveShape::Line({0, 0, 0}, {40, 0, 0}),
                        CurveShape::ArcThroughPoints({40, 0, 0}, {40 + s, 0, -(20 - s)}, {60, 0, -20})},
                       5, 4);
  for (const auto& [height, name] : {std::pair{2.0, "2"}, {4.5, "4.5"}}) {
    cases.push_back({std::string("bend turning down, horizontal plane ") + name + " above it",
                     &down_bend,
                     {{50, 0, height}, {0, 0, 1}},
                     false});
  }

  for (const ExactCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Wire> fast = SectionByPlane(*c.solid, c.plane, SectionMethod::kCulled);
    ExpectSameLoops(fast, SectionByPlane(*c.solid, c.plane, SectionMethod::kCulledBoolean), c.plane.normal);
    ExpectSameLoops(fast, SectionByPlane(*c.solid, c.plane, SectionMethod::kWholeBody), c.plane.normal);
    if (c.analytic) {
      EXPECT_TRUE(internal::TakesTheFastPath(*c.solid, c.plane));
    }
  }
}

// Loosely sewn parts carry vertex tolerances far above their faces' and edges': a plane that passes off a face's
// geometry but within its vertices' tolerance is one that the section algorithm may take as holding the face, and cut
// in the face's outline. The culled section must still cut the faces whose vertices the plane reaches, though their
// geometry lies wholly on one side of it: here planes slanted by 0.002 lie 0.01 to 0.03 mm beyond a tube's flat end
// cap and a box's top, within their vertices' 0.05 mm.
TEST_F(FastSectionTest, PlanesWithinTheVerticesToleranceCutTheFacesWhoseVerticesTheyReach) {
  constexpr double kVertexTolerance = 0.05;
  const SolidShape tube =
      fixtures::WithVertexTolerance(SolidShape::Tube(testing::LineThenBend(), 5, 4), kVertexTolerance);
  const SolidShape box = fixtures::WithVertexTolerance(SolidShape::Box({0, 0, 0}, {10, 20, 30}), kVertexTolerance);
  struct Case {
    std::string name;
    const SolidShape* solid;
    PlaneGeometry plane;
    std::size_t loops;  // of the face's outline, as the section algorithm cuts the whole body
  };
  const Vector3d slanted = Unit({0.002, 0, 1});
  const std::vector<Case> cases = {
      {"tube, just past its end cap", &tube, {{60, 0, 20.02}, slanted}, 2},
      {"box, just above its top", &box, {{5, 10, 30.02}, slanted}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Wire> whole = SectionByPlane(*c.solid, c.plane, SectionMethod::kWholeBody);
    ASSERT_EQ(whole.size(), c.loops);
    const std::vector<Wire> fast = SectionByPlane(*c.solid, c.plane, SectionMethod::kCulled);
    ExpectSameLoops(fast, whole, c.plane.normal);
    ExpectSameLoops(fast, SectionByPlane(*c.solid, c.plane, SectionMethod::kCulledBoolean), c.plane.normal);
  }
}

// The perimeter of an ellipse of semi-axes a and b, integrated densely by the midpoint rule (exact to rounding for
// a periodic integrand).
double EllipsePerimeter(double a, double b) {
  constexpr int kSteps = 4096;
  double sum = 0;
  for (int k = 0; k < kSteps; ++k) {
    const double t = 2 * M_PI * (k + 0.5) / kSteps;
    sum += std::hypot(a * std::sin(t), b * std::cos(t));
  }
  return sum * 2 * M_PI / kSteps;
}

struct FreeformCase {
  std::string name;
  PlaneGeometry plane;
  std::vector<WireMeasure> loops;  // largest area first
};

// A tube converted exactly to B-spline surfaces is cut by tracing each face's section. Planes normal to its
// centerline give its circles, and planes slanted across a straight stretch the ellipses of semi-axes R / cos(tilt)
// and R, to a few 1e-9 of their areas and lengths; planes slanted across a bend give the curves that the section
// algorithm approximates on the tube's own torus.
TEST(FreeformSectionTest, TracedLoopsAreTheConvertedTubesExactSections) {
  const std::vector<CurveShape> centerline = testing::TwoBends();
  const double outer = 5;
  const double inner = 4;
  const SolidShape elementary = SolidShape::Tube(centerline, outer, inner);
  const SolidShape tube = elementary.ConvertedToBSplines();
  const auto circles = [&](double scale) {
    return std::vector<WireMeasure>{{2 * M_PI * outer, M_PI * outer * outer * scale},
                                    {2 * M_PI * inner, M_PI * inner * inner * scale}};
  };
  std::vector<FreeformCase> cases;
  for (std::size_t i = 0; i < centerline.size(); ++i) {
    const PlaneGeometry normal_plane = testing::MidNormalPlane(centerline[i]);
    cases.push_back({"segment " + std::to_string(i) + ", normal at its middle", normal_plane, circles(1)});
    if (centerline[i].Kind() != "line") {
      const PlaneGeometry slanted{normal_plane.origin, TiltedToward(normal_plane.normal, {0.6, 0.8, 0}, 20)};
      cases.push_back({"segment " + std::to_string(i) + ", 20 degrees off", slanted,
                       testing::SortedMeasures(SectionByPlane(elementary, slanted, SectionMethod::kCulledBoolean),
                                               slanted.normal)});
      continue;
    }
    for (double degrees : {10.0, 35.0}) {
      const double stretch = 1 / std::cos(degrees * M_PI / 180);
      cases.push_back({"segment " + std::to_string(i) + ", " + std::to_string(degrees) + " degrees off",
                       {normal_plane.origin, TiltedToward(normal_plane.normal, {0.6, 0.8, 0}, degrees)},
                       {{EllipsePerimeter(outer * stretch, outer), M_PI * outer * outer * stretch},
                        {EllipsePerimeter(inner * stretch, inner), M_PI * inner * inner * stretch}}});
    }
  }
  for (const FreeformCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(internal::TakesTheFastPath(tube, c.plane));
    const std::vector<Wire> wires = SectionByPlane(tube, c.plane, SectionMethod::kCulled);
    ASSERT_EQ(wires.size(), c.loops.size());
    for (const Wire& wire : wires) {
      EXPECT_TRUE(wire.closed);
      for (const CurveShape& curve : wire.curves) EXPECT_EQ(curve.Kind(), "bspline");
    }
    const std::vector<WireMeasure> measures = testing::SortedMeasures(wires, c.plane.normal);
    for (std::size_t i = 0; i < c.loops.size(); ++i) {
      SCOPED_TRACE("loop " + std::to_string(i));
      // Measured at most 1.9e-9 of the area and 0.9e-9 of the length on these cases; the bounds leave twice that.
      EXPECT_NEAR(measures[i].area, c.loops[i].area, 4e-9 * c.loops[i].area);
      EXPECT_NEAR(measures[i].length, c.loops[i].length, 2e-9 * c.loops[i].length);
    }
  }
}

// Freeform tubes as CAD files hold them: a pipe swept along a spline (B-spline walls, planar caps bounded by B-spline
// edges) and a tube of a straight, a B-spline bend and a straight (cylinders whose boundary meets the bend's walls
// in B-spline edges). Planes normal to the path right at the caps, where the plane's box crosses a cap's, planes
// slanted across a cap's edge, and planes at the joins of the straights and the bend stay on the fast path and give
// the section algorithm's loops.
TEST(FreeformSectionTest, PlanesAtCapsAndFaceBoundariesStayOnTheFastPath) {
  const CurveShape spline = fixtures::SplineThrough({{0, 0, 0}, {30, 10, 0}, {60, 0, 15}, {90, -5, 20}});
  const SolidShape pipe = fixtures::PipeAlong({spline}, 5, 4);
  const std::vector<CurveShape> bent = {CurveShape::Line({0, 0, 0}, {40, 0, 0}),
                                        fixtures::CubicBetween({40, 0, 0}, {1, 0, 0}, {100, 40, 20}, {1, 0, 0}),
                                        CurveShape::Line({100, 40, 20}, {140, 40, 20})};
  const SolidShape tube = SolidShape::Tube(bent, 10, 8);
  struct Case {
    std::string name;
    const SolidShape* solid;
    PlaneGeometry plane;
    bool fast;  // the fast path must take it
  };
  std::vector<Case> cases;
  const auto near_ends = [&cases](const std::string& name, const SolidShape& solid, const CurveShape& first,
                                  const CurveShape& last) {
    for (const double hair : {1e-3, 0.05, 0.5}) {
      const std::string by = " by " + std::to_string(hair) + " mm";
      const double a = hair / first.Length();
      const double b = 1 - hair / last.Length();
      const PlaneGeometry start{first.PointAtLengthFraction(a), first.TangentAtLengthFraction(a)};
      const PlaneGeometry end{last.PointAtLengthFraction(b), last.TangentAtLengthFraction(b)};
      cases.push_back({name + ", normal inside its start" + by, &solid, start, true});
      cases.push_back({name + ", normal inside its end" + by, &solid, end, true});
      if (hair >= 0.5) {
        // 10 degrees: the plane, 0.5 mm in from the cap at the axis, crosses the cap's edges.
        cases.push_back({name + ", slanted across its start cap",
                         &solid,
                         {start.origin, TiltedToward(start.normal, {0, 0, 1}, 10)},
                         true});
      }
    }
  };
  near_ends("spline pipe", pipe, spline, spline);
  near_ends("bent tube", tube, bent.front(), bent.back());
  for (const std::size_t join : {std::size_t{1}, std::size_t{2}}) {
    for (const double off : {-0.01, 0.0, 0.01}) {
      const CurveShape& at = off < 0 ? bent[join - 1] : bent[join];
      const double fraction = off < 0 ? 1 + off / at.Length() : off / at.Length();
      cases.push_back({"bent tube, join " + std::to_string(join) + " offset " + std::to_string(off),
                       &tube,
                       {at.PointAtLengthFraction(fraction), at.TangentAtLengthFraction(fraction)},
                       off != 0.0});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.fast) {
      EXPECT_TRUE(internal::TakesTheFastPath(*c.solid, c.plane));
    }
    const std::vector<WireMeasure> fast =
        testing::SortedMeasures(SectionByPlane(*c.solid, c.plane, SectionMethod::kCulled), c.plane.normal);
    const std::vector<WireMeasure> general =
        testing::SortedMeasures(SectionByPlane(*c.solid, c.plane, SectionMethod::kCulledBoolean), c.plane.normal);
    ASSERT_EQ(fast.size(), general.size());
    EXPECT_FALSE(fast.empty());
    for (std::size_t i = 0; i < fast.size(); ++i) {
      SCOPED_TRACE("loop " + std::to_string(i));
      EXPECT_NEAR(fast[i].area, general[i].area, 1e-6 * general[i].area);
      EXPECT_NEAR(fast[i].length, general[i].length, 1e-6 * general[i].length);
    }
  }
}

}  // namespace
}  // namespace kernel
