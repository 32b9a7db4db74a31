#include "run/model_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "analysis/centerline_position.h"
#include "geometry/chain_rules.h"
#include "run/parallel_for.h"
#include "run/silenced_stdout.h"

namespace runner {
namespace {

using analysis::AnalyseSection;
using analysis::CenterlinePosition;
using analysis::LocateOnCenterline;
using analysis::MeasureSection;
using analysis::ObliquenessDegrees;
using analysis::RegionWarnings;
using analysis::SegmentMiddle;
using analysis::SketchFrame;
using analysis::ToSketchCoordinates;
using standin::Tag;

const char* const kFeatureKinds[] = {"DatumPlaneFeature", "SectionCurve", "SketchFeature"};

std::size_t CountFeatures() {
  std::size_t count = 0;
  for (const char* kind : kFeatureKinds) count += standin::ObjectsOfKind(kind).size();
  return count;
}

standin::Point3d ToPoint(const Vec3& p) { return {p[0], p[1], p[2]}; }
Vec3 ToVec3(const standin::Point3d& p) { return {p.X, p.Y, p.Z}; }
Vec3 ToVec3(const standin::Vector3d& v) { return {v.X, v.Y, v.Z}; }

// The sketch's coordinate system, as the section figures take it.
SketchFrame FrameOf(const standin::SketchView& sketch) {
  return {ToVec3(sketch.origin), ToVec3(sketch.x_axis), ToVec3(sketch.y_axis)};
}

// The text of a failure in a CAD file, without the file's name when the model is that file, since the message names
// it already.
std::string CadDetail(const Model& model, const std::string& what) {
  const std::string prefix = model.source + ": ";
  return what.rfind(prefix, 0) == 0 ? what.substr(prefix.size()) : what;
}

// The curves of a model's centerline in the host, in order along each centerline.
struct HostCenterlines {
  std::vector<standin::CenterlineCurve> curves;
  std::vector<Segment> segments;  // per curve, the segment it stands for
  std::size_t count = 0;
  std::vector<standin::CenterlineBranchPoint> branch_points;
  std::optional<standin::CadAccuracy> accuracy;  // the CAD file's that gave the curves
};

// The segment that a host curve holds: a line, an arc through its point at half its arc length, or a B-spline (an
// offset or other curve without an exact B-spline form as one within 1e-7 mm).
Segment SegmentOf(const standin::CenterlineCurve& curve) {
  if (const std::optional<Segment> segment = standin::DescribeSegment(curve.curve)) return *segment;
  return geometry::BSplineSegment(standin::CurveAsBSpline(curve.curve));
}

// What making the body is, for the progress line: a tube's sweep takes a while on a long centerline.
std::string BodyActivity(const Model& model, std::size_t curves) {
  if (std::holds_alternative<TubeBody>(model.body)) {
    return "making the tube along " + std::to_string(curves) + " curves";
  }
  return std::holds_alternative<BoxBody>(model.body) ? "making the box" : "reading the STEP body";
}

// A host curve for the segment. A line of zero length becomes a curve whose location list has both ends at the
// same point, which is how a degenerate curve reaches the plug-in.
Tag AddSegmentCurve(const Model& model, std::size_t index) {
  const Segment& segment = model.centerline[index];
  try {
    if (segment.kind == Segment::Kind::kLine && SegmentLength(segment) == 0) {
      const standin::Point3d at = ToPoint(segment.start);
      const Tag curve = standin::AddLine(at, {at.X + 1, at.Y, at.Z});
      standin::OverrideLocations(curve, {{0, at}, {0, at}});
      return curve;
    }
    return standin::AddCurve(segment);
  } catch (const std::exception& error) {
    throw ModelError(model.source, "centerline[" + std::to_string(index) + "]", error.what());
  }
}

HostCenterlines AddCenterlines(const Model& model) {
  HostCenterlines result;
  if (!model.centerline_file) {
    double along = 0;
    for (std::size_t i = 0; i < model.centerline.size(); ++i) {
      const double length = SegmentLength(model.centerline[i]);
      result.curves.push_back(standin::CenterlineCurve{AddSegmentCurve(model, i), 0, along, length});
      result.segments.push_back(model.centerline[i]);
      along += length;
    }
    result.count = 1;
    return result;
  }
  standin::CadCenterlines read;
  try {
    const SilencedStdout silenced;
    read = standin::AddCadCenterlines(model.centerline_file->path.string());
  } catch (const std::invalid_argument& error) {
    // The file's curves do not chain into a centerline; the body's own centerline may still be found.
    throw ModelError(model.source, model.centerline_file->field,
                     CadDetail(model, error.what()) +
                         "; give --centerline extract to take the body's own centerline instead of the file's curves");
  } catch (const std::exception& error) {
    throw ModelError(model.source, model.centerline_file->field, CadDetail(model, error.what()));
  }
  result.accuracy = read.accuracy;
  result.curves = read.curves;
  result.count = read.centerline_count;
  result.branch_points = read.branch_points;
  for (const standin::CenterlineCurve& curve : result.curves) result.segments.push_back(SegmentOf(curve));
  return result;
}

// The centerlines found in the body, one per solid, when the model asks for that or its CAD file holds no curve for
// one. A body that is no tube is refused with the reason, naming the field or option that asked for extraction.
HostCenterlines CenterlineFromBody(const Model& model, Tag body, RunResult& run) {
  ExtractedCenterlines found;
  try {
    found = ExtractBodyCenterlines(body);
  } catch (const std::exception& error) {
    if (model.extract_centerline) throw ModelError(model.source, model.extract_centerline_origin, error.what());
    throw ModelError(model.source, model.centerline_file->field,
                     model.centerline_file->path.string() + " has no centerline curve, and " + error.what());
  }
  HostCenterlines result;
  result.curves = found.curves;
  result.count = found.centerlines.size();
  for (const standin::CenterlineCurve& curve : result.curves) result.segments.push_back(SegmentOf(curve));
  run.extracted = std::move(found);
  return result;
}

// The given centerlines against the body's own, found in the body's shape without adding anything to the host.
CenterlineComparisons CompareWithBody(const Model& model, const HostCenterlines& centerlines, Tag body,
                                      const RunOptions& options) {
  const char* const field = "--compare-extracted";
  CenterlineComparisons comparison;
  try {
    comparison.paths = ComparedPaths(extraction::ExtractCenterlines(standin::BodyShape(body)));
  } catch (const std::exception& error) {
    // The extraction's advice to give the centerline instead does not apply: it is given.
    std::string reason = error.what();
    reason = reason.substr(0, reason.find("; give the centerline instead"));
    throw ModelError(model.source, field, "the body's own centerline cannot be found: " + reason);
  }
  comparison.centerlines = CompareCenterlines(
      CenterlineChains(centerlines.curves, centerlines.segments, centerlines.count), comparison.paths, options.bends);
  return comparison;
}

// The tube swept along the one centerline: along a CAD file's curves it follows the host curves themselves, along
// the model's segments it follows them without the lines of zero length, which add nothing to the sweep.
Tag AddTubeBody(const Model& model, const HostCenterlines& centerlines, const TubeBody& body) {
  if (centerlines.count != 1) {
    throw ModelError(
        model.source, "body.tube",
        "a tube is swept along one centerline, and the centerline file holds " + std::to_string(centerlines.count));
  }
  try {
    if (model.centerline_file) {
      std::vector<Tag> curves;
      for (const standin::CenterlineCurve& curve : centerlines.curves) curves.push_back(curve.curve);
      return standin::AddTubeAlongCurves(curves, body.outer_radius, body.inner_radius);
    }
    std::vector<Segment> path;
    for (const Segment& segment : centerlines.segments) {
      if (SegmentLength(segment) > 0) path.push_back(segment);
    }
    return standin::AddTube(path, body.outer_radius, body.inner_radius);
  } catch (const std::exception& error) {
    throw ModelError(model.source, "body.tube", std::string("cannot sweep the tube: ") + error.what());
  }
}

Tag AddBoxBody(const Model& model, const BoxBody& body) {
  try {
    return standin::AddBox(ToPoint(body.min), ToPoint(body.max));
  } catch (const std::exception& error) {
    throw ModelError(model.source, "body.box", std::string("cannot make the box: ") + error.what());
  }
}

// The body read from a CAD file; the solids it picked are kept in `run`.
Tag AddStepBody(const Model& model, const StepBody& body, RunResult& run) {
  try {
    const SilencedStdout silenced;
    const standin::CadBody cad = standin::AddCadBody(body.path.string(), body.solids);
    run.solids = cad.solids;
    run.accuracy = cad.accuracy;
    run.left_out = cad.left_out;
    return cad.body;
  } catch (const std::exception& error) {
    throw ModelError(model.source, body.field, CadDetail(model, error.what()));
  }
}

Tag AddBody(const Model& model, const HostCenterlines& centerlines, RunResult& run) {
  return std::visit(
      [&](const auto& body) -> Tag {
        using Kind = std::decay_t<decltype(body)>;
        if constexpr (std::is_same_v<Kind, TubeBody>) {
          return AddTubeBody(model, centerlines, body);
        } else if constexpr (std::is_same_v<Kind, BoxBody>) {
          return AddBoxBody(model, body);
        } else {
          return AddStepBody(model, body, run);
        }
      },
      model.body);
}

void WriteTrace(std::ostream* trace, int pass, const std::string& instance) {
  if (trace == nullptr) return;
  for (const standin::CallRecord& record : standin::CallLog()) {
    *trace << pass << '\t' << instance << '\t' << record.operation << '\t' << record.arguments << '\t';
    if (record.object == 0) {
      *trace << '-';
    } else {
      *trace << '#' << record.object;
    }
    *trace << '\n';
  }
}

std::optional<int> FirstResult(const std::vector<int>& results) {
  if (results.empty()) return std::nullopt;
  return results.front();
}

std::vector<std::string> DiagnosticTexts(Tag instance) {
  std::vector<std::string> texts;
  for (const standin::Diagnostic& diagnostic : standin::Diagnostics(instance)) texts.push_back(diagnostic.message);
  return texts;
}

// Every sketch of the work part described once, by the tag of its sketch feature.
struct DescribedSketch {
  Tag sketch;
  standin::SketchView view;
};
std::unordered_map<Tag, DescribedSketch> DescribeSketchesByFeature() {
  // Describing a sketch samples its freeform curves finely, which is most of the work, so the sketches are described
  // on several threads; nothing changes the session meanwhile.
  const std::vector<Tag> tags = standin::Sketches();
  std::vector<standin::SketchView> views(tags.size());
  ParallelFor(tags.size(), [&](std::size_t i) { views[i] = standin::DescribeSketch(tags[i]); });
  std::unordered_map<Tag, DescribedSketch> sketches;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    const Tag feature = views[i].feature;
    sketches.emplace(feature, DescribedSketch{tags[i], std::move(views[i])});
  }
  return sketches;
}

// The instance's final state as the host holds it; its sketch's description is moved out of `sketches`. A host
// read: on the thread that runs the session.
// An instance's sketch: the first of its output features that is a sketch feature and that `take` takes (one that
// is a sketch of the work part not taken by an instance before).
template <typename Take>
void TakeInstanceSketch(Tag instance, Take take) {
  for (const Tag feature : standin::OutputFeatures(instance)) {
    if (standin::ObjectKind(feature) == "SketchFeature" && take(feature)) return;
  }
}

void CollectFinalState(InstanceResult& result, Tag instance, std::unordered_map<Tag, DescribedSketch>& sketches) {
  result.diagnostics = DiagnosticTexts(instance);
  for (const Tag feature : standin::ConstructionFeatures(instance)) {
    const std::string kind = standin::ObjectKind(feature);
    if (kind == "DatumPlaneFeature" && !result.datum_plane) {
      const standin::PlaneView plane = standin::DescribeDatumPlane(feature);
      result.datum_plane = DatumPlaneResult{standin::ObjectName(feature), plane.origin, plane.normal};
    } else if (kind == "SectionCurve" && !result.section_curve) {
      result.section_curve = SectionCurveResult{standin::ObjectName(feature), standin::CountSectionCurves(feature)};
    }
  }
  TakeInstanceSketch(instance, [&](Tag feature) {
    const auto described = sketches.find(feature);
    if (described == sketches.end()) return false;
    SketchResult found;
    found.tag = described->second.sketch;
    found.view = std::move(described->second.view);
    sketches.erase(described);
    result.sketch = std::move(found);
    return true;
  });
}

InstanceSketches SketchesOfInstances(const std::vector<Tag>& instances) {
  std::unordered_map<Tag, standin::SketchSummary> by_feature;
  for (const standin::SketchSummary& sketch : standin::SketchSummaries()) by_feature.emplace(sketch.feature, sketch);
  InstanceSketches result;
  for (const Tag instance : instances) {
    TakeInstanceSketch(instance, [&](Tag feature) {
      const auto summary = by_feature.find(feature);
      if (summary == by_feature.end()) return false;
      result.sketches.push_back(summary->second.sketch);
      result.loop_counts.push_back(summary->second.loops);
      result.loops += summary->second.loops;
      by_feature.erase(summary);
      return true;
    });
  }
  return result;
}

// The instance's region rule: the run's, with the tube rule's radius the instance's own where it has one.
RegionRule RuleFor(const RegionRule& region, const InstanceResult& result) {
  RegionRule rule = region;
  if (rule.mode == RegionMode::kTube && result.tube_radius) rule.radius = result.tube_radius;
  return rule;
}

// The figures of the instance's section, from its collected final state alone, so that instances can be measured
// on several threads.
void AnalyseFinalState(const RegionRule& rule, InstanceResult& result) {
  if (!result.sketch) return;
  SketchResult& sketch = *result.sketch;
  sketch.mid_point =
      result.datum_plane ? ToSketchCoordinates(FrameOf(sketch.view), ToVec3(result.datum_plane->point)) : Point2{};
  sketch.figures = AnalyseSection(sketch.view.loops, sketch.mid_point, rule, result.solid);
  sketch.metrics = MeasureSection(sketch.view.loops, sketch.figures, sketch.mid_point);
}

// Half the largest caliper of the region's outer loops, for a section whose region encloses the point: the tube's
// outer radius there.
std::optional<double> EnclosedRadius(const InstanceResult& result) {
  if (!result.sketch) return std::nullopt;
  const SectionFigures& figures = result.sketch->figures;
  if (!figures.has_region || figures.flags.broken || figures.distance != 0) return std::nullopt;
  return result.sketch->metrics.max_caliper / 2;
}

// For a tube-rule section around which no loop encloses the point and whose radius is not known, the larger radius
// of the nearest section before and the nearest after it on the same centerline whose region encloses the point;
// the instances lie in order along their centerlines.
std::vector<std::optional<double>> NeighbourRadii(const std::vector<InstanceResult>& instances) {
  const std::size_t n = instances.size();
  std::vector<std::optional<double>> enclosed(n);
  for (std::size_t i = 0; i < n; ++i) enclosed[i] = EnclosedRadius(instances[i]);
  std::vector<std::optional<double>> radii(n);
  for (std::size_t i = 0; i < n; ++i) {
    const InstanceResult& result = instances[i];
    if (!result.sketch || !result.sketch->figures.flags.broken || result.sketch->figures.radius > 0) continue;
    std::optional<double> found;
    for (std::size_t j = i; j-- > 0 && instances[j].centerline == result.centerline;) {
      if (enclosed[j]) {
        found = enclosed[j];
        break;
      }
    }
    for (std::size_t j = i + 1; j < n && instances[j].centerline == result.centerline; ++j) {
      if (enclosed[j]) {
        found = found ? std::max(*found, *enclosed[j]) : *enclosed[j];
        break;
      }
    }
    radii[i] = found;
  }
  return radii;
}

// The angle between the datum plane's normal and the centerline's tangent where the plane meets it; on a line or an
// arc the arc length so far, the piece's middle, becomes that of that point.
void LocateOnSegment(InstanceResult& result) {
  if (!result.datum_plane) return;
  const std::vector<Segment> piece{result.segment};
  const CenterlinePosition position = LocateOnCenterline(piece, 0, ToVec3(result.datum_plane->point));
  if (result.segment.kind != Segment::Kind::kBSpline) {
    result.arc_length += position.arc_length - SegmentMiddle(piece, 0).arc_length;
  }
  const Vec3& t = position.tangent;
  if (result.sketch && (t[0] != 0 || t[1] != 0 || t[2] != 0)) {
    result.sketch->obliqueness_deg = ObliquenessDegrees(ToVec3(result.datum_plane->normal), t);
  }
}

// The figures of every instance's section: the tube rule's radius, where an instance has none, comes from the
// sections of its centerline that the first analysis finds whole.
void MeasureFinalStates(const RegionRule& region, std::vector<InstanceResult>& instances,
                        const std::vector<std::pair<int, int>>& overlapping) {
  ParallelFor(instances.size(), [&](std::size_t i) { AnalyseFinalState(RuleFor(region, instances[i]), instances[i]); });
  if (region.mode == RegionMode::kTube) {
    const std::vector<std::optional<double>> radii = NeighbourRadii(instances);
    ParallelFor(instances.size(), [&](std::size_t i) {
      if (!radii[i]) return;
      RegionRule rule = region;
      rule.radius = radii[i];
      AnalyseFinalState(rule, instances[i]);
    });
  }
  ParallelFor(instances.size(), [&](std::size_t i) {
    LocateOnSegment(instances[i]);
    instances[i].warnings = SectionWarnings(instances[i], overlapping);
  });
}

// The obliqueness of the plane normal to a piece's chord through its point at half its arc length: 0 for a line,
// and for an arc, whose chord is parallel to its tangent there.
double ChordObliquenessDegrees(const standin::CenterlineCurve& piece) {
  const Segment segment = SegmentOf(piece);
  if (segment.kind != Segment::Kind::kBSpline) return 0;
  const geometry::Vec3 chord = geometry::Sub(segment.end, segment.start);
  const Vec3 middle = ToVec3(standin::CurvePointAtLengthFraction(piece.curve, 0.5));
  const Vec3 tangent = LocateOnCenterline({segment}, 0, middle).tangent;
  if (geometry::Norm(chord) == 0 || geometry::Norm(tangent) == 0) return 0;
  return ObliquenessDegrees(chord, tangent);
}

// The most halvings of one curve that keeping the cuts normal may take: 2^12 pieces.
constexpr int kMaxHalvings = 12;

// The piece, halved again and again where a half's chord-normal plane would be more than kMaxPieceObliquenessDeg
// off the tangent at its middle.
void AddNormalPieces(const standin::CenterlineCurve& piece, int halvings, std::vector<standin::CenterlineCurve>& out) {
  if (halvings >= kMaxHalvings || ChordObliquenessDegrees(piece) <= kMaxPieceObliquenessDeg) {
    out.push_back(piece);
    return;
  }
  for (const standin::CenterlineCurve& half : standin::SplitCenterlineCurves({piece}, piece.length / 2)) {
    AddNormalPieces(half, halvings + 1, out);
  }
}

// The centerline curves cut into pieces no longer than the model's maximum segment length, when it sets one; where
// the run chooses the pieces (that length, or a centerline it extracted), each is cut further until the plane normal
// to its chord is within kMaxPieceObliquenessDeg of normal to the curve. A given curve is otherwise kept whole.
std::vector<standin::CenterlineCurve> SplitSegments(const Model& model, const HostCenterlines& centerlines,
                                                    bool extracted) {
  std::vector<standin::CenterlineCurve> pieces = centerlines.curves;
  if (model.max_segment_length) {
    try {
      pieces = standin::SplitCenterlineCurves(centerlines.curves, *model.max_segment_length);
    } catch (const std::invalid_argument& error) {
      throw ModelError(model.source, model.max_segment_length_origin, error.what());
    }
  } else if (!extracted) {
    return pieces;
  }
  std::vector<standin::CenterlineCurve> normal;
  for (const standin::CenterlineCurve& piece : pieces) AddNormalPieces(piece, 0, normal);
  return normal;
}

// One custom feature instance per segment, with its attributes set, and its result started in `run`. A curve that
// was not split keeps the segment it stands for; a piece is described as the host holds it.
std::vector<Tag> AddInstances(const HostCenterlines& centerlines, const std::vector<standin::CenterlineCurve>& segments,
                              RunResult& run) {
  std::map<Tag, const Segment*> whole_segments;
  for (std::size_t i = 0; i < centerlines.curves.size(); ++i) {
    whole_segments[centerlines.curves[i].curve] = &centerlines.segments[i];
  }
  std::vector<Tag> instances;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const standin::CenterlineCurve& segment = segments[i];
    const Tag instance = standin::AddCustomFeature(kGeneratorClass);
    standin::SetTagAttribute(instance, "SelectedBodies", run.body);
    standin::SetTagAttribute(instance, "SegmentAttributeName", segment.curve);
    standin::SetIntegerAttribute(instance, "SegmentIndexAttributeName", static_cast<int>(i));
    instances.push_back(instance);
    InstanceResult result;
    result.index = i;
    const auto whole = whole_segments.find(segment.curve);
    result.segment = whole != whole_segments.end() ? *whole->second : SegmentOf(segment);
    result.centerline = segment.centerline;
    result.arc_length = segment.start_arc_length + segment.length / 2;
    run.instances.push_back(std::move(result));
  }
  return instances;
}

