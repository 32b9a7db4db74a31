#include "analysis/section_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>

namespace analysis {
namespace {

constexpr double kPi = 3.14159265358979323846;
// A loop excluded by the nearest rule's distance cap that lies within this fraction beyond it makes the region
// ambiguous.
constexpr double kCapMargin = 0.05;
// Areas that differ by less than this fraction tie for the largest loop.
constexpr double kAreaTie = 1e-6;
// A point this close to a loop, relative to the section's size (and never below 1e-9 mm), lies on it.
constexpr double kOnLoop = 1e-9;
// The tube rule takes loops this fraction beyond the tube's radius too: the loops of the tube's outer wall lie on it.
constexpr double kRadiusMargin = 1e-6;

std::vector<Point2> Polygon(const geometry::LoopView& loop) {
  std::vector<Point2> polygon;
  for (const geometry::CurveView& curve : loop.curves) {
    for (const geometry::Vec3& sample : curve.samples) polygon.push_back({sample[0], sample[1]});
  }
  return polygon;
}

bool PolygonEnclosesPoint(const std::vector<Point2>& polygon, const Point2& point) {
  bool inside = false;
  for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
    const Point2& a = polygon[i];
    const Point2& b = polygon[j];
    if ((a.y > point.y) != (b.y > point.y) && point.x < (b.x - a.x) * (point.y - a.y) / (b.y - a.y) + a.x) {
      inside = !inside;
    }
  }
  return inside;
}

std::string Millimetres(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g mm", value);
  return text;
}

// The nesting of the closed loops: contains[a][b] when loop a encloses loop b, whatever their solids.
struct Nesting {
  std::vector<std::vector<bool>> contains;
  std::vector<int> outer_count;  // how many closed loops of any solid enclose each loop
};

Nesting NestLoops(const std::vector<std::vector<Point2>>& polygons, SectionFigures& figures) {
  const std::size_t n = polygons.size();
  Nesting nesting{std::vector<std::vector<bool>>(n, std::vector<bool>(n, false)), std::vector<int>(n, 0)};
  std::vector<LoopFigures>& loops = figures.loops;
  for (std::size_t a = 0; a < n; ++a) {
    if (!loops[a].closed || polygons[a].size() < 3) continue;
    for (std::size_t b = 0; b < n; ++b) {
      // The smaller area breaks ties between loops that share boundary samples.
      if (a == b || !loops[b].closed || polygons[b].empty() || !(loops[b].area < loops[a].area)) continue;
      if (!PolygonEnclosesPoint(polygons[a], polygons[b].front())) continue;
      nesting.contains[a][b] = true;
      ++nesting.outer_count[b];
      if (loops[a].solid != loops[b].solid) continue;
      ++loops[b].depth;
      if (loops[b].parent < 0 || loops[a].area < loops[static_cast<std::size_t>(loops[b].parent)].area) {
        loops[b].parent = static_cast<int>(a);
      }
    }
  }
  return nesting;
}

// A loop with everything nested inside it.
void TakeNested(std::size_t root, const Nesting& nesting, std::vector<bool>& taken) {
  taken[root] = true;
  for (std::size_t i = 0; i < taken.size(); ++i) taken[i] = taken[i] || nesting.contains[root][i];
}

// A piece of material: an outer boundary and the holes right inside it.
void TakePiece(std::size_t outer, const std::vector<LoopFigures>& loops, std::vector<bool>& taken) {
  taken[outer] = true;
  for (std::size_t i = 0; i < loops.size(); ++i) {
    if (loops[i].parent == static_cast<int>(outer) && loops[i].depth % 2 == 1) taken[i] = true;
  }
}

// Marks the region ambiguous; the first reason given is the one reported.
void MarkAmbiguous(SectionFigures& figures, const std::string& why) {
  figures.flags.ambiguous = true;
  if (figures.flags.ambiguity.empty()) figures.flags.ambiguity = why;
}

std::string LoopName(std::size_t i) { return "loop " + std::to_string(i); }

// The outermost loop around the point with everything nested inside it; ambiguous when another loop around the
// point is neither inside nor around it.
void PickEnclosingRegion(const Nesting& nesting, SectionFigures& figures, std::vector<bool>& taken) {
  const std::vector<LoopFigures>& loops = figures.loops;
  const std::size_t n = loops.size();
  std::size_t root = n;
  for (std::size_t i = 0; i < n; ++i) {
    if (loops[i].encloses_point && (root == n || nesting.outer_count[i] < nesting.outer_count[root])) root = i;
  }
  if (root == n) return;
  TakeNested(root, nesting, taken);
  for (std::size_t i = 0; i < n; ++i) {
    if (loops[i].encloses_point && !taken[i] && !nesting.contains[i][root]) {
      MarkAmbiguous(figures,
                    LoopName(root) + " and " + LoopName(i) + " both enclose the point but neither encloses the other");
    }
  }
}

// The outermost loop of the largest area with everything nested inside it; ambiguous when another outermost loop
// ties with it.
void PickLargestRegion(const Nesting& nesting, SectionFigures& figures, std::vector<bool>& taken) {
  const std::vector<LoopFigures>& loops = figures.loops;
  const std::size_t n = loops.size();
  std::size_t root = n;
  for (std::size_t i = 0; i < n; ++i) {
    if (loops[i].closed && nesting.outer_count[i] == 0 && (root == n || loops[i].area > loops[root].area)) root = i;
  }
  if (root == n) return;
  TakeNested(root, nesting, taken);
  for (std::size_t i = 0; i < n; ++i) {
    if (i != root && loops[i].closed && nesting.outer_count[i] == 0 &&
        loops[i].area >= (1 - kAreaTie) * loops[root].area) {
      MarkAmbiguous(figures, LoopName(root) + " and " + LoopName(i) + " have the same area");
    }
  }
}

// The piece of material that the loop bounds: the loop's own at an even depth, else its parent's.
void TakeMaterialOf(std::size_t i, const std::vector<LoopFigures>& loops, std::vector<bool>& taken) {
  if (loops[i].depth % 2 == 0) {
    TakePiece(i, loops, taken);
  } else if (loops[i].parent >= 0) {
    TakePiece(static_cast<std::size_t>(loops[i].parent), loops, taken);
  }
}

// Whether the closed loop is the innermost loop of its solid around the point.
bool IsInnermostAroundPoint(std::size_t i, const std::vector<LoopFigures>& loops, const Nesting& nesting) {
  bool innermost = loops[i].encloses_point;
  for (std::size_t j = 0; j < loops.size() && innermost; ++j) {
    innermost = !(loops[j].encloses_point && loops[j].solid == loops[i].solid && nesting.contains[i][j]);
  }
  return innermost;
}

// The pieces of material within the cap distance of the point (the rule's radius, else twice the nearest loop's
// distance) and the one the point lies in; ambiguous when a loop lies just beyond the cap.
void PickNearestRegion(const RegionRule& rule, const Nesting& nesting, SectionFigures& figures,
                       std::vector<bool>& taken) {
  const std::vector<LoopFigures>& loops = figures.loops;
  const std::size_t n = loops.size();
  double nearest = std::numeric_limits<double>::infinity();
  for (const LoopFigures& loop : loops) {
    if (loop.closed) nearest = std::min(nearest, loop.distance);
  }
  if (!std::isfinite(nearest)) return;
  figures.radius = rule.radius ? *rule.radius : 2 * nearest;
  for (std::size_t i = 0; i < n; ++i) {
    if (!loops[i].closed) continue;
    // The innermost loop of its solid around the point, at an even depth: the point lies in its material.
    const bool holds_point = IsInnermostAroundPoint(i, loops, nesting) && loops[i].depth % 2 == 0;
    if (loops[i].distance <= figures.radius || holds_point) TakeMaterialOf(i, loops, taken);
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (loops[i].closed && !taken[i] && loops[i].distance <= (1 + kCapMargin) * figures.radius) {
      MarkAmbiguous(figures, LoopName(i) + " lies " + Millimetres(loops[i].distance) +
                                 " from the point, just beyond the cap of " + Millimetres(figures.radius));
    }
  }
}

// The enclosing region when a loop encloses the point; else, with the tube's radius known, the pieces of material
// with a loop within that radius of the point. Broken whenever closed loops lie around but none encloses the point. A
// loop on the radius belongs to the tube: the radius may be taken from the outer loops of neighbouring sections.
void PickTubeRegion(const RegionRule& rule, const Nesting& nesting, SectionFigures& figures, std::vector<bool>& taken) {
  const std::vector<LoopFigures>& loops = figures.loops;
  const bool enclosed =
      std::any_of(loops.begin(), loops.end(), [](const LoopFigures& loop) { return loop.encloses_point; });
  if (rule.radius) figures.radius = *rule.radius;
  if (enclosed) {
    PickEnclosingRegion(nesting, figures, taken);
    return;
  }
  figures.flags.broken = std::any_of(loops.begin(), loops.end(), [](const LoopFigures& loop) { return loop.closed; });
  if (!rule.radius) return;
  const double cap = *rule.radius * (1 + kRadiusMargin);
  for (std::size_t i = 0; i < loops.size(); ++i) {
    if (loops[i].closed && loops[i].distance <= cap) TakeMaterialOf(i, loops, taken);
  }
}

std::vector<bool> PickRegion(const RegionRule& rule, const Nesting& nesting, SectionFigures& figures) {
  const std::vector<LoopFigures>& loops = figures.loops;
  std::vector<bool> taken(loops.size(), false);
  switch (rule.mode) {
    case RegionMode::kTube:
      PickTubeRegion(rule, nesting, figures, taken);
      break;
    case RegionMode::kEnclosing:
      PickEnclosingRegion(nesting, figures, taken);
      break;
    case RegionMode::kLargest:
      PickLargestRegion(nesting, figures, taken);
      break;
    case RegionMode::kAll:
      for (std::size_t i = 0; i < loops.size(); ++i) taken[i] = loops[i].closed;
      break;
    case RegionMode::kNearest:
      PickNearestRegion(rule, nesting, figures, taken);
      break;
  }
  return taken;
}

// The region among the loops of one solid alone: the others are never taken. Loops nest within their own solid
// only, so the loops of that solid nest alone as they do among all.
std::vector<bool> PickRegionOfSolid(const RegionRule& rule, int solid, const std::vector<std::vector<Point2>>& polygons,
                                    SectionFigures& figures) {
  std::vector<std::size_t> own;
  for (std::size_t i = 0; i < figures.loops.size(); ++i) {
    if (figures.loops[i].solid == solid) own.push_back(i);
  }
  SectionFigures own_figures;
  own_figures.mode = figures.mode;
  std::vector<std::vector<Point2>> own_polygons;
  for (const std::size_t i : own) {
    // Nested anew among the solid's own loops: positions among all loops mean nothing here.
    LoopFigures loop = figures.loops[i];
    loop.depth = 0;
    loop.parent = -1;
    own_figures.loops.push_back(loop);
    own_polygons.push_back(polygons[i]);
  }
  const Nesting nesting = NestLoops(own_polygons, own_figures);
  const std::vector<bool> own_taken = PickRegion(rule, nesting, own_figures);
  figures.radius = own_figures.radius;
  figures.flags = own_figures.flags;
  std::vector<bool> taken(figures.loops.size(), false);
  for (std::size_t k = 0; k < own.size(); ++k) taken[own[k]] = own_taken[k];
  return taken;
}

// The axis-aligned bounds of points in the sketch plane; low lies above high until a point is added.
struct Bounds {
  Point2 low{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  Point2 high{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};

  void Add(const std::vector<Point2>& points) {
    for (const Point2& p : points) {
      low = {std::min(low.x, p.x), std::min(low.y, p.y)};
      high = {std::max(high.x, p.x), std::max(high.y, p.y)};
    }
  }
  double Diagonal() const { return std::hypot(high.x - low.x, high.y - low.y); }
};

// The figures of one loop that do not depend on the others.
LoopFigures OwnFigures(const geometry::LoopView& loop, const std::vector<Point2>& polygon, const Point2& point) {
  LoopFigures figures;
  figures.closed = loop.closed;
  figures.length = loop.length;
  figures.area = loop.closed ? loop.area : 0.0;
  figures.solid = loop.solid;
  figures.encloses_point = figures.closed && polygon.size() >= 3 && PolygonEnclosesPoint(polygon, point);
  figures.distance = DistanceToPieces(LoopPieces(loop), point);
  return figures;
}

}  // namespace

const char* RegionModeName(RegionMode mode) {
  switch (mode) {
    case RegionMode::kTube:
      return "tube";
    case RegionMode::kNearest:
      return "nearest";
    case RegionMode::kLargest:
      return "largest";
    case RegionMode::kAll:
      return "all";
    case RegionMode::kEnclosing:
      break;
  }
  return "enclosing";
}

std::optional<RegionMode> ParseRegionMode(const std::string& name) {
  for (const RegionMode mode :
       {RegionMode::kTube, RegionMode::kEnclosing, RegionMode::kNearest, RegionMode::kLargest, RegionMode::kAll}) {
    if (name == RegionModeName(mode)) return mode;
  }
  return std::nullopt;
}

Point2 ToSketchCoordinates(const SketchFrame& sketch, const geometry::Vec3& point) {
  const double dx = point[0] - sketch.origin[0];
  const double dy = point[1] - sketch.origin[1];
  const double dz = point[2] - sketch.origin[2];
  return {dx * sketch.x_axis[0] + dy * sketch.x_axis[1] + dz * sketch.x_axis[2],
          dx * sketch.y_axis[0] + dy * sketch.y_axis[1] + dz * sketch.y_axis[2]};
}

bool LoopEnclosesPoint(const geometry::LoopView& loop, const Point2& point) {
  if (!loop.closed) return false;
  const std::vector<Point2> polygon = Polygon(loop);
  return polygon.size() >= 3 && PolygonEnclosesPoint(polygon, point);
}

SectionFigures AnalyseSection(const std::vector<geometry::LoopView>& loops, const Point2& point, const RegionRule& rule,
                              std::optional<int> solid) {
  const std::size_t n = loops.size();
  SectionFigures figures;
  figures.mode = rule.mode;
  std::vector<std::vector<Point2>> polygons(n);
  Bounds bounds;
  for (std::size_t i = 0; i < n; ++i) {
    polygons[i] = Polygon(loops[i]);
    bounds.Add(polygons[i]);
    figures.loops.push_back(OwnFigures(loops[i], polygons[i], point));
  }

  const Nesting nesting = NestLoops(polygons, figures);
  const std::vector<bool> taken =
      solid ? PickRegionOfSolid(rule, *solid, polygons, figures) : PickRegion(rule, nesting, figures);

  const double size = n > 0 && std::isfinite(bounds.low.x) ? bounds.Diagonal() : 0.0;
  Bounds region_bounds;
  double region_distance = std::numeric_limits<double>::infinity();
  bool region_holds_point = false;
  for (std::size_t i = 0; i < n; ++i) {
    LoopFigures& loop = figures.loops[i];
    loop.in_region = taken[i];
    const double material = loop.depth % 2 == 0 ? loop.area : -loop.area;
    const bool point_decides =
        rule.mode == RegionMode::kTube || rule.mode == RegionMode::kEnclosing || rule.mode == RegionMode::kNearest;
    if (point_decides && loop.closed && loop.distance <= kOnLoop * std::max(1.0, size)) {
      MarkAmbiguous(figures, "the point lies on " + LoopName(i));
    }
    if (!loop.in_region) {
      ++figures.other_loop_count;
      figures.other_area += material;
      continue;
    }
    figures.has_region = true;
    figures.net_area += material;
    figures.perimeter += loop.length;
    region_holds_point = region_holds_point || loop.encloses_point;
    region_distance = std::min(region_distance, loop.distance);
    region_bounds.Add(polygons[i]);
  }
  figures.equivalent_diameter = figures.net_area > 0 ? std::sqrt(4.0 * figures.net_area / kPi) : 0.0;
  figures.flags.empty = !figures.has_region && n > 0;
  if (figures.has_region) {
    figures.distance = region_holds_point ? 0.0 : region_distance;
    figures.flags.far = figures.distance > region_bounds.Diagonal();
  }
  return figures;
}

std::vector<std::string> RegionWarnings(const SectionFigures& figures) {
  std::vector<std::string> warnings;
  if (figures.flags.empty) {
    switch (figures.mode) {
      case RegionMode::kTube:
        warnings.emplace_back(
            figures.radius > 0
                ? "no closed loop of the section encloses the point where the segment meets the plane or lies within "
                  "the tube's outer radius of " +
                      Millimetres(figures.radius) + " of it"
                : "no closed loop of the section encloses the point where the segment meets the plane, and the "
                  "tube's outer radius here is not known");
        break;
      case RegionMode::kEnclosing:
        warnings.emplace_back("no closed loop of the section encloses the point where the segment meets the plane");
        break;
      case RegionMode::kNearest:
        warnings.emplace_back("no closed loop of the section lies near the point where the segment meets the plane");
        break;
      case RegionMode::kLargest:
      case RegionMode::kAll:
        warnings.emplace_back("the section has no closed loop");
        break;
    }
  }
  if (figures.flags.broken && figures.has_region) {
    warnings.push_back(
        "the section's ring is broken: no closed loop encloses the point where the segment meets the "
        "plane, and the region is the loops within the tube's outer radius of " +
        Millimetres(figures.radius) + " of it");
  }
  if (figures.flags.ambiguous) warnings.push_back("the region is ambiguous: " + figures.flags.ambiguity);
  if (figures.flags.far) {
    warnings.push_back("the region lies " + Millimetres(figures.distance) +
                       " from the point where the segment meets the plane, farther than its own size");
  }
  return warnings;
}

}  // namespace analysis
