// One run of the plug-in on a model in the stand-in host: registration, the model built in the host, every
// instance updated pass after pass, and what the host holds afterwards.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "analysis/section_analysis.h"
#include "analysis/section_metrics.h"
#include "input/model_file.h"
#include "run/bend_data.h"
#include "run/centerline_comparison.h"
#include "run/centerline_ends.h"
#include "run/extracted_centerlines.h"
#include "run/fail_at.h"
#include "run/plugin_library.h"
#include "run/progress_report.h"
#include "standin/driver.h"

namespace runner {

// The section figures that a run's results hold, as the analysis computes them.
using analysis::BoreFigures;
using analysis::LoopFigures;
using analysis::Point2;
using analysis::RegionMode;
using analysis::RegionRule;
using analysis::SecondMoments;
using analysis::SectionFigures;
using analysis::SectionMetrics;
using analysis::WallThickness;

inline constexpr char kGeneratorClass[] = "TovanOpen::CustomFeature::CenterlineExtractionSketchGenerator";

struct RunResult;

// The sketches of the instances, in the instances' order (at most one each, as the final state takes them), and how
// many loops they hold in all.
struct InstanceSketches {
  std::vector<standin::Tag> sketches;
  std::vector<std::size_t> loop_counts;  // of each sketch, in the same order
  std::size_t loops = 0;
};

struct RunOptions {
  int updates = 2;
  // Which loops of each section are its region. The tube rule's radius is each instance's own (see
  // InstanceResult::tube_radius); a radius set here is used where an instance has none.
  RegionRule region{RegionMode::kTube, std::nullopt};
  std::optional<FailAt> fail_at;
  // Receives "pass<TAB>instance<TAB>Class::Operation<TAB>arguments<TAB>receiver" lines; the receiver is the called
  // object's tag as #tag, or "-" for a static function or a vector routine.
  std::ostream* trace = nullptr;
  // Told as the body is made, after each instance update and as the final state is gathered.
  ProgressReport progress;
  BendDataOptions bends;  // the minimum straight and the limits of the sections on bends
  // The body's own centerline extracted beside the given one and compared with it; the extracted curves are not
  // added to the host.
  bool compare_extracted = false;
  standin::CadReadLimits cad_limits;  // of reading the CAD files of the body and the centerline
  // The most segments (one instance each) a run makes, checked before the body is made and again after the split;
  // refused past it naming --max-instances.
  double max_instances = 10000;
  // The most poles of a B-spline segment of the model, checked before anything is made; refused past it naming
  // --max-poles.
  double max_poles = 10000;
  // The most faces of the body that one segment's section plane may cross (as the section culls them), checked for
  // every segment before any update; refused past it naming --max-faces-per-plane.
  double max_faces_per_plane = 100000;
  // Called once the body is made, before its centerline is found or split and before the first update pass. The body
  // is not changed after, so that what is made of the body alone can be written from then on while the run goes on
  // (and given up when the run is refused later).
  std::function<void(const RunResult&)> body_ready;
  // Called once the passes are done, before their outcome is described; the host's model is not changed after, so
  // that what is made of the sketches alone can be written from then on.
  std::function<void(const InstanceSketches&)> sketches_ready;
};

struct PassResult {
  int pass = 0;
  double seconds = 0;
  std::size_t host_calls = 0;
  std::size_t features_created = 0;
};

struct DatumPlaneResult {
  std::string name;
  standin::Point3d point{};  // the mid-curve point the plane passes through
  standin::Vector3d normal{};
};

struct SectionCurveResult {
  std::string name;
  std::size_t curves = 0;
};

struct SketchResult {
  standin::Tag tag = 0;
  standin::SketchView view;
  Point2 mid_point;  // the datum plane's mid-curve point in sketch coordinates
  SectionFigures figures;
  SectionMetrics metrics;
  // The angle between the plane's normal and the centerline's tangent at the mid-curve point; none without a
  // datum plane or on a segment of zero length.
  std::optional<double> obliqueness_deg;
};

struct InstanceResult {
  std::size_t index = 0;
  // The segment as the model gives it; for a piece of a split curve or a curve of a CAD file, as the host holds it
  // (an arc's through point at half its arc length).
  Segment segment;
  std::size_t centerline = 0;  // which centerline the segment lies on, from 0
  double arc_length = 0;       // of the segment's mid-curve point, from the start of its centerline (mm)
  // The tube's outer radius around the segment, where the run knows it (a tube made from the model), for the tube
  // region rule; without it the rule takes the radius from the nearest sections of the same centerline whose region
  // encloses the point.
  std::optional<double> tube_radius;
  // The position of the body's solid that the segment's centerline runs in, where the run knows it (a centerline it
  // extracted): the section's region is then taken from that solid's loops alone.
  std::optional<int> solid;
  // What each handler returned, one entry per pass; empty when the handler did not return.
  std::vector<std::optional<int>> pre_update;
  std::vector<std::optional<int>> post_update;
  std::optional<std::string> handler_error;  // the first non-host exception that left a handler, in any pass
  std::vector<std::string> diagnostics;      // of the last pass (the host clears them as each update starts)
  std::vector<std::vector<std::string>> diagnostics_by_pass;
  // The listing-window lines written while this instance was updated, one list per pass: the runner updates one
  // instance at a time, so every line written during an update is that instance's report.
  std::vector<std::vector<std::string>> listing_window_by_pass;
  std::vector<std::string> warnings;
  std::optional<DatumPlaneResult> datum_plane;
  std::optional<SectionCurveResult> section_curve;
  std::optional<SketchResult> sketch;
  std::optional<InstanceShape> shape;  // the centerline's shape at the mid-curve point