// Counts the calls of the planned fault's operation in the call log, which is emptied before each update, so that
// they add up as the run goes.
void CountFailAtCalls(RunResult& run) {
  if (run.fail_at) run.fail_at_calls += standin::CountCalls(run.fail_at->operation);
}

// Updates the instance at `index` in a pass and records what the update did in its result; `listed` is the number of
// listing window lines seen so far. Returns the number of host calls the update made.
std::size_t UpdateInstance(std::size_t index, Tag instance, int pass, const RunOptions& options, RunResult& run,
                           std::size_t& listed) {
  InstanceResult& result = run.instances[index];
  standin::ClearCallLog();
  standin::UpdateOutcome outcome;
  try {
    outcome = standin::UpdateCustomFeature(instance);
  } catch (const std::exception& error) {
    // The host itself refused the update; the instance is reported as if a handler had failed.
    outcome.handler_error = std::string("update refused by the host: ") + error.what();
    outcome.host_calls = standin::CallLog().size();
  }
  WriteTrace(options.trace, pass, std::to_string(index));
  CountFailAtCalls(run);
  result.diagnostics_by_pass.push_back(DiagnosticTexts(instance));
  result.listing_window_by_pass.push_back(standin::ListingWindowLines(listed));
  listed += result.listing_window_by_pass.back().size();
  result.pre_update.push_back(FirstResult(outcome.pre_update_results));
  result.post_update.push_back(FirstResult(outcome.post_update_results));
  if (outcome.handler_error && !result.handler_error) {
    result.handler_error = "pass " + std::to_string(pass) + ": " + *outcome.handler_error;
  }
  return outcome.host_calls;
}

