// The benchmarks' staircase as the geometry kernel holds it: its segments as curves, its tube, and the planes that
// the creation updates cut it with.
#pragma once

#include <vector>

#include "kernel/kernel.h"
#include "staircase.h"

namespace bench {

inline kernel::CurveShape ShapeOf(const standin::SegmentSpec& segment) {
  using kernel::CurveShape;
  if (segment.kind == standin::SegmentSpec::Kind::kLine) return CurveShape::Line(segment.start, segment.end);
  return CurveShape::ArcThroughPoints(segment.start, segment.through, segment.end);
}

inline std::vector<kernel::CurveShape> StaircaseCurves(int count) {
  std::vector<kernel::CurveShape> curves;
  for (const standin::SegmentSpec& segment : StaircaseCenterline(count)) curves.push_back(ShapeOf(segment));
  return curves;
}

// The plane through the mid-curve point, normal to the chord, as the plug-in makes it.
inline kernel::PlaneGeometry UpdatePlane(const kernel::CurveShape& segment) {
  const standin::Point3d start = segment.Start();
  const standin::Point3d end = segment.End();
  return kernel::PlaneGeometry{segment.PointAtLengthFraction(0.5), {end.X - start.X, end.Y - start.Y, end.Z - start.Z}};
}

}  // namespace bench
