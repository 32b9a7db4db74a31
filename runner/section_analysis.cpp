/*
 * Sorts a sketch's loops into the region of material around a point and the rest, and sums the
 * area of each. Lengths and areas come from the loops as given; their samples serve as polygons
 * that only decide what encloses what. The even/odd test gives each closed loop a depth, the
 * shallowest loop around the point becomes the region, and depth parity then sets the sign of each
 * area.
 */
#include "runner/section_analysis.h"

#include <cmath>
#include <cstddef>

namespace runner {
namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<Point2> Polygon(const standin::LoopView& loop) {
  std::vector<Point2> polygon;
  for (const standin::CurveView& curve : loop.curves) {
    for (const standin::Point3d& sample : curve.samples) polygon.push_back({sample.X, sample.Y});
  }
  return polygon;
}

bool PolygonEnclosesPoint(const std::vector<Point2>& polygon, const Point2& point) {
  bool inside = false;
  // Casts a ray towards +x and flips on each crossed edge; j trails i, starting at the last point
  // to close the polygon. An edge with equal y at both ends fails the first test, so the division
  // never sees zero.
  for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
    const Point2& a = polygon[i];
    const Point2& b = polygon[j];
    if ((a.y > point.y) != (b.y > point.y) && point.x < (b.x - a.x) * (point.y - a.y) / (b.y - a.y) + a.x) {
      inside = !inside;
    }
  }
  return inside;
}

}  // namespace

Point2 ToSketchCoordinates(const standin::SketchView& sketch, const standin::Point3d& point) {
  const double dx = point.X - sketch.origin.X;
  const double dy = point.Y - sketch.origin.Y;
  const double dz = point.Z - sketch.origin.Z;
  return {dx * sketch.x_axis.X + dy * sketch.x_axis.Y + dz * sketch.x_axis.Z,
          dx * sketch.y_axis.X + dy * sketch.y_axis.Y + dz * sketch.y_axis.Z};
}

bool LoopEnclosesPoint(const standin::LoopView& loop, const Point2& point) {
  if (!loop.closed) return false;
  const std::vector<Point2> polygon = Polygon(loop);
  return polygon.size() >= 3 && PolygonEnclosesPoint(polygon, point);
}

SectionFigures AnalyseSection(const std::vector<standin::LoopView>& loops, const Point2& point) {
  const std::size_t n = loops.size();
  SectionFigures figures;
  std::vector<std::vector<Point2>> polygons(n);
  for (std::size_t i = 0; i < n; ++i) {
    polygons[i] = Polygon(loops[i]);
    LoopFigures loop;
    loop.closed = loops[i].closed;
    loop.length = loops[i].length;
    loop.area = loops[i].closed ? loops[i].area : 0.0;
    loop.encloses_point = loop.closed && polygons[i].size() >= 3 && PolygonEnclosesPoint(polygons[i], point);
    figures.loops.push_back(loop);
  }

  // contains[a][b]: closed loop a encloses closed loop b. The smaller area breaks ties between loops that share
  // boundary samples.
  std::vector<std::vector<bool>> contains(n, std::vector<bool>(n, false));
  for (std::size_t a = 0; a < n; ++a) {
    if (!figures.loops[a].closed || polygons[a].size() < 3) continue;
    for (std::size_t b = 0; b < n; ++b) {
      if (a == b || !figures.loops[b].closed || polygons[b].empty()) continue;
      if (figures.loops[b].area < figures.loops[a].area && PolygonEnclosesPoint(polygons[a], polygons[b].front())) {
        contains[a][b] = true;
        ++figures.loops[b].depth;
      }
    }
  }

  std::size_t region = n;
  // Only a strictly smaller depth replaces the choice, so the first of equally deep loops stays.
  for (std::size_t i = 0; i < n; ++i) {
    if (figures.loops[i].encloses_point && (region == n || figures.loops[i].depth < figures.loops[region].depth)) {
      region = i;
    }
  }
  figures.has_region = region < n;

  for (std::size_t i = 0; i < n; ++i) {
    LoopFigures& loop = figures.loops[i];
    // Without a region the index equals n, so has_region must stop the test before contains is
    // read.
    loop.in_region = figures.has_region && (i == region || contains[region][i]);
    if (loop.in_region) {
      // A tube with circles of area 100 and 36 gives 100 - 36 = 64, and an equivalent diameter of
      // about 9.03.
      const double material = ((loop.depth - figures.loops[region].depth) % 2 == 0) ? loop.area : -loop.area;
      figures.net_area += material;
      figures.perimeter += loop.length;
    } else {
      ++figures.other_loop_count;
      // An open loop has area 0, so it adds to the count alone.
      figures.other_area += (loop.depth % 2 == 0) ? loop.area : -loop.area;
    }
  }
  figures.equivalent_diameter = figures.net_area > 0 ? std::sqrt(4.0 * figures.net_area / kPi) : 0.0;
  return figures;
}

}  // namespace runner