// Updates every instance once, in order, reporting progress after each.
PassResult RunPass(int pass, const std::vector<Tag>& instances, const RunOptions& options, RunResult& run,
                   std::size_t& listed) {
  PassResult pass_result;
  pass_result.pass = pass;
  const std::size_t features_before = CountFeatures();
  const auto started = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < instances.size(); ++i) {
    pass_result.host_calls += UpdateInstance(i, instances[i], pass, options, run, listed);
    if (options.progress) {
      options.progress("pass " + std::to_string(pass) + "/" + std::to_string(options.updates) + ": " +
                           std::to_string(i + 1) + " of " + std::to_string(instances.size()) + " instances updated",
                       i + 1 == instances.size());
    }
  }
  pass_result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const std::size_t features_after = CountFeatures();
  pass_result.features_created = features_after > features_before ? features_after - features_before : 0;
  return pass_result;
}

// What a fault left: features that were made (the plug-in removes nothing it created) but that no instance
// declares, so that the next update made them again.
std::vector<OrphanFeature> FindOrphans(const std::unordered_set<Tag>& declared,
                                       const std::unordered_map<Tag, DescribedSketch>& sketches) {
  std::vector<OrphanFeature> orphans;
  for (const char* kind : kFeatureKinds) {
    for (const Tag feature : standin::ObjectsOfKind(kind)) {
      if (declared.count(feature) != 0) continue;
      OrphanFeature orphan{feature, kind, standin::ObjectName(feature), ""};
      const auto described = sketches.find(feature);
      if (described != sketches.end()) orphan.sketch = described->second.view.name;
      orphans.push_back(std::move(orphan));
    }
  }
  return orphans;
}

