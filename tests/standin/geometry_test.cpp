// Geometry that the plug-in relies on: points at a fraction of arc length, datum planes through their point and
// normal to their direction, xforms on a plane, sketches on coordinate systems, and the vector routines.
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "standin_fixture.h"

namespace standin_test {
namespace {

using namespace TovanOpen;
// Passed to the smart-object factory calls in these tests, so that scalars, directions, points,
// xforms and coordinate systems are created under the same update option.
constexpr SmartObject::UpdateOption kUpdate{1};
constexpr double kTolerance = 1e-9;

// The type of the first argument picks the overload, which lets callers write the expected value
// as a bare brace list. Each coordinate has its own check, so a failure shows which one is off.
void ExpectNear(const Point3d& actual, const Point3d& expected) {
  EXPECT_NEAR(actual.X, expected.X, kTolerance);
  EXPECT_NEAR(actual.Y, expected.Y, kTolerance);
  EXPECT_NEAR(actual.Z, expected.Z, kTolerance);
}

void ExpectNear(const Vector3d& actual, const Vector3d& expected) {
  EXPECT_NEAR(actual.X, expected.X, kTolerance);
  EXPECT_NEAR(actual.Y, expected.Y, kTolerance);
  EXPECT_NEAR(actual.Z, expected.Z, kTolerance);
}

// A datum plane feature through the point with the direction as its normal, made as a plug-in makes one.
Features::DatumPlaneFeature* MakeDatumPlane(Point* point, const Vector3d& direction, int sense = 0) {
  // The normal is anchored at the point itself, so point and direction together fix the plane.
  // Callers need the committed feature only; the builder is destroyed here once the commit has
  // returned it.
  Part* part = WorkPart();
  Direction* normal = part->Directions()->CreateDirection(point->Coordinates(), direction, kUpdate);
  Features::DatumPlaneBuilder* builder = part->Features()->CreateDatumPlaneBuilder(nullptr);
  Plane* plane = builder->GetPlane();
  plane->SetDefinitionKind(1);
  plane->SetSolutionVariant(22);
  plane->SetDefiningObjects({point, normal});
  // Sense 0 keeps the normal along the direction and 1 reverses it: direction (0, 3, 4) gives the
  // normal (0, 0.6, 0.8) or (0, -0.6, -0.8).
  plane->SetNormalSense(sense);
  plane->Recompute();
  plane->ResetOffset();
  auto* feature = dynamic_cast<Features::DatumPlaneFeature*>(builder->CommitFeature());
  builder->Destroy();
  return feature;
}

using GeometryTest = StandinTest;

TEST_F(GeometryTest, PointOnACurveLiesAtThatFractionOfItsArcLength) {
  // Half circle about (5, 0, 0) of radius 5, from (0, 0, 0) over (5, 5, 0) to (10, 0, 0).
  auto* arc = Host<Curve>(standin::AddArc({0, 0, 0}, {5, 5, 0}, {10, 0, 0}));
  // The first two locations are expected to be the start and the end of the arc. The fatal size
  // check has to come before the indexing.
  const std::vector<CurveLocation> locations = arc->ListLocations();
  ASSERT_GE(locations.size(), 2u);
  ExpectNear(locations[0].Location, {0, 0, 0});
  ExpectNear(locations[1].Location, {10, 0, 0});
  // The sine and cosine of 45 degrees. A quarter of the half circle's length is a turn of 45
  // degrees from (0, 0, 0), which gives (5 - 5s, 5s, 0), about (1.464, 3.536, 0). Interpolating
  // along the chord would give x = 2.5 instead, so this case tells arc length from chord length.
  const double s = std::sqrt(0.5);
  const struct {
    double fraction;
    Point3d expected;
  } cases[] = {{0, {0, 0, 0}}, {0.25, {5 - 5 * s, 5 * s, 0}}, {0.5, {5, 5, 0}}, {1, {10, 0, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fraction);
    Scalar* scalar = WorkPart()->Scalars()->CreateScalar(c.fraction, Scalar::DimensionalityType{0}, kUpdate);
    ExpectNear(WorkPart()->Points()->CreatePoint(arc, scalar, kUpdate)->Coordinates(), c.expected);
  }
}

TEST_F(GeometryTest, DatumPlanePassesThroughItsPointNormalToItsDirection) {
  Point* point = WorkPart()->Points()->CreatePoint({5, 5, 1});
  for (int sense : {0, 1}) {
    SCOPED_TRACE(sense);
    // The direction has length 5 on purpose: the expected normal is of unit length, so a plane
    // that kept the raw vector would fail.
    Features::DatumPlaneFeature* feature = MakeDatumPlane(point, {0, 3, 4}, sense);
    const double flip = sense == 1 ? -1.0 : 1.0;
    ExpectNear(feature->DatumPlane()->Normal(), {0, 0.6 * flip, 0.8 * flip});
    // The same plane is read a second time through the driver, by the feature's tag, so the host
    // interface and the driver's view have to agree on the normal.
    const standin::PlaneView view = standin::DescribeDatumPlane(TagOf(feature));
    ExpectNear(view.origin, {5, 5, 1});
    ExpectNear(view.normal, {0, 0.6 * flip, 0.8 * flip});
  }
}

// The expected frame follows from three steps: the origin is the point dropped perpendicularly
// onto the plane, the x axis is the direction without its part along the normal, scaled to length
// 1, and the y axis is the unit normal crossed with the x axis.
TEST_F(GeometryTest, XformOnAPlaneProjectsThePointAndTheDirection) {
  struct Case {
    const char* name;
    Point3d plane_point;
    Vector3d plane_normal;
    Vector3d x_direction;
    Point3d point;
    Point3d origin;
    Vector3d x_axis;
    Vector3d y_axis;
  };
  // Second case: (2, 0, 1) loses its z part and becomes (1, 0, 0), and (0, 0, -1) x (1, 0, 0) =
  // (0, -1, 0), so reversing the normal turns y round but not x. Third case: (10, 0, 0) lies 6
  // along the normal (0.6, 0.8, 0), and 10 - 3.6 = 6.4 and 0 - 4.8 = -4.8 give the origin.
  const Case cases[] = {
      {"world XY", {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {3, 4, 7}, {3, 4, 0}, {1, 0, 0}, {0, 1, 0}},
      {"reversed normal of length 2, x direction off the plane",
       {0, 0, 5},
       {0, 0, -2},
       {2, 0, 1},
       {1, 1, 1},
       {1, 1, 5},
       {1, 0, 0},
       {0, -1, 0}},
      {"oblique plane, unnormalised x direction",
       {0, 0, 0},
       {0.6, 0.8, 0},
       {0.64, -0.48, 0},
       {10, 0, 0},
       {6.4, -4.8, 0},
       {0.8, -0.6, 0},
       {0, 0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds its own model, so the part is fetched after the reset and not carried over
    // from the case before.
    standin::ResetSession();
    Part* part = WorkPart();
    DatumPlane* plane = MakeDatumPlane(part->Points()->CreatePoint(c.plane_point), c.plane_normal)->DatumPlane();
    Direction* x_direction = part->Directions()->CreateDirection(c.point, c.x_direction, kUpdate);
    Xform* xform = part->Xforms()->CreateXformByPlaneXDirPoint(plane, x_direction, part->Points()->CreatePoint(c.point),
                                                               kUpdate, 0.625, false, false);
    // The xform is checked through what is built on it: first the origin of the coordinate system,
    // then the whole frame of a sketch.
    CartesianCoordinateSystem* system = part->CoordinateSystems()->CreateCoordinateSystem(xform, kUpdate);
    ExpectNear(system->Origin(), c.origin);

    // A sketch placed on the coordinate system has exactly that frame.
    SimpleSketchInPlaceBuilder* builder = part->Sketches()->CreateSimpleSketchInPlaceBuilder();
    builder->SetCoordinateSystem(system);
    // Setting the coordinate system is enough to give the builder an origin point; the same point
    // is then handed back explicitly before the commit.
    ExpectNear(builder->SketchOrigin()->Coordinates(), c.origin);
    builder->SetSketchOrigin(builder->SketchOrigin());
    auto* sketch = dynamic_cast<Sketch*>(builder->Commit());
    builder->Destroy();
    ASSERT_NE(sketch, nullptr);
    const standin::SketchView view = standin::DescribeSketch(TagOf(sketch));
    EXPECT_EQ(view.feature, TagOf(sketch->Feature()));
    ExpectNear(view.origin, c.origin);
    ExpectNear(view.x_axis, c.x_axis);
    ExpectNear(view.y_axis, c.y_axis);
    // Compared with the plane's own normal, not with the case's input, which need not have length
    // 1: (0, 0, -2) is expected as (0, 0, -1).
    ExpectNear(view.normal, plane->Normal());
  }
}

TEST_F(GeometryTest, XDirectionAlongThePlaneNormalIsRejected) {
  Part* part = WorkPart();
  Point* point = part->Points()->CreatePoint({0, 0, 0});
  DatumPlane* plane = MakeDatumPlane(point, {0, 0, 1})->DatumPlane();
  // Antiparallel to the normal and not of unit length. Projected onto the plane it leaves a zero
  // vector, from which no x axis can be formed.
  Direction* along_normal = part->Directions()->CreateDirection({0, 0, 0}, {0, 0, -3}, kUpdate);
  EXPECT_THROW(part->Xforms()->CreateXformByPlaneXDirPoint(plane, along_normal, point, kUpdate, 0.625, false, false),
               TovanException);
  // The rejection is recorded as misuse besides being thrown, and TearDown would report that
  // record as a failure. It is therefore checked first and then forgotten, as the last step of the
  // test.
  EXPECT_TRUE(MisuseMentions("along the plane normal"));
  ForgetMisuse();
}

TEST_F(GeometryTest, ProjectionMapsSectionCurvesIntoTheActiveSketchTiedUnlessDumb) {
  for (bool dumb : {false, true}) {
    SCOPED_TRACE(dumb ? "dumb, fixed copies" : "tied to the section curve feature");
    standin::ResetSession();
    Part* part = WorkPart();
    // A 2 x 2 x 2 box about the origin, cut by the plane z = 0: one closed square of area 4.
    auto* box = Host<Body>(standin::AddBox({-1, -1, -1}, {1, 1, 1}));
    Features::DatumPlaneFeature* datum = MakeDatumPlane(part->Points()->CreatePoint({0, 0, 0}), {0, 0, 1});
    Features::SectionCurveBuilder* section_builder = part->Features()->CreateSectionCurveBuilder(nullptr);
    section_builder->ObjectsToSection()->Add(box);
    section_builder->SectionPlanes()->Add(datum->DatumPlane());
    auto* section = dynamic_cast<Features::SectionCurve*>(section_builder->Commit());
    section_builder->Destroy();
    ASSERT_NE(section, nullptr);

    auto* sketch = Host<Sketch>(standin::AddSketch("S"));
    // The projection builder is given no target sketch, so the sketch has to be active from before
    // the projection is made until after its commit.
    sketch->Activate(Sketch::ViewReorient{0});
    SketchProjectBuilder* projection = part->Sketches()->CreateProjectBuilder(nullptr);
    // The test owns the rule options and frees them as soon as the rule exists, so the rule has to
    // work without them when it is added to the section and when the projection commits.
    std::unique_ptr<SelectionIntentRuleOptions> options(part->ScRuleFactory()->CreateRuleOptions());
    CurveFeatureRule* rule = part->ScRuleFactory()->CreateRuleCurveFeature({section}, nullptr, options.get());
    options.reset();
    projection->Section()->AddToSection({rule}, nullptr, nullptr, nullptr, Point3d{0, 0, 0}, Section::Mode{0}, false);
    projection->SetProjectAsDumbFixedCurves(dumb);
    projection->Commit();
    projection->Destroy();
    sketch->Deactivate(Sketch::ViewReorient{0}, Sketch::UpdateLevel{1});

    const standin::SketchView view = standin::DescribeSketch(TagOf(sketch));
    // The four sides of length 2 must join into a single closed loop: area 2 x 2 = 4, length 4 x 2
    // = 8.
    ASSERT_EQ(view.loops.size(), 1u);
    EXPECT_TRUE(view.loops[0].closed);
    EXPECT_NEAR(view.loops[0].area, 4.0, 1e-9);
    EXPECT_NEAR(view.loops[0].length, 8.0, 1e-9);
    for (const standin::CurveView& curve : view.loops[0].curves) {
      for (const geometry::Vec3& sample : curve.samples) EXPECT_NEAR(sample[2], 0.0, kTolerance);
    }
    // Both variants give the same geometry; what differs is the link. Tied curves name the section
    // curve feature as their source, while dumb copies name none.
    EXPECT_EQ(view.projected_from, dumb ? std::vector<standin::Tag>{} : std::vector<standin::Tag>{TagOf(section)});
  }
}

// A body of two solids, one inside the other, cut by the plane z = 0: every loop of the section curve feature and
// of the sketch that its curves are projected into names the solid it is a section of.
TEST_F(GeometryTest, SectionAndSketchLoopsNameTheirSolid) {
  Part* part = WorkPart();
  // The order of the list sets the solid indices used below: the outer 8 x 6 x 2 box is solid 0
  // and the 2 x 2 x 2 box inside it is solid 1.
  const standin::Tag body =
      standin::AddCombinedBody({standin::AddBox({-4, -3, -1}, {4, 3, 1}), standin::AddBox({-1, -1, -1}, {1, 1, 1})});
  // Full containment counts as overlap, and the pair is reported once, with the lower index first.
  EXPECT_EQ(standin::OverlappingSolids(body), (std::vector<std::pair<int, int>>{{0, 1}}));
  Features::DatumPlaneFeature* datum = MakeDatumPlane(part->Points()->CreatePoint({0, 0, 0}), {0, 0, 1});
  Features::SectionCurveBuilder* section_builder = part->Features()->CreateSectionCurveBuilder(nullptr);
  section_builder->ObjectsToSection()->Add(Host<Body>(body));
  section_builder->SectionPlanes()->Add(datum->DatumPlane());
  auto* section = dynamic_cast<Features::SectionCurve*>(section_builder->Commit());
  section_builder->Destroy();
  ASSERT_NE(section, nullptr);

  auto* sketch = Host<Sketch>(standin::AddSketch("S"));
  sketch->Activate(Sketch::ViewReorient{0});
  SketchProjectBuilder* projection = part->Sketches()->CreateProjectBuilder(nullptr);
  std::unique_ptr<SelectionIntentRuleOptions> options(part->ScRuleFactory()->CreateRuleOptions());
  CurveFeatureRule* rule = part->ScRuleFactory()->CreateRuleCurveFeature({section}, nullptr, options.get());
  options.reset();
  projection->Section()->AddToSection({rule}, nullptr, nullptr, nullptr, Point3d{0, 0, 0}, Section::Mode{0}, false);
  projection->Commit();
  projection->Destroy();
  sketch->Deactivate(Sketch::ViewReorient{0}, Sketch::UpdateLevel{1});

  // 8 x 6 = 48 and 2 x 2 = 4. The inner square is not subtracted from the outer one, because each
  // loop is measured by itself.
  const double areas[] = {48, 4};  // of solid 0, then solid 1
  for (const auto& loops :
       {standin::DescribeSectionCurve(TagOf(section)).loops, standin::DescribeSketch(TagOf(sketch)).loops}) {
    ASSERT_EQ(loops.size(), 2u);
    for (const standin::LoopView& loop : loops) {
      // Guards the index into the areas on the next line; a loop that names no solid ends the test
      // here.
      ASSERT_TRUE(loop.solid == 0 || loop.solid == 1);
      EXPECT_NEAR(loop.area, areas[loop.solid], 1e-9);
    }
    // The order of the loops is left open. With two loops and two possible solids, being different
    // means that each solid is named once.
    EXPECT_NE(loops[0].solid, loops[1].solid);
  }
}

// With a tolerance of 0.001, (1, 0.0009, 0) makes a sine of about 0.0009 with the x axis and
// counts as parallel, while 0.0011 does not. Zero and NaN vectors have no direction and count as
// not parallel. Products of the huge components overflow and products of the tiny ones underflow
// to 0, so an unscaled computation would go wrong on both.
TEST_F(GeometryTest, IsParallelDecidesByTheSineOfTheAngleInEitherSense) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    double a[3];
    double b[3];
    int expected;
  } cases[] = {
      {"same direction", {1, 0, 0}, {3, 0, 0}, 1},
      {"opposite sense", {1, 0, 0}, {-1, 0, 0}, 1},
      {"sine just within the tolerance", {1, 0, 0}, {1, 0.0009, 0}, 1},
      {"sine just beyond the tolerance", {1, 0, 0}, {1, 0.0011, 0}, 0},
      {"perpendicular", {1, 0, 0}, {0, 0, 1}, 0},
      {"zero vector", {0, 0, 0}, {1, 0, 0}, 0},
      {"two zero vectors", {0, 0, 0}, {0, 0, 0}, 0},
      {"not a number", {nan, 0, 0}, {1, 0, 0}, 0},
      {"huge components", {1e300, 0, 0}, {-2e300, 0, 0}, 1},
      {"tiny components", {1e-300, 0, 0}, {0, 1e-300, 0}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at a value that is neither answer, so a call that leaves the result unwritten fails
    // the check.
    int result = -1;
    EXPECT_EQ(ZEL_VEC3_is_parallel(c.a, c.b, 0.001, &result), 0);
    EXPECT_EQ(result, c.expected);
  }
  // Small integers are exact in double, hence the comparisons without tolerance: 2*6 - 3*5 = -3,
  // 3*4 - 1*6 = 6, 1*5 - 2*4 = -3, and 4 + 10 + 18 = 32.
  const double a[3] = {1, 2, 3};
  const double b[3] = {4, 5, 6};
  double cross[3];
  double dot = 0;
  ZEL_VEC3_cross(a, b, cross);
  ZEL_VEC3_dot(a, b, &dot);
  EXPECT_EQ(cross[0], -3);
  EXPECT_EQ(cross[1], 6);
  EXPECT_EQ(cross[2], -3);
  EXPECT_EQ(dot, 32);
}

}  // namespace
}  // namespace standin_test