  // Complete: a sketch, no diagnostic and no listing-window line in any pass, no handler error, no warning, every
  // handler result 0.
  bool Complete() const;
};

// A feature of the plug-in's kinds that no instance declares: a fault stopped an update after the feature was made
// and before its declaration.
struct OrphanFeature {
  standin::Tag tag = 0;
  std::string kind;  // "DatumPlaneFeature", "SectionCurve" or "SketchFeature"
  std::string name;
  std::string sketch;  // the sketch's name, for a sketch feature
};

// A cut more oblique than this, in degrees, is warned of.
inline constexpr double kMaxObliquenessDeg = 5;
// The pieces the run cuts a curve into itself are no more oblique than this, in degrees.
inline constexpr double kMaxPieceObliquenessDeg = 1;

// What is wrong with the instance's section although the plug-in reported nothing: an empty section, no sketch, no
// closed loop around the segment, a broken ring, a cut more than kMaxObliquenessDeg oblique, open loops, and loops
// of two of the body's solids that `overlapping` (pairs of solid positions, as standin::OverlappingSolids gives them)
// says overlap.
std::vector<std::string> SectionWarnings(const InstanceResult& result,
                                         const std::vector<std::pair<int, int>>& overlapping = {});

struct RunResult {
  std::string plugin;
  int register_code = 0;
  int unload_policy = 0;
  standin::Tag body = 0;
  std::vector<standin::CadSolid> solids;  // the CAD file's solids that the body holds; none for a body made in code
  // Centerlines of a CAD file's free curves that leave the body, left out (numbered as in the file); their curves
  // are no centerline of the body.
  std::vector<LeavingCenterline> leaving_centerlines;
  // Straight stretches that carry a centerline on from an open end to where the body ends (a domed end whose
  // centerline stops at the dome's centre), sectioned with the rest.
  std::vector<CenterlineExtension> extensions;
  // The CAD file's accuracy (the body's file, else the centerline's); none when no CAD file was read.
  std::optional<standin::CadAccuracy> accuracy;
  // The body file's shells that do not close and were left out, each with its face count and box.
  std::vector<std::string> left_out;
  std::size_t centerline_count = 1;
  std::vector<standin::CenterlineBranchPoint> branch_points;  // where three or more of a CAD file's curves meet
  // The centerlines found in the body, when the model gave none; their curves are the instances' centerlines.
  std::optional<ExtractedCenterlines> extracted;
  std::vector<PassResult> passes;
  std::vector<InstanceResult> instances;
  std::vector<std::string> listing_window;  // every line, the registration's included
  std::vector<standin::MessageBoxRecord> message_boxes;
  std::vector<std::string> misuse;
  std::vector<OrphanFeature> orphans;
  // The planned fault, if any, how often its operation was called in the run, and whether the host raised it.
  std::optional<FailAt> fail_at;
  std::size_t fail_at_calls = 0;
  bool fail_at_raised = false;
  std::string fail_at_unfired;  // the host's reason why the planned fault did not fire
  BendData bends;               // the bend tables, the centerlines' shapes and the sections on bends
  std::optional<CenterlineComparisons> comparison;  // the given centerlines against the body's own, when asked for

  bool FaultRaised() const { return fail_at && fail_at_raised; }

  // 0 when every instance is complete, the listing window is empty, every feature is declared, a planned fault was
  // raised, no shell of the body's file and no chain of its curves was left out, the host saw no misuse and no straight
  // is shorter than a minimum straight asked for, else 1.
  int ExitStatus() const;
};

// Runs the plug-in on the model. Throws ModelError (naming the model file and the body, centerline or
// max_segment_length field) when the host cannot build the model, and (naming --compare-extracted) when a comparison
// is asked for of a centerline that is itself extracted or of a body that gives none, before any update.
RunResult RunModel(const Model& model, PluginLibrary& plugin, const RunOptions& options);

}  // namespace runner