// Collects every instance's final state, then the features that no instance declares.
void DescribeOutcome(const std::vector<Tag>& instances, const RunOptions& options, RunResult& run) {
  std::unordered_map<Tag, DescribedSketch> sketches = DescribeSketchesByFeature();
  const std::vector<std::pair<int, int>> overlapping = standin::OverlappingSolids(run.body);
  std::unordered_set<Tag> declared;
  for (std::size_t i = 0; i < instances.size(); ++i) {
    CollectFinalState(run.instances[i], instances[i], sketches);
    for (const auto& features : {standin::ConstructionFeatures(instances[i]), standin::OutputFeatures(instances[i])}) {
      declared.insert(features.begin(), features.end());
    }
  }
  run.orphans = FindOrphans(declared, sketches);
  MeasureFinalStates(options.region, run.instances, overlapping);
}

// Registers the plug-in (with the fault planted, if any) and runs the update passes over the instances.
void RunPasses(const std::vector<Tag>& instances, PluginLibrary& plugin, const RunOptions& options, RunResult& run) {
  standin::ClearCallLog();
  run.fail_at = options.fail_at;
  if (options.fail_at) standin::FailAtCall(options.fail_at->operation, options.fail_at->nth);
  run.register_code = plugin.Register();
  WriteTrace(options.trace, 0, "-");
  CountFailAtCalls(run);
  std::size_t listed = standin::ListingWindowLines().size();
  for (int pass = 1; pass <= options.updates; ++pass)
    run.passes.push_back(RunPass(pass, instances, options, run, listed));
  standin::ClearCallLog();
  // The host's own word on whether the fault fired: one due at a call that cannot fail waits for the next call.
  const std::vector<std::string> unfired = standin::UnfiredFaults();
  run.fail_at_raised = run.fail_at && unfired.empty();
  if (!unfired.empty()) run.fail_at_unfired = unfired.front();
}

}  // namespace

