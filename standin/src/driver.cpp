// The driver interface: building models, running updates, planning faults and inspecting what the host saw.
#include "standin/driver.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iomanip>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "custom_features.h"
#include "feature_builders.h"
#include "geometry/chain_rules.h"
#include "geometry_objects.h"
#include "parts_and_collections.h"
#include "session.h"
#include "sketches.h"

namespace standin {
namespace {

using internal::As;
using internal::HostObject;
using internal::State;

// Chord tolerance of the samples that inspection gives for drawing and point-in-loop tests.
constexpr double kSampleChordTolerance = 0.005;
// Chord tolerance of the fine samples of curves that are neither lines nor circular.
constexpr double kFineSampleChordTolerance = 1e-6;

// The entry to the object table for almost every function that takes a tag. It tests only that the
// tag leads to an object of type T, not whether that object is still alive. The reference points
// at the table's own object, so changes through it change the session. The message reads, for
// example, "#12 is no curve".
template <typename T>
T& Get(Tag tag, const char* what) {
  // The cast of a null pointer gives null, so a tag without an object and a tag of another type
  // end in the same refusal.
  auto* object = dynamic_cast<T*>(State().objects.Find(tag));
  if (object == nullptr) throw std::invalid_argument("#" + std::to_string(tag) + " is no " + what);
  return *object;
}

geometry::Vec3 ToVec3(const Point3d& p) { return {p.X, p.Y, p.Z}; }

// A body read from a file lies within the faithful range, as the points of a model must.
void RequireFaithfulBounds(const kernel::SolidShape& solid, const std::string& path) {
  // Between them, the min and max corners hold the smallest and the largest value of each
  // coordinate, so these two stand for the whole box. The error is a runtime_error because the
  // content of the file is refused, not an argument of the caller.
  const kernel::Bounds bounds = solid.GetBounds();
  for (const Point3d& corner : {bounds.min, bounds.max}) {
    if (!geometry::WithinFaithfulRange(ToVec3(corner))) {
      throw std::runtime_error("a corner of the bounds of the solids in " + path + ": " +
                               geometry::BeyondFaithfulRangeMessage(ToVec3(corner)));
    }
  }
}

// Refuses a point that is not finite or lies beyond the range in which the geometry is faithful.
void RequireFaithful(const Point3d& point) {
  // This test comes first, so that a NaN or infinite coordinate gets its own message and never
  // reaches the range test.
  if (!internal::IsFinite(point)) throw std::invalid_argument("a point is not finite");
  if (!geometry::WithinFaithfulRange(ToVec3(point))) {
    throw std::invalid_argument(geometry::BeyondFaithfulRangeMessage(ToVec3(point)));
  }
}

// The gate that every geometry::Segment passes on its way to the kernel: each input that would
// give no usable curve is refused here as std::invalid_argument, before any object is added. The
// order matters, since the arc test is reached only with two distinct end points.
kernel::CurveShape ShapeOf(const geometry::Segment& segment) {
  const auto point = [](const geometry::Vec3& p) { return Point3d{p[0], p[1], p[2]}; };
  // A B-spline carries its geometry in its poles, so these are range-checked in place of start,
  // through and end, which are not read for this kind.
  if (segment.kind == geometry::Segment::Kind::kBSpline) {
    for (const geometry::Vec3& pole : segment.bspline.poles) RequireFaithful(point(pole));
    return kernel::CurveShape::BSpline(segment.bspline);
  }
  RequireFaithful(point(segment.start));
  RequireFaithful(point(segment.end));
  // The through point counts only for an arc. A line may carry any value there, such as the
  // default point that AddLine passes.
  if (segment.kind == geometry::Segment::Kind::kArc) RequireFaithful(point(segment.through));
  // Only an exact distance of zero is refused. For an arc this also rules out a full circle given
  // by one point as both start and end, since three points with two equal ones fix no circle.
  if (geometry::Distance(segment.start, segment.end) == 0) {
    throw std::invalid_argument("the start and end points of a segment coincide");
  }
  if (segment.kind == geometry::Segment::Kind::kLine)
    return kernel::CurveShape::Line(point(segment.start), point(segment.end));
  // No circle passes through three points on one line, so the kernel would have no centre to build
  // the arc around.
  if (geometry::ArcPointsCollinear(segment.start, segment.through, segment.end)) {
    throw std::invalid_argument("the three points of an arc are collinear or coincide");
  }
  return kernel::CurveShape::ArcThroughPoints(point(segment.start), point(segment.through), point(segment.end));
}

// Any kind other than an arc becomes a line. The through point is copied in both cases, and
// ShapeOf ignores it for a line.
geometry::Segment SegmentOf(const SegmentSpec& segment) {
  return geometry::Segment{
      segment.kind == SegmentSpec::Kind::kArc ? geometry::Segment::Kind::kArc : geometry::Segment::Kind::kLine,
      ToVec3(segment.start), ToVec3(segment.through), ToVec3(segment.end)};
}

// The common end of AddTube and AddTubeAlongCurves. The solid is built before the object is added,
// so a centerline that the kernel refuses leaves no half-made body in the table. The table owns
// the body, and the caller gets only its tag.
Tag AddTubeOf(const std::vector<kernel::CurveShape>& curves, double outer_radius, double inner_radius) {
  kernel::SolidShape solid = kernel::SolidShape::Tube(curves, outer_radius, inner_radius);
  return State().objects.Add(std::make_unique<internal::BodyImpl>(std::move(solid)))->tag();
}

std::vector<geometry::Vec3> ToVec3s(const std::vector<Point3d>& points) {
  std::vector<geometry::Vec3> vectors;
  vectors.reserve(points.size());
  for (const Point3d& p : points) vectors.push_back(ToVec3(p));
  return vectors;
}

// The presence of a centre decides what the view holds: a curve with one gets centre and radius,
// and a curve that has none and is no line gets fine samples instead. Drawing samples are given
// for all kinds.
CurveView ViewOf(const kernel::CurveShape& curve) {
  CurveView view;
  view.kind = curve.Kind();
  view.start = ToVec3(curve.Start());
  view.end = ToVec3(curve.End());
  view.closed = curve.Closed();
  view.length = curve.Length();
  if (const std::optional<Point3d> center = curve.Center()) {
    view.center = ToVec3(*center);
    view.radius = curve.Radius();
  }
  view.samples = ToVec3s(curve.Sample(kSampleChordTolerance));
  // A line is described exactly by its ends and a circular curve by its centre and radius, so the
  // costly fine sampling is kept for the remaining kinds.
  if (view.kind != "line" && !view.center) view.fine_samples = ToVec3s(curve.Sample(kFineSampleChordTolerance));
  return view;
}

// The normal must be given in the same coordinates as the wire's curves. DescribeSectionCurve
// passes the normal of each loop, while DescribeSketch passes the z axis of the sketch's own
// frame.
LoopView ViewOf(const kernel::Wire& wire, const Vector3d& normal) {
  LoopView view;
  for (const kernel::CurveShape& curve : wire.curves) view.curves.push_back(ViewOf(curve));
  view.closed = wire.closed;
  const kernel::WireMeasure measure = kernel::MeasureWire(wire, normal);
  view.length = measure.length;
  view.area = measure.area;
  view.solid = wire.solid;
  return view;
}

// Gives the feature's data and creates it at first need, so the attribute setters work even after
// RemoveFeatureData. The table owns the data object, and the feature keeps a plain pointer to it.
internal::CustomFeatureDataImpl& DataOf(internal::CustomFeatureImpl& instance) {
  if (instance.data == nullptr) {
    instance.data = State().objects.Add(std::make_unique<internal::CustomFeatureDataImpl>());
  }
  return *instance.data;
}

std::vector<Tag> CheckedFeatures(const std::vector<Tag>& features) {
  // Get is called only for its exception. The first tag that is no feature stops the call, so the
  // callers assign a list only when all of it has passed, and the old list survives a refusal. An
  // empty list passes and clears the old one.
  for (Tag tag : features) Get<internal::FeatureState>(tag, "feature");
  return features;
}

// Runs a kernel step on a CAD file: the kernel's own failures become std::runtime_error naming the file, refusals
// of the input stay std::invalid_argument.
template <typename F>
auto KernelStep(const std::string& path, F&& step) -> decltype(step()) {
  // The handler for std::invalid_argument must stand before the one for std::exception, its base
  // class. In the other order a refusal of the input would be turned into a runtime_error.
  try {
    return step();
  } catch (const std::invalid_argument& error) {
    throw std::invalid_argument(path + ": " + error.what());
  } catch (const std::exception& error) {
    const std::string what = error.what();
    // The path is put in front only when the message does not already contain it, so that it is
    // not named twice.
    throw std::runtime_error(what.find(path) == std::string::npos ? path + ": " + what : what);
  }
}

// What the last CAD file read holds, kept so that a file that gives both the body and the centerline is read once.
// It is read again when its size or modification time has changed.
struct LastCadFile {
  // The path is compared as text, so another spelling of the same file, such as a relative one,
  // does not match. The contents stay empty until a first read has succeeded.
  std::string path;
  std::uintmax_t size = 0;
  std::filesystem::file_time_type modified{};
  std::optional<kernel::CadContents> contents;
};

// AddCadBody and AddCadCenterlines both read through here, so calling one after the other on an
// unchanged file costs one read. There is a single slot: reading files A, B, A reads A twice. The
// caller gets a copy and cannot alter what is kept.
kernel::CadContents ReadCadContents(const std::string& path) {
  static LastCadFile last;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  // The modification time is asked for only if the size was found. The call would otherwise clear
  // the error code when it succeeds and hide the earlier failure. With the error code overloads
  // neither query throws, so a file that cannot be queried still goes on to the kernel, whose own
  // message then reaches the caller.
  const std::filesystem::file_time_type modified =
      error ? std::filesystem::file_time_type{} : std::filesystem::last_write_time(path, error);
  const bool known = !error && last.contents && last.path == path && last.size == size && last.modified == modified;
  if (known) return *last.contents;
  // Size and time were taken before this read. If the file changes while it is being read, the
  // slot holds the older values, and the next call sees the difference and reads again.
  kernel::CadContents contents = KernelStep(path, [&] { return kernel::ReadCadFile(path); });
  // Without a size and time a later change could not be noticed, so nothing is kept then. A failed
  // read throws before this line and leaves the previous entry as it was.
  if (!error) last = LastCadFile{path, size, modified, contents};
  return contents;
}

std::string SelectorText(const SolidSelector& selector) {
  // The variant holds either an index or a name. Index 2 gives "solid 2", and any other selector
  // is quoted as a name.
  if (const auto* index = std::get_if<std::size_t>(&selector)) return "solid " + std::to_string(*index);
  return "the name \"" + std::get<std::string>(selector) + "\"";
}

// Lists index and name of each solid for the message about a selector that picks nothing. Two
// solids of which only the first is named Pipe give: the file's solids are 0 "Pipe", 1.
std::string SolidList(const kernel::CadContents& contents) {
  std::string text = "the file's solids are";
  for (std::size_t i = 0; i < contents.solids.size(); ++i) {
    text += (i == 0 ? " " : ", ") + std::to_string(i);
    if (!contents.solids[i].name.empty()) text += " \"" + contents.solids[i].name + "\"";
  }
  return contents.solids.empty() ? "the file holds no solid" : text;
}

// A stream prints up to six significant digits and drops trailing zeros, so 2.5 stays "2.5" where
// std::to_string would give "2.500000".
std::string FormatLength(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

// A location list that no longer gives the curve's own ends stages a degenerate curve.
bool LocationsOverridden(const internal::CurveImpl& curve) {
  // The comparison is exact on purpose: the question is whether the list still holds the very ends
  // of the shape, not whether it lies near them.
  const auto same = [](const Point3d& a, const Point3d& b) { return a.X == b.X && a.Y == b.Y && a.Z == b.Z; };
  // The size is tested first, which guarantees that both entries exist when they are read.
  return curve.locations.size() != 2 || !same(curve.locations[0].Location, curve.shape.Start()) ||
         !same(curve.locations[1].Location, curve.shape.End());
}

}  // namespace

void ResetSession() { internal::ResetSessionState(); }

// Joins the misuse recorded so far with the objects that are alive at this moment. The second part
// is worked out anew at each call and not stored, so an object destroyed later drops out of the
// next result. Call it once the code under test should have released everything.
std::vector<std::string> Misuse() {
  internal::SessionState& state = State();
  std::vector<std::string> result = state.misuse;
  auto list = [&](const std::unordered_set<Tag>& tags, const char* what) {
    std::vector<Tag> sorted(tags.begin(), tags.end());
    // The sets have no fixed order, so the tags are sorted to make the report the same on each
    // run.
    std::sort(sorted.begin(), sorted.end());
    // The result of Find is used without a test, so the sets of live objects may hold only tags
    // that the table still knows.
    for (Tag tag : sorted) result.push_back(state.objects.Find(tag)->Describe() + " " + what);
  };
  list(state.live_builders, "is still alive: it was never destroyed");
  list(state.live_temporary_planes, "is a temporary plane that was never destroyed");
  list(state.live_rule_options, "was never deleted");
  return result;
}

// A new operation must be entered at its place in byte order, where a colon sorts before letters
// and capitals before small letters: "Section::SetDistanceTolerance" stands before
// "SectionCurveBuilder::CurveFitData", and "SketchCollection::CreateProjectBuilder" before
// "SketchCollection::begin". Builds without NDEBUG check the order in UpdateCustomFeature. The
// list is built once, and the reference stays valid from then on.
const std::vector<std::string>& HostOperations() {
  // Sorted, so that a name is found by binary search.
  static const std::vector<std::string> kOperations = {
      "BasePart::CoordinateSystems",
      "BasePart::Directions",
      "BasePart::Features",
      "BasePart::Planes",
      "BasePart::Points",
      "BasePart::ScRuleFactory",
      "BasePart::Scalars",
      "BasePart::Xforms",
      "Builder::Commit",
      "Builder::Destroy",
      "ConstructionFeatureData::GetFeature",
      "ConstructionFeatureData::SetShowInGraphicView",
      "CoordinateSystem::Origin",
      "CoordinateSystemCollection::CreateCoordinateSystem",
      "CurveFitData::SetAngleTolerance",
      "CurveFitData::SetTolerance",
      "CustomFeature::FeatureData",
      "CustomFeatureClass::AddPostUpdateHandler",
      "CustomFeatureClass::AddPreUpdateHandler",
      "CustomFeatureClassManager::GetClassFromName",
      "CustomFeatureData::CustomIntegerAttributeByName",
      "CustomFeatureData::CustomTagAttributeByName",
      "CustomFeatureData::HasCustomAttribute",
      "CustomFeatureEvent::GetConstructionFeatures",
      "CustomFeatureEvent::GetCustomFeature",
      "CustomFeatureEvent::GetOutputFeatures",
      "CustomFeaturePostUpdateEvent::CreateOutputFeatureData",
      "CustomFeaturePostUpdateEvent::SetOutputFeatures",
      "CustomFeaturePreUpdateEvent::CreateConstructionFeatureData",
      "CustomFeaturePreUpdateEvent::SetConstructionFeatures",
      "CustomIntegerAttribute::Value",
      "CustomTagAttribute::Value",
      "DatumPlane::Normal",
      "DatumPlane::Origin",
      "DatumPlane::SetReverseSection",
      "DatumPlaneBuilder::GetPlane",
      "DatumPlaneBuilder::SetResizeDuringUpdate",
      "DatumPlaneFeature::DatumPlane",
      "Direction::Origin",
      "Direction::Vector",
      "DirectionCollection::CreateDirection",
      "DisplayableObject::RedisplayObject",
      "Feature::HideBody",
      "Feature::LogDiagnostic",
      "FeatureBuilder::CommitFeature",
      "FeatureBuilder::SetParentFeatureInternal",
      "FeatureCollection::CreateDatumPlaneBuilder",
      "FeatureCollection::CreateSectionCurveBuilder",
      "IBaseCurve::ListLocations",
      "ListingWindow::Close",
      "ListingWindow::Open",
      "ListingWindow::WriteLine",
      "NamedObject::AssignName",
      "NamedObject::ReadName",
      "OutputFeatureData::GetFeature",
      "OutputFeatureData::SetShowInGraphicView",
      "Part::Sketches",
      "PartCollection::Work",
      "Plane::DestroyPlane",
      "Plane::Normal",
      "Plane::Origin",
      "Plane::Recompute",
      "Plane::ResetOffset",
      "Plane::SetDefiningObjects",
      "Plane::SetDefinitionKind",
      "Plane::SetNormalSense",
      "Plane::SetSolutionVariant",
      "PlaneCollection::CreatePlane",
      "Point::Coordinates",
      "PointCollection::CreatePoint",
      "ScRuleFactory::CreateRuleCurveFeature",
      "ScRuleFactory::CreateRuleOptions",
      "Scalar::Value",
      "ScalarCollection::CreateScalar",
      "Section::AddToSection",
      "Section::AllowDegenerateCurves",
      "Section::AllowSelfIntersection",
      "Section::CleanMappingData",
      "Section::PrepareMappingData",
      "Section::SetAllowedEntityTypes",
      "Section::SetChainingTolerance",
      "Section::SetDistanceTolerance",
      "SectionCurveBuilder::CurveFitData",
      "SectionCurveBuilder::ObjectsToSection",
      "SectionCurveBuilder::SectionPlanes",
      "SectionCurveBuilder::SetBasePlane",
      "SectionCurveBuilder::SetChordalTolerance",
      "SelectObjectList::Add",
      "SelectionIntentRuleOptions::Delete",
      "SelectionIntentRuleOptions::SetSelectedFromInactive",
      "Session::ActiveSketch",
      "Session::CleanUpFacetedFacesAndEdges",
      "Session::CustomFeatureClassManager",
      "Session::GetSession",
      "Session::ListingWindow",
      "Session::Parts",
      "Session::Preferences",
      "Session::SetUndoMark",
      "Session::UpdateManager",
      "SessionPreferences::Sketch",
      "SessionSketch::SetConstraintSymbolSize",
      "SessionSketch::SetContinuousAutoDimensioning",
      "SessionSketch::SetCreateDimensionForTypedValues",
      "SessionSketch::SetCreateInferredConstraints",
      "SessionSketch::SetDimensionLabel",
      "SessionSketch::SetDisplayObjectColor",
      "SessionSketch::SetDisplayObjectName",
      "SessionSketch::SetDisplayParenthesesOnReferenceDimensions",
      "SessionSketch::SetDisplayReferenceGeometry",
      "SessionSketch::SetDisplayShadedRegions",
      "SessionSketch::SetEditDimensionOnCreation",
      "SessionSketch::SetFindMovableObjects",
      "SessionSketch::SetFixedTextSize",
      "SessionSketch::SetSectionView",
      "SessionSketch::SetTextSizeFixed",
      "SimpleSketchInPlaceBuilder::SetCoordinateSystem",
      "SimpleSketchInPlaceBuilder::SetSketchOrigin",
      "SimpleSketchInPlaceBuilder::SetUseWorkPartOrigin",
      "SimpleSketchInPlaceBuilder::SketchOrigin",
      "Sketch::Activate",
      "Sketch::CalculateStatus",
      "Sketch::Deactivate",
      "Sketch::Feature",
      "SketchCollection::CreateFindMovableObjectsBuilder",
      "SketchCollection::CreateProjectBuilder",
      "SketchCollection::CreateSimpleSketchInPlaceBuilder",
      "SketchCollection::begin",
      "SketchCollection::end",
      "SketchProjectBuilder::Section",
      "SketchProjectBuilder::SetProjectAsDumbFixedCurves",
      "SketchProjectBuilder::SetTolerance",
      "TaggedObject::Tag",
      "TovanMessageBox::Show",
      "UI::GetUI",
      "UI::TovanMessageBox",
      "Update::DoUpdate",
      "Update::LogForUpdate",
      "XformCollection::CreateXformByPlaneXDirPoint",
      "ZEL_VEC3_cross",
      "ZEL_VEC3_dot",
      "ZEL_VEC3_is_parallel",
  };
  return kOperations;
}

std::vector<std::string> ListingWindowLines(std::size_t first) {
  const std::vector<std::string>& lines = State().listing_lines;
  // A start beyond the end is cut to the number of lines and gives an empty list. With 5 lines,
  // first = 3 gives the last two and first = 9 gives none. A caller can thus remember a count and
  // fetch only what was written since.
  return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(first, lines.size())), lines.end()};
}

