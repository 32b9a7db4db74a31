#include "extraction/centerline_extraction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "axis_expectations.h"
#include "kernel/kernel.h"
#include "support/kernel_test_models.h"
#include "support/temp_folder.h"
#include "support/tube_fixtures.h"

namespace extraction {
namespace {

namespace testing = kernel::testing;
using kernel::CadContents;
using kernel::PlaneGeometry;
using kernel::ReadCadFile;
using kernel::SectionMethod;
using kernel::WireMeasure;
using kernel::WriteStep;
using testing::Distance;
using testing::FarSkewLineThenBend;
using testing::LineThenBend;
using testing::TwoBends;

constexpr double kExact = 1e-9;

Point3d Along(const Point3d& p, const Vector3d& d, double t) { return {p.X + t * d.X, p.Y + t * d.Y, p.Z + t * d.Z}; }

// A quarter bend of radius 20 from `start` along `heading`, turning toward `turn` (both unit and normal to each
// other).
CurveShape QuarterBend(const Point3d& start, const Vector3d& heading, const Vector3d& turn) {
  const double s = 20 * std::sqrt(0.5);
  const Point3d through = Along(Along(start, heading, s), turn, 20 - s);
  return CurveShape::ArcThroughPoints(start, through, Along(Along(start, heading, 20), turn, 20));
}

// Two quarter bends in an S, with a straight stub of half a millimetre between them.
std::vector<CurveShape> BendsWithStub() {
  const CurveShape first = QuarterBend({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  const CurveShape stub = CurveShape::Line(first.End(), {20, 20.5, 0});
  return {CurveShape::Line({-10, 0, 0}, {0, 0, 0}), first, stub, QuarterBend(stub.End(), {0, 1, 0}, {1, 0, 0})};
}

// The point of LineThenBend's arc at that fraction of it, and the direction of the path there.
Point3d BendPoint(double fraction) {
  const double a = fraction * M_PI / 2;
  return {40 + 20 * std::sin(a), 0, 20 - 20 * std::cos(a)};
}

// The same line or arc, point for point, within the tolerance.
struct ExactAxesCase {
  const char* name;
  SolidShape body;
  std::vector<CurveShape> axes;  // the centerline, from the end the path starts at
};

std::vector<ExactAxesCase> ExactAxesCases() {
  const SolidShape bent = SolidShape::Tube(LineThenBend(), 5, 4);
  const Vector3d across{0, 1, 0};
  const Point3d mid_bend = BendPoint(0.5);
  const Point3d reducer_end{50, 0, 0};
  const std::vector<CurveShape> run{CurveShape::Line({0, 0, 0}, {50, 0, 0})};
  const SolidShape straight = SolidShape::Tube(run, 5, 4);
  const SolidShape half_flat_rod = fixtures::Milled(SolidShape::Tube(run, 5, 0), {35, 0, -10}, {60, 10, 10});
  const Vector3d along{1, 0, 0};
  return {
      {"tube along lines and arcs in three dimensions", SolidShape::Tube(testing::Meander(6), 5, 4),
       testing::Meander(6)},
      {"solid rod", SolidShape::Tube(TwoBends(), 5, 0), TwoBends()},
      {"walls split into halves", fixtures::WithClosedFacesSplit(SolidShape::Tube(TwoBends(), 5, 4), 2), TwoBends()},
      {"walls split into quarters", fixtures::WithClosedFacesSplit(SolidShape::Tube(TwoBends(), 5, 4), 4), TwoBends()},
      {"hole drilled through one wall", fixtures::Drilled(bent, {20, 0, 0}, across, 1.5, 10), LineThenBend()},
      {"hole drilled through both walls of a bend",
       fixtures::Drilled(bent, Along(mid_bend, across, -10), across, 1, 20), LineThenBend()},
      {"short straight stub between two bends", SolidShape::Tube(BendsWithStub(), 5, 4), BendsWithStub()},
      {"kink between two lines", SolidShape::Tube(testing::LineThenKink(30, false), 5, 4),
       testing::LineThenKink(30, false)},
      {"kink between a line and an arc", SolidShape::Tube(testing::LineThenKink(30, true), 5, 4),
       testing::LineThenKink(30, true)},
      {"reducer cone between two cylinders",
       fixtures::Revolved({{0, 5}, {20, 5}, {30, 3}, {50, 3}}, {{0, 4}, {20, 4}, {30, 2}, {50, 2}}),
       {CurveShape::Line({0, 0, 0}, reducer_end)}},
      {"bore stepping down from 4 to 3 mm",
       fixtures::Revolved({{0, 5}, {50, 5}}, {{0, 4}, {20, 4}, {20, 3}, {50, 3}}),
       {CurveShape::Line({0, 0, 0}, reducer_end)}},
      {"bore stepping up from 3 to 4 mm",
       fixtures::Revolved({{0, 5}, {50, 5}}, {{0, 3}, {30, 3}, {30, 4}, {50, 4}}),
       {CurveShape::Line({0, 0, 0}, reducer_end)}},
      {"bore stepping from 4 to 3 mm on walls whose axes run along -X",
       fixtures::Fused({fixtures::PipeAlong({CurveShape::Line({50, 0, 0}, {20, 0, 0})}, 5, 4),
                        fixtures::PipeAlong({CurveShape::Line({20, 0, 0}, {0, 0, 0})}, 5, 3)}),
       {CurveShape::Line({0, 0, 0}, reducer_end)}},
      {"flare at one end",
       fixtures::Revolved({{0, 5}, {30, 5}, {40, 8}}, {{0, 4}, {30, 4}, {40, 7}}),
       {CurveShape::Line({0, 0, 0}, {40, 0, 0})}},
      {"dome closing one end", fixtures::DomedTube(30, 5, 4), {CurveShape::Line({0, 0, 0}, {30, 0, 0})}},
      {"rod with a dome", fixtures::DomedTube(30, 5, 0), {CurveShape::Line({0, 0, 0}, {30, 0, 0})}},
      {"end caps not normal to the path",
       fixtures::CutAway(fixtures::CutAway(bent, {{5, 0, 0}, {-1, 0.5, 0}}), {BendPoint(0.75), {0.4, 0.5, 0.9}}),
       {CurveShape::Line({5, 0, 0}, {40, 0, 0}),
        CurveShape::ArcThroughPoints({40, 0, 0}, BendPoint(0.375), BendPoint(0.75))}},
      {"tube far from the origin, askew", SolidShape::Tube(FarSkewLineThenBend(), 5, 4), FarSkewLineThenBend()},
      {"flat milled along one end", fixtures::Milled(straight, {40, 4.5, -10}, {60, 10, 10}), run},
      {"flat milled along the middle", fixtures::Milled(straight, {20, 4.5, -10}, {30, 10, 10}), run},
      {"slot cut through one wall at one end", fixtures::Milled(straight, {42, 0, -1.5}, {60, 10, 1.5}), run},
      {"notch cut through both walls at one end", fixtures::Milled(straight, {42, -10, -1.5}, {60, 10, 1.5}), run},
      {"rod stepped to a half at one end", half_flat_rod, run},
      {"rod stepped to a half with a cross hole", fixtures::Drilled(half_flat_rod, {45, -10, 0}, across, 1.5, 20), run},
      {"bead rolled round a tube", fixtures::Beaded(straight, {25, 0, 0}, along, 5, 1), run},
      {"groove rolled into a tube", fixtures::Grooved(straight, {25, 0, 0}, along, 5, 0.5), run},
      {"bead on the straight run before a bend", fixtures::Beaded(bent, {20, 0, 0}, along, 5, 0.8), LineThenBend()},
  };
}

// Walls on cylinders, cones and tori give their axes, trimmed where the walls end, whatever else the body holds.
TEST(CenterlineExtractionTest, AnalyticWallsGiveTheirExactAxes) {
  for (const ExactAxesCase& c : ExactAxesCases()) {
    SCOPED_TRACE(c.name);
    ExpectExactAxes(ExtractCenterlines(c.body).paths, c.axes, kExact);
  }
}

// Along an exact axis, every cut normal to it is the tube's annulus.
TEST(CenterlineExtractionTest, CutsNormalToAnExtractedAxisAreTheAnnulus) {
  const SolidShape tube = fixtures::Drilled(fixtures::WithClosedFacesSplit(SolidShape::Tube(TwoBends(), 5, 4), 4),
                                            {20, -10, 0}, {0, 1, 0}, 1, 20);
  const std::vector<ExtractedCenterline> paths = ExtractCenterlines(tube).paths;
  ASSERT_EQ(paths.size(), 1u);
  for (const CurveShape& curve : paths[0].curves) {
    for (double fraction : {0.25, 0.75}) {
      const PlaneGeometry plane{curve.PointAtLengthFraction(fraction), curve.TangentAtLengthFraction(fraction)};
      const std::vector<WireMeasure> measures =
          testing::SortedMeasures(SectionByPlane(tube, plane, SectionMethod::kCulled), plane.normal);
      ASSERT_EQ(measures.size(), 2u);
      EXPECT_NEAR(measures[0].area, M_PI * 25, 1e-9 * M_PI * 25);
      EXPECT_NEAR(measures[1].area, M_PI * 16, 1e-9 * M_PI * 16);
    }
  }
}

struct MarchedCase {
  const char* name;
  SolidShape body;
  std::vector<CurveShape> truth;  // the path the body was swept along
  double radius;                  // the smallest wall radius
  const char* method;
  Point3d start;  // where the path must start and end: the truth's ends, or where a cut-off end crosses it
  Point3d end;
  // The accuracy figure covers the path where cuts normal to it clear the end caps; at an oblique cap the path goes
  // on to the cap beyond that.
  bool oblique_caps = false;
};

CurveShape Spline() { return fixtures::SplineThrough({{0, 0, 0}, {20, 5, 0}, {40, 0, 10}, {60, -10, 10}, {80, 0, 0}}); }

// A spline that bends to 2.4 times the radius 2 of the rod swept along it.
CurveShape TightSpline() {
  return fixtures::SplineThrough({{0, 0, 0}, {10, 4, 0}, {14, 14, 0}, {4, 20, 3}, {-6, 16, 6}});
}

std::vector<MarchedCase> MarchedCases() {
  const CurveShape spline = Spline();
  const CurveShape tight = TightSpline();
  const CurveShape run = CurveShape::Line({0, 0, 0}, {40, 0, 0});
  const CurveShape rise = fixtures::SplineThrough({{40, 0, 0}, {55, 3, 5}, {70, 0, 20}}, {1, 0, 0});
  const Point3d cut_start = spline.PointAtLengthFraction(0.05);
  const Point3d cut_end = spline.PointAtLengthFraction(0.9);
  return {
      {"tube swept along a spline",
       fixtures::PipeAlong({spline}, 3, 2.5),
       {spline},
       2.5,
       "marched",
       spline.Start(),
       spline.End()},
      {"rod swept along a tight spline",
       fixtures::PipeAlong({tight}, 2, 0),
       {tight},
       2,
       "marched",
       tight.Start(),
       tight.End()},
      {"spline tube with both ends cut off obliquely",
       fixtures::CutAway(fixtures::CutAway(fixtures::PipeAlong({spline}, 3, 2.5), {cut_start, {-1, 0, 0.4}}),
                         {cut_end, {0.7, 0.5, 0}}),
       {spline},
       2.5,
       "marched",
       cut_start,
       cut_end,
       true},
      {"straight run then a spline",
       fixtures::PipeAlong({run, rise}, 4, 3),
       {run, rise},
       3,
       "mixed",
       run.Start(),
       rise.End()},
  };
}

// Freeform walls are marched: the fitted path stays within 1% of the smallest wall radius of the true centerline
// (on pipes bent no tighter than twice their radius), its ends are the tube's, analytic pieces on the way stay
// exact, and the accuracy figure tells how far the path strays.
TEST(CenterlineExtractionTest, FreeformWallsAreMarchedCloseToTheTrueCenterline) {
  for (const MarchedCase& c : MarchedCases()) {
    SCOPED_TRACE(c.name);
    const std::vector<ExtractedCenterline> paths = ExtractCenterlines(c.body).paths;
    ASSERT_EQ(paths.size(), 1u);
    const ExtractedCenterline& path = paths[0];
    EXPECT_EQ(path.method, c.method);
    const double goal = 0.01 * c.radius;
    EXPECT_GT(path.accuracy, 0);
    EXPECT_LT(path.accuracy, goal);
    // The path starts at whichever end comes first by x, then y, then z.
    const bool reversed = Distance(path.curves.front().Start(), c.end) < Distance(path.curves.front().Start(), c.start);
    EXPECT_LT(Distance(path.curves.front().Start(), reversed ? c.end : c.start), goal);
    EXPECT_LT(Distance(path.curves.back().End(), reversed ? c.start : c.end), goal);
    double deviation = 0;
    for (std::size_t i = 0; i < path.curves.size(); ++i) {
      const CurveShape& curve = path.curves[i];
      if (i > 0) {
        EXPECT_LT(Distance(path.curves[i - 1].End(), curve.Start()), kExact);
      }
      if (curve.Kind() == "line") {
        EXPECT_LT(fixtures::DistanceToPath(c.truth, curve.Start()), kExact);
        EXPECT_LT(fixtures::DistanceToPath(c.truth, curve.End()), kExact);
        continue;
      }
      for (int k = 0; k <= 200; ++k) {
        deviation = std::max(deviation, fixtures::DistanceToPath(c.truth, curve.PointAtLengthFraction(k / 200.0)));
      }
    }
    ExpectMarchedAsMeasured(deviation, path.accuracy, c.radius);
    if (!c.oblique_caps) {
      EXPECT_LT(deviation, 2 * path.accuracy + 1e-6 * c.radius);
    }
  }
}

struct RefusalCase {
  const char* name;
  SolidShape body;
  std::vector<std::string> message_parts;
  const char* solid = "the body";  // how the message names the solid it refuses
};

std::vector<RefusalCase> RefusalCases() {
  const double c = std::sqrt(0.75);
  return {
      {"solid block", SolidShape::Box({0, 0, 0}, {10, 20, 30}), {"no wall around a centerline", "all flat"}},
      {"block with a bore",
       fixtures::Drilled(SolidShape::Box({0, -10, -10}, {40, 10, 10}), {-1, 0, 0}, {1, 0, 0}, 4, 50),
       {"flat face near", "end caps bounded by its walls"}},
      {"closed ring", fixtures::Ring(30, 5, 4), {"close into a ring around (0, 0, 0)", "without an open end"}},
      {"closed ring stored as B-spline surfaces",
       fixtures::WithFacesAsBSplines(fixtures::Ring(30, 5, 4)),
       {"close into a ring around (0, 0, 0)", "without an open end"}},
      {"Y of rods",
       fixtures::Star({0, 0, 0}, {{1, 0, 0}, {-0.5, c, 0}, {-0.5, -c, 0}}, 30, 3),
       {"branches near (0, 0, 0)", "3 stretches", "a branching body is not extracted"}},
      {"T of tubes",
       fixtures::Fused({SolidShape::Tube({CurveShape::Line({-40, 0, 0}, {40, 0, 0})}, 5, 4),
                        SolidShape::Tube({CurveShape::Line({0, 0, 0}, {0, 30, 0})}, 3, 2)}),
       {"the tube branches near ("}},
      {"blocks side by side",
       fixtures::Together({SolidShape::Box({0, 0, 0}, {10, 10, 10}), SolidShape::Box({0, 20, 0}, {10, 30, 10})}),
       {"no wall around a centerline"},
       "solid 0 of the body"},
  };
}

// What is not one unbranched tube with closed ends is refused, with the reason and where it shows, and how to give
// the centerline instead; no centerline is made up.
TEST(CenterlineExtractionTest, BodiesThatAreNoTubeAreRefusedWithTheReason) {
  for (const RefusalCase& c : RefusalCases()) {
    SCOPED_TRACE(c.name);
    try {
      const std::vector<ExtractedCenterline> paths = ExtractCenterlines(c.body).paths;
      ADD_FAILURE() << "a centerline of " << paths.size() << " paths was found";
    } catch (const CenterlineRefusal& refusal) {
      const std::string message = refusal.what();
      EXPECT_EQ(message.rfind("no centerline could be found in " + std::string(c.solid) + ": ", 0), 0u) << message;
      for (const std::string& part : c.message_parts) EXPECT_NE(message.find(part), std::string::npos) << message;
      EXPECT_NE(message.find("give the centerline instead, as free curves in the CAD file or as the centerline of a "
                             "model file"),
                std::string::npos)
          << message;
    }
  }
}

struct UncoveredCase {
  const char* name;
  SolidShape body;
  std::vector<CurveShape> axes;  // of the one path, from the end the path starts at
  std::size_t solid;             // the solid that is not covered
  Point3d low;                   // its box
  Point3d high;
  bool fitting;
  std::string reason_part;
};

std::vector<UncoveredCase> UncoveredCases() {
  const std::vector<CurveShape> run{CurveShape::Line({0, 0, 0}, {50, 0, 0})};
  const SolidShape tube = SolidShape::Tube(run, 5, 4);
  const std::string fitting = "solid 1 of the body is a fitting around the tube of solid 0";
  return {
      {"block beside a tube",
       fixtures::Together({SolidShape::Tube(LineThenBend(), 5, 4), SolidShape::Box({0, 20, 0}, {10, 30, 10})}),
       LineThenBend(),
       1,
       {0, 20, 0},
       {10, 30, 10},
       false,
       "no centerline could be found in solid 1 of the body: it has no wall around a centerline"},
      {"hexagon nut with turned corners on a tube",
       fixtures::Together({tube, fixtures::HexNut({20, 0, 0}, {1, 0, 0}, 14, 8, 5)}),
       run,
       1,
       {20, -7, -7.7},
       {28, 7, 7.7},
       true,
       fitting},
      {"hexagon nut reaching past the tube's end",
       fixtures::Together({tube, fixtures::HexNut({45, 0, 0}, {1, 0, 0}, 14, 8, 5)}),
       run,
       1,
       {45, -7, -7.7},
       {53, 7, 7.7},
       true,
       fitting},
      {"sleeve on a tube",
       fixtures::Together({tube, SolidShape::Tube({CurveShape::Line({10, 0, 0}, {30, 0, 0})}, 7, 5)}),
       run,
       1,
       {10, -7, -7},
       {30, 7, 7},
       true,
       fitting},
  };
}

// A solid that gives no centerline of its own, beside or around a tube that does, is reported as not covered, with
// its box and why; a fitting (a nut or a sleeve on the tube) does not give a second centerline along the tube's.
TEST(CenterlineExtractionTest, SolidsBesideATubeThatGiveNoCenterlineAreReportedNotCovered) {
  for (const UncoveredCase& c : UncoveredCases()) {
    SCOPED_TRACE(c.name);
    const Extraction extraction = ExtractCenterlines(c.body);
    ASSERT_EQ(extraction.paths.size(), 1u);
    const ExtractedCenterline& path = extraction.paths[0];
    EXPECT_EQ(path.solid, 1 - c.solid);
    ASSERT_EQ(path.curves.size(), c.axes.size());
    for (std::size_t i = 0; i < c.axes.size(); ++i) ExpectSameCurve(path.curves[i], c.axes[i], kExact);
    ASSERT_EQ(path.outer_radii.size(), c.axes.size());
    for (double radius : path.outer_radii) EXPECT_NEAR(radius, 5.0, kExact);
    ASSERT_EQ(extraction.uncovered.size(), 1u);
    const Uncovered& uncovered = extraction.uncovered[0];
    EXPECT_EQ(uncovered.solid, c.solid);
    EXPECT_EQ(uncovered.fitting, c.fitting);
    EXPECT_LT(Distance(uncovered.low, c.low), 0.05);
    EXPECT_LT(Distance(uncovered.high, c.high), 0.05);
    EXPECT_NE(uncovered.reason.find(c.reason_part), std::string::npos) << uncovered.reason;
  }
}

struct PartlyCoveredCase {
  const char* name;
  SolidShape body;
  Point3d end;  // where the path ends; it starts at the origin
  Point3d low;  // the box of what is not covered
  Point3d high;
  std::string stop;  // what the reason says of where the centerline stops, if it does
};

std::vector<PartlyCoveredCase> PartlyCoveredCases() {
  const SolidShape tube = SolidShape::Tube({CurveShape::Line({0, 0, 0}, {50, 0, 0})}, 5, 4);
  return {
      {"lug at one end",
       fixtures::Fused({tube, SolidShape::Box({50, -8, -8}, {60, 8, 8})}),
       {50, 0, 0},
       {50, -8, -8},
       {60, 8, 8},
       "; the centerline stops at them, at (50, 0, 0)"},
      {"tab on the side",
       fixtures::Fused({tube, SolidShape::Box({20, 4, -2}, {30, 10, 2})}),
       {50, 0, 0},
       {20, std::sqrt(21.0), -2},
       {30, 10, 2},
       ""},
  };
}

// Where the walls run into flat faces that are no part of a tube (a lug, a tab), the centerline stops there or runs
// on past them, and they are reported as not covered, with their box; a bore through a block stays refused.
TEST(CenterlineExtractionTest, FlatFacesOffTheWallsAreReportedNotCovered) {
  for (const PartlyCoveredCase& c : PartlyCoveredCases()) {
    SCOPED_TRACE(c.name);
    const Extraction extraction = ExtractCenterlines(c.body);
    ASSERT_EQ(extraction.paths.size(), 1u);
    const ExtractedCenterline& path = extraction.paths[0];
    ASSERT_EQ(path.curves.size(), 1u);
    ExpectSameCurve(path.curves[0], CurveShape::Line({0, 0, 0}, c.end), kExact);
    ASSERT_EQ(extraction.uncovered.size(), 1u);
    const Uncovered& uncovered = extraction.uncovered[0];
    EXPECT_EQ(uncovered.solid, 0u);
    EXPECT_FALSE(uncovered.fitting);
    EXPECT_LT(Distance(uncovered.low, c.low), 1e-6);
    EXPECT_LT(Distance(uncovered.high, c.high), 1e-6);
    EXPECT_NE(uncovered.reason.find(" flat face(s) from ("), std::string::npos) << uncovered.reason;
    EXPECT_NE(uncovered.reason.find("meet other flat faces at an angle off the walls"), std::string::npos);
    EXPECT_EQ(uncovered.reason.find("; the centerline stops") == std::string::npos, c.stop.empty());
    if (!c.stop.empty()) {
      EXPECT_NE(uncovered.reason.find(c.stop), std::string::npos) << uncovered.reason;
    }
  }
}

// Two straight tubes joined end to end whose axes lie 1e-3 mm apart: at the default tolerance their walls are two
// axes that do not meet; a tolerance of 1e-2 mm, as a file may declare, takes them for one axis.
TEST(CenterlineExtractionTest, AWiderToleranceTakesAxesThatCloseForOne) {
  const double offset = 1e-3;
  const SolidShape joined =
      fixtures::Fused({SolidShape::Tube({CurveShape::Line({0, 0, 0}, {30, 0, 0})}, 5, 4),
                       SolidShape::Tube({CurveShape::Line({30, offset, 0}, {60, offset, 0})}, 5, 4)});
  try {
    ExtractCenterlines(joined);
    ADD_FAILURE() << "a centerline was found at the default tolerance";
  } catch (const CenterlineRefusal& refusal) {
    EXPECT_NE(std::string(refusal.what()).find("have axes that do not meet each other"), std::string::npos)
        << refusal.what();
  }
  ExtractionOptions options;
  options.tolerance = 1e-2;
  const Extraction extraction = ExtractCenterlines(joined, options);
  ASSERT_EQ(extraction.paths.size(), 1u);
  EXPECT_NEAR(extraction.paths[0].length, 60, 2 * offset);
  EXPECT_NEAR(extraction.paths[0].accuracy, offset, 1e-9);
  EXPECT_TRUE(extraction.uncovered.empty());
}

class CenterlineFileTest : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

  static std::string Text(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  centerline_test::TempFolder temp_;
  const std::filesystem::path& dir_ = temp_.path();
};

// Each solid of a file is a tube of its own and gives its own path, in the order of the solids, each with the time
// its own solid's extraction took.
TEST_F(CenterlineFileTest, TwoPipesInOneFileGiveOneCenterlineEach) {
  const std::string file = PathOf("two.step");
  WriteStep(file, {SolidShape::Tube(LineThenBend(), 5, 4), fixtures::PipeAlong({Spline()}, 3, 2.5)}, {});
  const std::vector<ExtractedCenterline> paths = ExtractCenterlines(SolidShape::ReadStep(file)).paths;
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0].method, "analytic");
  ASSERT_EQ(paths[0].curves.size(), 2u);
  ExpectSameCurve(paths[0].curves[1], LineThenBend()[1], 1e-6);
  EXPECT_EQ(paths[1].method, "marched");
  EXPECT_LT(Distance(paths[1].curves.back().End(), Spline().End()), 0.025);
  for (const ExtractedCenterline& path : paths) {
    SCOPED_TRACE(path.method);
    EXPECT_GT(path.seconds, 0.0);
    EXPECT_TRUE(std::isfinite(path.seconds));
  }
}

// A file in inches is read in millimetres, and its centerline comes out in millimetres.
TEST_F(CenterlineFileTest, AFileInInchesGivesTheCenterlineInMillimetres) {
  const std::string file = PathOf("inches.step");
  fixtures::WriteStepInInches(file, SolidShape::Tube(TwoBends(), 5, 4));
  ASSERT_NE(Text(file).find("INCH"), std::string::npos);
  const std::vector<ExtractedCenterline> paths = ExtractCenterlines(SolidShape::ReadStep(file)).paths;
  ASSERT_EQ(paths.size(), 1u);
  ASSERT_EQ(paths[0].curves.size(), TwoBends().size());
  for (std::size_t i = 0; i < TwoBends().size(); ++i) ExpectSameCurve(paths[0].curves[i], TwoBends()[i], 1e-6);
}

// The paths go into the file as one wire each, under their names, and read back as the same curves.
TEST_F(CenterlineFileTest, CenterlineStepHoldsOneNamedWirePerPath) {
  const std::vector<ExtractedCenterline> bent = ExtractCenterlines(SolidShape::Tube(TwoBends(), 5, 4)).paths;
  const std::vector<ExtractedCenterline> swept = ExtractCenterlines(fixtures::PipeAlong({Spline()}, 3, 2.5)).paths;
  const std::string file = PathOf("centerline.step");
  WriteCenterlineStep(file, {{"centerline_1", bent[0].curves}, {"centerline_2", swept[0].curves}});
  const std::string text = Text(file);
  EXPECT_NE(text.find("PRODUCT('centerline_1'"), std::string::npos);
  EXPECT_NE(text.find("PRODUCT('centerline_2'"), std::string::npos);
  const CadContents contents = ReadCadFile(file);
  ASSERT_EQ(contents.free_curves.size(), bent[0].curves.size() + swept[0].curves.size());
  for (std::size_t i = 0; i < bent[0].curves.size(); ++i) {
    ExpectSameCurve(contents.free_curves[i], bent[0].curves[i], 1e-9);
  }
  const CurveShape& read_spline = contents.free_curves.back();
  EXPECT_LT(Distance(read_spline.Start(), swept[0].curves[0].Start()), 1e-9);
  EXPECT_LT(Distance(read_spline.PointAtLengthFraction(0.5), swept[0].curves[0].PointAtLengthFraction(0.5)), 1e-9);
}

}  // namespace
}  // namespace extraction
