// Centerlines found in a body that comes without one: host curves with their descriptions, refusals as bad input,
// and centerline.step.
#include "run/extracted_centerlines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "standin/driver.h"
#include "support/temp_folder.h"

namespace runner {
namespace {

using standin::Tag;

double Distance(const geometry::Vec3& a, const geometry::Vec3& b) { return geometry::Distance(a, b); }

// A line along +X and a quarter bend of radius 20 up toward +Z, shifted along Y.
std::vector<standin::SegmentSpec> LineThenBend(double y) {
  const double s = 20 * std::sqrt(0.5);
  return {{standin::SegmentSpec::Kind::kLine, {0, y, 0}, {}, {40, y, 0}},
          {standin::SegmentSpec::Kind::kArc, {40, y, 0}, {40 + s, y, 20 - s}, {60, y, 20}}};
}

class ExtractedCenterlineTest : public ::testing::Test {
 protected:
  void SetUp() override { standin::ResetSession(); }
  void TearDown() override {
    for (const std::string& misuse : standin::Misuse()) ADD_FAILURE() << "host misuse: " << misuse;
  }
  std::string PathOf(const std::string& name) const { return (temp_.path() / name).string(); }

  centerline_test::TempFolder temp_;
};

// Each centerline's curves join the work part as host curves, numbered along it like curves read from a CAD file,
// and described as the host holds them.
TEST_F(ExtractedCenterlineTest, EachCenterlineBecomesHostCurvesWithItsDescription) {
  const Tag body = standin::AddTube(LineThenBend(0), 5, 4);
  const ExtractedCenterlines found = ExtractBodyCenterlines(body);
  ASSERT_EQ(found.centerlines.size(), 1u);
  const ExtractedCenterline& centerline = found.centerlines[0];
  EXPECT_EQ(centerline.name, "centerline_1");
  EXPECT_EQ(centerline.method, "analytic");
  EXPECT_NEAR(centerline.length, 40 + 10 * M_PI, 1e-9);
  EXPECT_LT(centerline.accuracy, 1e-9);
  ASSERT_EQ(found.curves.size(), 2u);
  ASSERT_EQ(centerline.curves.size(), 2u);
  const double starts[] = {0, 40};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE("curve " + std::to_string(i));
    const standin::CenterlineCurve& record = found.curves[i];
    EXPECT_EQ(standin::ObjectKind(record.curve), "Curve");
    EXPECT_EQ(record.centerline, 0u);
    EXPECT_NEAR(record.start_arc_length, starts[i], 1e-9);
    const standin::CurveView host = standin::DescribeCurve(record.curve);
    EXPECT_EQ(host.kind, centerline.curves[i].kind);
    EXPECT_LT(Distance(host.start, centerline.curves[i].start), 1e-12);
    EXPECT_LT(Distance(host.end, centerline.curves[i].end), 1e-12);
    EXPECT_NEAR(record.length, host.length, 1e-12);
  }
  EXPECT_EQ(centerline.curves[0].kind, "line");
  EXPECT_EQ(centerline.curves[1].kind, "arc");
  EXPECT_LT(Distance(*centerline.curves[1].center, {40, 0, 20}), 1e-9);
  // They split into segments like any centerline curves.
  EXPECT_EQ(standin::SplitCenterlineCurves(found.curves, 10).size(), 4u + 4u);
}

TEST_F(ExtractedCenterlineTest, ABodyThatIsNoTubeIsRefusedAsBadInput) {
  try {
    ExtractBodyCenterlines(standin::AddBox({0, 0, 0}, {10, 10, 10}));
    ADD_FAILURE() << "a box gave a centerline";
  } catch (const std::invalid_argument& error) {
    EXPECT_EQ(std::string(error.what()).rfind("no centerline could be found in the body: ", 0), 0u) << error.what();
  }
}

// centerline.step holds a wire per centerline, under its name, that reads back as the same curves.
TEST_F(ExtractedCenterlineTest, CenterlineStepHoldsEachCenterlineAsANamedWire) {
  const Tag body =
      standin::AddCombinedBody({standin::AddTube(LineThenBend(0), 5, 4), standin::AddTube(LineThenBend(50), 3, 2)});
  const ExtractedCenterlines found = ExtractBodyCenterlines(body);
  ASSERT_EQ(found.centerlines.size(), 2u);
  EXPECT_EQ(found.centerlines[1].name, "centerline_2");
  const std::string path = PathOf("centerline.step");
  WriteCenterlineStep(path, found);
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("PRODUCT('centerline_1'"), std::string::npos);
  EXPECT_NE(text.find("PRODUCT('centerline_2'"), std::string::npos);
  const standin::CadCenterlines read = standin::AddCadCenterlines(path);
  EXPECT_EQ(read.centerline_count, 2u);
  ASSERT_EQ(read.curves.size(), found.curves.size());
  for (std::size_t i = 0; i < read.curves.size(); ++i) {
    const standin::CurveView written = standin::DescribeCurve(found.curves[i].curve);
    const standin::CurveView back = standin::DescribeCurve(read.curves[i].curve);
    EXPECT_EQ(read.curves[i].centerline, found.curves[i].centerline);
    EXPECT_LT(Distance(back.start, written.start), 1e-9);
    EXPECT_LT(Distance(back.end, written.end), 1e-9);
  }
}

}  // namespace
}  // namespace runner
