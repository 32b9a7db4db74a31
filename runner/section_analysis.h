// Figures of one section sketch: its loops, and the region of material around the point where the segment meets
// the sketch plane.
//
// The loops come in the sketch's own coordinates (z = 0). Closed loops bound material by even/odd nesting: a loop
// inside an even number of other loops is an outer boundary, inside an odd number a hole. The region around the
// segment is the outermost closed loop that encloses the point, with everything nested inside it; for a tube cut
// across its axis that is the outer circle minus the inner one, although the point itself lies in the bore.
#pragma once

#include <vector>

#include "standin/driver.h"

namespace runner {

struct Point2 {
  double x = 0;
  double y = 0;
};

struct LoopFigures {
  bool closed = false;
  double length = 0;
  double area = 0;  // enclosed area, 0 for an open loop
  bool encloses_point = false;
  int depth = 0;           // number of closed loops that enclose this one
  bool in_region = false;  // part of the region around the point
};

struct SectionFigures {
  std::vector<LoopFigures> loops;  // in the order of the input loops
  bool has_region = false;         // some closed loop encloses the point
  double net_area = 0;             // material area of the region around the point
  double perimeter = 0;            // total length of the region's loops
  double equivalent_diameter = 0;  // the diameter of a circle of net_area
  int other_loop_count = 0;        // loops outside the region, open loops included
  double other_area = 0;           // material area bounded by those loops
};

// The point in the sketch's coordinates: its offsets from the sketch origin along the sketch's x and y axes.
Point2 ToSketchCoordinates(const standin::SketchView& sketch, const standin::Point3d& point);

// Even/odd test of a point against the polygon of a loop's samples (x and y only).
bool LoopEnclosesPoint(const standin::LoopView& loop, const Point2& point);

SectionFigures AnalyseSection(const std::vector<standin::LoopView>& loops, const Point2& point);

}  // namespace runner
