/*
 * Turns the paths extracted from a body into host curves and described centerlines, and hands the
 * named paths on for writing. The curve list, the descriptions and the named paths are filled in
 * one pass, so they share the path order.
 */
#include "run/extracted_centerlines.h"

#include <cstddef>
#include <utility>

namespace runner {

ExtractedCenterlines ExtractBodyCenterlines(standin::Tag body) {
  extraction::Extraction extraction = extraction::ExtractCenterlines(standin::BodyShape(body));
  // Only `uncovered` is moved out of the extraction below, so this reference to its paths stays
  // good.
  const std::vector<extraction::ExtractedCenterline>& found = extraction.paths;
  ExtractedCenterlines result;
  result.uncovered = std::move(extraction.uncovered);
  for (std::size_t p = 0; p < found.size(); ++p) {
    ExtractedCenterline centerline{"centerline_" + std::to_string(p + 1),
                                   found[p].method,
                                   found[p].length,
                                   found[p].accuracy,
                                   {},
                                   found[p].solid,
                                   found[p].outer_radii,
                                   found[p].seconds};
    // Restarts for each path: curves of 10 and 5 mm begin at 0 and 10.
    double along = 0;
    for (const kernel::CurveShape& curve : found[p].curves) {
      const standin::Tag tag = standin::AddCurve(curve);
      result.curves.push_back(standin::CenterlineCurve{tag, p, along, curve.Length()});
      centerline.curves.push_back(standin::DescribeCurve(tag));
      along += curve.Length();
    }
    // Copies the name before the next line moves the centerline away.
    result.paths.push_back(extraction::NamedPath{centerline.name, found[p].curves});
    result.centerlines.push_back(std::move(centerline));
  }
  return result;
}

void WriteCenterlineStep(const std::string& path, const ExtractedCenterlines& centerlines) {
  extraction::WriteCenterlineStep(path, centerlines.paths);
}

}  // namespace runner