std::vector<MessageBoxRecord> MessageBoxes() { return State().message_boxes; }

// ---------------------------------------------------------------------------------------------------------------
// Model

Tag AddCurve(const SegmentSpec& segment) { return AddCurve(SegmentOf(segment)); }

// ShapeOf runs before Add, so a refused segment leaves the table unchanged.
Tag AddCurve(const geometry::Segment& segment) {
  return State().objects.Add(std::make_unique<internal::CurveImpl>(ShapeOf(segment)))->tag();
}

// The source curve stays alive and unchanged, unlike in SplitCenterlineCurves. The piece is cut
// from the shape alone, so locations set by OverrideLocations are not carried over to it.
Tag AddCurvePiece(Tag curve, double from_fraction, double to_fraction) {
  const kernel::CurveShape piece = Get<internal::CurveImpl>(curve, "curve").shape.Piece(from_fraction, to_fraction);
  return State().objects.Add(std::make_unique<internal::CurveImpl>(piece))->tag();
}

Tag AddLine(const Point3d& start, const Point3d& end) {
  // The default point only fills the through field, which is not read for a line.
  return AddCurve(SegmentSpec{SegmentSpec::Kind::kLine, start, Point3d{}, end});
}

Tag AddArc(const Point3d& start, const Point3d& through, const Point3d& end) {
  return AddCurve(SegmentSpec{SegmentSpec::Kind::kArc, start, through, end});
}

