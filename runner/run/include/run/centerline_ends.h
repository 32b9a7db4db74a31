// How a centerline of a CAD part meets its body: whether a chain of the file's free curves stays within the body (a
// chain that leaves it is a sketch or reference curve, not the body's centerline), and where the body goes on past a
// centerline's open end (a domed end whose centerline stops at the dome's centre).
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "geometry/segment.h"
#include "standin/driver.h"

namespace runner {

// Where the curves of one centerline first leave the body.
struct LeavingCenterline {
  std::size_t centerline = 0;
  geometry::Vec3 point{};
};

// The centerlines (0 to count - 1) whose curves leave the body somewhere, each with the first point found outside.
std::vector<LeavingCenterline> CenterlinesLeavingTheBody(standin::Tag body,
                                                         const std::vector<standin::CenterlineCurve>& curves,
                                                         std::size_t count, double tolerance);

// A straight stretch that carries a centerline on from its open end to where the body ends.
struct CenterlineExtension {
  std::size_t centerline = 0;
  bool at_start = false;  // before the centerline's first curve, else after its last
  geometry::Vec3 from{};  // the centerline's end
  geometry::Vec3 to{};    // where the body ends
  double length = 0;      // mm
};

// For each open end of the centerlines (an end that is no branch point) that lies inside the body short of its end, the
// straight stretch along the centerline's tangent there to where the body ends: the apex of a domed end, say. Ends on
// the body's boundary (a flat end cap) and ends of an open bore need none.
std::vector<CenterlineExtension> ExtensionsToTheBodysEnds(standin::Tag body,
                                                          const std::vector<standin::CenterlineCurve>& curves,
                                                          const std::vector<geometry::Segment>& segments,
                                                          const std::vector<standin::CenterlineBranchPoint>& branches,
                                                          double tolerance);

}  // namespace runner
