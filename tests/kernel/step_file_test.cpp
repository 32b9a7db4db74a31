#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kernel/kernel.h"
#include "support/kernel_test_models.h"
#include "support/temp_folder.h"

namespace kernel {
namespace {

class StepFileTest : public ::testing::Test {
 protected:
  // Only builds the path and creates nothing, which is how tests name files that are meant to be
  // missing.
  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

  centerline_test::TempFolder temp_;
  const std::filesystem::path& dir_ = temp_.path();
};

TEST_F(StepFileTest, WrittenSolidsReadBackWithTheirVolumeAndBounds) {
  const SolidShape tube = SolidShape::Tube(testing::LineThenBend(), 5, 4);
  const SolidShape box = SolidShape::Box({100, 0, 0}, {110, 20, 30});
  // These curves lie beside the tube at z = 50 and z = 60; the volume and face count below must
  // come out as if the solid had been written alone.
  const std::vector<CurveShape> curves = {CurveShape::Line({0, 0, 50}, {10, 0, 50}),
                                          CurveShape::ArcThroughPoints({0, 0, 60}, {5, 5, 60}, {10, 0, 60})};

  const std::string tube_path = PathOf("tube.step");
  WriteStep(tube_path, {tube}, curves);
  const SolidShape tube_read = SolidShape::ReadStep(tube_path);
  // The tolerance is relative to the volume because the figures pass through decimal text in the
  // file.
  EXPECT_NEAR(tube_read.Volume(), tube.Volume(), 1e-6 * tube.Volume());
  EXPECT_EQ(tube_read.FaceCount(), tube.FaceCount());
  // A section of what was read is still the exact annulus.
  const PlaneGeometry plane = testing::MidNormalPlane(testing::LineThenBend()[1]);
  // The larger area comes first: measures[0] is the outer circle of radius 5 and measures[1] the
  // inner one of radius 4, so their difference is pi * (25 - 16) = 9 * pi.
  const std::vector<WireMeasure> measures =
      testing::SortedMeasures(SectionByPlane(tube_read, plane, SectionMethod::kCulled), plane.normal);
  ASSERT_EQ(measures.size(), 2u);
  EXPECT_NEAR(measures[0].area - measures[1].area, 9 * M_PI, 1e-6 * 9 * M_PI);

  const std::string both_path = PathOf("both.step");
  WriteStep(both_path, {tube, box}, {});
  const SolidShape both = SolidShape::ReadStep(both_path);
  // The box adds 10 * 20 * 30 = 6000, so a reader that returned only the first solid would fail
  // here.
  EXPECT_NEAR(both.Volume(), tube.Volume() + 6000, 1e-6 * (tube.Volume() + 6000));
  // The tube ends far short of x = 110, so this bound can only come from the box, and it shows
  // that the box kept its position.
  EXPECT_NEAR(both.GetBounds().max.X, 110, 1e-6);
}

TEST_F(StepFileTest, ReadingRefusesFilesWithoutSolids) {
  // This file is well formed but holds just a line, unlike the garbage and missing files, which
  // fail before there is any content to look at.
  const std::string curves_only = PathOf("curves.step");
  WriteStep(curves_only, {}, {CurveShape::Line({0, 0, 0}, {1, 0, 0})});
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before it is read.
  std::ofstream(PathOf("garbage.step")) << "not a STEP file\n";
  for (const std::string& path : {curves_only, PathOf("garbage.step"), PathOf("missing.step")}) {
    SCOPED_TRACE(path);
    EXPECT_THROW(SolidShape::ReadStep(path), KernelError);
  }
}

// A tube of radii 5 and 4 along LineThenBend, written with its centerline curves as free edges.
CadFileWriting PipeWithCenterline() {
  CadFileWriting pipe;
  pipe.solids.push_back(NamedSolid{"PIPE", SolidShape::Tube(testing::LineThenBend(), 5, 4)});
  pipe.curves = testing::LineThenBend();
  return pipe;
}

// Compares index by index and start with start, so the curves must keep both their order and their
// direction. A difference in count ends only this helper, not the test that called it.
void ExpectSameCurves(const std::vector<CurveShape>& actual, const std::vector<CurveShape>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    SCOPED_TRACE("curve " + std::to_string(i));
    EXPECT_EQ(actual[i].Kind(), expected[i].Kind());
    EXPECT_LT(testing::Distance(actual[i].Start(), expected[i].Start()), 1e-6);
    EXPECT_LT(testing::Distance(actual[i].End(), expected[i].End()), 1e-6);
    EXPECT_NEAR(actual[i].Length(), expected[i].Length(), 1e-6);
  }
}

// Every extension, in any case, reads its own format. IGES carries the tube as loose faces, which are sewn back
// into the closed solid: its volume and its exact annular section come back.
TEST_F(StepFileTest, APipeReadsBackAsItsSolidAndItsCenterlineCurvesInEveryFormat) {
  const CadFileWriting pipe = PipeWithCenterline();
  const double volume = pipe.solids[0].solid.Volume();
  for (const char* name : {"pipe.step", "PIPE.STP", "pipe.Iges", "pipe.igs"}) {
    SCOPED_TRACE(name);
    const std::string path = PathOf(name);
    ASSERT_TRUE(IsCadFilePath(path));
    WriteCadFile(path, pipe);
    const CadContents read = ReadCadFile(path);
    ASSERT_EQ(read.solids.size(), 1u);
    // unsewn_faces is a text giving the reason, empty when nothing was left over, so it doubles as
    // the failure message.
    EXPECT_TRUE(read.unsewn_faces.empty()) << read.unsewn_faces;
    EXPECT_NEAR(read.solids[0].solid.Volume(), volume, 1e-6 * volume);
    const PlaneGeometry plane = testing::MidNormalPlane(testing::LineThenBend()[1]);
    const std::vector<WireMeasure> measures =
        testing::SortedMeasures(SectionByPlane(read.solids[0].solid, plane, SectionMethod::kCulled), plane.normal);
    ASSERT_EQ(measures.size(), 2u);
    EXPECT_NEAR(measures[0].area - measures[1].area, 9 * M_PI, 1e-6 * 9 * M_PI);
    ExpectSameCurves(read.free_curves, pipe.curves);
    // The tolerance is handed to ChainCurves in other tests: it must be wide enough to join ends
    // that differ by rounding, yet tiny beside a tube wall 1 thick.
    EXPECT_GE(read.tolerance, 1e-6);
    EXPECT_LT(read.tolerance, 1e-3);
  }
  EXPECT_FALSE(IsCadFilePath(PathOf("pipe.json")));
  // Here "step" is the whole file name and not an extension, so it does not count.
  EXPECT_FALSE(IsCadFilePath(PathOf("step")));
}

// A pipe along a spline of two spans, written with its spline wire: what is read back chains into one centerline
// that is the same spline, and its pieces of equal arc length lie on it, each cut normal to it through the body
// giving the exact annulus of radii 5 and 4.
TEST_F(StepFileTest, APipeAlongASplineReadsBackWithItsSplineCenterline) {
  // A cubic with five poles: the knots 0, 1, 2 with multiplicities 4, 1, 4 sum to 9 = 5 + 3 + 1,
  // and the single inner knot makes the two spans.
  const CurveShape spline = CurveShape::BSpline(
      {3, {{0, 0, 0}, {40, 0, 0}, {70, 10, 0}, {100, 40, 10}, {130, 40, 30}}, {}, {0, 1, 2}, {4, 1, 4}});
  CadFileWriting pipe;
  pipe.solids.push_back(NamedSolid{"PIPE", SolidShape::Tube({spline}, 5, 4)});
  pipe.curves = {spline};
  const std::string path = PathOf("spline_pipe.step");
  WriteCadFile(path, pipe);
  const CadContents read = ReadCadFile(path);
  ASSERT_EQ(read.solids.size(), 1u);
  ASSERT_EQ(read.free_curves.size(), 1u);
  const CurveShape& curve = read.free_curves[0];
  EXPECT_EQ(curve.Kind(), "bspline");
  EXPECT_NEAR(curve.Length(), spline.Length(), 1e-6);
  const ChainedCurves chained = ChainCurves(read.free_curves, read.tolerance);
  ASSERT_EQ(chained.paths.size(), 1u);
  constexpr std::size_t kPieces = 6;
  const std::vector<CurveShape> pieces = SplitByArcLength(chained.paths[0].curves[0], kPieces);
  ASSERT_EQ(pieces.size(), kPieces);
  for (std::size_t i = 0; i < kPieces; ++i) {
    SCOPED_TRACE("piece " + std::to_string(i));
    EXPECT_EQ(pieces[i].Kind(), "bspline");
    EXPECT_NEAR(pieces[i].Length(), spline.Length() / kPieces, 1e-6);
    const Point3d middle = pieces[i].PointAtLengthFraction(0.5);
    // The middle of piece i lies at (i + 0.5) / 6 of the whole length: 1/12 for the first piece
    // and 11/12 for the last. This holds only if the pieces run in order along the spline.
    EXPECT_LT(testing::Distance(middle, spline.PointAtLengthFraction((i + 0.5) / kPieces)), 1e-6);
    const PlaneGeometry plane = testing::MidNormalPlane(pieces[i]);
    const std::vector<WireMeasure> measures =
        testing::SortedMeasures(SectionByPlane(read.solids[0].solid, plane, SectionMethod::kCulled), plane.normal);
    ASSERT_EQ(measures.size(), 2u);
    EXPECT_NEAR(measures[0].area - measures[1].area, 9 * M_PI, 1e-6 * 9 * M_PI);
  }
}

TEST_F(StepFileTest, SolidsKeepTheNamesOfTheirProductsInFileOrder) {
  CadFileWriting two;
  two.solids = {NamedSolid{"PIPE", SolidShape::Tube(testing::LineThenBend(), 5, 4)},
                NamedSolid{"FLANGE", SolidShape::Box({100, 0, 0}, {110, 20, 30})},
                NamedSolid{"", SolidShape::Box({0, 50, 0}, {1, 51, 1})}};
  const std::string path = PathOf("two.step");
  WriteCadFile(path, two);
  const CadContents read = ReadCadFile(path);
  ASSERT_EQ(read.solids.size(), 3u);
  EXPECT_EQ(read.solids[0].name, "PIPE");
  EXPECT_EQ(read.solids[1].name, "FLANGE");
  EXPECT_NEAR(read.solids[1].solid.Volume(), 6000, 1e-6);
  // The name of this one is not checked; its volume of 1 shows that it came back third.
  EXPECT_NEAR(read.solids[2].solid.Volume(), 1, 1e-9);
  EXPECT_TRUE(read.free_curves.empty());
}

// Named wires go into the file as one product per name, beside the solids and loose curves: read back, each name
// holds exactly its wires' curves, where they were written, and they chain into as many closed loops as it had.
TEST_F(StepFileTest, NamedWiresReadBackUnderTheirNamesWhereTheyWereWritten) {
  const SolidShape tube = SolidShape::Tube(testing::LineThenBend(), 5, 4);
  const PlaneGeometry across = testing::MidNormalPlane(testing::LineThenBend()[1]);
  const SolidShape box = SolidShape::Box({100, 0, 0}, {110, 20, 30});
  const std::vector<NamedWires> named = {
      {"SECTION_SKETCH_1", SectionByPlane(tube, across, SectionMethod::kCulled)},
      {"SECTION_SKETCH_2", SectionByPlane(box, PlaneGeometry{{105, 10, 15}, {0.6, 0, 0.8}}, SectionMethod::kCulled)},
      {"SECTION_SKETCH_3", {}},
  };
  ASSERT_EQ(named[0].wires.size(), 2u);
  ASSERT_EQ(named[1].wires.size(), 1u);
  const CurveShape loose = CurveShape::Line({0, 0, 50}, {10, 0, 50});
  const std::string path = PathOf("sections.step");
  WriteStep(path, {tube}, {loose}, named);

  const CadContents read = ReadCadFile(path);
  ASSERT_EQ(read.solids.size(), 1u);
  EXPECT_NEAR(read.solids[0].solid.Volume(), tube.Volume(), 1e-6 * tube.Volume());
  ASSERT_EQ(read.free_curve_products.size(), read.free_curves.size());
  for (const NamedWires& wires : named) {
    SCOPED_TRACE(wires.name);
    std::vector<CurveShape> written;
    for (const Wire& wire : wires.wires) written.insert(written.end(), wire.curves.begin(), wire.curves.end());
    std::vector<CurveShape> found;
    for (std::size_t i = 0; i < read.free_curves.size(); ++i) {
      if (read.free_curve_products[i] == wires.name) found.push_back(read.free_curves[i]);
    }
    ASSERT_EQ(found.size(), written.size());
    for (const CurveShape& curve : found) {
      // Each curve read is one of the curves written: same kind, same ends and same middle.
      const auto same = [&curve](const CurveShape& original) {
        return original.Kind() == curve.Kind() && testing::Distance(original.Start(), curve.Start()) < 1e-6 &&
               testing::Distance(original.End(), curve.End()) < 1e-6 &&
               testing::Distance(original.PointAtLengthFraction(0.5), curve.PointAtLengthFraction(0.5)) < 1e-6;
      };
      EXPECT_TRUE(std::any_of(written.begin(), written.end(), same)) << curve.Kind() << " curve not written";
    }
    const ChainedCurves loops = ChainCurves(found, read.tolerance);
    EXPECT_EQ(loops.paths.size(), wires.wires.size());
    for (const CurvePath& loop : loops.paths) EXPECT_TRUE(loop.closed);
  }
  // The loose curve stays apart from the named wires.
  std::size_t others = 0;
  for (const std::string& product : read.free_curve_products) {
    others += product.rfind("SECTION_SKETCH_", 0) == 0 ? 0 : 1;
  }
  EXPECT_EQ(others, 1u);
  // Each loop is one composite curve named after its sketch and position, which a reader takes as one wire.
  std::ifstream file(path);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  for (const NamedWires& wires : named) {
    for (std::size_t k = 1; k <= wires.wires.size() + 1; ++k) {
      const std::string loop = "COMPOSITE_CURVE('" + wires.name + " loop " + std::to_string(k) + "'";
      EXPECT_EQ(text.find(loop) != std::string::npos, k <= wires.wires.size()) << loop;
    }
  }
}

// Each solid of a body is written as a product of its own under its name, and one without a name under the name
// for none, numbered by its position where the body holds several.
TEST_F(StepFileTest, NamedSolidsReadBackUnderTheirNames) {
  const SolidShape tube = SolidShape::Tube(testing::LineThenBend(), 5, 4);
  const SolidShape box = SolidShape::Box({100, 0, 0}, {110, 20, 30});
  struct Case {
    const char* name;
    SolidShape body;
    std::vector<std::string> names;
    std::vector<std::string> read_back;
  };
  const Case cases[] = {
      {"one solid, named", tube, {"PIPE"}, {"PIPE"}},
      {"one solid, no name", tube, {}, {"body"}},
      {"two solids, the second without a name", SolidShape::Combined({tube, box}), {"PIPE", ""}, {"PIPE", "body 2"}},
      {"two solids, named", SolidShape::Combined({tube, box}), {"PIPE", "FLANGE"}, {"PIPE", "FLANGE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = PathOf("body.step");
    WriteNamedSolidsStep(path, c.body, c.names, "body");
    const CadContents read = ReadCadFile(path);
    std::vector<std::string> names;
    for (const NamedSolid& solid : read.solids) names.push_back(solid.name);
    EXPECT_EQ(names, c.read_back);
  }
}

// Loose faces that close are sewn into one solid; with a face left out they cannot close, and the reason counts the
// free edges and says where they are.
TEST_F(StepFileTest, LooseFacesAreSewnIntoAClosedSolidOrRefusedWithTheirFreeEdges) {
  CadFileWriting faces;
  faces.solids = {NamedSolid{"SHELL", SolidShape::Box({0, 0, 0}, {10, 20, 30})}};
  faces.faces_only = true;
  const std::string closed_path = PathOf("closed.step");
  WriteCadFile(closed_path, faces);
  const CadContents closed = ReadCadFile(closed_path);
  ASSERT_EQ(closed.solids.size(), 1u);
  EXPECT_TRUE(closed.unsewn_faces.empty()) << closed.unsewn_faces;
  EXPECT_NEAR(closed.solids[0].solid.Volume(), 6000, 1e-6);
  EXPECT_EQ(closed.solids[0].name, "SHELL");

  // The same box, still written as faces, now lacks one of its six: five faces remain, and the gap
  // is bordered by four edges. The extent reported, (0, 0, 0) to (0, 20, 30), places the gap in
  // the plane x = 0.
  faces.omitted_faces = {0};
  const std::string open_path = PathOf("open.step");
  WriteCadFile(open_path, faces);
  const CadContents open = ReadCadFile(open_path);
  EXPECT_TRUE(open.solids.empty());
  EXPECT_NE(open.unsewn_faces.find("5 loose face(s)"), std::string::npos) << open.unsewn_faces;
  EXPECT_NE(open.unsewn_faces.find("4 free edge(s)"), std::string::npos) << open.unsewn_faces;
  EXPECT_NE(open.unsewn_faces.find("(0, 0, 0) to (0, 20, 30)"), std::string::npos) << open.unsewn_faces;
  EXPECT_THROW(SolidShape::ReadStep(open_path), KernelError);
}

// Beside a box that closes, the loose faces of a second box without its first face are left out, named by their face
// count and box; the box that closes is kept.
TEST_F(StepFileTest, AShellThatDoesNotCloseIsLeftOutAndTheShellsThatCloseAreKept) {
  CadFileWriting faces;
  faces.solids = {NamedSolid{"PARTS", SolidShape::Combined({SolidShape::Box({0, 0, 0}, {10, 20, 30}),
                                                            SolidShape::Box({50, 0, 0}, {60, 10, 10})})}};
  faces.faces_only = true;
  faces.omitted_faces = {6};
  const std::string path = PathOf("one_open.step");
  WriteCadFile(path, faces);
  const CadContents read = ReadCadFile(path);
  EXPECT_TRUE(read.unsewn_faces.empty()) << read.unsewn_faces;
  ASSERT_EQ(read.solids.size(), 1u);
  EXPECT_NEAR(read.solids[0].solid.Volume(), 6000, 1e-6);
  ASSERT_EQ(read.left_out_shells.size(), 1u);
  EXPECT_NE(read.left_out_shells[0].find("an open shell of 5 face(s) within (50, 0, 0) to (60, 10, 10)"),
            std::string::npos)
      << read.left_out_shells[0];
}

// A centerline of two lines whose joint misses by 2e-5 mm chains when the file declares an accuracy coarser than
// that, in either format and whatever the file's unit, and is refused as a joint that misses when it declares none
// finer. The declared accuracy is kept and bounded to a hundredth of a millimetre.
TEST_F(StepFileTest, FreeCurvesChainWithinTheAccuracyTheFileDeclares) {
  const std::vector<CurveShape> wire = {CurveShape::Line({0, 0, 0}, {10, 0, 0}),
                                        CurveShape::Line({10, 2e-5, 0}, {20, 5, 0})};
  struct Case {
    const char* name;
    std::optional<double> declared;
    bool chains;
    double used;
  };
  const std::vector<Case> cases = {
      {"accuracy.step", 1e-3, true, 1e-3},
      {"accuracy.igs", 1e-3, true, 1e-3},
      {"fine.step", 1e-7, false, 1e-6},
      {"coarse.step", 0.5, true, kCoarsestAccuracy},
      {"coarse.igs", 0.5, true, kCoarsestAccuracy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CadFileWriting writing;
    writing.curves = wire;
    writing.accuracy = c.declared;
    WriteCadFile(PathOf(c.name), writing);
    const CadContents read = ReadCadFile(PathOf(c.name));
    ASSERT_TRUE(read.accuracy.declared.has_value());
    EXPECT_NEAR(*read.accuracy.declared, *c.declared, 1e-9 * *c.declared);
    EXPECT_DOUBLE_EQ(read.accuracy.used, c.used);
    if (c.chains) {
      EXPECT_EQ(ChainCurves(read.free_curves, read.tolerance).paths.size(), 1u);
    } else {
      EXPECT_THROW(ChainCurves(read.free_curves, read.tolerance), std::invalid_argument);
    }
  }
  EXPECT_FALSE(AccuracyOf(std::nullopt).declared.has_value());
  EXPECT_DOUBLE_EQ(AccuracyOf(std::nullopt).used, kFinestAccuracy);
  EXPECT_DOUBLE_EQ(AccuracyOf(-1.0).used, kFinestAccuracy);
}

// A file cut short is refused even where the translator would read what remains.
TEST_F(StepFileTest, UnreadableEmptyAndTruncatedFilesAreRefusedNamingTheFile) {
  const CadFileWriting pipe = PipeWithCenterline();
  std::vector<std::string> paths;
  for (const char* name : {"whole.step", "whole.igs"}) {
    const std::string whole = PathOf(name);
    WriteCadFile(whole, pipe);
    std::ifstream in(whole, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Half the file loses much of the data, while 0.98 loses only the tail, where most of the
    // content is still there to be read.
    for (const double share : {0.5, 0.98}) {
      // The running count keeps the names distinct (cut0-whole.step up to cut3-whole.igs), and
      // ending with the original name keeps the extension that selects the format.
      const std::string cut = PathOf("cut" + std::to_string(paths.size()) + "-" + name);
      std::ofstream(cut, std::ios::binary) << text.substr(0, static_cast<std::size_t>(share * text.size()));
      paths.push_back(cut);
    }
  }
  std::ofstream(PathOf("garbage.stp")) << "not a STEP file\n";
  std::ofstream(PathOf("garbage.iges")) << "not an IGES file\n";
  // Opening the stream for writing is enough to create a file of zero length.
  std::ofstream(PathOf("empty.step"));
  // The last two are not created: "missing.step" has a known extension but no file, and
  // "pipe.json" has an extension that is not a CAD format.
  for (const char* name : {"garbage.stp", "garbage.iges", "empty.step", "missing.step", "pipe.json"}) {
    paths.push_back(PathOf(name));
  }
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    // Caught by hand because the message has to be inspected too. ADD_FAILURE is not fatal, so the
    // remaining paths are still tried.
    try {
      ReadCadFile(path);
      ADD_FAILURE() << "read without complaint";
    } catch (const KernelError& error) {
      EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
    }
  }
}

// The body's file written by a child process reads back as the same solids under the same names; its failure comes
// back to the parent with the writer's message; and a writing that is not waited for is ended with its object,
// leaving no process behind.
TEST_F(StepFileTest, AChildProcessWritesTheSameFileAndItsFailureComesBack) {
  const SolidShape body = SolidShape::Combined(
      {SolidShape::Tube(testing::LineThenBend(), 5, 4), SolidShape::Box({100, 0, 0}, {110, 20, 30})});
  const std::vector<std::string> names = {"PIPE", ""};
  WriteNamedSolidsStep(PathOf("here.step"), body, names, "body");
  ChildStepWriting child(PathOf("child.step"), body, names, "body");
  child.Wait();
  const CadContents here = ReadCadFile(PathOf("here.step"));
  const CadContents there = ReadCadFile(PathOf("child.step"));
  ASSERT_EQ(there.solids.size(), here.solids.size());
  for (std::size_t i = 0; i < here.solids.size(); ++i) {
    EXPECT_EQ(there.solids[i].name, here.solids[i].name);
    EXPECT_NEAR(there.solids[i].solid.Volume(), here.solids[i].solid.Volume(), 1e-9 * here.solids[i].solid.Volume());
  }

  const std::string missing = PathOf("no/such/folder/body.step");
  ChildStepWriting failing(missing, body, names, "body");
  try {
    failing.Wait();
    ADD_FAILURE() << "wrote into a missing folder";
  } catch (const KernelError& error) {
    EXPECT_NE(std::string(error.what()).find(missing), std::string::npos) << error.what();
  }

  { const ChildStepWriting abandoned(PathOf("abandoned.step"), body, names, "body"); }
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

std::string TextOf(const std::string& path) {
  std::ifstream file(path);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::size_t Occurrences(const std::string& text, const std::string& word) {
  std::size_t count = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
  return count;
}

// A file written in parts side by side and joined reads back as the same file written whole: the same products in
// the same order with the same curves. A name holding what the join must leave alone (a ';', a '#' with digits and
// a quote, inside a string) comes back as it was written; the entities are numbered 1, 2, ... once each; and the
// application context and protocol are there once.
TEST_F(StepFileTest, AFileWrittenInPartsReadsBackAsTheFileWrittenWhole) {
  const SolidShape tube = SolidShape::Tube(testing::LineThenBend(), 5, 4);
  const SolidShape box = SolidShape::Box({100, 0, 0}, {110, 20, 30});
  const std::vector<NamedWires> named = {
      {"SECTION_SKETCH_1",
       SectionByPlane(tube, testing::MidNormalPlane(testing::LineThenBend()[0]), SectionMethod::kCulled)},
      {"SECTION_SKETCH_2; #12 = 'x'",
       SectionByPlane(tube, testing::MidNormalPlane(testing::LineThenBend()[1]), SectionMethod::kCulled)},
      {"SECTION_SKETCH_3", SectionByPlane(box, PlaneGeometry{{105, 10, 15}, {0.6, 0, 0.8}}, SectionMethod::kCulled)},
  };
  WriteStep(PathOf("whole.step"), {}, {}, named);
  std::vector<std::function<void(const std::string&)>> parts;
  for (const std::vector<NamedWires>& part : {std::vector<NamedWires>{named[0]}, {named[1], named[2]}}) {
    parts.emplace_back([part](const std::string& path) { WriteStep(path, {}, {}, part); });
  }
  // The parts in memory, and in a temporary folder as where the system has no paths to descriptors.
  PartedStepWriting(PathOf("joined.step"), parts).Wait();
  PartedStepWriting(PathOf("joined from files.step"), parts, false).Wait();
  const auto data = [](const std::string& text) { return text.substr(text.find("\nDATA;")); };  // past the time
  EXPECT_EQ(data(TextOf(PathOf("joined from files.step"))), data(TextOf(PathOf("joined.step"))));

  const CadContents whole = ReadCadFile(PathOf("whole.step"));
  const CadContents joined = ReadCadFile(PathOf("joined.step"));
  EXPECT_EQ(joined.free_curve_products, whole.free_curve_products);
  EXPECT_EQ(std::count(joined.free_curve_products.begin(), joined.free_curve_products.end(), named[1].name), 2);
  ASSERT_EQ(joined.free_curves.size(), whole.free_curves.size());
  for (std::size_t i = 0; i < whole.free_curves.size(); ++i) {
    EXPECT_EQ(joined.free_curves[i].Kind(), whole.free_curves[i].Kind());
    EXPECT_LT(testing::Distance(joined.free_curves[i].Start(), whole.free_curves[i].Start()), 1e-9);
    EXPECT_LT(testing::Distance(joined.free_curves[i].End(), whole.free_curves[i].End()), 1e-9);
  }

  const std::string text = TextOf(PathOf("joined.step"));
  EXPECT_EQ(Occurrences(text, "APPLICATION_CONTEXT("), 1u);
  EXPECT_EQ(Occurrences(text, "APPLICATION_PROTOCOL_DEFINITION("), 1u);
  EXPECT_EQ(Occurrences(text, "PRODUCT('SECTION_SKETCH_2; #12 = ''x'''"), 1u);
  std::size_t entities = 0;
  for (std::size_t at = text.find("\n#"); at != std::string::npos; at = text.find("\n#", at + 1)) {
    EXPECT_EQ(std::stoul(text.substr(at + 2)), ++entities);
  }
  EXPECT_GT(entities, 0u);
}

// A part that cannot be written fails the whole file with the part's own message, and no file is left; texts that
// are no exchange files of the form the writer makes are refused by the join, which renumbers references outside
// strings only.
TEST_F(StepFileTest, APartThatFailsFailsTheFileAndTheJoinRefusesWhatIsNoExchangeFile) {
  const std::vector<NamedWires> named = {
      {"SECTION_SKETCH_1", SectionByPlane(SolidShape::Box({0, 0, 0}, {10, 10, 10}), PlaneGeometry{{5, 5, 5}, {0, 0, 1}},
                                          SectionMethod::kCulled)}};
  const std::vector<std::function<void(const std::string&)>> parts = {
      [&named](const std::string& path) { WriteStep(path, {}, {}, named); },
      [](const std::string&) { throw KernelError("the part's own failure"); }};
  PartedStepWriting failing(PathOf("failing.step"), parts);
  try {
    failing.Wait();
    ADD_FAILURE() << "a failed part passed";
  } catch (const KernelError& error) {
    EXPECT_NE(std::string(error.what()).find("the part's own failure"), std::string::npos) << error.what();
  }
  EXPECT_FALSE(std::filesystem::exists(PathOf("failing.step")));

  const std::string good =
      "ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\n#1 = A('a;b #1',#2);\n#2 = B();\nENDSEC;\nEND-ISO-10303-21;\n";
  const std::string joined = JoinStepTexts({good, good});
  EXPECT_NE(joined.find("#3 = A('a;b #1',#4);\n#4 = B();\nENDSEC;"), std::string::npos) << joined;
  const std::string head = "ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\n";
  const std::string tail = "ENDSEC;\nEND-ISO-10303-21;\n";
  const std::vector<std::string> refused = {
      "",
      "HEADER;\nENDSEC;\nDATA;\n" + tail,      // no opening line
      "ISO-10303-21;\nHEADER;\nENDSEC;\n",     // no data section
      head + "#1 = A(#7);\n" + tail,           // a reference to no entity
      head + "#1 = A();\n#1 = B();\n" + tail,  // one number twice
      head + "A();\n" + tail,                  // no entity instance
      head + "#1 = A('open);\n" + tail,        // a string that does not end
      head + "#1 = A();\n" + tail + "B();\n",  // past the end of the file
  };
  for (const std::string& text : refused) {
    EXPECT_THROW(JoinStepTexts({good, text}), KernelError) << text;
  }
}

TEST_F(StepFileTest, WritingIntoAMissingFolderIsAKernelError) {
  EXPECT_THROW(WriteStep(PathOf("no/such/folder/out.step"), {SolidShape::Box({0, 0, 0}, {1, 1, 1})}, {}), KernelError);
}

}  // namespace
}  // namespace kernel
