/*
 * Walks the vertices, edges and faces of an OCCT shape and returns a text for the first number
 * that cannot be used, or asks OCCT's analyzer why a solid fails. The small Check functions share
 * one convention: an empty Problem means the value passed, and a text travels up unchanged or
 * gains a prefix such as "its curve: " until FirstProblem puts the sub-shape's name in front.
 * Curves and surfaces are unwrapped recursively down to their basis geometry. UnusableGeometry
 * comes before InvalidSolid, because the analyzer computes with the numbers that the former has
 * looked at. No state is kept between calls.
 */
#include "cad_checks.h"

#include <BRepCheck.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepCheck_ListOfStatus.hxx>
#include <BRepCheck_Result.hxx>
#include <BRep_Tool.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_BezierCurve.hxx>
#include <Geom_BezierSurface.hxx>
#include <Geom_Circle.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Hyperbola.hxx>
#include <Geom_Line.hxx>
#include <Geom_OffsetCurve.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_Parabola.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_SweptSurface.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Vertex.hxx>
#include <cmath>
#include <sstream>

#include "geometry/chain_rules.h"

namespace kernel::internal {
namespace {

using Problem = std::optional<std::string>;

// The limit is inclusive and applies to either sign. NaN and infinity are turned away by isfinite.
bool Usable(double value) { return std::isfinite(value) && std::fabs(value) <= geometry::kMaxCoordinate; }

// The stream's default of six significant digits applies, so 100000001 is told as 1e+08: a value
// just past the limit can read like the limit itself.
std::string Number(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

Problem CheckPoint(const gp_Pnt& point, const char* what) {
  if (Usable(point.X()) && Usable(point.Y()) && Usable(point.Z())) return std::nullopt;
  return std::string(what) + " (" + Number(point.X()) + ", " + Number(point.Y()) + ", " + Number(point.Z()) +
         ") is not finite or lies beyond 1e8 mm";
}

// No range is tested, since gp_Dir keeps its vector normalised and its components cannot be large;
// NaN is what remains to be found.
Problem CheckDirection(const gp_Dir& direction, const char* what) {
  if (std::isfinite(direction.X()) && std::isfinite(direction.Y()) && std::isfinite(direction.Z())) {
    return std::nullopt;
  }
  return std::string(what) + " is not finite";
}

// The third axis is not looked at: it follows from the other two, up to its sign.
Problem CheckPlacement(const gp_Ax3& placement) {
  if (Problem problem = CheckPoint(placement.Location(), "its placement's origin")) return problem;
  if (Problem problem = CheckDirection(placement.Direction(), "its placement's axis")) return problem;
  return CheckDirection(placement.XDirection(), "its placement's reference direction");
}

// The explicit conversion selects the gp_Ax3 overload; passing the placement on as it is would
// call this function again without end.
Problem CheckPlacement(const gp_Ax2& placement) { return CheckPlacement(gp_Ax3(placement)); }

// Zero is refused here, so a caller for which zero is legitimate has to accept it beforehand, as
// the cone's case does.
Problem CheckRadius(double radius, const char* what) {
  if (std::isfinite(radius) && radius > 0 && radius <= geometry::kMaxCoordinate) return std::nullopt;
  return std::string("its ") + what + " " + Number(radius) + " is not a positive finite length within 1e8 mm";
}

// Sign and size are left open, because offsets and semi-angles may be negative and knots are
// parameters rather than lengths.
Problem CheckValue(double value, const char* what) {
  if (std::isfinite(value)) return std::nullopt;
  return std::string("its ") + what + " " + Number(value) + " is not finite";
}

Problem CheckPoles(const TColgp_Array1OfPnt& poles) {
  // OCCT arrays carry their own bounds, so the loop takes them from the array instead of assuming
  // 0 or 1.
  for (int i = poles.Lower(); i <= poles.Upper(); ++i) {
    if (Problem problem = CheckPoint(poles(i), "a control point")) return problem;
  }
  return std::nullopt;
}

// Null weights stand for a non-rational spline. Surfaces also pass null, as their weights form a
// grid that CheckSplineSurface goes through itself.
Problem CheckWeightsAndKnots(const TColStd_Array1OfReal* weights, const TColStd_Array1OfReal& knots) {
  if (weights != nullptr) {
    for (int i = weights->Lower(); i <= weights->Upper(); ++i) {
      // A rational point is divided by the weighted sum of its basis functions; positive weights
      // keep that divisor from reaching zero.
      if (!std::isfinite((*weights)(i)) || !((*weights)(i) > 0))
        return "a weight " + Number((*weights)(i)) + " is not positive and finite";
    }
  }
  for (int i = knots.Lower(); i <= knots.Upper(); ++i) {
    if (Problem problem = CheckValue(knots(i), "knot")) return problem;
  }
  return std::nullopt;
}

Problem CheckCurve(const Handle(Geom_Curve) & curve);

// DownCast gives a null handle when the type differs, so the cases are tried in turn. A curve of
// no listed kind falls through and passes.
Problem CheckConic(const Handle(Geom_Curve) & curve) {
  if (const auto circle = Handle(Geom_Circle)::DownCast(curve)) {
    if (Problem problem = CheckPlacement(circle->Position())) return problem;
    return CheckRadius(circle->Radius(), "radius");
  }
  if (const auto ellipse = Handle(Geom_Ellipse)::DownCast(curve)) {
    if (Problem problem = CheckPlacement(ellipse->Position())) return problem;
    if (Problem problem = CheckRadius(ellipse->MajorRadius(), "major radius")) return problem;
    return CheckRadius(ellipse->MinorRadius(), "minor radius");
  }
  if (const auto hyperbola = Handle(Geom_Hyperbola)::DownCast(curve)) {
    if (Problem problem = CheckPlacement(hyperbola->Position())) return problem;
    if (Problem problem = CheckRadius(hyperbola->MajorRadius(), "major radius")) return problem;
    return CheckRadius(hyperbola->MinorRadius(), "minor radius");
  }
  if (const auto parabola = Handle(Geom_Parabola)::DownCast(curve)) {
    if (Problem problem = CheckPlacement(parabola->Position())) return problem;
    return CheckRadius(parabola->Focal(), "focal length");
  }
  return std::nullopt;
}

// Wrappers are peeled off by recursion: a trimmed curve on an offset curve on a circle takes three
// calls and ends in CheckConic. A trimmed curve's own bounds are not tested here; CheckEdge tests
// the bounds of the edge.
Problem CheckCurve(const Handle(Geom_Curve) & curve) {
  // Having no curve is accepted, since an edge may be defined by curves on its faces alone.
  // CheckSurface, in contrast, reports a missing surface.
  if (curve.IsNull()) return std::nullopt;
  if (const auto trimmed = Handle(Geom_TrimmedCurve)::DownCast(curve)) return CheckCurve(trimmed->BasisCurve());
  if (const auto offset = Handle(Geom_OffsetCurve)::DownCast(curve)) {
    if (Problem problem = CheckValue(offset->Offset(), "offset")) return problem;
    return CheckCurve(offset->BasisCurve());
  }
  if (const auto line = Handle(Geom_Line)::DownCast(curve)) {
    if (Problem problem = CheckPoint(line->Position().Location(), "its line's origin")) return problem;
    return CheckDirection(line->Position().Direction(), "its line's direction");
  }
  if (const auto spline = Handle(Geom_BSplineCurve)::DownCast(curve)) {
    if (Problem problem = CheckPoles(spline->Poles())) return problem;
    return CheckWeightsAndKnots(spline->Weights(), spline->Knots());
  }
  if (const auto bezier = Handle(Geom_BezierCurve)::DownCast(curve)) return CheckPoles(bezier->Poles());
  return CheckConic(curve);
}

Problem CheckPoles(const TColgp_Array2OfPnt& poles) {
  for (int i = poles.LowerRow(); i <= poles.UpperRow(); ++i) {
    for (int j = poles.LowerCol(); j <= poles.UpperCol(); ++j) {
      if (Problem problem = CheckPoint(poles(i, j), "a control point")) return problem;
    }
  }
  return std::nullopt;
}

Problem CheckSplineSurface(const Handle(Geom_BSplineSurface) & spline) {
  if (Problem problem = CheckPoles(spline->Poles())) return problem;
  if (const TColStd_Array2OfReal* weights = spline->Weights()) {
    for (int i = weights->LowerRow(); i <= weights->UpperRow(); ++i) {
      for (int j = weights->LowerCol(); j <= weights->UpperCol(); ++j) {
        const double weight = (*weights)(i, j);
        if (!std::isfinite(weight) || !(weight > 0))
          return "a weight " + Number(weight) + " is not positive and finite";
      }
    }
  }
  if (Problem problem = CheckWeightsAndKnots(nullptr, spline->UKnots())) return problem;
  return CheckWeightsAndKnots(nullptr, spline->VKnots());
}

// The placement is common to all elementary surfaces and is tested first. A plane has nothing more
// to test and reaches the final return.
Problem CheckElementarySurface(const Handle(Geom_Surface) & surface) {
  const auto elementary = Handle(Geom_ElementarySurface)::DownCast(surface);
  if (elementary.IsNull()) return std::nullopt;
  if (Problem problem = CheckPlacement(elementary->Position())) return problem;
  if (const auto cylinder = Handle(Geom_CylindricalSurface)::DownCast(surface)) {
    return CheckRadius(cylinder->Radius(), "cylinder radius");
  }
  if (const auto cone = Handle(Geom_ConicalSurface)::DownCast(surface)) {
    if (Problem problem = CheckValue(cone->SemiAngle(), "semi-angle")) return problem;
    // A reference radius of zero is a valid cone whose apex lies at its placement's origin, but
    // CheckRadius would refuse it. A negative radius still goes on and is refused.
    if (cone->RefRadius() == 0) return std::nullopt;
    return CheckRadius(cone->RefRadius(), "cone radius");
  }
  if (const auto sphere = Handle(Geom_SphericalSurface)::DownCast(surface)) {
    return CheckRadius(sphere->Radius(), "sphere radius");
  }
  if (const auto torus = Handle(Geom_ToroidalSurface)::DownCast(surface)) {
    if (Problem problem = CheckRadius(torus->MajorRadius(), "torus major radius")) return problem;
    return CheckRadius(torus->MinorRadius(), "torus minor radius");
  }
  return std::nullopt;
}

Problem CheckSurface(const Handle(Geom_Surface) & surface) {
  if (surface.IsNull()) return "it has no surface";
  if (const auto trimmed = Handle(Geom_RectangularTrimmedSurface)::DownCast(surface)) {
    return CheckSurface(trimmed->BasisSurface());
  }
  if (const auto offset = Handle(Geom_OffsetSurface)::DownCast(surface)) {
    if (Problem problem = CheckValue(offset->Offset(), "offset")) return problem;
    return CheckSurface(offset->BasisSurface());
  }
  // Extrusions and revolutions both derive from Geom_SweptSurface, so this one case serves them:
  // the direction first, then the curve that is swept.
  if (const auto swept = Handle(Geom_SweptSurface)::DownCast(surface)) {
    if (Problem problem = CheckDirection(swept->Direction(), "its sweep direction")) return problem;
    return CheckCurve(swept->BasisCurve());
  }
  if (const auto spline = Handle(Geom_BSplineSurface)::DownCast(surface)) return CheckSplineSurface(spline);
  if (const auto bezier = Handle(Geom_BezierSurface)::DownCast(surface)) return CheckPoles(bezier->Poles());
  return CheckElementarySurface(surface);
}

Problem CheckLocation(const TopLoc_Location& location) {
  const gp_Trsf transformation = location.Transformation();
  // Rows and columns count from 1, and column 4 holds the translation. The rotation part has to be
  // finite, while the translation must also lie in range, which the last line tests.
  for (int row = 1; row <= 3; ++row) {
    for (int column = 1; column <= 4; ++column) {
      if (!std::isfinite(transformation.Value(row, column))) return std::string("its placement is not finite");
    }
  }
  return CheckPoint(gp_Pnt(transformation.TranslationPart()), "its placement's offset");
}

Problem CheckFace(const TopoDS_Face& face) {
  TopLoc_Location location;
  // This overload hands out the stored surface and its location separately, so the surface's
  // numbers are checked in its own frame and the location apart from them.
  const Handle(Geom_Surface) surface = BRep_Tool::Surface(face, location);
  if (Problem problem = CheckLocation(location)) return problem;
  if (Problem problem = CheckSurface(surface)) return "its surface: " + *problem;
  return CheckValue(BRep_Tool::Tolerance(face), "tolerance");
}

Problem CheckEdge(const TopoDS_Edge& edge) {
  // A degenerated edge collapses to a point, such as a sphere's pole, and has no curve in space to
  // check.
  if (BRep_Tool::Degenerated(edge)) return std::nullopt;
  TopLoc_Location location;
  double first = 0;
  double last = 0;
  const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, location, first, last);
  if (Problem problem = CheckLocation(location)) return problem;
  if (Problem problem = CheckCurve(curve)) return "its curve: " + *problem;
  // This has to precede the evaluation below, which would otherwise be given NaN or infinity as a
  // parameter.
  if (!curve.IsNull() && (!std::isfinite(first) || !std::isfinite(last)))
    return std::string("its bounds are not finite");
  // A line's point and direction may lie in range while its bounds reach far beyond it (an untrimmed line is read as
  // reaching 2e100 mm each way).
  if (!curve.IsNull()) {
    for (const double parameter : {first, last}) {
      // The end is tested where it is placed: a curve ending at x = 9e7 under an offset of 2e7
      // gives 1.1e8 and is refused, though both numbers pass alone.
      const gp_Pnt end = curve->Value(parameter).Transformed(location.Transformation());
      if (Problem problem = CheckPoint(end, "its end")) return problem;
    }
  }
  return CheckValue(BRep_Tool::Tolerance(edge), "tolerance");
}

Problem CheckVertex(const TopoDS_Vertex& vertex) {
  // Pnt already applies the vertex's location, so no separate CheckLocation is needed.
  if (Problem problem = CheckPoint(BRep_Tool::Pnt(vertex), "its point")) return problem;
  return CheckValue(BRep_Tool::Tolerance(vertex), "tolerance");
}

// Each sub-shape of the kind once, checked by `check`; the first problem with the sub-shape's name.
template <typename Check>
Problem FirstProblem(const TopoDS_Shape& shape, TopAbs_ShapeEnum kind, const ShapeNamer& name, Check check) {
  // The map ignores orientation, so an edge shared by two faces is checked once, while the same
  // edge at two placements counts twice. Its indices start at 1.
  TopTools_IndexedMapOfShape parts;
  TopExp::MapShapes(shape, kind, parts);
  for (int i = 1; i <= parts.Extent(); ++i) {
    if (Problem problem = check(parts(i))) return name(parts(i)) + ": " + *problem;
  }
  return std::nullopt;
}

std::string StatusText(const BRepCheck_ListOfStatus& statuses) {
  std::ostringstream text;
  bool first = true;
  for (const BRepCheck_Status status : statuses) {
    // OCCT lists NoError as a status too. Skipping it is why the separator depends on `first` and
    // not on the position in the list.
    if (status == BRepCheck_NoError) continue;
    if (!first) text << ", ";
    BRepCheck::Print(status, text);
    first = false;
  }
  std::string result = text.str();
  // Print ends its text with a line break; removing these keeps the verdict on one line within the
  // message.
  result.erase(std::remove(result.begin(), result.end(), '\n'), result.end());
  return result;
}

}  // namespace

// Vertices go before edges and edges before faces, so a bad point is told by its vertex even when
// the edges and faces around it are bad as well.
std::optional<std::string> UnusableGeometry(const TopoDS_Shape& shape, const ShapeNamer& name) {
  if (Problem problem = FirstProblem(shape, TopAbs_VERTEX, name,
                                     [](const TopoDS_Shape& s) { return CheckVertex(TopoDS::Vertex(s)); })) {
    return problem;
  }
  if (Problem problem =
          FirstProblem(shape, TopAbs_EDGE, name, [](const TopoDS_Shape& s) { return CheckEdge(TopoDS::Edge(s)); })) {
    return problem;
  }
  return FirstProblem(shape, TopAbs_FACE, name, [](const TopoDS_Shape& s) { return CheckFace(TopoDS::Face(s)); });
}

std::optional<std::string> InvalidSolid(const TopoDS_Shape& solid, const ShapeNamer& name) {
  for (TopExp_Explorer explorer(solid, TopAbs_SHELL); explorer.More(); explorer.Next()) {
    if (!BRep_Tool::IsClosed(explorer.Current())) return std::string("a shell of it does not close");
  }
  // The constructor runs the whole check; the loops below merely look up its results.
  const BRepCheck_Analyzer analyzer(solid);
  if (analyzer.IsValid()) return std::nullopt;
  // IsValid of a part also covers the parts beneath it, so going upward from vertices names the
  // smallest failing part and not, say, the edge that fails through its vertex.
  for (const TopAbs_ShapeEnum kind : {TopAbs_VERTEX, TopAbs_EDGE, TopAbs_FACE, TopAbs_SHELL}) {
    TopTools_IndexedMapOfShape parts;
    TopExp::MapShapes(solid, kind, parts);
    for (int i = 1; i <= parts.Extent(); ++i) {
      if (analyzer.IsValid(parts(i))) continue;
      const Handle(BRepCheck_Result)& result = analyzer.Result(parts(i));
      // The verdict stays empty when there is no result or when it lists nothing but NoError; the
      // message then ends without a colon.
      const std::string verdict = result.IsNull() ? "" : StatusText(result->Status());
      return name(parts(i)) + " fails OCCT's shape check" + (verdict.empty() ? "" : ": " + verdict);
    }
  }
  // Reached when the solid fails as a whole although no vertex, edge, face or shell of it fails by
  // itself.
  return std::string("it fails OCCT's shape check");
}

}  // namespace kernel::internal
