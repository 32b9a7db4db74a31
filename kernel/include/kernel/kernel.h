// The stand-in host's geometry kernel: curves, solids, sections, measurements and STEP files on OCCT. This header
// is free of OCCT types; the shapes are immutable values that share their OCCT data and are cheap to copy.
//
// Every function throws KernelError for a failure inside OCCT (with OCCT's message), so that no OCCT exception
// ever leaves the kernel, and std::invalid_argument for unusable input.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "geometry/bspline.h"
#include "host/core_types.h"

namespace kernel {

using TovanOpen::Point3d;
using TovanOpen::Vector3d;

class KernelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A right-handed orthonormal frame: local coordinates (u, v, w) stand for origin + u*x_axis + v*y_axis + w*z_axis.
struct Frame {
  Point3d origin;
  Vector3d x_axis;
  Vector3d y_axis;
  Vector3d z_axis;
};

struct PlaneGeometry {
  Point3d origin;
  Vector3d normal;  // unit
};

// An immutable bounded 3D curve: a line, a circle or circular arc, a B-spline, or any other curve that a CAD file
// holds (ellipses, Bezier curves, offset curves), each on its own exact geometry.
class CurveShape {
 public:
  static CurveShape Line(const Point3d& start, const Point3d& end);
  // The circular arc from start through `through` to end.
  static CurveShape ArcThroughPoints(const Point3d& start, const Point3d& through, const Point3d& end);
  // A B-spline curve that passes geometry::CheckBSpline; throws std::invalid_argument naming the problem otherwise.
  static CurveShape BSpline(const geometry::BSplineCurve& spline);

  // "line", "circle" (a closed circle), "arc" (an open circular arc), "ellipse" (or an arc of one), "bspline",
  // "bezier", "offset" or "curve" (any other kind).
  std::string Kind() const;
  Point3d Start() const;
  Point3d End() const;
  bool Closed() const;
  double Length() const;
  // The point at that fraction (0 to 1) of the curve's arc length from its start.
  Point3d PointAtLengthFraction(double fraction) const;
  // Unit tangent at that fraction of the arc length.
  Vector3d TangentAtLengthFraction(double fraction) const;
  // The stretch of this curve between two fractions of its arc length (0 <= from < to <= 1), on the same exact
  // geometry: a line stays a line, an arc an arc of the same circle, a B-spline the same B-spline, trimmed.
  CurveShape Piece(double from_fraction, double to_fraction) const;

  // A point where the curve meets a plane, and its fraction of the curve's arc length from the start.
  struct Crossing {
    Point3d point;
    double length_fraction;
  };
  // Where the curve meets the plane nearest the middle of its arc length: of several crossings the one whose
  // fraction lies closest to 0.5, of a stretch that lies in the plane its point nearest the middle. Empty when the
  // curve does not meet the plane.
  std::optional<Crossing> CrossingNearestMiddle(const PlaneGeometry& plane) const;
  // The curve as a B-spline of exactly its geometry and direction, from its start to its end: B-splines, Bezier
  // curves, lines, circles and ellipses have one (a conic as a rational B-spline); an offset curve, say, has none.
  std::optional<geometry::BSplineCurve> AsBSpline() const;
  // Circles and arcs only: other curves have no centre and a radius of 0.
  std::optional<Point3d> Center() const;
  double Radius() const;
  // Points from start to end whose chords stay within `chord_tolerance` of the curve.
  std::vector<Point3d> Sample(double chord_tolerance) const;

  // The same curve expressed in the frame's local coordinates, and back.
  CurveShape ToLocal(const Frame& frame) const;
  CurveShape ToModel(const Frame& frame) const;

  struct Impl;
  explicit CurveShape(std::shared_ptr<const Impl> impl);
  const Impl& impl() const { return *impl_; }

