// Finds the centerline of each solid of a body. The walls that lie on cylinders, cones and tori are grouped by the
// axis they share (a line, or a torus's centre circle), so that inner and outer walls and a surface split into
// several faces count once; the wall holes drilled into another group's wall are set aside. Each group's boundary
// loops show where its walls end; loops that touch (through a shared edge, a sphere between them, or one group's
// loops at one place) make a junction. Between consecutive junctions a group gives one piece of its axis. Freeform
// walls are marched from junction or end cap to junction or end cap. Pieces chain through the junctions; every face
// must be explained by the chain, so that no centerline is made up.
#include "extraction/centerline_extraction.h"

#include <BRepBndLib.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Line.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Shape.hxx>
#include <chrono>
#include <limits>

#include "solid_extraction.h"

namespace extraction {
namespace internal {

SolidExtraction::Result SolidExtraction::Run() {
  IndexTopology();
  RequireWalls();
  GroupWallsByAxis();
  SetFeaturesAside();
  SetHolesInFreeformWallsAside();
  FindStrayFlats();
  FindLoops();
  FindJunctions();
  CutGroupsIntoPieces();
  MakeNodes();
  MarchFreeformWalls();
  SettleNodes();
  RequireExplainedNodes();
  RequireExplainedFaces();
  return Served(Chain());
}

namespace {

// How far (as a share of the tube's outer radius) a fitting's axis may lie from the tube's path.
constexpr double kFittingOffset = 1e-3;
// Points per curve where a fitting's path is compared with the tube's.
constexpr int kFittingSamples = 16;

double DistanceToPath(const ExtractedCenterline& path, const gp_Pnt& point) {
  double distance = std::numeric_limits<double>::infinity();
  for (const CurveShape& curve : path.curves) {
    double first = 0.0;
    double last = 0.0;
    const Handle(Geom_Curve) geometry = BRep_Tool::Curve(EdgeOf(curve), first, last);
    distance = std::min({distance, point.Distance(geometry->Value(first)), point.Distance(geometry->Value(last))});
    GeomAPI_ProjectPointOnCurve projection(point, geometry, first, last);
    if (projection.NbPoints() > 0) distance = std::min(distance, projection.LowerDistance());
  }
  return distance;
}

// The distance of a point from the carrier of a curve (a whole line or circle), to tell a point past a path's end on
// the axis it ends along.
double DistanceToCarrier(const CurveShape& curve, const gp_Pnt& point) {
  double first = 0.0;
  double last = 0.0;
  Handle(Geom_Curve) basis = BRep_Tool::Curve(EdgeOf(curve), first, last);
  while (const auto trimmed = Handle(Geom_TrimmedCurve)::DownCast(basis)) basis = trimmed->BasisCurve();
  if (!basis->IsKind(STANDARD_TYPE(Geom_Line)) && !basis->IsKind(STANDARD_TYPE(Geom_Circle)))
    return std::numeric_limits<double>::infinity();
  GeomAPI_ProjectPointOnCurve projection(point, basis);
  return projection.NbPoints() > 0 ? projection.LowerDistance() : std::numeric_limits<double>::infinity();
}

double OuterRadius(const ExtractedCenterline& path) {
  return path.outer_radii.empty() ? 0.0 : *std::max_element(path.outer_radii.begin(), path.outer_radii.end());
}

// Whether the path runs along a stretch of the other, longer path, so that its solid sits around the other's tube:
// every point of it on that path, or past one of its ends on the axis it ends along (a nut reaching past a tube's
// end), and some point on the path itself.
bool RunsAlong(const ExtractedCenterline& path, const ExtractedCenterline& other, double tolerance) {
  if (other.length <= path.length) return false;
  const double offset = std::max(tolerance, kFittingOffset * OuterRadius(other));
  bool meets = false;
  for (const CurveShape& curve : path.curves) {
    for (int k = 0; k <= kFittingSamples; ++k) {
      const gp_Pnt point = ToPnt(curve.PointAtLengthFraction(static_cast<double>(k) / kFittingSamples));
      const bool on = DistanceToPath(other, point) <= offset;
      meets = meets || on;
      if (!on && DistanceToCarrier(other.curves.front(), point) > offset &&
          DistanceToCarrier(other.curves.back(), point) > offset) {
        return false;
      }
    }
  }
  return meets;
}

Uncovered UncoveredSolid(const TopoDS_Shape& solid, std::size_t index, const std::string& reason) {
  Bnd_Box box;
  BRepBndLib::AddOptimal(solid, box, Standard_False);
  double x0, y0, z0, x1, y1, z1;
  box.Get(x0, y0, z0, x1, y1, z1);
  Uncovered uncovered;
  uncovered.solid = index;
  uncovered.low = Point3d{x0, y0, z0};
  uncovered.high = Point3d{x1, y1, z1};
  uncovered.reason = reason;
  return uncovered;
}

}  // namespace
}  // namespace internal

namespace internal {
namespace {

// What each solid gives: its paths (none when it is refused), why it was refused, and the parts it leaves uncovered.
struct SolidOutcomes {
  std::vector<std::vector<ExtractedCenterline>> paths;
  std::vector<std::string> refusals;
  std::vector<Uncovered> partial;
};

SolidOutcomes ExtractEach(const std::vector<TopoDS_Shape>& solids, double tolerance) {
  SolidOutcomes outcomes;
  outcomes.paths.resize(solids.size());
  outcomes.refusals.resize(solids.size());
  for (std::size_t i = 0; i < solids.size(); ++i) {
    const std::string name = solids.size() == 1 ? "the body" : "solid " + std::to_string(i) + " of the body";
    try {
      const auto began = std::chrono::steady_clock::now();
      SolidExtraction::Result result = SolidExtraction(solids[i], name, tolerance).Run();
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
      for (ExtractedCenterline& path : result.paths) {
        path.solid = i;
        path.seconds = seconds;
      }
      outcomes.paths[i] = std::move(result.paths);
      for (Uncovered& part : result.uncovered) {
        part.solid = i;
        outcomes.partial.push_back(std::move(part));
      }
    } catch (const CenterlineRefusal& refusal) {
      outcomes.refusals[i] = refusal.what();
    }
  }
  return outcomes;
}

// Per solid, the solid whose tube it is a fitting on: its only path runs along that solid's longer path.
std::vector<std::optional<std::size_t>> FittingHosts(const SolidOutcomes& outcomes, double tolerance) {
  const std::size_t count = outcomes.paths.size();
  std::vector<std::optional<std::size_t>> hosts(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (outcomes.paths[i].size() != 1) continue;
    for (std::size_t j = 0; j < count && !hosts[i]; ++j) {
      const std::vector<ExtractedCenterline>& others = outcomes.paths[j];
      const bool along = std::any_of(others.begin(), others.end(), [&](const ExtractedCenterline& other) {
        return RunsAlong(outcomes.paths[i][0], other, tolerance);
      });
      if (j != i && along) hosts[i] = j;
    }
  }
  return hosts;
}

Uncovered Fitting(const TopoDS_Shape& solid, std::size_t index, std::size_t host) {
  Uncovered fitting = UncoveredSolid(solid, index,
                                     "solid " + std::to_string(index) +
                                         " of the body is a fitting around the tube of solid " + std::to_string(host) +
                                         ": its walls' axis runs along that tube's centerline, or on past its end");
  fitting.fitting = true;
  return fitting;
}

}  // namespace
}  // namespace internal

Extraction ExtractCenterlines(const SolidShape& body, const ExtractionOptions& options) {
  return internal::Guarded("extracting a centerline", [&] {
    std::vector<TopoDS_Shape> solids;
    for (TopExp_Explorer explorer(internal::ShapeOf(body), TopAbs_SOLID); explorer.More(); explorer.Next()) {
      solids.push_back(explorer.Current());
    }
    if (solids.empty()) throw CenterlineRefusal(internal::RefusalMessage("the body", "it holds no solid"));
    const double tolerance = std::max(internal::kBaseTolerance, options.tolerance);
    internal::SolidOutcomes outcomes = internal::ExtractEach(solids, tolerance);
    const std::vector<std::optional<std::size_t>> hosts = internal::FittingHosts(outcomes, tolerance);
    Extraction extraction;
    for (std::size_t i = 0; i < solids.size(); ++i) {
      if (outcomes.paths[i].empty()) {
        extraction.uncovered.push_back(internal::UncoveredSolid(solids[i], i, outcomes.refusals[i]));
      } else if (hosts[i]) {
        extraction.uncovered.push_back(internal::Fitting(solids[i], i, *hosts[i]));
      }
    }
    for (Uncovered& part : outcomes.partial) {
      if (!hosts[part.solid]) extraction.uncovered.push_back(std::move(part));
    }
    for (std::size_t i = 0; i < solids.size(); ++i) {
      if (hosts[i]) continue;
      for (ExtractedCenterline& path : outcomes.paths[i]) extraction.paths.push_back(std::move(path));
    }
    if (extraction.paths.empty()) {
      const auto refused = std::find_if(outcomes.refusals.begin(), outcomes.refusals.end(),
                                        [](const std::string& reason) { return !reason.empty(); });
      throw CenterlineRefusal(*refused);
    }
    return extraction;
  });
}

}  // namespace extraction
