// The segment's start and end points, read from its curve's location list, and its midpoint.
#pragma once

#include <optional>

#include "host/tovan_open.h"

namespace centerline {

struct SegmentPoints {
  TovanOpen::Point3d start;
  TovanOpen::Point3d end;
};

// The start point from entry 0 of one fresh location list and the end point from entry 1 of a second one, each list
// released as soon as its entry is read; nothing when a list holds fewer than two entries.
std::optional<SegmentPoints> ReadSegmentPoints(TovanOpen::IBaseCurve* curve);

// The component-wise mean of start and end, each component (end + start) * 0.5.
TovanOpen::Point3d SegmentMidpoint(const SegmentPoints& points);

}  // namespace centerline
