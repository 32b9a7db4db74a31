// The tube: a chain of segments swept into one solid, runs of tangent segments apart and joined at their kinks.
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Solid.hxx>
#include <algorithm>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>
#include <stdexcept>
#include <string>

#include "geometry/chain_rules.h"
#include "kernel/kernel_internal.h"
#include "kernel/tube_parts.h"

namespace kernel {
namespace {

using geometry::kSmallKinkAngle;
using internal::Guarded;
using internal::Knuckle;
using internal::RefuseSelfContact;
using internal::SegmentPair;
using internal::SweepPipeRun;
using internal::SweepTangentRun;
using internal::ValidateChain;
using internal::ValidateRadii;

// A run that holds a curve other than a line or an arc is swept as one pipe.
bool SweptAsPipe(const CurveShape& segment) {
  const std::string kind = segment.Kind();
  return kind != "line" && kind != "arc";
}

gp_Pnt ToPnt(const Point3d& p) { return gp_Pnt(p.X, p.Y, p.Z); }
gp_Vec ToVec(const Vector3d& v) { return gp_Vec(v.X, v.Y, v.Z); }

// Unites the swept runs and the round transitions at the kinks, which overlap on the inner side of each kink, into
// one solid, taking the first part out of `parts`; refuses a union that is not one valid solid, naming the kinks
// listed in `kink_joints`.
TopoDS_Shape FuseRunsAndKnuckles(TopTools_ListOfShape& parts, const std::string& kink_joints) {
  TopTools_ListOfShape arguments;
  arguments.Append(parts.First());
  parts.RemoveFirst();
  BRepAlgoAPI_Fuse fuse;
  fuse.SetArguments(arguments);
  fuse.SetTools(parts);
  fuse.SetFuzzyValue(1e-7);
  fuse.Build();
  TopoDS_Shape solid;
  int solids = 0;
  if (fuse.IsDone() && !fuse.HasErrors()) {
    for (TopExp_Explorer explorer(fuse.Shape(), TopAbs_SOLID); explorer.More(); explorer.Next()) {
      solid = explorer.Current();
      ++solids;
    }
  }
  if (solids != 1 || !BRepCheck_Analyzer(solid).IsValid()) {
    throw std::invalid_argument("the round transitions at the kinks of " + kink_joints +
                                " do not join into a valid solid; make the centerline tangent there");
  }
  return solid;
}

}  // namespace

// Runs of tangent segments are swept into solids of their own (segment by segment where they are lines and arcs, as
// one pipe where they hold other curves); kinks get a round transition, and the runs and transitions, which overlap on
// the inner side of each kink, are joined by a Boolean union.
SolidShape SolidShape::Tube(const std::vector<CurveShape>& centerline, double outer_radius, double inner_radius) {
  ValidateRadii(outer_radius, inner_radius);
  const std::vector<double> kinks = ValidateChain(centerline, outer_radius);
  return Guarded("sweeping a tube", [&] {
    RefuseSelfContact(centerline, outer_radius);
    TopTools_ListOfShape parts;
    std::string kink_joints;
    std::size_t run_start = 0;
    for (std::size_t i = 0; i < centerline.size(); ++i) {
      const bool kink_after = i < kinks.size() && kinks[i] > kSmallKinkAngle;
      if (!kink_after && i + 1 < centerline.size()) continue;
      const bool pipe = std::any_of(centerline.begin() + static_cast<std::ptrdiff_t>(run_start),
                                    centerline.begin() + static_cast<std::ptrdiff_t>(i) + 1, SweptAsPipe);
      parts.Append(pipe ? SweepPipeRun(centerline, run_start, i, outer_radius, inner_radius)
                        : SweepTangentRun(centerline, run_start, i, outer_radius, inner_radius));
      if (kink_after) {
        kink_joints += std::string(kink_joints.empty() ? "" : ", ") + SegmentPair(i, i + 1);
        parts.Append(Knuckle(ToPnt(centerline[i].End()), ToVec(centerline[i].TangentAtLengthFraction(1.0)),
                             ToVec(centerline[i + 1].TangentAtLengthFraction(0.0)), kinks[i], outer_radius,
                             inner_radius));
      }
      run_start = i + 1;
    }
    if (parts.Size() == 1) return internal::SolidFromShape(parts.First());
    return internal::SolidFromShape(FuseRunsAndKnuckles(parts, kink_joints));
  });
}

}  // namespace kernel
