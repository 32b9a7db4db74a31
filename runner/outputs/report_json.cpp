#include "outputs/report_json.h"

#include "outputs/output_text.h"

namespace runner {
namespace {

using Json = nlohmann::json;

Json ToJson(const standin::Point3d& p) { return Json::array({p.X, p.Y, p.Z}); }
Json ToJson(const standin::Vector3d& v) { return Json::array({v.X, v.Y, v.Z}); }
Json ToJson(const Vec3& v) { return Json::array({v[0], v[1], v[2]}); }
Json ToJson(const std::optional<int>& value) { return value ? Json(*value) : Json(nullptr); }

Json LoopJson(const LoopFigures& loop) {
  return Json{{"closed", loop.closed},
              {"length", loop.length},
              {"area", loop.area},
              {"solid", loop.solid},
              {"encloses_point", loop.encloses_point},
              {"depth", loop.depth},
              {"distance", loop.distance},
              {"in_region", loop.in_region}};
}

Json RegionJson(const SectionFigures& figures) {
  Json flags = Json::array();
  if (figures.flags.empty) flags.push_back("empty");
  if (figures.flags.ambiguous) flags.push_back("ambiguous");
  if (figures.flags.far) flags.push_back("far");
  return Json{{"mode", RegionModeName(figures.mode)},
              {"radius", figures.mode == RegionMode::kNearest ? Json(figures.radius) : Json(nullptr)},
              {"distance", figures.distance},
              {"flags", flags}};
}

Json MetricsJson(const SketchResult& sketch) {
  const SectionMetrics& m = sketch.metrics;
  const SecondMoments& moments = m.second_moments;
  Json bore = nullptr;
  if (m.bore) {
    bore = Json{
        {"area", m.bore->area}, {"perimeter", m.bore->perimeter}, {"hydraulic_diameter", m.bore->hydraulic_diameter}};
  }
  Json wall = nullptr;
  if (m.wall_thickness) {
    wall = Json{{"min", m.wall_thickness->min}, {"mean", m.wall_thickness->mean}, {"max", m.wall_thickness->max}};
  }
  return Json{{"centroid", Json::array({m.centroid.x, m.centroid.y})},
              {"centroid_offset", m.centroid_offset},
              {"min_caliper", m.min_caliper},
              {"max_caliper", m.max_caliper},
              {"ovality", m.ovality},
              {"second_moments", Json{{"ixx", moments.ixx},
                                      {"iyy", moments.iyy},
                                      {"ixy", moments.ixy},
                                      {"principal", Json::array({moments.major, moments.minor})},
                                      {"major_axis_deg", moments.major_axis_deg}}},
              {"bore", bore},
              {"wall_thickness", wall},
              {"obliqueness_deg", sketch.obliqueness_deg ? Json(*sketch.obliqueness_deg) : Json(nullptr)}};
}

Json InstanceJson(const InstanceResult& instance, const std::string& svg_name) {
  Json segment{{"kind", KindName(instance.segment)},
               {"start", ToJson(instance.segment.start)},
               {"end", ToJson(instance.segment.end)}};
  if (instance.segment.kind == Segment::Kind::kArc) segment["through"] = ToJson(instance.segment.through);
  Json pre = Json::array();
  Json post = Json::array();
  for (const auto& value : instance.pre_update) pre.push_back(ToJson(value));
  for (const auto& value : instance.post_update) post.push_back(ToJson(value));

  Json datum_plane = nullptr;
  if (instance.datum_plane) {
    datum_plane = Json{{"name", instance.datum_plane->name},
                       {"point", ToJson(instance.datum_plane->point)},
                       {"normal", ToJson(instance.datum_plane->normal)}};
  }
  Json section_curve = nullptr;
  if (instance.section_curve) {
    section_curve = Json{{"name", instance.section_curve->name}, {"curves", instance.section_curve->curves}};
  }
  Json sketch = nullptr;
  if (instance.sketch) {
    const SketchResult& s = *instance.sketch;
    Json loops = Json::array();
    for (const LoopFigures& loop : s.figures.loops) loops.push_back(LoopJson(loop));
    sketch = Json{{"name", s.view.name},
                  {"feature_name", standin::ObjectName(s.view.feature)},
                  {"origin", ToJson(s.view.origin)},
                  {"x_axis", ToJson(s.view.x_axis)},
                  {"normal", ToJson(s.view.normal)},
                  {"svg", svg_name},
                  {"mid_point", Json::array({s.mid_point.x, s.mid_point.y})},
                  {"loops", loops},
                  {"net_area", s.figures.net_area},
                  {"perimeter", s.figures.perimeter},
                  {"equivalent_diameter", s.figures.equivalent_diameter},
                  {"other_loops", Json{{"count", s.figures.other_loop_count}, {"area", s.figures.other_area}}},
                  {"region", RegionJson(s.figures)},
                  {"metrics", MetricsJson(s)}};
  }
  return Json{{"index", instance.index},
              {"segment", segment},
              {"centerline", instance.centerline},
              {"arc_length", instance.arc_length},
              {"pre_update", pre},
              {"post_update", post},
              {"handler_error", instance.handler_error ? Json(*instance.handler_error) : Json(nullptr)},
              {"diagnostics", instance.diagnostics},
              {"diagnostics_by_pass", instance.diagnostics_by_pass},
              {"listing_window_by_pass", instance.listing_window_by_pass},
              {"warnings", instance.warnings},
              {"datum_plane", datum_plane},
              {"section_curve", section_curve},
              {"sketch", sketch}};
}

}  // namespace

Json ReportJson(const Model& model, const RunResult& run, const std::vector<std::string>& svg_names) {
  Json passes = Json::array();
  for (const PassResult& pass : run.passes) {
    passes.push_back(Json{{"pass", pass.pass},
                          {"seconds", pass.seconds},
                          {"host_calls", pass.host_calls},
                          {"features_created", pass.features_created}});
  }
  Json instances = Json::array();
  for (std::size_t i = 0; i < run.instances.size(); ++i) {
    instances.push_back(InstanceJson(run.instances[i], svg_names[i]));
  }
  Json boxes = Json::array();
  for (const standin::MessageBoxRecord& box : run.message_boxes) {
    boxes.push_back(Json{{"title", box.title}, {"dialog_type", box.dialog_type}, {"message", box.message}});
  }
  Json orphans = Json::array();
  for (const OrphanFeature& orphan : run.orphans) {
    orphans.push_back(Json{{"tag", orphan.tag},
                           {"kind", orphan.kind},
                           {"name", orphan.name},
                           {"sketch", orphan.sketch.empty() ? Json(nullptr) : Json(orphan.sketch)}});
  }
  Json fail_at = nullptr;
  if (run.fail_at) {
    fail_at = Json{{"operation", run.fail_at->operation},
                   {"nth", run.fail_at->nth},
                   {"calls", run.fail_at_calls},
                   {"raised", run.FaultRaised()}};
  }
  Json solids = Json::array();
  for (const standin::CadSolid& solid : run.solids)
    solids.push_back(Json{{"index", solid.index}, {"name", solid.name}});
  Json branch_points = Json::array();
  for (const standin::CenterlineBranchPoint& branch : run.branch_points) {
    branch_points.push_back(Json{{"point", ToJson(branch.point)}, {"centerlines", branch.centerlines}});
  }
  Json extracted = nullptr;
  Json not_covered = Json::array();
  if (run.extracted) {
    for (const extraction::Uncovered& uncovered : run.extracted->uncovered) {
      not_covered.push_back(Json{{"solid", uncovered.solid},
                                 {"box", Json::array({ToJson(uncovered.low), ToJson(uncovered.high)})},
                                 {"fitting", uncovered.fitting},
                                 {"reason", uncovered.reason}});
    }
    extracted = Json::array();
    for (const ExtractedCenterline& centerline : run.extracted->centerlines) {
      extracted.push_back(Json{{"name", centerline.name},
                               {"method", centerline.method},
                               {"length", centerline.length},
                               {"accuracy", centerline.accuracy},
                               {"solid", centerline.solid},
                               {"outer_radii", centerline.outer_radii}});
    }
  }
  return Json{{"model", model.source},
              {"plugin", run.plugin},
              {"solids", solids},
              {"centerlines", run.centerline_count},
              {"centerline_source", run.extracted ? "extracted" : "given"},
              {"extracted_centerlines", extracted},
              {"not_covered", not_covered},
              {"branch_points", branch_points},
              {"unload_policy", run.unload_policy},
              {"exit_status", run.ExitStatus()},
              {"fail_at", fail_at},
              {"passes", passes},
              {"instances", instances},
              {"listing_window", run.listing_window},
              {"message_boxes", boxes},
              {"orphans", orphans},
              {"misuse", run.misuse}};
}

void WriteReportJson(const std::filesystem::path& folder, const Model& model, const RunResult& run,
                     const std::vector<std::string>& svg_names) {
  WriteTextFile(folder / "report.json",
                ReportJson(model, run, svg_names).dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
}

}  // namespace runner
