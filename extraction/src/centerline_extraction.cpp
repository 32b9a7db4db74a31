// Finds the centerline of each solid of a body. The walls that lie on cylinders, cones and tori are grouped by the
// axis they share (a line, or a torus's centre circle), so that inner and outer walls and a surface split into
// several faces count once; the wall holes drilled into another group's wall are set aside. Each group's boundary
// loops show where its walls end; loops that touch (through a shared edge, a sphere between them, or one group's
// loops at one place) make a junction. Between consecutive junctions a group gives one piece of its axis. Freeform
// walls are marched from junction or end cap to junction or end cap. Pieces chain through the junctions; every face
// must be explained by the chain, so that no centerline is made up.
#include "extraction/centerline_extraction.h"

#include <TopExp_Explorer.hxx>
#include <TopoDS_Shape.hxx>

#include "solid_extraction.h"

namespace extraction {
namespace internal {

std::vector<ExtractedCenterline> SolidExtraction::Run() {
  IndexTopology();
  RequireWalls();
  RequireCapsAreCaps();
  GroupWallsByAxis();
  SetFeaturesAside();
  SetHolesInFreeformWallsAside();
  FindLoops();
  FindJunctions();
  CutGroupsIntoPieces();
  MakeNodes();
  MarchFreeformWalls();
  SettleNodes();
  RequireExplainedNodes();
  RequireExplainedFaces();
  return Chain();
}

}  // namespace internal

std::vector<ExtractedCenterline> ExtractCenterlines(const SolidShape& body) {
  return internal::Guarded("extracting a centerline", [&] {
    std::vector<TopoDS_Shape> solids;
    for (TopExp_Explorer explorer(internal::ShapeOf(body), TopAbs_SOLID); explorer.More(); explorer.Next()) {
      solids.push_back(explorer.Current());
    }
    if (solids.empty()) throw CenterlineRefusal(internal::RefusalMessage("the body", "it holds no solid"));
    std::vector<ExtractedCenterline> paths;
    for (std::size_t i = 0; i < solids.size(); ++i) {
      const std::string name = solids.size() == 1 ? "the body" : "solid " + std::to_string(i) + " of the body";
      std::vector<ExtractedCenterline> found = internal::SolidExtraction(solids[i], name).Run();
      for (ExtractedCenterline& path : found) paths.push_back(std::move(path));
    }
    return paths;
  });
}

}  // namespace extraction
