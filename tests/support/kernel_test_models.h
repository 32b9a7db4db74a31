// Centerlines, planes and measures shared by the kernel's tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/kernel.h"

namespace kernel::testing {

inline double Distance(const Point3d& a, const Point3d& b) { return std::hypot(a.X - b.X, a.Y - b.Y, a.Z - b.Z); }

// A straight stretch along +X from the origin, then a quarter turn of radius 20 up toward +Z.
inline std::vector<CurveShape> LineThenBend() {
  const double s = 20 * std::sqrt(0.5);
  return {CurveShape::Line({0, 0, 0}, {40, 0, 0}),
          CurveShape::ArcThroughPoints({40, 0, 0}, {40 + s, 0, 20 - s}, {60, 0, 20})};
}

// LineThenBend turned to lie askew to the axes and moved metres from the origin, where the rounding of coordinates
// is far above that near it.
inline std::vector<CurveShape> FarSkewLineThenBend() {
  const auto at = [](double x, double y, double z) {
    return Point3d{4000 + (2 * x - y + 2 * z) / 3, -3000 + (x - 2 * y - 2 * z) / 3, 5000 + (2 * x + 2 * y - z) / 3};
  };
  const double s = 20 * std::sqrt(0.5);
  return {CurveShape::Line(at(0, 0, 0), at(40, 0, 0)),
          CurveShape::ArcThroughPoints(at(40, 0, 0), at(40 + s, 0, 20 - s), at(60, 0, 20))};
}

// LineThenBend, then up +Z to (60, 0, 40), a quarter bend toward +Y about an axis along X, and along +Y to
// (60, 45, 55): two bends whose tori have their axes along Y and along X.
inline std::vector<CurveShape> TwoBends() {
  const double s = 15 * std::sqrt(0.5);
  std::vector<CurveShape> chain = LineThenBend();
  chain.push_back(CurveShape::Line({60, 0, 20}, {60, 0, 40}));
  chain.push_back(CurveShape::ArcThroughPoints({60, 0, 40}, {60, 15 - s, 40 + s}, {60, 15, 55}));
  chain.push_back(CurveShape::Line({60, 15, 55}, {60, 45, 55}));
  return chain;
}

// A line from the origin along +X to (40, 0, 0), then a second segment leaving at `degrees` from +X, tilted out of
// the XY plane.
inline std::vector<CurveShape> LineThenKink(double degrees, bool arc) {
  const double a = degrees * M_PI / 180;
  const double d[3] = {std::cos(a), std::sin(a) * 0.6, std::sin(a) * 0.8};
  const CurveShape first = CurveShape::Line({0, 0, 0}, {40, 0, 0});
  if (!arc) return {first, CurveShape::Line({40, 0, 0}, {40 + 40 * d[0], 40 * d[1], 40 * d[2]})};
  // A quarter bend of radius 20 starting along d and turning toward -Z.
  const double n[3] = {-d[2] * d[0] / std::hypot(d[0], d[1]), -d[2] * d[1] / std::hypot(d[0], d[1]),
                       std::hypot(d[0], d[1])};
  const double c = 20 * std::sqrt(0.5);
  const Point3d through{40 + c * d[0] - (20 - c) * n[0], c * d[1] - (20 - c) * n[1], c * d[2] - (20 - c) * n[2]};
  const Point3d end{40 + 20 * d[0] - 20 * n[0], 20 * d[1] - 20 * n[1], 20 * d[2] - 20 * n[2]};
  return {first, CurveShape::ArcThroughPoints({40, 0, 0}, through, end)};
}

// The plane through the point at half the segment's length, normal to the segment there.
inline PlaneGeometry MidNormalPlane(const CurveShape& segment) {
  return PlaneGeometry{segment.PointAtLengthFraction(0.5), segment.TangentAtLengthFraction(0.5)};
}

// A long 3D centerline of `turns` straight runs, each followed by a quarter bend of radius 15; the headings cycle
// through +X, +Y, +X, +Z, so the chain climbs steadily and never comes back near itself.
inline std::vector<CurveShape> Meander(int turns) {
  const Vector3d headings[4] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 0}};
  const double run = 10;
  const double radius = 15;
  const double c = std::sqrt(0.5);
  std::vector<CurveShape> chain;
  Point3d at{0, 0, 0};
  Vector3d heading{1, 0, 0};
  for (int i = 0; i < turns; ++i) {
    const Vector3d next = headings[i % 4];
    const Point3d run_end{at.X + run * heading.X, at.Y + run * heading.Y, at.Z + run * heading.Z};
    chain.push_back(CurveShape::Line(at, run_end));
    const Point3d center{run_end.X + radius * next.X, run_end.Y + radius * next.Y, run_end.Z + radius * next.Z};
    const Point3d through{center.X + radius * (c * heading.X - c * next.X),
                          center.Y + radius * (c * heading.Y - c * next.Y),
                          center.Z + radius * (c * heading.Z - c * next.Z)};
    const Point3d end{center.X + radius * heading.X, center.Y + radius * heading.Y, center.Z + radius * heading.Z};
    chain.push_back(CurveShape::ArcThroughPoints(run_end, through, end));
    at = end;
    heading = next;
  }
  return chain;
}

// A staircase of `count` segments, as the benchmarks sweep it: lines of 20 and quarter bends of radius 20, turning
// from +X to +Y, back to +X, to +Z and back to +X, over and over. Every coordinate grows along it.
inline std::vector<CurveShape> Staircase(int count) {
  const double size = 20;
  const double c = std::sqrt(0.5);
  const Vector3d x{1, 0, 0};
  const Vector3d turns[2] = {{0, 1, 0}, {0, 0, 1}};
  const auto along = [](const Point3d& p, const Vector3d& d, double length) {
    return Point3d{p.X + d.X * length, p.Y + d.Y * length, p.Z + d.Z * length};
  };
  std::vector<CurveShape> chain;
  Point3d at{0, 0, 0};
  Vector3d heading = x;
  for (int bends = 0; static_cast<int>(chain.size()) < count; ++bends) {
    const Point3d end = along(at, heading, size);
    chain.push_back(CurveShape::Line(at, end));
    at = end;
    if (static_cast<int>(chain.size()) == count) break;
    const Vector3d next = heading.X == 1 ? turns[(bends / 2) % 2] : x;
    const Point3d center = along(at, next, size);
    const Point3d bend_end = along(center, heading, size);
    chain.push_back(
        CurveShape::ArcThroughPoints(at, along(along(center, next, -size * c), heading, size * c), bend_end));
    at = bend_end;
    heading = next;
  }
  return chain;
}

inline double TotalLength(const std::vector<CurveShape>& chain) {
  double length = 0;
  for (const CurveShape& curve : chain) length += curve.Length();
  return length;
}

// The wires' measures, largest area first.
inline std::vector<WireMeasure> SortedMeasures(const std::vector<Wire>& wires, const Vector3d& normal) {
  std::vector<WireMeasure> measures;
  for (const Wire& wire : wires) measures.push_back(MeasureWire(wire, normal));
  std::sort(measures.begin(), measures.end(),
            [](const WireMeasure& a, const WireMeasure& b) { return a.area > b.area; });
  return measures;
}

}  // namespace kernel::testing
