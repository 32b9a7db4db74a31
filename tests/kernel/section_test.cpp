#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "kernel/kernel.h"
#include "support/kernel_test_models.h"

namespace kernel {
namespace {

using testing::SortedMeasures;

Vector3d Cross(const Vector3d& a, const Vector3d& b) {
  return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}

Vector3d Unit(const Vector3d& v) {
  const double length = std::hypot(v.X, v.Y, v.Z);
  return {v.X / length, v.Y / length, v.Z / length};
}

// The unit vector `degrees` away from the unit `axis`, turned toward the direction `azimuth` degrees around it.
Vector3d TiltedFrom(const Vector3d& axis, double degrees, double azimuth) {
  const Vector3d helper = std::abs(axis.X) < 0.9 ? Vector3d{1, 0, 0} : Vector3d{0, 1, 0};
  const Vector3d u = Unit(Cross(axis, helper));
  const Vector3d v = Cross(axis, u);
  const double tilt = degrees * M_PI / 180;
  const double turn = azimuth * M_PI / 180;
  const double c = std::cos(tilt);
  const double s = std::sin(tilt);
  return Unit({c * axis.X + s * (std::cos(turn) * u.X + std::sin(turn) * v.X),
               c * axis.Y + s * (std::cos(turn) * u.Y + std::sin(turn) * v.Y),
               c * axis.Z + s * (std::cos(turn) * u.Z + std::sin(turn) * v.Z)});
}

// The k-th of n directions spread evenly over the sphere (a golden-angle spiral): a reproducible stand-in for
// random normals.
Vector3d SpreadDirection(int k, int n) {
  const double z = 1 - (2 * k + 1.0) / n;
  const double r = std::sqrt(1 - z * z);
  const double angle = k * M_PI * (3 - std::sqrt(5.0));
  return {r * std::cos(angle), r * std::sin(angle), z};
}

// The point at `length` along the chain of segments from its start.
Point3d PointAlong(const std::vector<CurveShape>& chain, double length) {
  for (const CurveShape& segment : chain) {
    if (length <= segment.Length()) return segment.PointAtLengthFraction(length / segment.Length());
    length -= segment.Length();
  }
  return chain.back().End();
}

Vector3d TangentAlong(const std::vector<CurveShape>& chain, double length) {
  for (const CurveShape& segment : chain) {
    if (length <= segment.Length()) return segment.TangentAtLengthFraction(length / segment.Length());
    length -= segment.Length();
  }
  return chain.back().TangentAtLengthFraction(1);
}

// Expects both sections to be the same closed loops: as many, each closed, with the same lengths and areas.
void ExpectSameClosedLoops(const std::vector<Wire>& actual, const std::vector<Wire>& expected, const Vector3d& normal) {
  ASSERT_EQ(actual.size(), expected.size());
  for (const Wire& wire : actual) EXPECT_TRUE(wire.closed);
  for (const Wire& wire : expected) EXPECT_TRUE(wire.closed);
  const std::vector<WireMeasure> actual_measures = SortedMeasures(actual, normal);
  const std::vector<WireMeasure> expected_measures = SortedMeasures(expected, normal);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("loop " + std::to_string(i));
    EXPECT_NEAR(actual_measures[i].length, expected_measures[i].length, 1e-9 * expected_measures[i].length);
    EXPECT_NEAR(actual_measures[i].area, expected_measures[i].area, 1e-9 * expected_measures[i].area + 1e-12);
  }
}

struct BoxCutCase {
  const char* name;
  PlaneGeometry plane;
  double length;
  double area;
};

// A 10 x 20 x 30 box cut across, and obliquely through its centre.
TEST(SectionTest, BoxSectionIsTheRectangleOfTheCut) {
  const SolidShape box = SolidShape::Box({0, 0, 0}, {10, 20, 30});
  const double h = std::sqrt(0.5);
  const BoxCutCase cases[] = {
      {"across z", {{3, 4, 5}, {0, 0, 1}}, 60, 200},
      {"across x, normal pointing down the axis", {{7, 0, 0}, {-1, 0, 0}}, 100, 600},
      {"oblique through the centre", {{5, 10, 15}, {h, 0, h}}, 40 + 20 * std::sqrt(2.0), 200 * std::sqrt(2.0)},
  };
  for (const BoxCutCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (SectionMethod method : {SectionMethod::kCulled, SectionMethod::kWholeBody}) {
      const std::vector<Wire> wires = SectionByPlane(box, c.plane, method);
      ASSERT_EQ(wires.size(), 1u);
      EXPECT_TRUE(wires[0].closed);
      EXPECT_EQ(wires[0].curves.size(), 4u);
      for (const CurveShape& curve : wires[0].curves) EXPECT_EQ(curve.Kind(), "line");
      // The curves follow each other end to start.
      for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_LT(testing::Distance(wires[0].curves[i].End(), wires[0].curves[(i + 1) % 4].Start()), 1e-7);
      }
      const WireMeasure measure = MeasureWire(wires[0], c.plane.normal);
      EXPECT_NEAR(measure.length, c.length, 1e-9 * c.length);
      EXPECT_NEAR(measure.area, c.area, 1e-9 * c.area);
    }
  }
}

