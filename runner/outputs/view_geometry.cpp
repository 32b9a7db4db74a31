/*
 * Collects what a 3D view of a run draws: the body's mesh, the centerline as one list of points,
 * and the section loops placed in model space. The mesh may be made early on a thread of its own
 * by EarlyBodyMesh and handed over through CollectViewGeometry; otherwise it is made on the spot.
 * Centerline curves become short chords, while sketch loops use the samples they already carry.
 */
#include "outputs/view_geometry.h"

#include <cmath>
#include <exception>
#include <utility>

#include "geometry/bspline.h"
#include "geometry/vec3.h"

namespace runner {
namespace {

using geometry::kPi;

constexpr double kArcStep = 5 * kPi / 180;

standin::Point3d ToPoint(const Vec3& p) { return {p[0], p[1], p[2]}; }

void AddSegment(const Segment& segment, std::vector<standin::Point3d>& points) {
  // Only the first segment adds its start; each later one adds just the points after it.
  if (points.empty()) points.push_back(ToPoint(segment.start));
  if (segment.kind == Segment::Kind::kLine) {
    points.push_back(ToPoint(segment.end));
    return;
  }
  if (segment.kind == Segment::Kind::kBSpline) {
    // Evenly in the parameter, a few points per knot span.
    const geometry::BSplineCurve& curve = segment.bspline;
    const double first = geometry::FirstParameter(curve);
    const double last = geometry::LastParameter(curve);
    const int steps = 8 * static_cast<int>(curve.knots.size() + curve.poles.size());
    for (int i = 1; i <= steps; ++i) {
      points.push_back(ToPoint(geometry::Evaluate(curve, first + (last - first) * i / steps).point));
    }
    return;
  }
  const geometry::Circle circle = geometry::CircleThrough(segment.start, segment.through, segment.end);
  const Vec3 a = geometry::Sub(segment.start, circle.center);
  const Vec3 b = geometry::Cross(circle.normal, a);
  // The sweep in radians is arc length over radius. Steps are rounded up so that none exceeds five
  // degrees: a 12 degree arc gives 2.4, hence 3 steps of 4 degrees.
  const double sweep = SegmentLength(segment) / circle.radius;
  const int steps = std::max(1, static_cast<int>(std::ceil(sweep / kArcStep)));
  for (int i = 1; i <= steps; ++i) {
    const double t = sweep * i / steps;
    points.push_back(ToPoint(
        geometry::Add(circle.center, geometry::Add(geometry::Scale(a, std::cos(t)), geometry::Scale(b, std::sin(t))))));
  }
}

ViewLoop ToModelSpace(const standin::SketchView& sketch, const standin::LoopView& loop, const LoopFigures& figures) {
  ViewLoop view;
  view.closed = loop.closed;
  view.kind =
      !loop.closed ? ViewLoop::Kind::kOpen : (figures.in_region ? ViewLoop::Kind::kRegion : ViewLoop::Kind::kOther);
  for (const standin::CurveView& curve : loop.curves) {
    for (std::size_t i = 0; i < curve.samples.size(); ++i) {
      // Each curve starts where the one before ended.
      if (i == 0 && !view.points.empty()) continue;
      const geometry::Vec3& p = curve.samples[i];
      // The sample's first two coordinates are lengths along the sketch's axes, counted from its
      // origin; the third is not used.
      view.points.push_back({sketch.origin.X + p[0] * sketch.x_axis.X + p[1] * sketch.y_axis.X,
                             sketch.origin.Y + p[0] * sketch.x_axis.Y + p[1] * sketch.y_axis.Y,
                             sketch.origin.Z + p[0] * sketch.x_axis.Z + p[1] * sketch.y_axis.Z});
    }
  }
  // The last point of a closed loop falls on its first again, so it is dropped and the closed flag
  // stands for the joint.
  if (view.closed && view.points.size() > 1) view.points.pop_back();
  return view;
}

}  // namespace

// The shape is fetched on the calling thread and captured by value, so the new thread does not
// read the run. An exception leaving a thread would end the process, so it is kept for Take to
// rethrow.
EarlyBodyMesh::EarlyBodyMesh(const RunResult& run)
    : thread_([this, solid = standin::BodyShape(run.body)] {
        try {
          mesh_ = standin::TessellateSolid(solid);
        } catch (...) {
          failure_ = std::current_exception();
        }
      }) {}

// Destroying a thread that is still joinable would end the process.
EarlyBodyMesh::~EarlyBodyMesh() { Wait(); }

void EarlyBodyMesh::Wait() {
  if (thread_.joinable()) thread_.join();
}

standin::MeshView EarlyBodyMesh::Take() {
  // Joining first makes the thread's results visible here. The mesh is moved out, so it can be
  // taken only once.
  Wait();
  if (failure_) std::rethrow_exception(failure_);
  return std::move(mesh_);
}

ViewGeometry CollectViewGeometry(const RunResult& run, EarlyBodyMesh* early_mesh) {
  ViewGeometry geometry;
  // A run without a body (nothing was made) shows none.
  if (early_mesh != nullptr) {
    geometry.body = early_mesh->Take();
  } else if (run.body != 0) {
    geometry.body = standin::TessellateBody(run.body);
  }
  // The segments as the host holds them, so that a centerline read from a CAD file or split into pieces shows too.
  for (const InstanceResult& instance : run.instances) AddSegment(instance.segment, geometry.centerline);
  for (const InstanceResult& instance : run.instances) {
    if (!instance.sketch) continue;
    const SketchResult& sketch = *instance.sketch;
    ViewSection section{instance.index, sketch.view.name, {}};
    for (std::size_t i = 0; i < sketch.view.loops.size() && i < sketch.figures.loops.size(); ++i) {
      section.loops.push_back(ToModelSpace(sketch.view, sketch.view.loops[i], sketch.figures.loops[i]));
    }
    geometry.sections.push_back(std::move(section));
  }
  return geometry;
}

}  // namespace runner