// Changes only what the curve reports as its locations. The shape stays, so DescribeCurve and
// AddTubeAlongCurves see the old geometry, while SplitCenterlineCurves notices the difference and
// leaves such a curve whole.
void OverrideLocations(Tag curve, const std::vector<CurveLocation>& locations) {
  Get<internal::CurveImpl>(curve, "curve").locations = locations;
}

Tag AddTube(const std::vector<SegmentSpec>& centerline, double outer_radius, double inner_radius) {
  std::vector<geometry::Segment> segments;
  segments.reserve(centerline.size());
  for (const SegmentSpec& segment : centerline) segments.push_back(SegmentOf(segment));
  return AddTube(segments, outer_radius, inner_radius);
}

// All segments are turned into shapes before the tube is built, so one bad segment stops the call
// before anything is added.
Tag AddTube(const std::vector<geometry::Segment>& centerline, double outer_radius, double inner_radius) {
  if (centerline.empty()) throw std::invalid_argument("the centerline has no segment");
  std::vector<kernel::CurveShape> curves;
  curves.reserve(centerline.size());
  for (std::size_t i = 0; i < centerline.size(); ++i) {
    try {
      curves.push_back(ShapeOf(centerline[i]));
    } catch (const std::invalid_argument& error) {
      // The position is put in front of the reason, counted from zero: a bad second segment is
      // reported as "segment 1: " followed by the text from ShapeOf.
      throw std::invalid_argument("segment " + std::to_string(i) + ": " + error.what());
    }
  }
  return AddTubeOf(curves, outer_radius, inner_radius);
}