std::vector<std::string> SectionWarnings(const InstanceResult& result,
                                         const std::vector<std::pair<int, int>>& overlapping) {
  std::vector<std::string> warnings;
  if (result.section_curve && result.section_curve->curves == 0) {
    warnings.push_back("empty section: the datum plane does not cut the body");
  }
  if (!result.sketch) {
    warnings.push_back("no section sketch");
    return warnings;
  }
  const SectionFigures& figures = result.sketch->figures;
  if (!figures.loops.empty()) {
    for (std::string& warning : RegionWarnings(figures)) warnings.push_back(std::move(warning));
  }
  if (result.sketch->obliqueness_deg && *result.sketch->obliqueness_deg > kMaxObliquenessDeg) {
    char degrees[32];
    std::snprintf(degrees, sizeof degrees, "%.3g", *result.sketch->obliqueness_deg);
    warnings.push_back(std::string("the cut is ") + degrees +
                       " degrees oblique: its plane is normal to the segment's chord, not to the centerline; "
                       "--max-segment-length gives cuts normal to the centerline");
  }
  std::size_t open = 0;
  for (const LoopFigures& loop : figures.loops) open += loop.closed ? 0 : 1;
  if (open > 0) warnings.push_back("the section has " + std::to_string(open) + " open loop(s)");
  const auto cuts = [&](int solid) {
    const std::vector<standin::LoopView>& loops = result.sketch->view.loops;
    return std::any_of(loops.begin(), loops.end(),
                       [solid](const standin::LoopView& loop) { return loop.solid == solid; });
  };
  for (const auto& [first, second] : overlapping) {
    if (!cuts(first) || !cuts(second)) continue;
    warnings.push_back("solids " + std::to_string(first) + " and " + std::to_string(second) +
                       " of the body overlap: the net area here is not that of their union");
  }
  return warnings;
}

