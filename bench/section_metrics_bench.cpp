// The cost of a section's engineering figures: where the section curves are freeform, a tube of radii 5 and 4 bent
// round a quarter circle, cut at the middle of its bend by a plane turned 30 degrees from the bend's tangent, so that
// the plane cuts the torus wall in B-spline curves, which the figures take as the chords of their fine samples; and
// where they are circles, the same tube cut square at the middle of its bend (an annulus, the common case).

#include <benchmark/benchmark.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "analysis/section_analysis.h"
#include "analysis/section_metrics.h"
#include "plugin/entry_points.h"
#include "standin/driver.h"

namespace {

using standin::Point3d;
using standin::SegmentSpec;
using standin::Tag;

constexpr char kGeneratorClass[] = "TovanOpen::CustomFeature::CenterlineExtractionSketchGenerator";
constexpr double kPi = 3.14159265358979323846;

struct ObliqueSection {
  std::vector<standin::LoopView> loops;
  analysis::Point2 point;
  analysis::SectionFigures figures;
};

// A line, then a quarter bend of radius 20 about (40, 20, 0), then a line along +Y; the instance's segment is a
// line of length 20 whose middle is the middle of the bend and which runs `turn` radians off the bend's tangent there.
ObliqueSection CutAtTheBend(double turn) {
  standin::ResetSession();
  standin::DefineCustomFeatureClass(kGeneratorClass);
  zelusr(nullptr, nullptr, 0);
  const double half = std::sqrt(0.5);
  const Point3d bend_start{40, 0, 0};
  const Point3d bend_middle{40 + 20 * half, 20 - 20 * half, 0};
  const Point3d bend_end{60, 20, 0};
  const std::vector<SegmentSpec> centerline = {{SegmentSpec::Kind::kLine, {0, 0, 0}, {}, bend_start},
                                               {SegmentSpec::Kind::kArc, bend_start, bend_middle, bend_end},
                                               {SegmentSpec::Kind::kLine, bend_end, {}, {60, 60, 0}}};
  const Tag body = standin::AddTube(centerline, 5.0, 4.0);
  const double heading = kPi / 4 - turn;
  const Point3d offset{10 * std::cos(heading), 10 * std::sin(heading), 0};
  const Tag segment = standin::AddLine({bend_middle.X - offset.X, bend_middle.Y - offset.Y, 0},
                                       {bend_middle.X + offset.X, bend_middle.Y + offset.Y, 0});
  const Tag instance = standin::AddCustomFeature(kGeneratorClass);
  standin::SetTagAttribute(instance, "SelectedBodies", body);
  standin::SetTagAttribute(instance, "SegmentAttributeName", segment);
  standin::SetIntegerAttribute(instance, "SegmentIndexAttributeName", 0);
  standin::UpdateCustomFeature(instance);
  const std::vector<Tag> sketches = standin::Sketches();
  if (sketches.size() != 1) throw std::runtime_error("the update made no section sketch");
  const standin::SketchView sketch = standin::DescribeSketch(sketches[0]);
  const analysis::SketchFrame frame{{sketch.origin.X, sketch.origin.Y, sketch.origin.Z},
                                    {sketch.x_axis.X, sketch.x_axis.Y, sketch.x_axis.Z},
                                    {sketch.y_axis.X, sketch.y_axis.Y, sketch.y_axis.Z}};
  ObliqueSection section{
      sketch.loops, analysis::ToSketchCoordinates(frame, {bend_middle.X, bend_middle.Y, bend_middle.Z}), {}};
  section.figures = analysis::AnalyseSection(section.loops, section.point);
  return section;
}

// The figures of the one section per iteration: centroid, calipers, second moments, bore and wall thickness.
void MeasureFigures(benchmark::State& state, double turn, analysis::WallMethod method) {
  const ObliqueSection section = CutAtTheBend(turn);
  std::size_t fine_samples = 0;
  for (const standin::LoopView& loop : section.loops) {
    for (const standin::CurveView& curve : loop.curves) fine_samples += curve.fine_samples.size();
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(analysis::MeasureSection(section.loops, section.figures, section.point, method));
  }
  state.counters["loops"] = static_cast<double>(section.loops.size());
  state.counters["fine_samples"] = static_cast<double>(fine_samples);
}

void BM_ObliqueBendSectionFigures(benchmark::State& state) {
  MeasureFigures(state, kPi / 6, analysis::WallMethod::kClosedFormWhereExact);
}
void BM_SquareBendSectionFigures(benchmark::State& state) {
  MeasureFigures(state, 0, analysis::WallMethod::kClosedFormWhereExact);
}
// The same annulus with its wall thickness sampled, as it is where the bore is no circle.
void BM_SquareBendSectionFiguresSampled(benchmark::State& state) {
  MeasureFigures(state, 0, analysis::WallMethod::kSampled);
}

BENCHMARK(BM_ObliqueBendSectionFigures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SquareBendSectionFigures)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SquareBendSectionFiguresSampled)->Unit(benchmark::kMicrosecond);

}  // namespace