Tag AddTubeAlongCurves(const std::vector<Tag>& curves, double outer_radius, double inner_radius) {
  if (curves.empty()) throw std::invalid_argument("the centerline has no curve");
  std::vector<kernel::CurveShape> shapes;
  shapes.reserve(curves.size());
  // Each shape is copied, so the tube does not depend on the curves afterwards, and killing or
  // overriding them leaves it as it is.
  for (Tag curve : curves) shapes.push_back(Get<internal::CurveImpl>(curve, "curve").shape);
  return AddTubeOf(shapes, outer_radius, inner_radius);
}

Tag AddBox(const Point3d& min, const Point3d& max) {
  // Both corners are checked before the kernel sees them, so a box with a coordinate that is not
  // finite or is out of range never becomes a body.
  RequireFaithful(min);
  RequireFaithful(max);
  return State().objects.Add(std::make_unique<internal::BodyImpl>(kernel::SolidShape::Box(min, max)))->tag();
}

Tag AddStepBody(const std::string& path) {
  // This reads directly through the kernel and bypasses ReadCadContents, so nothing is taken from
  // or put into the kept file. The bounds are checked before the body is added, and a refused
  // solid leaves no object behind.
  kernel::SolidShape solid = kernel::SolidShape::ReadStep(path);
  RequireFaithfulBounds(solid, path);
  return State().objects.Add(std::make_unique<internal::BodyImpl>(std::move(solid)))->tag();
}

Tag AddCombinedBody(const std::vector<Tag>& bodies) {
  std::vector<kernel::SolidShape> parts;
  parts.reserve(bodies.size());
  // The solids are copied out of their bodies, so the parts remain as separate bodies beside the
  // combined one.
  for (Tag body : bodies) parts.push_back(Get<internal::BodyImpl>(body, "body").solid);
  return State().objects.Add(std::make_unique<internal::BodyImpl>(kernel::SolidShape::Combined(parts)))->tag();
}