 private:
  std::shared_ptr<const Impl> impl_;
};

// Curves joined end to start.
struct Wire {
  std::vector<CurveShape> curves;
  bool closed = false;
  int solid = 0;  // the position of the body's solid that this wire is a section of
};

struct Bounds {
  Point3d min;
  Point3d max;
};

// An immutable solid body (one solid, or several solids kept together as one body).
class SolidShape {
 public:
  static SolidShape Box(const Point3d& min, const Point3d& max);
  // A tube of radii outer_radius > inner_radius >= 0 swept along a chain of open curves of any kind, each starting
  // where the one before ends; an inner radius of 0 makes a solid rod. Its walls along lines are cylinders, along
  // arcs tori, along other curves swept surfaces. A joint whose tangents differ by at most 60 degrees gets a round
  // transition (refused, naming the joint, when the transition does not join into a valid solid). The result
  // passes OCCT's shape check. Throws std::invalid_argument naming the segment or joint (segments counted from 0)
  // for a chain that does not meet, turns more sharply, bends tighter than the outer radius anywhere or comes back
  // onto itself, for a closed segment, and for unusable radii.
  static SolidShape Tube(const std::vector<CurveShape>& centerline, double outer_radius, double inner_radius);
  // All solids of a STEP file, its loose faces and shells sewn (see ReadCadFile), whatever the file's extension.
  // Throws KernelError when the file cannot be read, holds no solid, or has loose faces that do not close.
  static SolidShape ReadStep(const std::string& path);
  // One body holding the solids of all the parts, in order; one part stays itself. Throws std::invalid_argument
  // when there are none.
  static SolidShape Combined(const std::vector<SolidShape>& parts);

  // The same body with every face on a B-spline surface and every edge on a B-spline curve, converted exactly, as
  // CAD files of freeform parts hold them.
  SolidShape ConvertedToBSplines() const;

  Bounds GetBounds() const;
  double Volume() const;
  std::size_t FaceCount() const;
  // The body's solids are numbered from 0 in the order of its shape.
  std::size_t SolidCount() const;
  // The pairs of positions (first < second, in order) of solids whose common volume is not empty: solids that
  // overlap or lie one inside the other, and of solids whose common part OCCT cannot compute. Solids that only touch
  // are not listed.
  std::vector<std::pair<int, int>> OverlappingSolids() const;

  struct Impl;
  explicit SolidShape(std::shared_ptr<const Impl> impl);
  const Impl& impl() const { return *impl_; }

 private:
  std::shared_ptr<const Impl> impl_;
};

enum class SectionMethod {
  // Only the faces whose bounding boxes the plane crosses are cut: a face on a plane, cylinder, cone, sphere or
  // torus met with the plane by OCCT's analytic intersectors and trimmed to the face where that gives the exact
  // curves, a face on any other surface over a rectangular domain traced on the surface to 1e-10 of its size. A
  // solid where that does not apply (a trimmed freeform face, a torus cut obliquely, a plane that holds or touches
  // a face) goes as kCulledBoolean.
  kCulled,
  kCulledBoolean,  // only the faces whose bounding boxes the plane crosses go to the section algorithm
  kWholeBody,      // the whole solid goes to the section algorithm
};

// The curves in which the plane cuts the solid, chained into wires, each solid of the body on its own and its
// wires after those of the solids before it; empty when the plane misses the solid. The wires are closed where
// the plane crosses the solid: curves where it only touches the solid bound no material and are left out.
// Both methods give the same curves.
std::vector<Wire> SectionByPlane(const SolidShape& solid, const PlaneGeometry& plane, SectionMethod method);

// How many faces of the body the plane may cross: those whose boxes it crosses, as a section culls them. Cheap (a
// search of the faces' bounding volume tree), so that the work of many sections can be judged before it is done.
std::size_t FacesCrossedCount(const SolidShape& solid, const PlaneGeometry& plane);

struct WireMeasure {
  double length;
  double area;  // the area a closed wire encloses in the plane normal to `plane_normal` (positive), else 0
};
WireMeasure MeasureWire(const Wire& wire, const Vector3d& plane_normal);

// Triangles that cover the solid's faces, with a unit normal per vertex pointing out of the solid and each
// triangle counterclockwise seen from outside. Each face has vertices of its own; where two faces meet, their
// vertices along the common edge lie at the same places, so the surface has no cracks. A face that runs once round a
// cylinder, cone, sphere or torus between two whole circles of it (a tube's wall) is a grid of rows, each row a circle
// of the surface; every other face goes to OCCT's mesher. The chords along the edges, rows and columns stay within
// chord_tolerance of the faces and turn by at most angle_tolerance (radians) from one to the next; the diagonal of
// a cell of a doubly curved face (a torus, a sphere) strays and turns by up to about the sum of its two sides'.
// The solid is left as it was.
struct Mesh {
  std::vector<Point3d> vertices;
  std::vector<Vector3d> normals;
  std::vector<std::array<std::uint32_t, 3>> triangles;
};
Mesh Tessellate(const SolidShape& solid, double chord_tolerance, double angle_tolerance);

// Wires under one name, written into a STEP file as one product of that name holding them.
struct NamedWires {
  std::string name;
  std::vector<Wire> wires;  // none makes no product
};

// Writes the solids, the curves (as free edges) and the named wires into one STEP file. Throws KernelError.
void WriteStep(const std::string& path, const std::vector<SolidShape>& solids, const std::vector<CurveShape>& curves,
               const std::vector<NamedWires>& named_wires = {});

// ---------------------------------------------------------------------------------------------------------------
// CAD files: STEP (.step, .stp) and IGES (.iges, .igs), the format chosen by the extension in any case.

// Writes the body's solids into a STEP file, each a product of its own named by `names` at its position among the
// body's solids; a solid without a name there ("" or past the end) takes `unnamed`, numbered from 1 where the body
// holds several solids. No other STEP file may be written at the same time. Throws KernelError.
void WriteNamedSolidsStep(const std::string& path, const SolidShape& body, const std::vector<std::string>& names,
                          const std::string& unnamed);

// The same file written by a child process, which begins at once, so that the writing goes on beside whatever this
// process does meanwhile, other STEP files and the body's sections included: the child works on its own copy of
// the process as it was when this object was made (make it where no other thread is at work in the kernel). The
// child says nothing on this process's standard output, and ends with this process.
class ChildStepWriting {
 public:
  ChildStepWriting(const std::string& path, const SolidShape& body, const std::vector<std::string>& names,
                   const std::string& unnamed);
  // Any STEP file at `path` that `write` writes, run in the child on its copy of the process (of the host's model
  // too); `write` throws to say the file could not be written.
  ChildStepWriting(const std::string& path, const std::function<void()>& write);
  // Ends the child and waits for it, when Wait was not called.
  ~ChildStepWriting();
  ChildStepWriting(const ChildStepWriting&) = delete;
  ChildStepWriting& operator=(const ChildStepWriting&) = delete;

