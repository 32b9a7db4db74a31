// Models from CAD files: bodies of chosen solids, centerlines chained from free curves, and centerline curves split
// into segments of equal arc length, all as host objects.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "standin_fixture.h"

namespace standin_test {
namespace {

using namespace TovanOpen;

double Distance(const Point3d& a, const Point3d& b) { return std::hypot(a.X - b.X, a.Y - b.Y, a.Z - b.Z); }
double Distance(const geometry::Vec3& a, const geometry::Vec3& b) { return geometry::Distance(a, b); }

class CadModelTest : public StandinFileTest {
 protected:
  // A file with a tube named PIPE along a line and a quarter bend, a box named FLANGE, and the tube's centerline.
  std::string WritePipeAndFlange(const std::string& name) const {
    const double s = 20 * std::sqrt(0.5);
    const std::vector<standin::SegmentSpec> centerline = {
        {standin::SegmentSpec::Kind::kLine, {0, 0, 0}, {}, {40, 0, 0}},
        {standin::SegmentSpec::Kind::kArc, {40, 0, 0}, {40 + s, 0, 20 - s}, {60, 0, 20}}};
    standin::CadFileObjects objects;
    objects.bodies = {{"PIPE", standin::AddTube(centerline, 5, 4)},
                      {"FLANGE", standin::AddBox({100, 0, 0}, {110, 20, 30})}};
    for (const standin::SegmentSpec& segment : centerline) objects.curves.push_back(standin::AddCurve(segment));
    const std::string path = PathOf(name);
    standin::WriteCadFile(path, objects);
    return path;
  }
};

TEST_F(CadModelTest, ABodyHoldsTheSolidsPickedByNameOrPositionEachOnceInFileOrder) {
  const std::string path = WritePipeAndFlange("parts.step");
  const struct {
    const char* name;
    std::vector<standin::SolidSelector> selection;
    std::vector<std::string> names;
  } cases[] = {
      {"all solids without a selection", {}, {"PIPE", "FLANGE"}},
      {"by name", {std::string("FLANGE")}, {"FLANGE"}},
      {"by position", {std::size_t{0}}, {"PIPE"}},
      {"both ways, twice, out of order",
       {std::size_t{1}, std::string("PIPE"), std::string("FLANGE")},
       {"PIPE", "FLANGE"}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const standin::CadBody body = standin::AddCadBody(path, test.selection);
    EXPECT_EQ(standin::ObjectKind(body.body), "Body");
    std::vector<std::string> names;
    for (const standin::CadSolid& solid : body.solids) names.push_back(solid.name);
    EXPECT_EQ(names, test.names);
  }
  for (const standin::SolidSelector& bad :
       {standin::SolidSelector{std::string("BOLT")}, standin::SolidSelector{std::size_t{2}}}) {
    try {
      standin::AddCadBody(path, {bad});
      ADD_FAILURE() << "an unknown solid was picked";
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find("the file's solids are 0 \"PIPE\", 1 \"FLANGE\""), std::string::npos)
          << error.what();
    }
  }
}

TEST_F(CadModelTest, BodiesAreRefusedForFilesWithoutASolidOrWithFacesThatDoNotClose) {
  standin::CadFileObjects curves_only;
  curves_only.curves = {standin::AddLine({0, 0, 0}, {10, 0, 0})};
  standin::WriteCadFile(PathOf("curves.stp"), curves_only);
  EXPECT_THROW(standin::AddCadBody(PathOf("curves.stp")), std::runtime_error);

  standin::CadFileObjects open_box;
  open_box.bodies = {{"BOX", standin::AddBox({0, 0, 0}, {10, 10, 10})}};
  open_box.faces_only = true;
  open_box.omitted_faces = {2};
  standin::WriteCadFile(PathOf("open.step"), open_box);
  try {
    standin::AddCadBody(PathOf("open.step"));
    ADD_FAILURE() << "an open shell became a body";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("4 free edge(s) are left"), std::string::npos) << error.what();
  }
}

// The Y's three wires are three centerlines that end at the branch point; each host curve's location list runs
// along its centerline, and the arc lengths add up along it.
TEST_F(CadModelTest, FreeCurvesBecomeHostCurvesChainedIntoCenterlinesSplitAtBranchPoints) {
  standin::CadFileObjects y;
  y.curves = {standin::AddLine({0, -30, 0}, {0, -10, 0}), standin::AddLine({0, 0, 0}, {0, -10, 0}),
              standin::AddLine({0, 0, 0}, {-20, 20, 0}), standin::AddArc({20, 20, 0}, {8, 6, 0}, {0, 0, 0})};
  standin::WriteCadFile(PathOf("y.igs"), y);
  const standin::CadCenterlines read = standin::AddCadCenterlines(PathOf("y.igs"));
  EXPECT_EQ(read.centerline_count, 3u);
  ASSERT_EQ(read.curves.size(), 4u);
  ASSERT_EQ(read.branch_points.size(), 1u);
  EXPECT_LT(Distance(read.branch_points[0].point, {0, 0, 0}), 1e-6);
  EXPECT_EQ(read.branch_points[0].centerlines, (std::vector<std::size_t>{0, 1, 2}));
  const std::vector<std::size_t> centerline_of = {0, 0, 1, 2};
  for (std::size_t i = 0; i < read.curves.size(); ++i) {
    SCOPED_TRACE("curve " + std::to_string(i));
    const standin::CenterlineCurve& curve = read.curves[i];
    EXPECT_EQ(curve.centerline, centerline_of[i]);
    const std::vector<CurveLocation> locations = Host<Curve>(curve.curve)->ListLocations();
    const standin::CurveView view = standin::DescribeCurve(curve.curve);
    EXPECT_LT(Distance(locations[0].Location, Point3d{view.start[0], view.start[1], view.start[2]}), 1e-12);
    EXPECT_LT(Distance(locations[1].Location, Point3d{view.end[0], view.end[1], view.end[2]}), 1e-12);
    EXPECT_NEAR(curve.length, view.length, 1e-9);
    if (i > 0 && read.curves[i - 1].centerline == curve.centerline) {
      EXPECT_NEAR(curve.start_arc_length, read.curves[i - 1].start_arc_length + read.curves[i - 1].length, 1e-9);
      EXPECT_LT(Distance(standin::DescribeCurve(read.curves[i - 1].curve).end, view.start), read.tolerance);
    } else {
      EXPECT_EQ(curve.start_arc_length, 0);
    }
  }
  // The stem's first curve keeps its direction, so the stem runs up to the branch point.
  EXPECT_LT(Distance(standin::DescribeCurve(read.curves[1].curve).end, {0, 0, 0}), 1e-6);
}

// Split by 10 mm, the 40 mm line gives four pieces and the 10 pi mm bend four, of equal length per curve and on the
// same geometry (the bend's pieces are arcs of its circle); the split curves leave the part.
TEST_F(CadModelTest, SplitCurvesAreReplacedByHostCurvesOfEqualArcLengthOnTheSameGeometry) {
  const double s = 20 * std::sqrt(0.5);
  const Tag line = standin::AddLine({0, 0, 0}, {40, 0, 0});
  const Tag arc = standin::AddArc({40, 0, 0}, {40 + s, 0, 20 - s}, {60, 0, 20});
  const double arc_length = 10 * M_PI;
  const std::vector<standin::CenterlineCurve> whole = {{line, 0, 0, 40}, {arc, 0, 40, arc_length}};
  const std::vector<standin::CenterlineCurve> pieces = standin::SplitCenterlineCurves(whole, 10);
  ASSERT_EQ(pieces.size(), 8u);
  EXPECT_FALSE(standin::ObjectExists(line));
  EXPECT_FALSE(standin::ObjectExists(arc));
  double along = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    SCOPED_TRACE("piece " + std::to_string(i));
    const standin::CenterlineCurve& piece = pieces[i];
    const double expected_length = i < 4 ? 10 : arc_length / 4;
    EXPECT_NEAR(piece.length, expected_length, 1e-9);
    EXPECT_NEAR(piece.start_arc_length, along, 1e-9);
    along += piece.length;
    const standin::CurveView view = standin::DescribeCurve(piece.curve);
    EXPECT_EQ(view.kind, i < 4 ? "line" : "arc");
    if (i >= 4) {
      ASSERT_TRUE(view.center.has_value());
      EXPECT_LT(Distance(*view.center, {40, 0, 20}), 1e-9);
      EXPECT_NEAR(view.radius, 20, 1e-9);
    }
  }
  // Lengths that would give more pieces than the limit are refused before anything changes.
  const std::size_t curves_before = standin::ObjectsOfKind("Curve").size();
  try {
    standin::SplitCenterlineCurves(pieces, 1e-4);
    ADD_FAILURE() << "a split into about 714000 pieces was accepted";
  } catch (const std::invalid_argument& error) {
    EXPECT_NE(std::string(error.what()).find("more than the limit of 100000"), std::string::npos) << error.what();
  }
  EXPECT_EQ(standin::ObjectsOfKind("Curve").size(), curves_before);
  for (const double bad : {0.0, -5.0, HUGE_VAL, std::nan("")}) {
    EXPECT_THROW(standin::SplitCenterlineCurves(pieces, bad), std::invalid_argument);
  }
}

}  // namespace
}  // namespace standin_test