std::vector<std::pair<int, int>> OverlappingSolids(Tag body) {
  return Get<internal::BodyImpl>(body, "body").solid.OverlappingSolids();
}

Tag AddPoint(const Point3d& coordinates) {
  return State().objects.Add(std::make_unique<internal::PointImpl>(coordinates))->tag();
}

Tag AddPlainFeature(const std::string& name) {
  auto* feature = State().objects.Add(std::make_unique<internal::PlainFeatureImpl>());
  feature->set_name(name);
  return feature->tag();
}

Tag AddSketch(const std::string& name) {
  // Origin at zero and unit axes along x, y and z: in such a sketch, sketch coordinates equal
  // model coordinates.
  const kernel::Frame world{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  internal::SketchImpl* sketch = internal::AddSketchToPart(world);
  sketch->set_name(name);
  return sketch->tag();
}

void ActivateSketch(Tag sketch) {
  auto& impl = Get<internal::SketchImpl>(sketch, "sketch");
  // The session keeps a plain pointer to the table's object, and DescribeSketch compares addresses
  // with it. Only one sketch is active at a time, so activating one replaces the previous one.
  State().active_sketch = &impl;
}

// Sorts the objects by type into solids, curves and named sketches, and writes the file in one
// call at the end. A tag of any other kind throws before the file is written. Within each group
// the order of the tags is kept.
void WriteStep(const std::string& path, const std::vector<Tag>& objects) {
  std::vector<kernel::SolidShape> solids;
  std::vector<kernel::CurveShape> curves;
  std::vector<kernel::NamedWires> sketches;
  for (Tag tag : objects) {
    // A tag without an object gives null, fails all the casts and ends in the refusal below.
    HostObject* object = State().objects.Find(tag);
    if (auto* body = dynamic_cast<internal::BodyImpl*>(object)) {
      solids.push_back(body->solid);
    } else if (auto* sketch = dynamic_cast<internal::SketchImpl*>(object)) {
      kernel::NamedWires named{std::string(sketch->name()), {}};
      for (const kernel::Wire& wire : sketch->loops) {
        // The loops of a sketch are held in its own frame and must be moved into model space for
        // the file. The work is done on a copy, since changing the wire itself would shift the
        // sketch.
        kernel::Wire in_model = wire;
        for (kernel::CurveShape& curve : in_model.curves) curve = curve.ToModel(sketch->frame);
        named.wires.push_back(std::move(in_model));
      }
      sketches.push_back(std::move(named));
    } else if (auto* curve = dynamic_cast<internal::CurveImpl*>(object)) {
      curves.push_back(curve->shape);
    } else if (auto* section = dynamic_cast<internal::SectionCurveImpl*>(object)) {
      // The loops of a section curve are added as they stand, with no change of frame, and are
      // written as loose curves, so their grouping into loops is not kept in the file.
      for (const internal::SectionLoop& loop : section->loops) {
        curves.insert(curves.end(), loop.wire.curves.begin(), loop.wire.curves.end());
      }
    } else {
      throw std::invalid_argument("#" + std::to_string(tag) + " is no body, sketch, curve or section curve");
    }
  }
  kernel::WriteStep(path, solids, curves, sketches);
}

MeshView TessellateBody(Tag body) { return TessellateSolid(Get<internal::BodyImpl>(body, "body").solid); }

MeshView TessellateSolid(const kernel::SolidShape& solid) {
  const kernel::Bounds bounds = solid.GetBounds();
  // The tolerance follows the size of the solid. A box of 30 x 40 x 120 has a diagonal of 130 and
  // is meshed with a tolerance of 0.13. The lower bound of 1e-9 keeps the tolerance above zero
  // when the bounds shrink to a point.
  const double diagonal = internal::Norm(internal::Sub(bounds.max, bounds.min));
  // 20 degrees in radians, about 0.349.
  constexpr double kAngle = 20 * 3.14159265358979323846 / 180;
  kernel::Mesh mesh = kernel::Tessellate(solid, std::max(1e-3 * diagonal, 1e-9), kAngle);
  return MeshView{std::move(mesh.vertices), std::move(mesh.normals), std::move(mesh.triangles)};
}

// ---------------------------------------------------------------------------------------------------------------
// CAD files

void WriteCadFile(const std::string& path, const CadFileObjects& objects) {
  // All tags are resolved into this record first, so an unknown body or curve is refused before
  // the kernel starts to write.
  kernel::CadFileWriting writing;
  for (const CadFileObjects::NamedBody& body : objects.bodies) {
    writing.solids.push_back(kernel::NamedSolid{body.name, Get<internal::BodyImpl>(body.body, "body").solid});
  }
  for (const Tag curve : objects.curves) writing.curves.push_back(Get<internal::CurveImpl>(curve, "curve").shape);
  writing.faces_only = objects.faces_only;
  writing.omitted_faces = objects.omitted_faces;
  KernelStep(path, [&] { kernel::WriteCadFile(path, writing); });
}

// An empty selection means every solid of the file. Otherwise each selector, an index or a name,
// must pick at least one solid. The picked solids are joined into one body, and the result lists
// which solids of the file went into it.
CadBody AddCadBody(const std::string& path, const std::vector<SolidSelector>& selection) {
  const kernel::CadContents contents = ReadCadContents(path);
  // Faces that did not sew into a solid stop the call only when the whole file is wanted. A caller
  // who names solids gets these in spite of such faces.
  if (selection.empty() && !contents.unsewn_faces.empty()) {
    throw std::runtime_error(path + ": " + contents.unsewn_faces);
  }
  if (contents.solids.empty()) throw std::runtime_error(path + ": the file holds no solid");
  // One flag per solid, all set when nothing is selected. With flags, a solid that is picked both
  // by index and by name goes into the body once, and the solids keep the order of the file
  // whatever the order of the selectors.
  std::vector<bool> picked(contents.solids.size(), selection.empty());
  for (const SolidSelector& selector : selection) {
    bool found = false;
    if (const auto* index = std::get_if<std::size_t>(&selector)) {
      // The index is checked before it is used on the flags. In a file with 3 solids, index 3 sets
      // nothing and leads to the error below.
      found = *index < contents.solids.size();
      if (found) picked[*index] = true;
    } else {
      const std::string& name = std::get<std::string>(selector);
      // The search does not stop at the first match, so a name shared by several solids picks them
      // all.
      for (std::size_t i = 0; i < contents.solids.size(); ++i) {
        if (contents.solids[i].name != name) continue;
        picked[i] = true;
        found = true;
      }
    }
    if (!found) throw std::invalid_argument(SelectorText(selector) + " picks no solid; " + SolidList(contents));
  }
  CadBody body;
  body.accuracy = CadAccuracy{contents.accuracy.declared, contents.accuracy.used};
  // Left-out shells are reported only when the whole file was asked for. With a selection, the
  // caller has already chosen what to leave out.
  if (selection.empty()) body.left_out = contents.left_out_shells;
  std::vector<kernel::SolidShape> solids;
  for (std::size_t i = 0; i < contents.solids.size(); ++i) {
    if (!picked[i]) continue;
    solids.push_back(contents.solids[i].solid);
    // The index stored is the place in the file, not in the body: picking solids 0 and 2 of three
    // records 0 and 2, so the numbers can be used again as selectors.
    body.solids.push_back(CadSolid{i, contents.solids[i].name});
  }
  kernel::SolidShape solid = KernelStep(path, [&] { return kernel::SolidShape::Combined(solids); });
  // The check runs on the combined solid, so solids that were not picked may lie outside the range
  // without stopping the call.
  RequireFaithfulBounds(solid, path);
  body.body = State().objects.Add(std::make_unique<internal::BodyImpl>(std::move(solid)))->tag();
  return body;
}

void SetCadReadLimits(const CadReadLimits& limits) {
  // The limits are copied field by field because the driver and the kernel have separate types, so
  // a limit added to one must be added to the other and here. A file that ReadCadContents still
  // holds is returned without a read, so new limits do not bear on it.
  kernel::CadReadLimits kernel_limits;
  kernel_limits.seconds = limits.seconds;
  kernel_limits.memory_mb = limits.memory_mb;
  kernel_limits.max_solids = limits.max_solids;
  kernel_limits.seconds_option = limits.seconds_option;
  kernel_limits.memory_option = limits.memory_option;
  kernel_limits.solids_option = limits.solids_option;
  kernel::SetCadReadLimits(kernel_limits);
}

// Chains the free curves of the file into paths and adds each curve as an object with its path
// number and the arc length at which it starts. Reading and chaining are finished before the first
// object is added, so a failure in either adds nothing.
CadCenterlines AddCadCenterlines(const std::string& path) {
  const kernel::CadContents contents = ReadCadContents(path);
  const kernel::ChainedCurves chained =
      KernelStep(path, [&] { return kernel::ChainCurves(contents.free_curves, contents.tolerance); });
  CadCenterlines result;
  result.tolerance = contents.tolerance;
  result.accuracy = CadAccuracy{contents.accuracy.declared, contents.accuracy.used};
  result.centerline_count = chained.paths.size();
  for (std::size_t p = 0; p < chained.paths.size(); ++p) {
    // The arc length starts again at zero for each path. Curves of length 10, 5 and 20 in one path
    // start at 0, 10 and 15.
    double along = 0;
    for (const kernel::CurveShape& curve : chained.paths[p].curves) {
      const Tag tag = State().objects.Add(std::make_unique<internal::CurveImpl>(curve))->tag();
      result.curves.push_back(CenterlineCurve{tag, p, along, curve.Length()});
      along += curve.Length();
    }
  }
  for (const kernel::BranchPoint& branch : chained.branch_points) {
    result.branch_points.push_back(CenterlineBranchPoint{branch.point, branch.paths});
  }
  return result;
}

// Works in two passes: the first counts the pieces of all curves and refuses a total above the
// limit, and the second splits. Thus a length that is far too small is refused before any curve is
// changed or any large amount of work begins.
std::vector<CenterlineCurve> SplitCenterlineCurves(const std::vector<CenterlineCurve>& curves, double max_length) {
  // The negated comparison also catches NaN, for which every comparison is false. Infinity passes
  // it and is caught by the second test.
  if (!(max_length > 0) || !std::isfinite(max_length)) {
    throw std::invalid_argument("the maximum segment length must be a positive finite number of millimetres");
  }
  std::vector<internal::CurveImpl*> impls;
  std::vector<std::size_t> counts;
  double total = 0;
  for (const CenterlineCurve& record : curves) {
    internal::CurveImpl& impl = Get<internal::CurveImpl>(record.curve, "curve");
    // A curve with overridden locations counts as one piece, because new pieces would be built
    // from the shape and lose the staged locations. The count is a floating-point number, so that
    // a tiny maximum length gives a huge total instead of an integer overflow.
    const double pieces = LocationsOverridden(impl) ? 1.0 : kernel::PieceCount(impl.shape, max_length);
    total += pieces;
    impls.push_back(&impl);
    // A double too large for the integer type must not be converted, as the result would be
    // undefined. Once the total is over the limit, a 0 takes its place, and it is never used
    // because the test after the loop throws.
    counts.push_back(total <= static_cast<double>(kMaxCenterlinePieces) ? static_cast<std::size_t>(pieces) : 0);
  }
  if (total > static_cast<double>(kMaxCenterlinePieces)) {
    std::ostringstream count;
    // With 15 digits a count below 1e15 is printed in full, 1234567 as "1234567" and not as
    // 1.23457e+06. Larger totals are shortened to three digits with an exponent, such as 2.5e+18.
    count << std::setprecision(total < 1e15 ? 15 : 3) << total;
    throw std::invalid_argument("a maximum segment length of " + FormatLength(max_length) +
                                " mm splits the centerline into " + count.str() + " segments, more than the limit of " +
                                std::to_string(kMaxCenterlinePieces));
  }
  std::vector<CenterlineCurve> result;
  for (std::size_t i = 0; i < curves.size(); ++i) {
    // A curve that needs no split keeps its object and its record, so tags held by the caller stay
    // valid for it.
    if (counts[i] == 1) {
      result.push_back(curves[i]);
      continue;
    }
    const std::vector<kernel::CurveShape> pieces =
        internal::KernelCall("splitting a curve", [&] { return kernel::SplitByArcLength(impls[i]->shape, counts[i]); });
    // Counting goes on from the record's own start, so the arc length still runs along the whole
    // centerline. A curve that starts at 10 and is cut into three pieces of length 10 gives 10, 20
    // and 30.
    double along = curves[i].start_arc_length;
    for (const kernel::CurveShape& piece : pieces) {
      const Tag tag = State().objects.Add(std::make_unique<internal::CurveImpl>(piece))->tag();
      result.push_back(CenterlineCurve{tag, curves[i].centerline, along, piece.Length()});
      along += piece.Length();
    }
    // The pieces take the place of the curve, which is killed only after they all exist. Callers
    // must go on with the returned records, since ObjectExists is false for the old tag.
    impls[i]->Kill();
  }
  return result;
}

kernel::SolidShape BodyShape(Tag body) { return Get<internal::BodyImpl>(body, "body").solid; }

kernel::CurveShape CurveShapeOf(Tag curve) { return Get<internal::CurveImpl>(curve, "curve").shape; }

// Takes a shape that the kernel has already built. The checks of ShapeOf do not run on this path.
Tag AddCurve(const kernel::CurveShape& curve) {
  return State().objects.Add(std::make_unique<internal::CurveImpl>(curve))->tag();
}

// ---------------------------------------------------------------------------------------------------------------
// Custom features

void DefineCustomFeatureClass(const std::string& class_name) {
  internal::SessionState& state = State();
  // A second definition of the same name changes nothing, so the class object that was created
  // first stays the one in use.
  if (state.classes.count(class_name) != 0) return;
  state.classes[class_name] = state.objects.Add(std::make_unique<internal::CustomFeatureClassImpl>(class_name));
}

Tag AddCustomFeature(const std::string& class_name) {
  internal::SessionState& state = State();
  // DefineCustomFeatureClass must have been called with this name first. Testing here means that
  // no feature can exist without its class.
  if (state.classes.count(class_name) == 0) {
    throw std::invalid_argument("no custom feature class \"" + class_name + "\" was defined");
  }
  auto* instance = state.objects.Add(std::make_unique<internal::CustomFeatureImpl>(class_name));
  // Called only for its effect: it gives the new feature an empty data object, so it starts with
  // data but without attributes.
  DataOf(*instance);
  return instance->tag();
}

void SetTagAttribute(Tag custom_feature, const std::string& name, Tag value) {
  auto& data = DataOf(Get<internal::CustomFeatureImpl>(custom_feature, "custom feature"));
  // A name stands for one attribute of one type. Without the erase, a name set first as an integer
  // and then as a tag would be found in both maps.
  data.integer_attributes.erase(name);
  // Each call makes a new attribute object and points the name at it. An object obtained for the
  // name earlier keeps its old value.
  data.tag_attributes[name] = State().objects.Add(std::make_unique<internal::CustomTagAttributeImpl>(value));
}

void SetIntegerAttribute(Tag custom_feature, const std::string& name, int value) {
  auto& data = DataOf(Get<internal::CustomFeatureImpl>(custom_feature, "custom feature"));
  // The counterpart of the erase in SetTagAttribute: the type set last wins.
  data.tag_attributes.erase(name);
  data.integer_attributes[name] = State().objects.Add(std::make_unique<internal::CustomIntegerAttributeImpl>(value));
}

void RemoveFeatureData(Tag custom_feature) {
  auto& instance = Get<internal::CustomFeatureImpl>(custom_feature, "custom feature");
  // The data is killed before the pointer is dropped, since afterwards the feature no longer leads
  // to it. The null test lets the call be repeated, and the next attribute that is set creates
  // new, empty data through DataOf.
  if (instance.data != nullptr) instance.data->Kill();
  instance.data = nullptr;
}

void SetConstructionFeatures(Tag custom_feature, const std::vector<Tag>& features) {
  Get<internal::CustomFeatureImpl>(custom_feature, "custom feature").construction_features = CheckedFeatures(features);
}

void SetOutputFeatures(Tag custom_feature, const std::vector<Tag>& features) {
  Get<internal::CustomFeatureImpl>(custom_feature, "custom feature").output_features = CheckedFeatures(features);
}

std::vector<HandlerRegistration> HandlerRegistrations() {
  std::vector<HandlerRegistration> result;
  for (const internal::RegisteredHandler& handler : State().handlers) {
    // A registration holds either a pre-update or a post-update handler, and both are reported
    // through the BaseCallback type. A non-null pre pointer marks the first kind, which the
    // result's flag also records.
    const TovanOpen::BaseCallback* callback = handler.pre;
    if (callback == nullptr) callback = handler.post;
    result.push_back(HandlerRegistration{handler.class_name, handler.pre != nullptr, callback});
  }
  return result;
}

// With NDEBUG this only runs the update. In other builds it also compares the calls logged during
// this update with HostOperations(), and the outcome is returned only if every name is found
// there.
UpdateOutcome UpdateCustomFeature(Tag custom_feature) {
  auto& instance = Get<internal::CustomFeatureImpl>(custom_feature, "custom feature");
#ifdef NDEBUG
  return internal::RunUpdate(instance);
#else
  // The list of operations must name every operation that the host logs, or a fault could not be planned at it.
  const std::size_t logged = CallLog().size();
  UpdateOutcome outcome = internal::RunUpdate(instance);
  const std::vector<std::string>& operations = HostOperations();
  // Binary search is valid only on a sorted range, so the order is tested first. Otherwise a
  // misplaced entry would be reported as a missing one.
  if (!std::is_sorted(operations.begin(), operations.end())) throw std::logic_error("HostOperations() is not sorted");
  // Starts at the size the log had before the update, so entries of earlier updates are not
  // checked again.
  for (std::size_t i = logged; i < CallLog().size(); ++i) {
    if (!std::binary_search(operations.begin(), operations.end(), CallLog()[i].operation)) {
      throw std::logic_error("the stand-in host logged " + std::string(CallLog()[i].operation) +
                             ", which is missing from HostOperations()");
    }
  }
  return outcome;
#endif
}

std::vector<Diagnostic> Diagnostics(Tag feature) { return Get<internal::FeatureState>(feature, "feature").diagnostics; }

// ---------------------------------------------------------------------------------------------------------------
// Inspection

bool ObjectExists(Tag object) {
  const HostObject* found = State().objects.Find(object);
  // A killed object can still be found by its tag, so being in the table is not enough. ObjectKind
  // and ObjectName do not make this test.
  return found != nullptr && found->alive();
}

std::string ObjectKind(Tag object) { return Get<HostObject>(object, "object").kind(); }

std::string ObjectName(Tag object) { return std::string(Get<HostObject>(object, "object").name()); }

std::vector<Tag> ObjectsOfKind(const std::string& kind) {
  std::vector<Tag> result;
  const internal::ObjectTable& objects = State().objects;
  // Tags are counted from 1 up to the table's size, exclusive, so the result is in ascending order
  // of tag.
  for (Tag tag = 1; tag < objects.size(); ++tag) {
    const HostObject* object = objects.Find(tag);
    // Killed objects and objects that do not belong to the part are left out, so helper objects do
    // not show up among the model's objects.
    if (object != nullptr && object->in_part() && object->alive() && kind == object->kind()) result.push_back(tag);
  }
  return result;
}

std::vector<Tag> ConstructionFeatures(Tag custom_feature) {
  return Get<internal::CustomFeatureImpl>(custom_feature, "custom feature").construction_features;
}

std::vector<Tag> OutputFeatures(Tag custom_feature) {
  return Get<internal::CustomFeatureImpl>(custom_feature, "custom feature").output_features;
}

std::vector<Tag> UpdateMarks() { return State().update_marks; }

std::vector<UndoMark> UndoMarks() { return State().undo_marks; }

PlaneView DescribeDatumPlane(Tag datum_plane_feature) {
  HostObject* object = State().objects.Find(datum_plane_feature);
  // The tag may name the datum plane itself or the feature that holds it. The first cast covers
  // the plane, and for a feature the next line takes its plane. Null is left for any other object
  // and for a feature without a plane, and both are refused.
  const internal::DatumPlaneImpl* plane = dynamic_cast<internal::DatumPlaneImpl*>(object);
  if (auto* feature = dynamic_cast<internal::DatumPlaneFeatureImpl*>(object)) plane = feature->plane;
  if (plane == nullptr) throw std::invalid_argument("#" + std::to_string(datum_plane_feature) + " is no datum plane");
  return PlaneView{plane->origin, plane->normal};
}

SectionView DescribeSectionCurve(Tag section_curve_feature) {
  const auto& section = Get<internal::SectionCurveImpl>(section_curve_feature, "section curve feature");
  SectionView view;
  view.bodies = section.bodies;
  view.datum_planes = section.planes;
  view.body_hidden = section.hidden;
  for (const internal::SectionLoop& loop : section.loops) view.loops.push_back(ViewOf(loop.wire, loop.normal));
  return view;
}

// Adds up the curves of all loops without building views, which spares the sampling and measuring
// of DescribeSectionCurve. Loops with 4 curves and 1 curve give 5.
std::size_t CountSectionCurves(Tag section_curve_feature) {
  const auto& section = Get<internal::SectionCurveImpl>(section_curve_feature, "section curve feature");
  std::size_t count = 0;
  for (const internal::SectionLoop& loop : section.loops) count += loop.wire.curves.size();
  return count;
}

CurveView DescribeCurve(Tag curve) { return ViewOf(Get<internal::CurveImpl>(curve, "curve").shape); }

// Gives the curve in the form that AddCurve accepts: lines and arcs by their points, other kinds
// as a B-spline where the shape offers one, and nothing where it does not.
std::optional<geometry::Segment> DescribeSegment(Tag curve) {
  const kernel::CurveShape& shape = Get<internal::CurveImpl>(curve, "curve").shape;
  const std::string kind = shape.Kind();
  if (kind == "line" || kind == "arc") {
    const geometry::Segment::Kind segment_kind =
        kind == "line" ? geometry::Segment::Kind::kLine : geometry::Segment::Kind::kArc;
    // The point at half the length serves as the arc's through point. It lies as far as possible
    // from both ends along the arc, which keeps the three points clear of each other. A line gets
    // a zero point there, which ShapeOf does not read.
    return geometry::Segment{segment_kind, ToVec3(shape.Start()),
                             kind == "arc" ? ToVec3(shape.PointAtLengthFraction(0.5)) : geometry::Vec3{},
                             ToVec3(shape.End())};
  }
  std::optional<geometry::BSplineCurve> spline = shape.AsBSpline();
  if (!spline) return std::nullopt;
  return geometry::BSplineSegment(std::move(*spline));
}

Point3d CurvePointAtLengthFraction(Tag curve, double fraction) {
  return Get<internal::CurveImpl>(curve, "curve").shape.PointAtLengthFraction(fraction);
}

geometry::BSplineCurve CurveAsBSpline(Tag curve) {
  return kernel::BSplineOf(Get<internal::CurveImpl>(curve, "curve").shape);
}

std::optional<CurvePoint> MidCurvePoint(Tag curve, const PlaneView& plane) {
  const kernel::CurveShape& shape = Get<internal::CurveImpl>(curve, "curve").shape;
  const std::optional<kernel::CurveShape::Crossing> crossing =
      shape.CrossingNearestMiddle(kernel::PlaneGeometry{plane.origin, plane.normal});
  // A curve that the plane does not cross is an ordinary outcome and gives an empty result, while
  // a tag that is no curve throws.
  if (!crossing) return std::nullopt;
  // The kernel gives the position as a fraction of the length, and the caller gets an arc length:
  // 0.25 on a curve of length 80 becomes 20.
  return CurvePoint{crossing->point, crossing->length_fraction * shape.Length()};
}

std::vector<Tag> Sketches() {
  std::vector<Tag> result;
  for (const internal::SketchImpl* sketch : State().work_part->sketches) result.push_back(sketch->tag());
  return result;
}

std::vector<SketchSummary> SketchSummaries() {
  std::vector<SketchSummary> result;
  for (const internal::SketchImpl* sketch : State().work_part->sketches) {
    // Only tags and the number of loops are read, so listing many sketches stays cheap.
    // DescribeSketch gives the geometry of a single one.
    result.push_back({sketch->tag(), sketch->feature->tag(), sketch->loops.size()});
  }
  return result;
}

SketchView DescribeSketch(Tag sketch) {
  const auto& impl = Get<internal::SketchImpl>(sketch, "sketch");
  SketchView view;
  view.name = std::string(impl.name());
  view.feature = impl.feature->tag();
  view.origin = impl.frame.origin;
  view.x_axis = impl.frame.x_axis;
  view.y_axis = impl.frame.y_axis;
  view.normal = impl.frame.z_axis;
  // The loops are in the sketch's own coordinates, where the normal is always the z axis. The
  // frame's z_axis would be wrong here, as it is given in model space.
  for (const kernel::Wire& wire : impl.loops) view.loops.push_back(ViewOf(wire, Vector3d{0, 0, 1}));
  view.projected_from = impl.projected_from;
  view.active = State().active_sketch == &impl;
  return view;
}

SketchPreferenceValues SketchPreferences() { return State().sketch_preferences; }

void SetSectionCull(bool enabled) { State().section_cull = enabled; }

double SectionSeconds() { return State().section_seconds; }

}  // namespace standin