  // Waits until the file is written. Throws KernelError with the writer's own message when it could not be written,
  // naming the file when the child ended otherwise. Once only; from any one thread.
  void Wait();

 private:
  std::string path_;
  int pid_ = -1;
  int answer_ = -1;  // the read end of the pipe that brings the child's message
};

// Sets up the STEP translator in this process, once: the STEP writers do it themselves, but a child process that
// writes a STEP file from a copy of this one starts its writing at once where it was done before the child began.
void PrepareStepWriting();

// One STEP file written in parts side by side, each part by a child process of its own (as ChildStepWriting), and
// joined into one file at `path` by Wait (see JoinStepTexts). Each write is given the path of its part, a file of
// the child's own in memory (in a temporary folder where the system has no paths to descriptors), and writes a whole
// STEP file there, throwing to say it could not; a single part is written at `path` itself.
class PartedStepWriting {
 public:
  // `in_memory` false puts the parts in a temporary folder anyway.
  PartedStepWriting(const std::string& path, const std::vector<std::function<void(const std::string&)>>& parts,
                    bool in_memory = true);
  ~PartedStepWriting();
  PartedStepWriting(const PartedStepWriting&) = delete;
  PartedStepWriting& operator=(const PartedStepWriting&) = delete;

  // Waits until every part is written and joins them. Throws KernelError naming `path` when a part could not be
  // written or the file could not be. Once only; from any one thread.
  void Wait();

