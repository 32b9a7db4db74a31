#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "kernel/kernel.h"
#include "kernel_test_models.h"

namespace standin::kernel {
namespace {

class StepFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "kernel-step-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

TEST_F(StepFileTest, WrittenSolidsReadBackWithTheirVolumeAndBounds) {
  const SolidShape tube = SolidShape::Tube(testing::LineThenBend(), 5, 4);
  const SolidShape box = SolidShape::Box({100, 0, 0}, {110, 20, 30});
  const std::vector<CurveShape> curves = {CurveShape::Line({0, 0, 50}, {10, 0, 50}),
                                          CurveShape::ArcThroughPoints({0, 0, 60}, {5, 5, 60}, {10, 0, 60})};

  const std::string tube_path = PathOf("tube.step");
  WriteStep(tube_path, {tube}, curves);
  const SolidShape tube_read = SolidShape::ReadStep(tube_path);
  EXPECT_NEAR(tube_read.Volume(), tube.Volume(), 1e-6 * tube.Volume());
  EXPECT_EQ(tube_read.FaceCount(), tube.FaceCount());
  // A section of what was read is still the exact annulus.
  const PlaneGeometry plane = testing::MidNormalPlane(testing::LineThenBend()[1]);
  const std::vector<WireMeasure> measures =
      testing::SortedMeasures(SectionByPlane(tube_read, plane, SectionMethod::kCulled), plane.normal);
  ASSERT_EQ(measures.size(), 2u);
  EXPECT_NEAR(measures[0].area - measures[1].area, 9 * M_PI, 1e-6 * 9 * M_PI);

  const std::string both_path = PathOf("both.step");
  WriteStep(both_path, {tube, box}, {});
  const SolidShape both = SolidShape::ReadStep(both_path);
  EXPECT_NEAR(both.Volume(), tube.Volume() + 6000, 1e-6 * (tube.Volume() + 6000));
  EXPECT_NEAR(both.GetBounds().max.X, 110, 1e-6);
}

TEST_F(StepFileTest, ReadingRefusesFilesWithoutSolids) {
  const std::string curves_only = PathOf("curves.step");
  WriteStep(curves_only, {}, {CurveShape::Line({0, 0, 0}, {1, 0, 0})});
  std::ofstream(PathOf("garbage.step")) << "not a STEP file\n";
  for (const std::string& path : {curves_only, PathOf("garbage.step"), PathOf("missing.step")}) {
    SCOPED_TRACE(path);
    EXPECT_THROW(SolidShape::ReadStep(path), KernelError);
  }
}

TEST_F(StepFileTest, WritingIntoAMissingFolderIsAKernelError) {
  EXPECT_THROW(WriteStep(PathOf("no/such/folder/out.step"), {SolidShape::Box({0, 0, 0}, {1, 1, 1})}, {}), KernelError);
}

}  // namespace
}  // namespace standin::kernel
