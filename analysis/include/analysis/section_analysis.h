// Which loops of one section sketch are the section: the loops' nesting, and the region of material that a region
// rule picks around the point where the segment meets the sketch plane.
//
// The loops come in the sketch's own coordinates (z = 0). Closed loops bound material by even/odd nesting among the
// loops of their own solid: a loop inside an even number of loops of its solid is an outer boundary, inside an odd
// number a hole. Loops of different solids never make holes in each other, so a solid inside another adds to it.
// Open loops bound nothing and are never part of a region.
//
// The region rules:
// - tube: the loops of the tube around the point. When a closed loop encloses the point, as enclosing does; else
//   every piece of material one of whose loops lies within the tube's outer radius of the point (a ring broken by a
//   cross hole or a slot, a half rod whose flat passes through the point), flagged broken; with no radius known, as
//   enclosing (empty, and flagged broken).
// - enclosing: the outermost closed loop that encloses the point, with every loop nested inside it; for a tube cut
//   across its axis that is the outer circle minus the inner one, although the point itself lies in the bore.
// - nearest: every piece of material (an outer boundary with its holes) that holds the point, or one of whose
//   loops lies within the radius of the point; the radius defaults to twice the distance from the point to the
//   nearest closed loop. This keeps a section whose ring is broken (a block cut through its cross hole).
// - largest: the outermost closed loop of the largest area, with every loop nested inside it.
// - all: every closed loop.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/loop_geometry.h"
#include "geometry/loop_view.h"
#include "geometry/vec3.h"

namespace analysis {

enum class RegionMode { kTube, kEnclosing, kNearest, kLargest, kAll };

struct RegionRule {
  RegionMode mode = RegionMode::kEnclosing;
  // nearest: the distance cap in mm, unset for the default; tube: the tube's outer radius here, unset when unknown
  std::optional<double> radius;
};

// "tube", "enclosing", "nearest", "largest" or "all".
const char* RegionModeName(RegionMode mode);
std::optional<RegionMode> ParseRegionMode(const std::string& name);

struct LoopFigures {
  bool closed = false;
  double length = 0;
  double area = 0;  // enclosed area, 0 for an open loop
  int solid = 0;
  bool encloses_point = false;
  int depth = 0;           // number of closed loops of the same solid that enclose this one
  int parent = -1;         // the smallest closed loop of the same solid that encloses this one, or -1
  double distance = 0;     // from the point to the loop's curves
  bool in_region = false;  // part of the region
};

// Why a region may not be what a user means.
struct RegionFlags {
  bool empty = false;      // the section has loops but the region holds none
  bool ambiguous = false;  // a near tie decided the region, or the point lies on a loop
  bool far = false;        // the region lies farther from the point than its own size
  // tube: closed loops but none around the point; the region is the loops within the tube's radius, if known
  bool broken = false;
  std::string ambiguity;  // what the tie was
};

struct SectionFigures {
  std::vector<LoopFigures> loops;  // in the order of the input loops
  RegionMode mode = RegionMode::kEnclosing;
  double radius = 0;               // nearest: the distance cap that was used; tube: the radius, 0 when unknown
  bool has_region = false;         // the region holds some loop
  double net_area = 0;             // material area of the region
  double perimeter = 0;            // total length of the region's loops
  double equivalent_diameter = 0;  // the diameter of a circle of net_area
  int other_loop_count = 0;        // loops outside the region, open loops included
  double other_area = 0;           // material area bounded by those loops
  double distance = 0;             // from the point to the region's nearest loop; 0 when a region loop holds it
  RegionFlags flags;
};

// A sketch's coordinate system in model space: its origin and its unit x and y axes, at right angles.
struct SketchFrame {
  geometry::Vec3 origin{};
  geometry::Vec3 x_axis{};
  geometry::Vec3 y_axis{};
};

// The point in the sketch's coordinates: its offsets from the sketch origin along the sketch's x and y axes.
Point2 ToSketchCoordinates(const SketchFrame& sketch, const geometry::Vec3& point);

// Even/odd test of a point against the polygon of a loop's samples (x and y only).
bool LoopEnclosesPoint(const geometry::LoopView& loop, const Point2& point);

// With `solid` set, the region is taken from the loops of that solid of the body alone (the solid the centerline runs
// in); the loops of other solids, such as a nut on the tube, count among the other loops.
SectionFigures AnalyseSection(const std::vector<geometry::LoopView>& loops, const Point2& point,
                              const RegionRule& rule = {}, std::optional<int> solid = std::nullopt);

// One readable warning per region flag, and one when the section's loops leave the region empty.
std::vector<std::string> RegionWarnings(const SectionFigures& figures);

}  // namespace analysis