 private:
  std::string path_;
  std::vector<int> parts_;  // the parts' files, in memory where the system allows; none for a single part
  std::vector<std::string> part_paths_;
  std::string part_folder_;  // the temporary folder of the parts' files where they are not in memory
  std::vector<std::unique_ptr<ChildStepWriting>> writers_;
};

// STEP files written apart, each its writer's own translation with its entities numbered on their own, as the text
// of one file: the first file's header, then the entities of each file in turn, renumbered to follow those before.
// The application context and its protocol definition, of which a file holds one, are written once where the files
// hold the same. Throws KernelError when a text is not an exchange file of that form.
std::string JoinStepTexts(const std::vector<std::string_view>& texts);

// True when the path ends in one of the four CAD file extensions, in any case.
bool IsCadFilePath(const std::string& path);

struct NamedSolid {
  std::string name;  // the name of the product that holds the solid in the file; empty when it has none
  SolidShape solid;
};

// The accuracy of a file's geometry: what the file declares (a STEP file the length uncertainty of its geometric
// representation contexts, the coarsest where they differ; an IGES file the resolution of its global section), in mm
// from the file's unit, and what is used for chaining its free curves, sewing its loose faces and checking joints.
// The used value is the declared one bounded to [kFinestAccuracy, kCoarsestAccuracy]: finer than the chain rules'
// joint gap is finer than the host holds joints anyway, and coarser than a hundredth of a millimetre would join curve
// ends and faces that a pipe part keeps apart (a wall's thickness, a thread's pitch are tenths of a millimetre and
// more). A file that declares nothing is used at kFinestAccuracy.
inline constexpr double kFinestAccuracy = 1e-6;
inline constexpr double kCoarsestAccuracy = 0.01;
struct CadAccuracy {
  std::optional<double> declared;  // mm; none when the file declares nothing usable
  double used = kFinestAccuracy;   // mm
};
// The accuracy used for a declared one (none, zero, negative or not finite count as none).
CadAccuracy AccuracyOf(std::optional<double> declared);

// What a CAD file holds, as the host uses it.
struct CadContents {
  // The file's solids in file order, then the closed solids sewn from its loose faces and shells (sewn solids take
  // the name of the product that held their faces when all came from one, else none).
  std::vector<NamedSolid> solids;
  // Why the file's loose faces and shells make no closed solid (how many free edges are left after sewing, and
  // where), when none of them closes and the file has no solid of its own; else empty.
  std::string unsewn_faces;
  // The shells (and faces on their own) left out because they do not close, while other shells or the file's own
  // solids do, each as a text with its face count and its box, e.g. "an open shell of 2 face(s) within (-11, -6.1,
  // -14.5) to (11, 15, 11.2) does not close (sewing tolerance 0.01 mm)".
  std::vector<std::string> left_out_shells;
  // The edges that bound no face (wires, curve sets, loose edges), each once, in file order and in its own
  // direction.
  std::vector<CurveShape> free_curves;
  // For each free curve, the name of the product that holds it ("" when it has none).
  std::vector<std::string> free_curve_products;
  // The file's accuracy; sewing uses accuracy.used (or an edge's own larger tolerance).
  CadAccuracy accuracy;
  // The distance within which the file's curve ends meet: the accuracy used, or the largest tolerance that reading
  // gave the free curves' vertices where that is larger.
  double tolerance = 0;
};

// The limits of reading one CAD file: a file the reader is still reading after `seconds`, for which it needs more
// than `memory_mb` of memory beyond what the reading process started with, or whose product structure places more than
// `max_solids` solids (a product placed by several instances counts once for each; counted before any is placed) is
// refused, naming the figure, the limit and the option that raises it (when one is given).
struct CadReadLimits {
  double seconds = 120;
  double memory_mb = 4096;
  double max_solids = 200;
  std::string seconds_option;  // e.g. "--max-read-seconds"; "" names none
  std::string memory_option;
  std::string solids_option;
};
// The limits every CAD file reading uses from now on (the defaults above until set).
void SetCadReadLimits(const CadReadLimits& limits);
CadReadLimits CurrentCadReadLimits();

// Reads a CAD file. The reading runs in a child process under CurrentCadReadLimits(), so that a file that crashes
// or exhausts the reader ends only the child. What the reader returns is checked before it is used: the faces the
// file declares must all have come out of the reader, every point, placement, radius, pole, weight and knot of the
// faces' surfaces and the edges' curves must be finite and within the faithful range of 1e8 mm, and every solid
// must close and pass OCCT's shape check. Throws KernelError naming the file, and, for a damaged file, the face or
// edge (with its entity number where the reader tells it) and what is wrong or what the reader said, when it cannot
// be read, is not of its format, is cut short, fails a check, or holds neither a solid nor a face nor a free curve.
CadContents ReadCadFile(const std::string& path);

struct CadFileWriting {
  std::vector<NamedSolid> solids;  // each a product of its own name (STEP) or an entity of that name (IGES)
  std::vector<CurveShape> curves;  // written as free edges
  // Writes the solids' faces as loose faces, without the faces at these positions (in the order of the solid's
  // faces), to stage a body that must be sewn or does not close. Only for STEP: IGES holds faces anyway.
  bool faces_only = false;
  std::vector<std::size_t> omitted_faces;
  // The accuracy the file declares, in mm (STEP: the length uncertainty of its contexts, IGES: its resolution); by
  // default the writer's own, from the shapes' tolerances.
  std::optional<double> accuracy;
};

// Writes a CAD file. Throws KernelError.
void WriteCadFile(const std::string& path, const CadFileWriting& contents);

// ---------------------------------------------------------------------------------------------------------------
// Centerline paths: free curves chained end to end, and cut into pieces of equal arc length.

// One chain of curves, each starting where the one before ends (within the tolerance it was chained with).
struct CurvePath {
  std::vector<CurveShape> curves;
  bool closed = false;  // the last curve ends where the first starts
};

// A point where three or more curve ends meet.
struct BranchPoint {
  Point3d point;                   // the mean of the curve ends that meet there
  std::vector<std::size_t> paths;  // the paths that start or end there, ascending
};

struct ChainedCurves {
  // Ordered by the position of each path's first curve in the input; that curve keeps its own direction, the others
  // are turned to run head to tail with it.
  std::vector<CurvePath> paths;
  std::vector<BranchPoint> branch_points;
};

// Joins curves whose ends lie within `tolerance` into paths. Paths end at a free end and where three or more curve
// ends meet. Throws std::invalid_argument with both curves (counted from 0), the distance and the tolerance for two
// ends of different curves that lie farther apart than the tolerance but within kNearMissFraction of the shorter
// curve's length: a joint that misses.
ChainedCurves ChainCurves(const std::vector<CurveShape>& curves, double tolerance);

inline constexpr double kNearMissFraction = 0.01;

// Where a chain of curves first leaves a body: the curve (counted from 0) and the point.
struct PointOutside {
  std::size_t curve = 0;
  Point3d point;
};
// The first sample point of the curves (each at 17 points evenly along its arc length, ends included) that lies outside
// the body's material and outside its bores: a point is within the body when it lies in a solid (or on it within
// `tolerance`), or when rays from it in eight directions normal to the curve all meet the body, as they do from the
// centerline inside a tube's bore. Nothing when every point is within the body.
std::optional<PointOutside> FirstPointOutside(const std::vector<CurveShape>& curves, const SolidShape& body,
                                              double tolerance);

// Where the body ends ahead of a point inside it: from `point` along the unit `direction` to where the ray leaves the
// body's material for the last time within reach, as from a centerline's end at the centre of a domed end to the
// dome's apex. The point lies in the material (a rod) or in a bore (a tube) with material all round it; the reach is
// one and a half times the body's radius there, the farthest that rays normal to `direction` travel before they leave
// the material. Nothing when the point lies on the body's boundary or outside it, when material does not surround it,
// or when the body does not end within reach (an open bore, or another stretch of the body ahead).
std::optional<Point3d> EndOfBodyAhead(const SolidShape& body, const Point3d& point, const Vector3d& direction,
                                      double tolerance);

// The fewest pieces of equal arc length, none longer than max_length, into which the curve splits: at least 1.
// A length within a relative 1e-9 of a whole number of max_length counts as that number. The result is a double so
// that a count too large for any limit still compares; throws std::invalid_argument unless max_length is positive
// and finite.
double PieceCount(const CurveShape& curve, double max_length);

// The curve as a B-spline curve between its ends, in its direction: exact for lines, circles, ellipses, Bezier
// curves and B-splines (rational where a conic needs it); any other curve is approximated within 1e-7 mm.
geometry::BSplineCurve BSplineOf(const CurveShape& curve);

// The curve cut into `pieces` consecutive pieces of equal arc length; each piece is the curve's own geometry on a
// narrower parameter range, never an approximation. One piece gives the curve itself.
std::vector<CurveShape> SplitByArcLength(const CurveShape& curve, std::size_t pieces);

}  // namespace kernel
