#include "run/centerline_ends.h"

#include <algorithm>

#include "geometry/chain_rules.h"
#include "geometry/vec3.h"

namespace runner {
namespace {

// How many times the tolerance an end may lie short of the body's end and still be at it.
constexpr double kAtTheEnd = 100;

geometry::Vec3 ToVec3(const kernel::Point3d& p) { return {p.X, p.Y, p.Z}; }
kernel::Point3d ToPoint(const geometry::Vec3& v) { return {v[0], v[1], v[2]}; }

bool AtABranchPoint(const geometry::Vec3& point, const std::vector<standin::CenterlineBranchPoint>& branches,
                    double tolerance) {
  return std::any_of(branches.begin(), branches.end(), [&](const standin::CenterlineBranchPoint& branch) {
    return geometry::Distance(point, {branch.point.X, branch.point.Y, branch.point.Z}) <= tolerance;
  });
}

// An open end of a centerline and its tangent out of the centerline.
struct OpenEnd {
  geometry::Vec3 point;
  geometry::Vec3 outward;
  bool at_start;
};

// The straight stretch from the end on to where the body ends ahead of it, if the body goes on there.
std::optional<CenterlineExtension> ExtensionFrom(const kernel::SolidShape& shape, const OpenEnd& end,
                                                 double tolerance) {
  const std::optional<kernel::Point3d> reached = kernel::EndOfBodyAhead(
      shape, ToPoint(end.point), kernel::Vector3d{end.outward[0], end.outward[1], end.outward[2]}, tolerance);
  if (!reached) return std::nullopt;
  const geometry::Vec3 to = ToVec3(*reached);
  const double length = geometry::Distance(end.point, to);
  // An end this close to the body's end is at it: the file's curves and faces agree only to its accuracy.
  if (length <= kAtTheEnd * tolerance) return std::nullopt;
  return CenterlineExtension{0, end.at_start, end.point, to, length};
}

}  // namespace

std::vector<LeavingCenterline> CenterlinesLeavingTheBody(standin::Tag body,
                                                         const std::vector<standin::CenterlineCurve>& curves,
                                                         std::size_t count, double tolerance) {
  const kernel::SolidShape shape = standin::BodyShape(body);
  std::vector<LeavingCenterline> leaving;
  for (std::size_t c = 0; c < count; ++c) {
    std::vector<kernel::CurveShape> shapes;
    for (const standin::CenterlineCurve& curve : curves) {
      if (curve.centerline == c) shapes.push_back(standin::CurveShapeOf(curve.curve));
    }
    if (shapes.empty()) continue;
    if (const auto outside = kernel::FirstPointOutside(shapes, shape, tolerance)) {
      leaving.push_back(LeavingCenterline{c, ToVec3(outside->point)});
    }
  }
  return leaving;
}

std::vector<CenterlineExtension> ExtensionsToTheBodysEnds(standin::Tag body,
                                                          const std::vector<standin::CenterlineCurve>& curves,
                                                          const std::vector<geometry::Segment>& segments,
                                                          const std::vector<standin::CenterlineBranchPoint>& branches,
                                                          double tolerance) {
  const kernel::SolidShape shape = standin::BodyShape(body);
  std::vector<CenterlineExtension> extensions;
  // Curves come centerline by centerline, each from its start to its end.
  for (std::size_t first = 0; first < curves.size();) {
    std::size_t last = first;
    while (last + 1 < curves.size() && curves[last + 1].centerline == curves[first].centerline) ++last;
    const geometry::Vec3 start = segments[first].start;
    const geometry::Vec3 end = segments[last].end;
    if (geometry::Distance(start, end) > tolerance) {  // a closed centerline has no end
      const OpenEnd ends[] = {{start, geometry::Scale(geometry::SegmentTangent(segments[first], false), -1), true},
                              {end, geometry::SegmentTangent(segments[last], true), false}};
      for (const OpenEnd& open : ends) {
        if (AtABranchPoint(open.point, branches, tolerance)) continue;
        if (auto extension = ExtensionFrom(shape, open, tolerance)) {
          extension->centerline = curves[first].centerline;
          extensions.push_back(*extension);
        }
      }
    }
    first = last + 1;
  }
  return extensions;
}

}  // namespace runner
