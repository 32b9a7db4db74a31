// The benchmarks' tube centerline: a staircase of straight runs and quarter bends.
#pragma once

#include <cmath>
#include <vector>

#include "standin/driver.h"

namespace bench {

inline constexpr double kStraight = 20.0;
inline constexpr double kBendRadius = 20.0;
inline constexpr double kOuterRadius = 5.0;
inline constexpr double kInnerRadius = 4.0;

inline standin::Point3d Along(const standin::Point3d& p, const standin::Point3d& direction, double length) {
  return {p.X + direction.X * length, p.Y + direction.Y * length, p.Z + direction.Z * length};
}

// A centerline of `count` segments, alternating lines and quarter bends that turn from +X to +Y or +Z and back.
// Every coordinate grows monotonically along it, so the tube never runs into itself.
inline std::vector<standin::SegmentSpec> StaircaseCenterline(int count) {
  using standin::Point3d;
  using standin::SegmentSpec;
  const Point3d kX{1, 0, 0};
  const Point3d kTurns[] = {{0, 1, 0}, {0, 0, 1}};
  const double kHalf = std::sqrt(0.5);
  std::vector<SegmentSpec> centerline;
  Point3d at{0, 0, 0};
  Point3d heading = kX;
  int bends = 0;
  while (static_cast<int>(centerline.size()) < count) {
    const Point3d end = Along(at, heading, kStraight);
    centerline.push_back({SegmentSpec::Kind::kLine, at, {}, end});
    at = end;
    if (static_cast<int>(centerline.size()) == count) break;
    // A quarter bend from `heading` to `next`: centre at at + r * next, end at centre + r * heading.
    const bool leaving_x = heading.X == 1;
    const Point3d next = leaving_x ? kTurns[(bends / 2) % 2] : kX;
    const Point3d centre = Along(at, next, kBendRadius);
    const Point3d through = Along(Along(centre, next, -kBendRadius * kHalf), heading, kBendRadius * kHalf);
    const Point3d bend_end = Along(centre, heading, kBendRadius);
    centerline.push_back({SegmentSpec::Kind::kArc, at, through, bend_end});
    at = bend_end;
    heading = next;
    ++bends;
  }
  return centerline;
}

// The positions of `count` consecutive segments in the middle of `size`, so that lines and bends are measured
// alike whatever the centerline's length.
inline std::vector<std::size_t> MiddleRun(std::size_t size, std::size_t count) {
  count = count < size ? count : size;
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < count; ++i) positions.push_back((size - count) / 2 + i);
  return positions;
}

}  // namespace bench