TEST(SectionTest, PlaneThatMissesGivesNoWires) {
  const SolidShape box = SolidShape::Box({0, 0, 0}, {10, 20, 30});
  const SolidShape tube = SolidShape::Tube(testing::LineThenBend(), 5, 4);
  for (SectionMethod method : {SectionMethod::kCulled, SectionMethod::kWholeBody}) {
    EXPECT_TRUE(SectionByPlane(box, {{0, 0, 31}, {0, 0, 1}}, method).empty());
    EXPECT_TRUE(SectionByPlane(tube, {{-6, 0, 0}, {1, 0, 0}}, method).empty());
  }
}

TEST(SectionTest, OpenWireEnclosesNoArea) {
  const Wire open{{CurveShape::Line({0, 0, 0}, {1, 0, 0}), CurveShape::Line({1, 0, 0}, {1, 1, 0})}, false};
  const WireMeasure measure = MeasureWire(open, {0, 0, 1});
  EXPECT_NEAR(measure.length, 2, 1e-12);
  EXPECT_EQ(measure.area, 0);
}

// A closed loop of a half circle and its diameter, measured in planes tilted from the loop's own: the enclosed
// area shrinks with the cosine of the tilt.
TEST(SectionTest, AreaIsMeasuredInThePlaneNormalToTheGivenNormal) {
  const Wire half_disc{
      {CurveShape::ArcThroughPoints({2, 0, 0}, {0, 2, 0}, {-2, 0, 0}), CurveShape::Line({-2, 0, 0}, {2, 0, 0})}, true};
  for (double degrees : {0.0, 30.0, 60.0, 180.0}) {
    SCOPED_TRACE(degrees);
    const double angle = degrees * M_PI / 180;
    const WireMeasure measure = MeasureWire(half_disc, {0, std::sin(angle), std::cos(angle)});
    EXPECT_NEAR(measure.area, 2 * M_PI * std::abs(std::cos(angle)), 1e-12);
    EXPECT_NEAR(measure.length, 2 * M_PI + 4, 1e-12);
  }
}

// The cull hands the section only the faces near the plane; the curves must be those of the whole body, also where
// the plane cuts the body in several places and where it grazes a joint between segments.
TEST(SectionTest, CulledSectionEqualsWholeBodySection) {
  const std::vector<CurveShape> centerline = testing::Meander(12);
  const SolidShape tube = SolidShape::Tube(centerline, 5, 4);
  std::vector<std::pair<std::string, PlaneGeometry>> planes;
  for (std::size_t i = 0; i < centerline.size(); i += 5) {
    planes.push_back({"normal at segment " + std::to_string(i), testing::MidNormalPlane(centerline[i])});
  }
  planes.push_back({"at a joint", PlaneGeometry{centerline[3].End(), centerline[3].TangentAtLengthFraction(1.0)}});
  planes.push_back({"along the climb, cutting many segments", PlaneGeometry{{30, 30, 30}, {0.3, -0.2, 0.9}}});
  planes.push_back({"containing the first run", PlaneGeometry{{0, 0, 0}, {0, 0, 1}}});
  for (const auto& [name, plane] : planes) {
    SCOPED_TRACE(name);
    const std::vector<Wire> culled = SectionByPlane(tube, plane, SectionMethod::kCulled);
    const std::vector<Wire> whole = SectionByPlane(tube, plane, SectionMethod::kWholeBody);
    ASSERT_FALSE(whole.empty());
    ASSERT_EQ(culled.size(), whole.size());
    const std::vector<WireMeasure> culled_measures = SortedMeasures(culled, plane.normal);
    const std::vector<WireMeasure> whole_measures = SortedMeasures(whole, plane.normal);
    for (std::size_t i = 0; i < whole.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(culled_measures[i].length, whole_measures[i].length, 1e-9 * whole_measures[i].length);
      EXPECT_NEAR(culled_measures[i].area, whole_measures[i].area, 1e-9 * whole_measures[i].area + 1e-12);
    }
  }
}