bool InstanceResult::Complete() const {
  if (!sketch || !diagnostics.empty() || handler_error || !warnings.empty()) return false;
  for (const auto* by_pass : {&diagnostics_by_pass, &listing_window_by_pass}) {
    for (const std::vector<std::string>& texts : *by_pass) {
      if (!texts.empty()) return false;
    }
  }
  for (const auto* results : {&pre_update, &post_update}) {
    for (const std::optional<int>& value : *results) {
      if (!value || *value != 0) return false;
    }
  }
  return true;
}

int RunResult::ExitStatus() const {
  if (!misuse.empty() || !listing_window.empty() || !orphans.empty() || !left_out.empty()) return 1;
  if (!leaving_centerlines.empty()) return 1;
  if (fail_at && !FaultRaised()) return 1;
  for (const CenterlineBends& table : bends.tables) {
    if (table.short_straight) return 1;
  }
  if (extracted && !extracted->uncovered.empty()) return 1;
  for (const InstanceResult& instance : instances) {
    if (!instance.Complete()) return 1;
  }
  return 0;
}

// Refuses more segments than the run makes instances for, before the work they would take.
void RequireFewInstances(const Model& model, std::size_t segments, const RunOptions& options, const char* what) {
  if (static_cast<double>(segments) <= options.max_instances) return;
  std::ostringstream text;
  text << what << std::to_string(segments) << " segments, more than the limit of " << options.max_instances
       << " instances (--max-instances raises it)";
  throw ModelError(model.source, "centerline", text.str());
}

