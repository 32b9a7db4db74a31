#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "geometry/bspline.h"
#include "geometry/chain_rules.h"
#include "kernel/kernel.h"
#include "kernel/section_faces.h"
#include "support/kernel_test_models.h"
#include "support/tube_fixtures.h"

namespace kernel {
namespace {

using testing::Distance;
using testing::FarSkewLineThenBend;
using testing::LineThenBend;
using testing::LineThenKink;
using testing::MidNormalPlane;
using testing::SortedMeasures;

struct TubeSectionCase {
  const char* name;
  std::vector<CurveShape> centerline;
  double outer_radius;
  double inner_radius;
  std::size_t cut_segment;  // cut at this segment's mid-curve point, normal to it there
};

std::vector<TubeSectionCase> TubeSectionCases() {
  return {
      {"tube, straight stretch", LineThenBend(), 5, 4, 0},
      {"tube, bent stretch", LineThenBend(), 5, 4, 1},
      {"thin wall, bent stretch", LineThenBend(), 5, 4.9, 1},
      {"rod, straight stretch", LineThenBend(), 3, 0, 0},
      {"rod, bent stretch", LineThenBend(), 3, 0, 1},
      {"tube far from the origin, straight stretch", FarSkewLineThenBend(), 5, 4, 0},
      {"tube far from the origin, bent stretch", FarSkewLineThenBend(), 5, 4, 1},
  };
}

// A cut normal to the centerline gives the two circles of the annulus (one for a rod), centred on the centerline,
// enclosing pi R^2 and pi r^2.
TEST(TubeTest, SectionNormalToTheCenterlineIsTheAnnulus) {
  for (const TubeSectionCase& c : TubeSectionCases()) {
    SCOPED_TRACE(c.name);
    const SolidShape tube = SolidShape::Tube(c.centerline, c.outer_radius, c.inner_radius);
    const PlaneGeometry plane = MidNormalPlane(c.centerline[c.cut_segment]);
    for (SectionMethod method : {SectionMethod::kCulled, SectionMethod::kWholeBody}) {
      SCOPED_TRACE(method == SectionMethod::kCulled ? "culled" : "whole body");
      const std::vector<Wire> wires = SectionByPlane(tube, plane, method);
      const std::size_t loops = c.inner_radius > 0 ? 2 : 1;
      ASSERT_EQ(wires.size(), loops);
      for (const Wire& wire : wires) {
        EXPECT_TRUE(wire.closed);
        for (const CurveShape& curve : wire.curves) {
          ASSERT_TRUE(curve.Center().has_value()) << "a " << curve.Kind() << " where a circle belongs";
          EXPECT_LT(Distance(*curve.Center(), plane.origin), 1e-7);
        }
      }
      const std::vector<WireMeasure> measures = SortedMeasures(wires, plane.normal);
      const double outer_area = M_PI * c.outer_radius * c.outer_radius;
      const double inner_area = M_PI * c.inner_radius * c.inner_radius;
      EXPECT_NEAR(measures[0].area, outer_area, 1e-9 * outer_area);
      EXPECT_NEAR(measures[0].length, 2 * M_PI * c.outer_radius, 1e-9 * c.outer_radius);
      if (loops == 2) {
        EXPECT_NEAR(measures[1].area, inner_area, 1e-9 * inner_area);
        const double net = measures[0].area - measures[1].area;
        EXPECT_NEAR(net, outer_area - inner_area, 1e-6 * (outer_area - inner_area));
      }
    }
  }
}

// Meander(turns) with its bends' middle points rounded to `decimals`, as model files written by CAD tools give them:
// each bend then starts aslant, by 1e-8 to 1e-7 rad, to the segment before, and the line after it to the bend's end.
std::vector<CurveShape> RoundedMeander(int turns, int decimals) {
  const double scale = std::pow(10.0, decimals);
  const auto rounded = [&](double x) { return std::round(x * scale) / scale; };
  std::vector<CurveShape> chain;
  for (const CurveShape& segment : testing::Meander(turns)) {
    if (segment.Kind() != "arc") {
      chain.push_back(segment);
      continue;
    }
    const Point3d middle = segment.PointAtLengthFraction(0.5);
    chain.push_back(CurveShape::ArcThroughPoints(
        segment.Start(), {rounded(middle.X), rounded(middle.Y), rounded(middle.Z)}, segment.End()));
  }
  return chain;
}

TEST(TubeTest, VolumeIsTheCrossSectionTimesTheCenterlineLength) {
  for (const auto& [name, centerline] :
       {std::pair{"meander", testing::Meander(6)}, {"rounded meander", RoundedMeander(6, 7)}}) {
    SCOPED_TRACE(name);
    const SolidShape tube = SolidShape::Tube(centerline, 5, 4);
    const double expected = M_PI * (25 - 16) * testing::TotalLength(centerline);
    EXPECT_NEAR(tube.Volume(), expected, 1e-6 * expected);
    // Per segment an outer and an inner wall, plus the two end faces.
    EXPECT_EQ(tube.FaceCount(), 2 * centerline.size() + 2);
  }
}

// How many of the body's faces lie on each kind of surface.
std::map<std::string, std::size_t> SurfaceKindCounts(const SolidShape& body) {
  std::map<std::string, std::size_t> counts;
  for (const std::string& kind : fixtures::SurfaceKinds(body)) ++counts[kind];
  return counts;
}

// The faces that a hollow tube along lines and arcs has when every wall is on its cylinder or torus.
std::map<std::string, std::size_t> ExactTubeSurfaces(const std::vector<CurveShape>& centerline) {
  std::map<std::string, std::size_t> counts{{"plane", 2}};
  for (const CurveShape& segment : centerline) counts[segment.Kind() == "line" ? "cylinder" : "torus"] += 2;
  return counts;
}

// The cut normal to the segment at its middle is the annulus of exact circles centred on the centerline, found on the
// fast path without tracing or the section algorithm.
void ExpectExactAnnulusAcross(const SolidShape& tube, const CurveShape& segment, double outer_radius,
                              double inner_radius) {
  const PlaneGeometry plane = MidNormalPlane(segment);
  EXPECT_TRUE(internal::TakesTheFastPath(tube, plane));
  const std::vector<Wire> wires = SectionByPlane(tube, plane, SectionMethod::kCulled);
  ASSERT_EQ(wires.size(), 2u);
  for (const Wire& wire : wires) {
    for (const CurveShape& curve : wire.curves) {
      ASSERT_TRUE(curve.Center().has_value()) << "a " << curve.Kind() << " where a circle belongs";
      EXPECT_LT(Distance(*curve.Center(), plane.origin), 1e-7);
    }
  }
  const std::vector<WireMeasure> measures = SortedMeasures(wires, plane.normal);
  EXPECT_NEAR(measures[0].area, M_PI * outer_radius * outer_radius, 1e-9 * outer_radius * outer_radius);
  EXPECT_NEAR(measures[1].area, M_PI * inner_radius * inner_radius, 1e-9 * inner_radius * inner_radius);
}

// Chains whose pieces lie slightly aslant to the cross-section carried along them, by the rounding of model files or
// through thousands of segments: every wall still lies on its cylinder or torus, the tube is one valid solid of the
// swept volume, and the cuts across its last line and its last arc are the exact annulus.
TEST(TubeTest, SlightlyAslantPiecesKeepTheirExactWalls) {
  struct Case {
    const char* name;
    std::vector<CurveShape> centerline;
  };
  const Case cases[] = {
      {"through points rounded to 7 decimals", RoundedMeander(6, 7)},
      {"through points rounded to 6 decimals", RoundedMeander(6, 6)},
      {"staircase of 6000 segments", testing::Staircase(6000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SolidShape tube = SolidShape::Tube(c.centerline, 5, 4);
    EXPECT_EQ(SurfaceKindCounts(tube), ExactTubeSurfaces(c.centerline));
    EXPECT_TRUE(fixtures::PassesShapeCheck(tube));
    // The pieces meet only to their rims' tolerances, which the volume integral sees, far below this.
    const double expected = M_PI * (25 - 16) * testing::TotalLength(c.centerline);
    EXPECT_NEAR(tube.Volume(), expected, 1e-7 * expected);
    const std::size_t last = c.centerline.size() - 1;
    ExpectExactAnnulusAcross(tube, c.centerline[last], 5, 4);
    ExpectExactAnnulusAcross(tube, c.centerline[last - 1], 5, 4);
  }
}

// A joint that sets the carried cross-section aslant to the next segment by a turn that moves the outer rim up to the
// joint gap off the segment's own start circle gets exact walls; one a little beyond is swept on a general surface,
// and the tube is one valid solid either way.
TEST(TubeTest, OnlyJointsAslantBeyondTheJointGapAreSwept) {
  struct Case {
    const char* name;
    double share_of_bound;  // the turn at the joint, as a share of the one that moves the outer rim by the joint gap
    bool arc;
    bool exact;
  };
  const Case cases[] = {
      {"line, within the bound", 0.9, false, true},
      {"line, beyond the bound", 1.1, false, false},
      {"arc, within the bound", 0.9, true, true},
      {"arc, beyond the bound", 1.1, true, false},
  };
  const double outer_radius = 5;
  const double inner_radius = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double turn = c.share_of_bound * geometry::kJointGap / outer_radius;
    const std::vector<CurveShape> centerline = LineThenKink(turn * 180 / M_PI, c.arc);
    const SolidShape tube = SolidShape::Tube(centerline, outer_radius, inner_radius);
    std::map<std::string, std::size_t> expected_surfaces = ExactTubeSurfaces(centerline);
    if (!c.exact) expected_surfaces = {{"plane", 2}, {"cylinder", 2}, {"other", 2}};
    EXPECT_EQ(SurfaceKindCounts(tube), expected_surfaces);
    EXPECT_TRUE(fixtures::PassesShapeCheck(tube));
    const double swept =
        M_PI * (outer_radius * outer_radius - inner_radius * inner_radius) * testing::TotalLength(centerline);
    // The volume integral over a general swept surface is only approximate.
    EXPECT_NEAR(tube.Volume(), swept, 1e-6 * swept);
    if (c.exact) ExpectExactAnnulusAcross(tube, centerline[1], outer_radius, inner_radius);
  }
}

// Consecutive segments may meet up to the joint gap apart. Where the second starts beside the end of the first, its
// own walls' start circles lie that far off the rims carried from the first, and the rims' tolerances must cover
// it: the tube keeps its exact walls and is one valid solid.
TEST(TubeTest, JointsOffsetSidewaysWithinTheJointGapKeepExactWalls) {
  struct Case {
    const char* name;
    Vector3d offset;
  };
  const Case cases[] = {
      {"half the joint gap along y", {0, 0.5e-6, 0}},
      {"0.9 of the joint gap along y and z", {0, 0.9e-6 * 0.6, 0.9e-6 * 0.8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Point3d start{40 + c.offset.X, c.offset.Y, c.offset.Z};
    const std::vector<CurveShape> centerline = {CurveShape::Line({0, 0, 0}, {40, 0, 0}),
                                                CurveShape::Line(start, {80, start.Y, start.Z})};
    const SolidShape tube = SolidShape::Tube(centerline, 5, 4);
    EXPECT_EQ(SurfaceKindCounts(tube), ExactTubeSurfaces(centerline));
    EXPECT_TRUE(fixtures::PassesShapeCheck(tube));
    const double expected = M_PI * (25 - 16) * testing::TotalLength(centerline);
    EXPECT_NEAR(tube.Volume(), expected, 1e-7 * expected);
    ExpectExactAnnulusAcross(tube, centerline[1], 5, 4);
  }
}

// The faces of a tube in order, each with the parameter domain that the sweep of its segment gives it: per segment
// its outer wall, then its inner wall; the start face after the first segment's walls, the end face last. On a
// cylinder u runs around from 0 to 2 pi and v from minus the line's length to 0; on a torus u runs along the bend
// from 0 to its angle and v once around the tube from where the cross-section's x direction points. The sections,
// the meshes and the CAD files meet the faces in this order and these parameters.
TEST(TubeTest, FacesComeInTheSweepsOrderWithItsParameters) {
  struct Domain {
    double u_min, u_max, v_min, v_max;
  };
  const Domain end_face{-5, 5, -5, 5};
  // TwoBends: lines of 40, 20 and 30, and two quarter bends whose cross-sections' x directions point toward the
  // first bend's axis and square to the second's.
  const std::vector<Domain> walls = {{0, 2 * M_PI, -40, 0},
                                     {0, M_PI / 2, M_PI, 3 * M_PI},
                                     {0, 2 * M_PI, -20, 0},
                                     {0, M_PI / 2, -M_PI / 2, 3 * M_PI / 2},
                                     {0, 2 * M_PI, -30, 0}};
  for (double inner_radius : {4.0, 0.0}) {
    SCOPED_TRACE(inner_radius > 0 ? "tube" : "rod");
    std::vector<Domain> expected;
    for (std::size_t i = 0; i < walls.size(); ++i) {
      expected.insert(expected.end(), inner_radius > 0 ? 2 : 1, walls[i]);
      if (i == 0) expected.push_back(end_face);
    }
    expected.push_back(end_face);
    const SolidShape tube = SolidShape::Tube(testing::TwoBends(), 5, inner_radius);
    const std::vector<const internal::SectionFace*> faces = internal::FacesOf(tube, 0);
    ASSERT_EQ(faces.size(), expected.size());
    for (std::size_t k = 0; k < faces.size(); ++k) {
      SCOPED_TRACE("face " + std::to_string(k));
      const internal::FaceDomain domain = internal::DomainOf(*faces[k]);
      EXPECT_NEAR(domain.u_min, expected[k].u_min, 1e-9);
      EXPECT_NEAR(domain.u_max, expected[k].u_max, 1e-9);
      EXPECT_NEAR(domain.v_min, expected[k].v_min, 1e-9);
      EXPECT_NEAR(domain.v_max, expected[k].v_max, 1e-9);
    }
  }
}

TEST(TubeTest, BoundsEncloseTheTubeTightly) {
  const SolidShape rod = SolidShape::Tube({CurveShape::Line({0, 0, 0}, {0, 0, 50})}, 2, 0);
  const Bounds bounds = rod.GetBounds();
  EXPECT_NEAR(bounds.min.X, -2, 1e-6);
  EXPECT_NEAR(bounds.max.Y, 2, 1e-6);
  EXPECT_NEAR(bounds.min.Z, 0, 1e-6);
  EXPECT_NEAR(bounds.max.Z, 50, 1e-6);
}

struct RefusalCase {
  const char* name;
  std::vector<CurveShape> centerline;
  double outer_radius;
  double inner_radius;
  const char* message_part;
};

// Each case's tube is refused with a message that holds the case's text.
template <typename Cases>
void ExpectRefusals(const Cases& cases) {
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      SolidShape::Tube(c.centerline, c.outer_radius, c.inner_radius);
      ADD_FAILURE() << "a tube was made";
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find(c.message_part), std::string::npos) << error.what();
    }
  }
}

std::vector<RefusalCase> RefusalCases() {
  const CurveShape first = CurveShape::Line({0, 0, 0}, {40, 0, 0});
  const double s = 20 * std::sqrt(0.5);
  return {
      {"empty centerline", {}, 5, 4, "no segments"},
      {"gap", {first, CurveShape::Line({40, 0, 1}, {80, 0, 1})}, 5, 4, "segments 0 and 1 do not meet"},
      {"right-angled corner",
       {first, CurveShape::Line({40, 0, 0}, {80, 0, 0}), CurveShape::Line({80, 0, 0}, {80, 40, 0})},
       5,
       4,
       "segments 1 and 2 are not tangent at their joint (80, 0, 0): they meet at 90 degrees, more than the 60"},
      {"arc leaving backwards",
       {first, CurveShape::ArcThroughPoints({40, 0, 0}, {40 - s, s, 0}, {40, 40, 0})},
       5,
       4,
       "segments 0 and 1 are not tangent at their joint (40, 0, 0): they meet at"},
      {"bend tighter than the tube", LineThenBend(), 25, 4, "segment 1 bends with radius 20"},
      {"outer radius equal to inner", LineThenBend(), 4, 4, "outer radius 4 must be larger than the inner radius 4"},
      {"crossed radii", LineThenBend(), 4, 5, "must be larger than the inner radius"},
      {"negative inner radius", LineThenBend(), 5, -1, "inner radius -1 is negative"},
      {"infinite radius", LineThenBend(), INFINITY, 1, "finite"},
      {"NaN radius", LineThenBend(), 5, NAN, "finite"},
  };
}

TEST(TubeTest, RefusesChainsAndRadiiThatMakeNoTube) { ExpectRefusals(RefusalCases()); }

struct KinkCase {
  const char* name;
  std::vector<CurveShape> centerline;
  double inner_radius;
};

// Joints a little or clearly off tangent get a round transition: the tube is one valid solid whose sections away
// from the joint are still the annulus, and whose volume differs from the straight sweep's only by the transition.
TEST(TubeTest, KinksUpToSixtyDegreesGetARoundTransition) {
  const KinkCase cases[] = {
      {"rounded through point, tube", LineThenKink(0.001, false), 4},
      {"30 degrees, tube", LineThenKink(30, false), 4},
      {"30 degrees, rod", LineThenKink(30, false), 0},
      {"45 degrees into a bend, tube", LineThenKink(45, true), 4},
      {"60 degrees, tube", LineThenKink(60, false), 4},
  };
  const double outer_radius = 5;
  for (const KinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    const SolidShape tube = SolidShape::Tube(c.centerline, outer_radius, c.inner_radius);
    const double annulus = M_PI * (outer_radius * outer_radius - c.inner_radius * c.inner_radius);
    const double swept = annulus * testing::TotalLength(c.centerline);
    const double angle = std::acos(
        std::clamp(c.centerline[0].TangentAtLengthFraction(1).X * c.centerline[1].TangentAtLengthFraction(0).X +
                       c.centerline[0].TangentAtLengthFraction(1).Y * c.centerline[1].TangentAtLengthFraction(0).Y +
                       c.centerline[0].TangentAtLengthFraction(1).Z * c.centerline[1].TangentAtLengthFraction(0).Z,
                   -1.0, 1.0));
    // The transition adds at most a wedge of the outer sphere and the overlap on the inner side removes as much.
    EXPECT_NEAR(tube.Volume(), swept, 2 * angle * std::pow(outer_radius, 3) + 1e-6 * swept);
    for (const CurveShape& segment : c.centerline) {
      const PlaneGeometry plane = MidNormalPlane(segment);
      const std::vector<WireMeasure> measures =
          SortedMeasures(SectionByPlane(tube, plane, SectionMethod::kCulled), plane.normal);
      ASSERT_EQ(measures.size(), c.inner_radius > 0 ? 2u : 1u);
      const double net = measures.size() == 2 ? measures[0].area - measures[1].area : measures[0].area;
      EXPECT_NEAR(net, annulus, 1e-6 * annulus);
    }
  }
}

// Centerlines that come back within the tube's diameter of themselves: the pieces would overlap.
TEST(TubeTest, RefusesACenterlineThatFoldsBackOntoItself) {
  // Out along +X, a U-turn of radius 10, back along y = 20, and a second U-turn onto the first stretch.
  const std::vector<CurveShape> loop = {
      CurveShape::Line({0, 0, 0}, {100, 0, 0}), CurveShape::ArcThroughPoints({100, 0, 0}, {110, 10, 0}, {100, 20, 0}),
      CurveShape::Line({100, 20, 0}, {-50, 20, 0}),
      CurveShape::ArcThroughPoints({-50, 20, 0}, {-60, 10, 0}, {-50, 0, 0}), CurveShape::Line({-50, 0, 0}, {50, 0, 0})};
  // Three left turns of radius 10 that bring the last stretch straight across the first one.
  const std::vector<CurveShape> crossing = {
      CurveShape::Line({0, 0, 0}, {50, 0, 0}),
      CurveShape::ArcThroughPoints({50, 0, 0}, {50 + 10 * std::sqrt(0.5), 10 - 10 * std::sqrt(0.5), 0}, {60, 10, 0}),
      CurveShape::Line({60, 10, 0}, {60, 30, 0}),
      CurveShape::ArcThroughPoints({60, 30, 0}, {50 + 10 * std::sqrt(0.5), 30 + 10 * std::sqrt(0.5), 0}, {50, 40, 0}),
      CurveShape::Line({50, 40, 0}, {30, 40, 0}),
      CurveShape::ArcThroughPoints({30, 40, 0}, {30 - 10 * std::sqrt(0.5), 30 + 10 * std::sqrt(0.5), 0}, {20, 30, 0}),
      CurveShape::Line({20, 30, 0}, {20, -30, 0})};
  struct Case {
    const char* name;
    std::vector<CurveShape> centerline;
    double outer_radius;
    const char* message_part;
  };
  for (const Case& c :
       {Case{"closed loop", loop, 5, "segments 0 and 4"}, Case{"crossing", crossing, 3, "segments 0 and 6"}}) {
    SCOPED_TRACE(c.name);
    try {
      SolidShape::Tube(c.centerline, c.outer_radius, 0);
      ADD_FAILURE() << "a self-intersecting tube was made";
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find(c.message_part), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find("intersect itself"), std::string::npos) << error.what();
    }
  }
  // A hairpin whose stretches pass just clear of each other is a valid tube.
  const std::vector<CurveShape> hairpin = {CurveShape::Line({0, 0, 0}, {100, 0, 0}),
                                           CurveShape::ArcThroughPoints({100, 0, 0}, {108, 8, 0}, {100, 16, 0}),
                                           CurveShape::Line({100, 16, 0}, {0, 16, 0})};
  EXPECT_NO_THROW(SolidShape::Tube(hairpin, 7.9, 0));
}

// Runs of short collinear or gently bending pieces lie close to each other along the chain without folding.
TEST(TubeTest, AcceptsShortPiecesThatOnlyFollowEachOther) {
  std::vector<CurveShape> chain;
  for (int i = 0; i < 10; ++i) chain.push_back(CurveShape::Line({i * 1.0, 0, 0}, {i + 1.0, 0, 0}));
  const double s = 20 * std::sqrt(0.5);
  chain.push_back(CurveShape::ArcThroughPoints({10, 0, 0}, {10 + s, 0, 20 - s}, {30, 0, 20}));
  // Three quarters of a circle of radius 6 on a tube of radius 5: the turns stay clear of each other.
  chain.push_back(CurveShape::ArcThroughPoints({30, 0, 20}, {36, 0, 26}, {36, 0, 14}));
  const SolidShape tube = SolidShape::Tube(chain, 5, 1);
  const double expected = M_PI * (25 - 1) * testing::TotalLength(chain);
  EXPECT_NEAR(tube.Volume(), expected, 1e-6 * expected);
}

// A cubic B-spline from (40, 0, 0), leaving along +X, to (100, 30, 10), arriving along +X: an S out of the XY
// plane whose tightest bend has a radius of about 30.3.
CurveShape SplineFromLineEnd() {
  return CurveShape::BSpline({3, {{40, 0, 0}, {70, 0, 0}, {70, 30, 10}, {100, 30, 10}}, {}, {0, 1}, {4, 4}});
}

// A line along +X to (40, 0, 0), the S, a quarter bend of radius 20 toward +Y and a line along +Y: tangent
// throughout, so that one pipe sweeps it.
std::vector<CurveShape> LineSplineBendLine() {
  const double s = 20 * std::sqrt(0.5);
  return {CurveShape::Line({0, 0, 0}, {40, 0, 0}), SplineFromLineEnd(),
          CurveShape::ArcThroughPoints({100, 30, 10}, {100 + s, 50 - s, 10}, {120, 50, 10}),
          CurveShape::Line({120, 50, 10}, {120, 90, 10})};
}

struct SplineTubeCase {
  const char* name;
  std::vector<CurveShape> centerline;
  double inner_radius;
};

// Cuts normal to the centerline anywhere along it give the annulus; where the walls are cylinders and tori the
// cut is the exact circles centred on the centerline, elsewhere closed loops that stay on the circles to within
// the sweep's approximation.
TEST(TubeTest, TubeAlongSplinesIsTheAnnulusAcrossItsCenterlineEverywhere) {
  const double outer_radius = 5;
  const SplineTubeCase cases[] = {
      {"spline alone, tube", {SplineFromLineEnd()}, 4},
      {"line, spline, bend and line, tube", LineSplineBendLine(), 4},
      {"line, spline, bend and line, rod", LineSplineBendLine(), 0},
      {"rational quarter circle",
       {CurveShape::BSpline({2, {{10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, {1, std::sqrt(0.5), 1}, {0, 1}, {3, 3}})},
       4},
  };
  for (const SplineTubeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const SolidShape tube = SolidShape::Tube(c.centerline, outer_radius, c.inner_radius);
    const double annulus = M_PI * (outer_radius * outer_radius - c.inner_radius * c.inner_radius);
    EXPECT_NEAR(tube.Volume(), annulus * testing::TotalLength(c.centerline),
                1e-5 * annulus * testing::TotalLength(c.centerline));
    for (const CurveShape& segment : c.centerline) {
      for (double fraction : {0.1, 0.5, 0.85}) {
        SCOPED_TRACE(segment.Kind() + " at " + std::to_string(fraction));
        const PlaneGeometry plane{segment.PointAtLengthFraction(fraction), segment.TangentAtLengthFraction(fraction)};
        const std::vector<Wire> wires = SectionByPlane(tube, plane, SectionMethod::kCulled);
        ASSERT_EQ(wires.size(), c.inner_radius > 0 ? 2u : 1u);
        const std::vector<WireMeasure> measures = SortedMeasures(wires, plane.normal);
        const double net = measures.size() == 2 ? measures[0].area - measures[1].area : measures[0].area;
        EXPECT_NEAR(net, annulus, 1e-5 * annulus);
        const bool exact = segment.Kind() == "line" || segment.Kind() == "arc";
        for (const Wire& wire : wires) {
          EXPECT_TRUE(wire.closed);
          for (const CurveShape& curve : wire.curves) {
            if (exact) {
              ASSERT_TRUE(curve.Center().has_value()) << "a " << curve.Kind() << " where a circle belongs";
              EXPECT_LT(Distance(*curve.Center(), plane.origin), 1e-7);
            }
            for (double at : {0.0, 0.3, 0.7}) {
              const double radius = Distance(curve.PointAtLengthFraction(at), plane.origin);
              EXPECT_LT(std::min(std::abs(radius - outer_radius), std::abs(radius - c.inner_radius)), 1e-4);
            }
          }
        }
      }
    }
  }
}

TEST(TubeTest, RefusesSplinesThatNoTubeFollows) {
  const CurveShape line = CurveShape::Line({0, 0, 0}, {40, 0, 0});
  const RefusalCase cases[] = {
      {"spline bending tighter than the tube", {line, SplineFromLineEnd()}, 31, 4, "segment 1 bends with radius 30.27"},
      {"spline with a corner",
       {line, CurveShape::BSpline({1, {{40, 0, 0}, {60, 0, 0}, {60, 20, 0}}, {}, {0, 1, 2}, {2, 1, 2}})},
       5,
       4,
       "segment 1 has a corner at (60, 0, 0): its tangent turns by 90 degrees"},
      {"closed spline",
       {CurveShape::BSpline({3, {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 0, 0}}, {}, {0, 1}, {4, 4}})},
       5,
       4,
       "segment 0 is closed"},
      {"spline coming back across the line",
       {line, CurveShape::BSpline(
                  {3, {{40, 0, 0}, {80, 0, 0}, {80, 40, 0}, {20, 40, 0}, {20, -40, 0}}, {}, {0, 1, 2}, {4, 1, 4}})},
       3,
       0,
       "segments 0 and 1 come within"},
      {"spline leaving a line at 90 degrees",
       {line, CurveShape::BSpline({3, {{40, 0, 0}, {40, 30, 0}, {70, 30, 0}, {70, 60, 0}}, {}, {0, 1}, {4, 4}})},
       5,
       4,
       "segments 0 and 1 are not tangent at their joint (40, 0, 0): they meet at 90 degrees"},
  };
  ExpectRefusals(cases);
}

// A spline joined to a line at a kink gets the round transition, and one within the joint gap of the line's end
// is swept along with it.
TEST(TubeTest, SplinesJoinLinesAtKinksAndAcrossTheJointGap) {
  const CurveShape kinked = CurveShape::BSpline(
      {3, {{40, 0, 0}, {60, 20 * std::tan(M_PI / 6), 0}, {80, 20, 0}, {100, 20, 0}}, {}, {0, 1}, {4, 4}});
  const CurveShape apart =
      CurveShape::BSpline({3, {{40, 0, 5e-7}, {70, 0, 0}, {70, 30, 10}, {100, 30, 10}}, {}, {0, 1}, {4, 4}});
  for (const CurveShape& spline : {kinked, apart}) {
    const std::vector<CurveShape> centerline = {CurveShape::Line({0, 0, 0}, {40, 0, 0}), spline};
    const SolidShape tube = SolidShape::Tube(centerline, 5, 4);
    const double swept = M_PI * 9 * testing::TotalLength(centerline);
    EXPECT_NEAR(tube.Volume(), swept, 2 * (M_PI / 6) * 125 + 1e-5 * swept);
    const PlaneGeometry plane = MidNormalPlane(spline);
    const std::vector<WireMeasure> measures =
        SortedMeasures(SectionByPlane(tube, plane, SectionMethod::kCulled), plane.normal);
    ASSERT_EQ(measures.size(), 2u);
    EXPECT_NEAR(measures[0].area - measures[1].area, M_PI * 9, 1e-5 * M_PI * 9);
  }
}

}  // namespace
}  // namespace kernel