template <typename Value>
std::string Format(const char* pattern, Value value) {
  char text[96];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

struct BodyPlane {
  std::string name;
  const SolidShape* solid;
  PlaneGeometry plane;
};

// Planes that cut a tube near its bends and joints at a slant, where faces on tori and the faces next to them are
// easy to cull wrongly, planes through points along it with normals spread over the sphere, and planes that hold a
// planar face of the body.
std::vector<BodyPlane> SlantAndFaceHoldingPlanes(const SolidShape& bent, const std::vector<CurveShape>& bent_line,
                                                 const SolidShape& kinked, const std::vector<CurveShape>& kink_line,
                                                 const SolidShape& box) {
  std::vector<BodyPlane> planes;
  double bend_start = 0;
  for (std::size_t i = 0; i < bent_line.size(); ++i) {
    const CurveShape& segment = bent_line[i];
    const double bend_end = bend_start + segment.Length();
    if (segment.Kind() == "arc") {
      const struct {
        const char* where;
        double at;
      } near_bends[] = {{"0.19 past the end of segment %zu", bend_end + 0.19},
                        {"0.19 before the start of segment %zu", bend_start - 0.19},
                        {"at the end of segment %zu", bend_end},
                        {"in the middle of segment %zu", (bend_start + bend_end) / 2}};
      for (const auto& near : near_bends) {
        for (double degrees : {5.8, 20.0}) {
          for (double azimuth : {0.0, 90.0, 180.0, 270.0}) {
            planes.push_back(
                {std::string("tube, ") + near.where + " at " + std::to_string(bend_end) + ", " +
                     std::to_string(degrees) + " degrees off at " + std::to_string(azimuth),
                 &bent,
                 {PointAlong(bent_line, near.at), TiltedFrom(TangentAlong(bent_line, near.at), degrees, azimuth)}});
          }
        }
      }
    }
    bend_start = bend_end;
  }
  const double length = testing::TotalLength(bent_line);
  constexpr int kSpread = 24;
  for (int k = 0; k < kSpread; ++k) {
    planes.push_back({"tube, spread normal " + std::to_string(k),
                      &bent,
                      {PointAlong(bent_line, length * (k + 0.5) / kSpread), SpreadDirection(k, kSpread)}});
  }
  const Point3d kink = kink_line[0].End();
  for (double degrees : {0.0, 5.8, 15.0, 45.0}) {
    planes.push_back({Format("kinked tube, through the kink, %g degrees off", degrees),
                      &kinked,
                      {kink, TiltedFrom(kink_line[0].TangentAtLengthFraction(1), degrees, 30)}});
    planes.push_back({Format("kinked tube, 1 past the kink, %g degrees off", degrees),
                      &kinked,
                      {kink_line[1].PointAtLengthFraction(1 / kink_line[1].Length()),
                       TiltedFrom(kink_line[1].TangentAtLengthFraction(0), degrees, 200)}});
  }
  planes.push_back({"tube, holding its start face", &bent, {{0, 1, -2}, {-1, 0, 0}}});
  planes.push_back({"tube, holding its end face", &bent, {bent_line.back().End(), {0, 0, 1}}});
  planes.push_back({"box, holding a 10 x 30 face", &box, {{5, 0, 15}, {0, 1, 0}}});
  planes.push_back({"box, holding a 10 x 20 face from outside", &box, {{2, 3, 30}, {0, 0, -1}}});
  return planes;
}

// Culling hands the section only the faces whose bounds the plane touches; the section must still be the whole
// body's, and a closed solid's section is closed loops.
TEST(SectionTest, CulledSectionOfSlantAndFaceHoldingPlanesIsTheWholeBodys) {
  const std::vector<CurveShape> bent_line = testing::TwoBends();
  const SolidShape bent = SolidShape::Tube(bent_line, 5, 4);
  const std::vector<CurveShape> kink_line = testing::LineThenKink(30, false);
  const SolidShape kinked = SolidShape::Tube(kink_line, 5, 4);
  const SolidShape box = SolidShape::Box({0, 0, 0}, {10, 20, 30});
  for (const BodyPlane& c : SlantAndFaceHoldingPlanes(bent, bent_line, kinked, kink_line, box)) {
    SCOPED_TRACE(c.name);
    const std::vector<Wire> whole = SectionByPlane(*c.solid, c.plane, SectionMethod::kWholeBody);
    ASSERT_FALSE(whole.empty());
    ExpectSameClosedLoops(SectionByPlane(*c.solid, c.plane, SectionMethod::kCulled), whole, c.plane.normal);
  }
}

// A plane 5.8 degrees off the tube's axis, 0.19 past the end of a bend, reaches into the bend on one side: an
// annulus stretched by the slant, about 9 pi / cos(5.8 degrees).
TEST(SectionTest, SlantCutJustPastABendIsTheStretchedAnnulus) {
  const SolidShape tube = SolidShape::Tube(testing::TwoBends(), 5, 4);
  const PlaneGeometry planes[] = {{{60, 0, 20.19}, TiltedFrom({0, 0, 1}, 5.8, 0)},
                                  {{60, 15.19, 55}, TiltedFrom({0, 1, 0}, 5.8, 90)}};
  for (const PlaneGeometry& plane : planes) {
    for (SectionMethod method : {SectionMethod::kCulled, SectionMethod::kWholeBody}) {
      const std::vector<Wire> wires = SectionByPlane(tube, plane, method);
      ASSERT_EQ(wires.size(), 2u);
      const std::vector<WireMeasure> measures = SortedMeasures(wires, plane.normal);
      EXPECT_TRUE(wires[0].closed && wires[1].closed);
      EXPECT_NEAR(measures[0].area - measures[1].area, 28.42, 0.005);
    }
  }
}

// Several solids in one body are cut each on its own: every loop names the solid it is a section of, so that a
// solid inside another is not taken for a hole in it.
TEST(SectionTest, EachLoopNamesTheSolidItIsASectionOf) {
  const SolidShape body =
      SolidShape::Combined({SolidShape::Box({0, 0, 0}, {16, 12, 10}), SolidShape::Box({6, 4, 2}, {8, 8, 8}),
                            SolidShape::Box({100, 0, 0}, {110, 10, 10})});
  const PlaneGeometry plane{{5, 5, 5}, {0, 0, 1}};
  for (SectionMethod method : {SectionMethod::kCulled, SectionMethod::kWholeBody}) {
    SCOPED_TRACE(method == SectionMethod::kCulled ? "culled" : "whole body");
    const std::vector<Wire> wires = SectionByPlane(body, plane, method);
    ASSERT_EQ(wires.size(), 3u);
    const double areas[] = {192, 8, 100};
    for (std::size_t i = 0; i < wires.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(wires[i].solid, static_cast<int>(i));
      EXPECT_TRUE(wires[i].closed);
      EXPECT_NEAR(MeasureWire(wires[i], plane.normal).area, areas[i], 1e-9 * areas[i]);
    }
  }
}

struct ContactCase {
  const char* name;
  const SolidShape* solid;
  PlaneGeometry plane;
  std::vector<double> areas;  // the closed loops' areas, largest first
};

// Where the plane only touches the solid (along a line of a cylinder, an edge of a box) there is no section; where
// it holds a face, the section is the face; where it touches the bore of a tube and crosses its outer wall, the
// section is the strip between the outer wall's lines.
TEST(SectionTest, PlaneTouchingTheSolidGivesOnlyClosedLoopsAroundMaterial) {
  const SolidShape tube = SolidShape::Tube(testing::LineThenBend(), 5, 4);
  const SolidShape box = SolidShape::Box({0, 0, 0}, {10, 20, 30});
  const double h = std::sqrt(0.5);
  const ContactCase cases[] = {
      {"along the top of the straight stretch's outer wall", &tube, {{20, 0, -5}, {0, 0, 1}}, {}},
      {"along the side of the whole outer wall", &tube, {{20, 5, 0}, {0, 1, 0}}, {}},
      // The strip |z| <= 3 along the straight stretch, and the quarter annulus of radii 17 and 23 around the bend.
      {"touching the bore, crossing the outer wall", &tube, {{20, 4, 0}, {0, -1, 0}}, {240 + 60 * M_PI}},
      {"holding the start face", &tube, {{0, 0, 0}, {1, 0, 0}}, {25 * M_PI, 16 * M_PI}},
      {"along an edge of the box", &box, {{0, 0, 7}, {h, h, 0}}, {}},
      {"holding a face of the box", &box, {{5, 20, 15}, {0, 1, 0}}, {300}},
  };
  for (const ContactCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (SectionMethod method : {SectionMethod::kCulled, SectionMethod::kWholeBody}) {
      SCOPED_TRACE(method == SectionMethod::kCulled ? "culled" : "whole body");
      const std::vector<Wire> wires = SectionByPlane(*c.solid, c.plane, method);
      ASSERT_EQ(wires.size(), c.areas.size());
      for (const Wire& wire : wires) EXPECT_TRUE(wire.closed);
      const std::vector<WireMeasure> measures = SortedMeasures(wires, c.plane.normal);
      for (std::size_t i = 0; i < c.areas.size(); ++i) EXPECT_NEAR(measures[i].area, c.areas[i], 1e-9 * c.areas[i]);
    }
  }
}

}  // namespace
}  // namespace kernel