// Refuses a segment whose section plane (through the middle of its chord, normal to it, as the plug-in makes it) would
// cross more of the body's faces than the limit, before any section is made: a plane across a bundle of many pipes
// costs work and memory with the number it cuts.
void RequireFewFacesPerPlane(const Model& model, const RunResult& run, const RunOptions& options) {
  const kernel::SolidShape body = standin::BodyShape(run.body);
  for (const InstanceResult& instance : run.instances) {
    const geometry::Vec3 chord = geometry::Sub(instance.segment.end, instance.segment.start);
    if (geometry::Norm(chord) <= geometry::kJointGap) continue;  // the plug-in refuses it with its diagnostics
    const geometry::Vec3 middle = geometry::Scale(geometry::Add(instance.segment.start, instance.segment.end), 0.5);
    const kernel::PlaneGeometry plane{{middle[0], middle[1], middle[2]}, {chord[0], chord[1], chord[2]}};
    const std::size_t faces = kernel::FacesCrossedCount(body, plane);
    if (static_cast<double>(faces) <= options.max_faces_per_plane) continue;
    std::ostringstream text;
    text << "the section plane of segment " << instance.index << " crosses " << faces
         << " faces of the body, more than the limit of " << options.max_faces_per_plane
         << " (--max-faces-per-plane raises it)";
    throw ModelError(model.source, "centerline", text.str());
  }
}

// The distance within which the centerline's points and the body's faces are taken to meet: the CAD file's accuracy,
// else the joint gap.
double MeetingTolerance(const RunResult& run) {
  return run.accuracy ? std::max(run.accuracy->used, geometry::kJointGap) : geometry::kJointGap;
}

// Leaves out the centerlines of a CAD file's free curves that leave the body: they are sketch or reference curves,
// not the body's centerline. The centerlines left are numbered anew in their order.
void LeaveOutCenterlinesOffTheBody(HostCenterlines& centerlines, RunResult& run) {
  run.leaving_centerlines =
      CenterlinesLeavingTheBody(run.body, centerlines.curves, centerlines.count, MeetingTolerance(run));
  if (run.leaving_centerlines.empty()) return;
  std::vector<std::optional<std::size_t>> renumbered(centerlines.count);
  std::size_t kept = 0;
  for (std::size_t c = 0; c < centerlines.count; ++c) {
    const bool leaves = std::any_of(run.leaving_centerlines.begin(), run.leaving_centerlines.end(),
                                    [&](const LeavingCenterline& leaving) { return leaving.centerline == c; });
    if (!leaves) renumbered[c] = kept++;
  }
  HostCenterlines left;
  left.accuracy = centerlines.accuracy;
  left.count = kept;
  for (std::size_t i = 0; i < centerlines.curves.size(); ++i) {
    const std::optional<std::size_t> number = renumbered[centerlines.curves[i].centerline];
    if (!number) continue;
    left.curves.push_back(centerlines.curves[i]);
    left.curves.back().centerline = *number;
    left.segments.push_back(centerlines.segments[i]);
  }
  for (standin::CenterlineBranchPoint branch : centerlines.branch_points) {
    std::vector<std::size_t> joined;
    for (const std::size_t c : branch.centerlines) {
      if (renumbered[c]) joined.push_back(*renumbered[c]);
    }
    branch.centerlines = joined;
    if (joined.size() >= 2) left.branch_points.push_back(branch);
  }
  centerlines = std::move(left);
}

// Carries each centerline on from an open end inside the body to where the body ends, with a straight host curve.
void CarryCenterlinesToTheBodysEnds(HostCenterlines& centerlines, RunResult& run) {
  run.extensions = ExtensionsToTheBodysEnds(run.body, centerlines.curves, centerlines.segments,
                                            centerlines.branch_points, MeetingTolerance(run));
  for (const CenterlineExtension& extension : run.extensions) {
    const geometry::Vec3 start = extension.at_start ? extension.to : extension.from;
    const geometry::Vec3 end = extension.at_start ? extension.from : extension.to;
    const Tag line = standin::AddLine({start[0], start[1], start[2]}, {end[0], end[1], end[2]});
    const Segment segment{Segment::Kind::kLine, start, {}, end, {}};
    // Curves come centerline by centerline: the stretch goes before the centerline's first curve or after its last.
    std::size_t first = centerlines.curves.size();
    std::size_t last = 0;
    for (std::size_t i = 0; i < centerlines.curves.size(); ++i) {
      if (centerlines.curves[i].centerline != extension.centerline) continue;
      first = std::min(first, i);
      last = i;
    }
    if (first == centerlines.curves.size()) continue;
    if (extension.at_start) {
      for (std::size_t i = first; i <= last; ++i) centerlines.curves[i].start_arc_length += extension.length;
      centerlines.curves.insert(centerlines.curves.begin() + static_cast<std::ptrdiff_t>(first),
                                standin::CenterlineCurve{line, extension.centerline, 0.0, extension.length});
      centerlines.segments.insert(centerlines.segments.begin() + static_cast<std::ptrdiff_t>(first), segment);
    } else {
      const standin::CenterlineCurve& end_curve = centerlines.curves[last];
      const standin::CenterlineCurve added{line, extension.centerline, end_curve.start_arc_length + end_curve.length,
                                           extension.length};
      centerlines.curves.insert(centerlines.curves.begin() + static_cast<std::ptrdiff_t>(last + 1), added);
      centerlines.segments.insert(centerlines.segments.begin() + static_cast<std::ptrdiff_t>(last + 1), segment);
    }
  }
}

