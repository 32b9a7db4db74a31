// The driver interface of the stand-in host: how tests, benchmarks and the runner build a model, update custom
// feature instances, raise faults and inspect what the host saw. It speaks in plain value types only.
//
// The stand-in host has one session per process. Everything here works on that session's work part. Functions
// that take a tag throw std::invalid_argument when the tag names no object of the expected kind.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "geometry/bspline.h"
#include "geometry/loop_view.h"
#include "geometry/segment.h"
#include "host/callbacks.h"
#include "host/core_types.h"
#include "host/geometry_objects.h"
#include "kernel/kernel.h"

namespace standin {

using TovanOpen::CurveLocation;
using TovanOpen::Point3d;
using TovanOpen::Tag;
using TovanOpen::Vector3d;

// ---------------------------------------------------------------------------------------------------------------
// Session

// Gives a fresh work part and empties the call log, the fault plan, the listing window, the message boxes, the
// registered handlers, the defined custom feature classes, the misuse record, the undo marks and the update marks;
// the sketch preferences go back to their defaults and the section cull is switched on. A Session pointer that the
// plug-in kept stays valid.
void ResetSession();

// ---------------------------------------------------------------------------------------------------------------
// Call log: one record per host operation, at its entry, in call order.
//
// Arguments are written in a short readable form, separated by ", ": numbers in their shortest round-trip decimal
// form (0.5, 22, 0.0095), booleans as true/false, enumerated arguments as their number, texts in double quotes,
// points and vectors as (x, y, z), objects as #tag or null, lists in brackets ([#12, #13]).

struct CallRecord {
  // "Class::Operation", for example "Builder::Commit" or "Session::GetSession": a name of the stand-in's own, which
  // lives as long as the program, so that logging a call does not copy it.
  std::string_view operation;
  Tag object;  // the tag of the object that was called, 0 for a static function or a vector routine
  std::string arguments;
};

const std::vector<CallRecord>& CallLog();
// The name of every host operation that the call log can hold and a fault can be planned at, sorted.
const std::vector<std::string>& HostOperations();
void ClearCallLog();
// Number of records of that operation in the call log.
std::size_t CountCalls(const std::string& operation);

// ---------------------------------------------------------------------------------------------------------------
// Faults. A planned fault fires at the entry of the chosen call, before the operation takes effect. Each planned
// fault fires once.

enum class FaultKind {
  kHostException,  // TovanOpen::TovanException(error_code, message)
  kStandardError,  // std::runtime_error(message)
  kBadAlloc,       // std::bad_alloc
  kForeign,        // an exception of a type that derives from nothing standard
};

struct Fault {
  FaultKind kind = FaultKind::kHostException;
  int error_code = 1001;
  std::string message = "Injected host fault";
};

// Fires at the nth call (from 1) of `operation` ("Class::Operation"), counted from this call of FailAtCall.
void FailAtCall(const std::string& operation, int nth, const Fault& fault = {});
// Fires at the kth host call (from 1) of the next UpdateCustomFeature, counted from the start of that update.
void FailAtUpdateCall(std::size_t k, const Fault& fault = {});
// Forgets every planned fault, fired or not.
void ClearFaults();
// The planned faults that have not fired, one readable sentence each: a fault at a call of an operation that has
// not been called that often yet, a fault at an update call that waits for its update or whose update made fewer
// calls, and a fault that fell due at a call that cannot fail and did not fire after it. A test that plans a fault
// ends by checking that this is empty, so that a fault meant to be tested cannot silently miss.
std::vector<std::string> UnfiredFaults();

// ---------------------------------------------------------------------------------------------------------------
// Misuse: what a strict host rejects or would let slip. Each entry is one readable sentence naming the object.
// Besides what was recorded, the result lists every builder still alive, every temporary plane not yet destroyed
// and every rule-options object not yet deleted at the moment of the call, so a test can end with
// EXPECT_TRUE(standin::Misuse().empty()).
std::vector<std::string> Misuse();

// ---------------------------------------------------------------------------------------------------------------
// Listing window and message boxes

// The listing window's lines from line `first` (counted from 0) on; all of them by default.
std::vector<std::string> ListingWindowLines(std::size_t first = 0);

struct MessageBoxRecord {
  std::string title;
  int dialog_type;
  std::string message;
};
std::vector<MessageBoxRecord> MessageBoxes();

// ---------------------------------------------------------------------------------------------------------------
// Model: bodies and curves in the work part. Their points must lie within the range in which the geometry is
// faithful (no coordinate beyond 1e8 mm in magnitude); a point beyond it is refused with std::invalid_argument, a
// STEP body that reaches beyond it with std::runtime_error.

struct SegmentSpec {
  enum class Kind { kLine, kArc };
  Kind kind = Kind::kLine;
  Point3d start{};
  Point3d through{};  // arcs only: a point on the arc between start and end
  Point3d end{};
};

// A line or an arc as a host Curve. Throws std::invalid_argument for coincident points or, for an arc, three
// collinear points.
Tag AddCurve(const SegmentSpec& segment);
// A segment of any kind the geometry rules describe (a line, an arc, a B-spline, rational or not) as a host Curve
// on its exact geometry. Throws std::invalid_argument as for a SegmentSpec, and for a B-spline whose parts do not
// fit together (naming the part).
Tag AddCurve(const geometry::Segment& segment);
// A new host Curve: the stretch of `curve` between two fractions of its arc length (0 <= from < to <= 1), on the
// curve's own geometry (trimmed, never approximated). Throws std::invalid_argument for fractions out of order or
// range.
Tag AddCurvePiece(Tag curve, double from_fraction, double to_fraction);
Tag AddLine(const Point3d& start, const Point3d& end);
Tag AddArc(const Point3d& start, const Point3d& through, const Point3d& end);
// From now on the curve's location list is exactly `locations` (to stage degenerate curves).
void OverrideLocations(Tag curve, const std::vector<CurveLocation>& locations);

// A tube of the given radii swept along the centerline; an inner radius of 0 makes a solid rod. Consecutive
// segments must meet end to start and be tangent where they meet. Throws std::invalid_argument naming the segment
// or the joint (for example "segments 2 and 3 are not tangent at their joint") for an unusable centerline or
// radii, and std::runtime_error when the swept solid fails the shape check.
Tag AddTube(const std::vector<SegmentSpec>& centerline, double outer_radius, double inner_radius);
// The same along segments of any kind, and along host curves of any kind, such as those of a CAD file. Walls along
// lines are cylinders and along arcs tori; a curve of another kind is refused where it is closed, has a corner or
// bends tighter than the outer radius.
Tag AddTube(const std::vector<geometry::Segment>& centerline, double outer_radius, double inner_radius);
Tag AddTubeAlongCurves(const std::vector<Tag>& curves, double outer_radius, double inner_radius);
Tag AddBox(const Point3d& min, const Point3d& max);
// The solids of a STEP file, as one body. Throws std::runtime_error when the file cannot be read or has no solid.
Tag AddStepBody(const std::string& path);
// One body holding the solids of the given bodies, in order. Throws std::invalid_argument for an empty list.
Tag AddCombinedBody(const std::vector<Tag>& bodies);
// A body's solids are numbered from 0 in the order of its shape; a section loop names its solid by that position.
// The pairs of positions (first < second, in order) of solids whose common volume is not empty: solids that
// overlap or lie one inside the other (or whose common part cannot be computed), where a section's loops of
// different solids may overlap too.
std::vector<std::pair<int, int>> OverlappingSolids(Tag body);

// Objects of other kinds, to stage wrong inputs: a plain point, and a feature of no particular type.
Tag AddPoint(const Point3d& coordinates);
Tag AddPlainFeature(const std::string& name);
// A sketch in the work part with that name and no geometry.
Tag AddSketch(const std::string& name);
// Makes a sketch the session's active sketch, as if a user were editing it.
void ActivateSketch(Tag sketch);

// Writes bodies (as solids), sketches and curves to a STEP file. A sketch with curves becomes a product of the
// sketch's name holding one wire per loop, in model space; curves and section curves are loose edges. Throws
// std::runtime_error.
void WriteStep(const std::string& path, const std::vector<Tag>& objects);

// Triangles that cover a body's faces, for viewing: chords within a thousandth of the body's diagonal of its faces
// and turning by at most 20 degrees; a unit normal per vertex pointing out of the body, and each triangle
// counterclockwise seen from outside. The body itself is left as it was.
struct MeshView {
  std::vector<Point3d> vertices;
  std::vector<Vector3d> normals;
  std::vector<std::array<std::uint32_t, 3>> triangles;
};
MeshView TessellateBody(Tag body);
// The same of a body's solid (see BodyShape), without the host: it only reads the solid, so it may run on a thread
// of its own while the host goes on.
MeshView TessellateSolid(const kernel::SolidShape& solid);

// ---------------------------------------------------------------------------------------------------------------
// CAD files: STEP (.step, .stp) and IGES (.iges, .igs), the format chosen by the extension in any case. A file's
// loose faces and shells are sewn into closed solids; its free curves are the edges that bound no face.

// What WriteCadFile writes: bodies as solids under product names, curves as free edges.
struct CadFileObjects {
  struct NamedBody {
    std::string name;  // "" for none
    Tag body = 0;
  };
  std::vector<NamedBody> bodies;
  std::vector<Tag> curves;
  // To stage a body that must be sewn (STEP only; IGES holds faces anyway): the bodies are written as loose faces,
  // without the faces at these positions in each body's face order.
  bool faces_only = false;
  std::vector<std::size_t> omitted_faces;
};
// Writes a CAD file. Throws std::runtime_error.
void WriteCadFile(const std::string& path, const CadFileObjects& objects);

// A solid of a CAD file: its position among the file's solids (from 0; sewn solids come after the file's own) and
// the name of the product that holds it ("" when it has none).
struct CadSolid {
  std::size_t index = 0;
  std::string name;
};

// Picks solids of a CAD file: a name picks every solid of that product, a number the solid at that position.
using SolidSelector = std::variant<std::string, std::size_t>;

// The accuracy of a CAD file's geometry: what the file declares (STEP: the length uncertainty of its contexts, IGES:
// its resolution), in mm, and what chaining its curves and sewing its faces used: the declared one bounded to
// [1e-6, 0.01] mm, or 1e-6 mm when the file declares none.
struct CadAccuracy {
  std::optional<double> declared;
  double used = 0;
};

struct CadBody {
  Tag body = 0;
  std::vector<CadSolid> solids;  // the solids the body holds, each once, in file order
  CadAccuracy accuracy;
  // The file's shells that do not close and were left out while other shells or solids do close, each with its
  // face count and box (without a selection only; a selection picks among the solids that close).
  std::vector<std::string> left_out;
};

// A body of a CAD file's solids: all of them without a selection, else the selected ones. Shells of loose faces that
// do not close are left out and listed when other shells or the file's own solids close. Throws
// std::runtime_error naming the file when it cannot be read or is cut short, holds no solid, or (without a
// selection) has loose faces none of which sew into a closed solid, saying how many free edges are left and where;
// throws std::invalid_argument for a selector that picks no solid, listing the file's solids.
// The body's bounds are within the faithful range (no coordinate beyond 1e8 mm), as for every other way a body comes
// in; a body beyond it is refused with std::runtime_error naming the corner.
CadBody AddCadBody(const std::string& path, const std::vector<SolidSelector>& selection = {});

// The limits of reading a CAD file (see kernel::CadReadLimits): the time and memory the reading may take and the
// solids its product structure may place, each refused past its value naming the option that raises it.
struct CadReadLimits {
  double seconds = 120;
  double memory_mb = 4096;
  double max_solids = 200;
  std::string seconds_option;
  std::string memory_option;
  std::string solids_option;
};
// The limits every CAD file reading of the session uses from now on.
void SetCadReadLimits(const CadReadLimits& limits);

// One curve of a centerline.
struct CenterlineCurve {
  Tag curve = 0;
  std::size_t centerline = 0;   // which centerline it lies on, from 0
  double start_arc_length = 0;  // from the start of its centerline to the start of the curve, mm
  double length = 0;            // mm
};

// A point where three or more curve ends meet; the centerlines that start or end there, ascending.
struct CenterlineBranchPoint {
  Point3d point;
  std::vector<std::size_t> centerlines;
};

struct CadCenterlines {
  std::vector<CenterlineCurve> curves;  // centerline by centerline, each from its start to its end
  std::vector<CenterlineBranchPoint> branch_points;
  std::size_t centerline_count = 0;
  double tolerance = 0;  // the distance within which curve ends were taken to meet, mm
  CadAccuracy accuracy;  // the file's
};

// The free curves of a CAD file as host curves, chained end to end into centerlines: centerlines end at free ends
// and where three or more curve ends meet, are numbered in the file order of their first curves, and that curve
// keeps its own direction. No curves when the file has none. Throws std::runtime_error naming the file when it
// cannot be read, and std::invalid_argument for two curve ends that look like a joint but lie farther apart than
// the tolerance (naming the curves, the distance and the tolerance).
CadCenterlines AddCadCenterlines(const std::string& path);

// The most pieces that a split into segments may give, over all curves together.
inline constexpr std::size_t kMaxCenterlinePieces = 100000;

// Splits every curve into the fewest pieces of equal arc length no longer than max_length, each a new host curve on
// the curve's own geometry (trimmed, never approximated), in place of the curve, with its centerline and their own
// start arc length; a curve that needs one piece stays itself, and so does a curve whose location list was
// overridden. The split curves leave the work part. Throws std::invalid_argument, before anything changes, for a
// max_length that is not a positive finite number or a split into more than kMaxCenterlinePieces pieces.
std::vector<CenterlineCurve> SplitCenterlineCurves(const std::vector<CenterlineCurve>& curves, double max_length);

// ---------------------------------------------------------------------------------------------------------------
// Custom features

void DefineCustomFeatureClass(const std::string& class_name);
// A new instance of a defined class. Throws std::invalid_argument for a class that was never defined.
Tag AddCustomFeature(const std::string& class_name);
// Attributes of the instance's custom feature data; setting one replaces an attribute of the same name.
void SetTagAttribute(Tag custom_feature, const std::string& name, Tag value);  // value 0: refers to no object
void SetIntegerAttribute(Tag custom_feature, const std::string& name, int value);
// Removes the instance's custom feature data altogether.
void RemoveFeatureData(Tag custom_feature);
// Replaces the instance's construction or output features, as a declaration in an update would.
void SetConstructionFeatures(Tag custom_feature, const std::vector<Tag>& features);
void SetOutputFeatures(Tag custom_feature, const std::vector<Tag>& features);

struct HandlerRegistration {
  std::string class_name;
  bool pre_update;                          // true for a pre-update handler, false for a post-update handler
  const TovanOpen::BaseCallback* callback;  // the host's own copy
};
std::vector<HandlerRegistration> HandlerRegistrations();

struct UpdateOutcome {
  std::vector<int> pre_update_results;   // one per registered pre-update handler that returned, in order
  std::vector<int> post_update_results;  // likewise for the post-update handlers
  // The text of an exception that left a handler (a host exception's message, a standard exception's what(), or
  // "unknown exception" for any other); the update stops there.
  std::optional<std::string> handler_error;
  std::size_t host_calls = 0;  // host calls made by the handlers during this update
};

// Updates one instance: clears its diagnostics, calls the pre-update handlers, then the post-update handlers. An
// exception that leaves a handler is caught and recorded. At the end, every builder still alive is misuse.
UpdateOutcome UpdateCustomFeature(Tag custom_feature);

struct Diagnostic {
  int code;
  std::string message;
  int type;
};
std::vector<Diagnostic> Diagnostics(Tag feature);

// ---------------------------------------------------------------------------------------------------------------
// Inspection

bool ObjectExists(Tag object);
// The object's host class: "Body", "Curve", "Point", "Direction", "Scalar", "Plane", "Xform",
// "CartesianCoordinateSystem", "DatumPlane", "DatumPlaneFeature", "SectionCurve", "SketchFeature", "Sketch",
// "CustomFeature", "Feature", or a builder's class.
std::string ObjectKind(Tag object);
std::string ObjectName(Tag object);
// The work part's objects of one kind, in creation order.
std::vector<Tag> ObjectsOfKind(const std::string& kind);

std::vector<Tag> ConstructionFeatures(Tag custom_feature);
std::vector<Tag> OutputFeatures(Tag custom_feature);
// Every object ever passed to Update::LogForUpdate, in order.
std::vector<Tag> UpdateMarks();

struct UndoMark {
  unsigned int id;
  int visibility;
  std::string name;
};
std::vector<UndoMark> UndoMarks();

struct PlaneView {
  Point3d origin;
  Vector3d normal;  // unit
};
// The plane of a datum plane feature (or of its DatumPlane object).
PlaneView DescribeDatumPlane(Tag datum_plane_feature);

using geometry::CurveView;
using geometry::LoopView;

struct SectionView {
  std::vector<Tag> bodies;        // the objects to section
  std::vector<Tag> datum_planes;  // the section planes (DatumPlane objects)
  bool body_hidden;
  std::vector<LoopView> loops;  // in model space
};
SectionView DescribeSectionCurve(Tag section_curve_feature);
// The number of curves in the section curve feature's loops, without describing them.
std::size_t CountSectionCurves(Tag section_curve_feature);

// A host curve as the host holds it.
CurveView DescribeCurve(Tag curve);
// A host curve as a segment of the geometry rules, on exactly its geometry and direction: a line, an arc (through its
// point at half its arc length), or a B-spline for any other curve that has an exact B-spline form (B-splines and
// their pieces, Bezier curves, full circles, ellipses). Empty for a curve without one, such as an offset curve.
std::optional<geometry::Segment> DescribeSegment(Tag curve);
// The point of a host curve at that fraction (0 to 1) of its arc length from its start.
Point3d CurvePointAtLengthFraction(Tag curve, double fraction);
// A host curve as a B-spline between its ends: exact for lines, circles, ellipses, Bezier curves and B-splines, within
// 1e-7 mm for any other curve.
geometry::BSplineCurve CurveAsBSpline(Tag curve);
// A point of a host curve and its arc length from the curve's start (mm).
struct CurvePoint {
  Point3d point;
  double arc_length = 0;
};
// The mid-curve point: where the curve meets the plane nearest the middle of its arc length (of several crossings
// the one closest to the middle; of a stretch that lies in the plane its point nearest the middle). For a datum
// plane through the curve's point at half its arc length, that point. Empty when the curve does not meet the plane.
std::optional<CurvePoint> MidCurvePoint(Tag curve, const PlaneView& plane);

struct SketchView {
  std::string name;
  Tag feature = 0;  // its SketchFeature
  // The sketch's coordinate system in model space: a right-handed orthonormal frame.
  Point3d origin;
  Vector3d x_axis;
  Vector3d y_axis;
  Vector3d normal;
  std::vector<LoopView> loops;      // the projected curves, in the sketch's own coordinates (z = 0)
  std::vector<Tag> projected_from;  // the features its projected curves stay tied to (not dumb, fixed copies)
  bool active = false;
};
// The work part's sketches, in creation order.
std::vector<Tag> Sketches();
// Each of them with its SketchFeature and the number of its loops, as DescribeSketch tells them, without the rest.
struct SketchSummary {
  Tag sketch = 0;
  Tag feature = 0;
  std::size_t loops = 0;
};
std::vector<SketchSummary> SketchSummaries();
// Only reads the session: several threads may describe sketches at once while nothing changes the session.
SketchView DescribeSketch(Tag sketch);

// The values the session's sketch preferences hold; a preference never set is std::nullopt.
struct SketchPreferenceValues {
  std::optional<bool> create_inferred_constraints;
  std::optional<bool> continuous_auto_dimensioning;
  std::optional<int> dimension_label;
  std::optional<bool> text_size_fixed;
  std::optional<double> fixed_text_size;
  std::optional<bool> display_parentheses_on_reference_dimensions;
  std::optional<bool> display_reference_geometry;
  std::optional<bool> display_shaded_regions;
  std::optional<bool> find_movable_objects;
  std::optional<double> constraint_symbol_size;
  std::optional<bool> display_object_color;
  std::optional<bool> display_object_name;
  std::optional<bool> edit_dimension_on_creation;
  std::optional<bool> create_dimension_for_typed_values;
  std::optional<bool> section_view;
};
SketchPreferenceValues SketchPreferences();

// ---------------------------------------------------------------------------------------------------------------
// Performance

// When on (the default), a section cuts only the faces whose bounds the plane crosses, each by OCCT's analytic
// intersectors where they give the exact curves and by the section algorithm otherwise; when off, it hands the whole
// body to the section algorithm. The curves are the same either way.
void SetSectionCull(bool enabled);
// Seconds spent inside the geometry kernel's section algorithm since the last reset.
double SectionSeconds();

// ---------------------------------------------------------------------------------------------------------------
// Shapes: the geometry kernel's values behind host objects, for work on the geometry itself that is no host operation
// (such as finding a body's centerline).

// The solid of a body, shared with the host (the kernel's shapes are immutable).
kernel::SolidShape BodyShape(Tag body);
// A new host Curve on exactly the curve's geometry.
Tag AddCurve(const kernel::CurveShape& curve);
// The geometry of a host Curve.
kernel::CurveShape CurveShapeOf(Tag curve);

}  // namespace standin
