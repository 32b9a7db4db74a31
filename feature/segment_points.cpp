/*
 * Reads a segment's two end points from its curve's location list and averages them.
 */
#include "feature/segment_points.h"

#include <cstddef>
#include <vector>

namespace centerline {
namespace {

constexpr std::size_t kStartEntry = 0;
constexpr std::size_t kEndEntry = 1;
constexpr double kMidpointWeight = 0.5;

std::optional<TovanOpen::Point3d> ReadLocation(TovanOpen::IBaseCurve* curve, std::size_t index) {
  const std::vector<TovanOpen::CurveLocation> locations = curve->ListLocations();
  // Both reads demand two entries, even the one for entry 0, so a single-entry list already fails
  // at the start point and either index is in range below.
  if (locations.size() <= kEndEntry) return std::nullopt;
  return locations[index].Location;
}

}  // namespace

std::optional<SegmentPoints> ReadSegmentPoints(TovanOpen::IBaseCurve* curve) {
  const std::optional<TovanOpen::Point3d> start = ReadLocation(curve, kStartEntry);
  if (!start) return std::nullopt;
  const std::optional<TovanOpen::Point3d> end = ReadLocation(curve, kEndEntry);
  if (!end) return std::nullopt;
  return SegmentPoints{*start, *end};
}

TovanOpen::Point3d SegmentMidpoint(const SegmentPoints& points) {
  const TovanOpen::Point3d& start = points.start;
  const TovanOpen::Point3d& end = points.end;
  // Points (0, 0, 0) and (4, 2, 0) give (2, 1, 0). The sum is taken before halving, so two
  // components of 1e308 overflow to infinity, which CreateSectionDatumPlane tests for.
  return {(end.X + start.X) * kMidpointWeight, (end.Y + start.Y) * kMidpointWeight,
          (end.Z + start.Z) * kMidpointWeight};
}

}  // namespace centerline