// For a centerline the run extracted: the solid each instance's centerline runs in, and the tube's outer radius where
// the extraction measured it along the curve that holds the instance's middle.
void TakeExtractedSolidsAndRadii(RunResult& run) {
  if (!run.extracted) return;
  std::vector<double> shifts(run.extracted->centerlines.size(), 0.0);  // stretches added before each start
  for (const CenterlineExtension& extension : run.extensions) {
    if (extension.at_start && extension.centerline < shifts.size()) shifts[extension.centerline] = extension.length;
  }
  for (InstanceResult& instance : run.instances) {
    if (instance.centerline >= run.extracted->centerlines.size()) continue;
    const ExtractedCenterline& centerline = run.extracted->centerlines[instance.centerline];
    instance.solid = static_cast<int>(centerline.solid);
    const double along = instance.arc_length - shifts[instance.centerline];
    std::size_t k = 0;
    for (const standin::CenterlineCurve& curve : run.extracted->curves) {
      if (curve.centerline != instance.centerline) continue;
      if (k < centerline.outer_radii.size() && along >= curve.start_arc_length - geometry::kJointGap &&
          along <= curve.start_arc_length + curve.length + geometry::kJointGap) {
        instance.tube_radius = centerline.outer_radii[k];
      }
      ++k;
    }
  }
}

// Refuses a B-spline segment of more poles than the limit, before the work it would take.
void RequireFewPoles(const Model& model, const RunOptions& options) {
  for (std::size_t i = 0; i < model.centerline.size(); ++i) {
    const Segment& segment = model.centerline[i];
    const std::size_t poles = segment.bspline.poles.size();
    if (segment.kind != Segment::Kind::kBSpline || static_cast<double>(poles) <= options.max_poles) continue;
    std::ostringstream text;
    text << "a B-spline of " << poles << " poles, more than the limit of " << options.max_poles
         << " (--max-poles raises it)";
    throw ModelError(model.source, "centerline[" + std::to_string(i) + "].bspline", text.str());
  }
}

RunResult RunModel(const Model& model, PluginLibrary& plugin, const RunOptions& options) {
  standin::ResetSession();
  standin::SetCadReadLimits(options.cad_limits);
  RequireFewPoles(model, options);
  standin::DefineCustomFeatureClass(kGeneratorClass);

  RunResult run;
  run.plugin = plugin.path();
  HostCenterlines centerlines = AddCenterlines(model);
  RequireFewInstances(model, centerlines.curves.size(), options, "the centerline has ");
  if (options.progress) options.progress(BodyActivity(model, centerlines.curves.size()), true);
  run.body = AddBody(model, centerlines, run);
  if (!run.accuracy) run.accuracy = centerlines.accuracy;
  if (options.body_ready) options.body_ready(run);
  // A CAD file given as the model brings its own curves, which may be sketch or reference curves; where the run takes
  // the centerline itself (those curves, or one it extracts), it carries it on to the body's ends.
  const auto* step_body = std::get_if<StepBody>(&model.body);
  const bool cad_model = step_body != nullptr && step_body->field.empty();
  if (cad_model && model.centerline_file && !model.extract_centerline && !centerlines.curves.empty()) {
    LeaveOutCenterlinesOffTheBody(centerlines, run);
  }
  if (model.extract_centerline || centerlines.curves.empty()) centerlines = CenterlineFromBody(model, run.body, run);
  if (step_body != nullptr && (cad_model || run.extracted)) CarryCenterlinesToTheBodysEnds(centerlines, run);
  if (options.compare_extracted) {
    if (run.extracted) {
      throw ModelError(model.source, "--compare-extracted",
                       "the centerline is extracted from the body, so there is no given centerline to compare with");
    }
    if (options.progress) options.progress("comparing the centerline with the body's own", true);
    run.comparison = CompareWithBody(model, centerlines, run.body, options);
  }
  run.centerline_count = centerlines.count;
  run.branch_points = centerlines.branch_points;
  const std::vector<standin::CenterlineCurve> segments = SplitSegments(model, centerlines, run.extracted.has_value());
  RequireFewInstances(model, segments.size(), options, "the centerline splits into ");
  const std::vector<Tag> instances = AddInstances(centerlines, segments, run);
  if (const auto* tube = std::get_if<TubeBody>(&model.body)) {
    for (InstanceResult& instance : run.instances) instance.tube_radius = tube->outer_radius;
  }
  TakeExtractedSolidsAndRadii(run);
  RequireFewFacesPerPlane(model, run, options);

  RunPasses(instances, plugin, options, run);
  if (options.sketches_ready) options.sketches_ready(SketchesOfInstances(instances));
  if (options.progress) options.progress("describing the sections", true);
  DescribeOutcome(instances, options, run);
  DescribeBends(centerlines.curves, centerlines.segments, centerlines.count, options.bends, run);
  run.listing_window = standin::ListingWindowLines();
  run.message_boxes = standin::MessageBoxes();
  run.misuse = standin::Misuse();
  run.unload_policy = plugin.AskUnload();
  if (run.unload_policy == 3) plugin.KeepLoaded();
  return run;
}

}  // namespace runner
