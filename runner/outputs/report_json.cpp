/*
 * Builds the JSON report of a run and writes it as report.json. Small converters turn each kind of
 * result into a JSON value; InstanceJson joins those of one instance, and ReportWith sets the
 * instances among the figures of the whole run. There are two ways through: ReportJson returns the
 * report as one JSON value, while WriteReportJson takes the text from ReportJsonText, which writes
 * the instances in parallel and splices them into a report written without them. Both use the same
 * converters, so a member added to one of these shows up in both. The splice depends on the exact
 * layout that Dump gives.
 */
#include "outputs/report_json.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "outputs/output_text.h"
#include "run/parallel_for.h"

namespace runner {
namespace {

using Json = nlohmann::json;

// The replace handler puts the Unicode replacement character where a string is not valid UTF-8;
// the library's default would throw and the report would be lost over one odd name. Other
// non-ASCII characters are written as they are, not as escapes. The library writes a number that
// is NaN or infinite as null. ReportJsonText relies on the indent of 2 given here.
std::string Dump(const Json& json) { return json.dump(2, ' ', false, Json::error_handler_t::replace); }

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

// The flags are independent of each other, so the array can hold several names, in the fixed order
// of the tests below, or none. The radius is a number or null, but its member is there in either
// case.
Json RegionJson(const SectionFigures& figures) {
  Json flags = Json::array();
  if (figures.flags.empty) flags.push_back("empty");
  if (figures.flags.ambiguous) flags.push_back("ambiguous");
  if (figures.flags.far) flags.push_back("far");
  if (figures.flags.broken) flags.push_back("broken");
  // In tube mode a radius counts only when it is above zero: a tube with radius 0 is written as
  // null. In nearest mode the radius is written whatever its value, 0 included.
  const bool has_radius =
      figures.mode == RegionMode::kNearest || (figures.mode == RegionMode::kTube && figures.radius > 0);
  return Json{{"mode", RegionModeName(figures.mode)},
              {"radius", has_radius ? Json(figures.radius) : Json(nullptr)},
              {"distance", figures.distance},
              {"flags", flags}};
}

// The bore and the wall thickness are optional and stay null when the section has none, so a
// reader must test them before reaching for their members. The principal moments are a pair with
// the major one first, and major_axis_deg belongs to that first one.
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

// Without this overload an optional double would convert silently to the optional int of the
// overload further up and lose its fraction: 2.75 would be written as 2. Code above this line sees
// only the integer overload, which is why MetricsJson spells out the choice between value and null
// for its angle.
Json ToJson(const std::optional<double>& value) { return value ? Json(*value) : Json(nullptr); }

// Serves both the run's own bend tables and those of the extracted centerlines in a comparison.
// The centerline and the error are written whether or not there is a table; an empty error text
// becomes null.
Json BendTableJson(const CenterlineBends& bends) {
  Json entry{{"centerline", bends.centerline},
             {"error", bends.table_error.empty() ? Json(nullptr) : Json(bends.table_error)}};
  // Without a table the entry still has the same members as with one: the lists are empty and the
  // single values null, so a reader need not test for missing keys. A member added to the full
  // entry below has to be added to one of these two lists as well.
  if (!bends.table) {
    for (const char* field : {"rows", "xyz", "warnings"}) entry[field] = Json::array();
    for (const char* field : {"start", "end", "last_straight_mm", "cut_length_mm", "bend_count"})
      entry[field] = nullptr;
    return entry;
  }
  const analysis::BendTable& table = *bends.table;
  Json rows = Json::array();
  // The rows keep the table's order. Only the intersection can be missing from a row, and it is
  // then null.
  for (const analysis::BendRow& row : table.rows) {
    rows.push_back(Json{{"kind", analysis::BendRowKindName(row.kind)},
                        {"bend", row.bend},
                        {"length_mm", row.length_mm},
                        {"rotation_deg", row.rotation_deg},
                        {"angle_deg", row.angle_deg},
                        {"radius_mm", row.radius_mm},
                        {"arc_mm", row.arc_mm},
                        {"intersection", row.intersection ? ToJson(*row.intersection) : Json(nullptr)},
                        {"tangent_start", ToJson(row.tangent_start)},
                        {"tangent_end", ToJson(row.tangent_end)}});
  }
  Json xyz = Json::array();
  for (const analysis::XyzPoint& point : table.xyz)
    xyz.push_back(Json{{"bend", point.bend}, {"point", ToJson(point.point)}});
  Json warnings = Json::array();
  for (const analysis::BendTableWarning& warning : table.warnings) {
    warnings.push_back(Json{{"bend", warning.bend}, {"message", warning.message}});
  }
  entry["rows"] = rows;
  entry["xyz"] = xyz;
  entry["start"] = ToJson(table.start);
  entry["end"] = ToJson(table.end);
  entry["last_straight_mm"] = table.last_straight_mm;
  entry["cut_length_mm"] = table.cut_length_mm;
  entry["bend_count"] = table.bend_count;
  entry["warnings"] = warnings;
  return entry;
}

// The over_limit mark is copied from the section, not worked out here from the two limits. Figures
// that go through ToJson are null when the section lacks them, so a null ovality means no value
// and not zero.
Json BendQualityJson(const BendQuality& quality) {
  Json sections = Json::array();
  for (const BendSection& section : quality.sections) {
    sections.push_back(Json{{"instance", section.instance},
                            {"centerline", section.centerline},
                            {"arc_length", section.arc_length},
                            {"ovality", ToJson(section.ovality)},
                            {"thinning", ToJson(section.thinning)},
                            {"straight_wall_mm", ToJson(section.straight_wall_mm)},
                            {"over_limit", section.over_limit}});
  }
  return Json{{"ovality_limit", quality.ovality_limit},
              {"thinning_limit", ToJson(quality.thinning_limit)},
              {"sections", sections}};
}

// The given centerlines against the body's own; null when no comparison was asked for.
Json ComparisonJson(const std::optional<CenterlineComparisons>& comparison) {
  if (!comparison) return nullptr;
  // The paths are listed once by name, and each centerline below refers to its path by that name.
  // A comparison that holds nothing still gives an object with two empty arrays, which keeps it
  // apart from null.
  Json paths = Json::array();
  for (const ComparedPath& path : comparison->paths) {
    paths.push_back(Json{{"name", path.name},
                         {"method", path.method},
                         {"length", path.length},
                         {"accuracy", path.accuracy},
                         {"solid", path.solid}});
  }
  Json centerlines = Json::array();
  for (const CenterlineComparison& compared : comparison->centerlines) {
    Json pieces = Json::array();
    for (const PieceDeviation& piece : compared.pieces) {
      pieces.push_back(Json{{"piece", piece.piece},
                            {"kind", geometry::KindName(piece.kind)},
                            {"start_arc_length_mm", piece.start_arc_length_mm},
                            {"length_mm", piece.length_mm},
                            {"max_deviation_mm", piece.max_deviation_mm},
                            {"at", ToJson(piece.at)},
                            {"at_arc_length_mm", piece.at_arc_length_mm},
                            {"nearest", ToJson(piece.nearest)},
                            {"sample_spacing_mm", piece.sample_spacing_mm}});
    }
    // The path member is a position in the comparison's paths and is not checked here, so it has
    // to be in range: path 1 gives the name of the second path. The same path may serve several
    // centerlines.
    centerlines.push_back(Json{{"centerline", compared.centerline},
                               {"extracted", comparison->paths[compared.path].name},
                               {"mean_distance_mm", compared.mean_distance_mm},
                               {"max_deviation_mm", compared.max_deviation_mm},
                               {"pieces", pieces},
                               {"extracted_bend_table", BendTableJson(compared.extracted_bends)}});
  }
  return Json{{"extracted", paths}, {"centerlines", centerlines}};
}

// Only reads the instance and the host's feature names and builds a value of its own, so that
// ReportJsonText can call it for several instances at once. Anything added here has to keep to
// that. The picture's name is used only when the instance has a sketch.
Json InstanceJson(const InstanceResult& instance, const std::string& svg_name) {
  Json segment{{"kind", KindName(instance.segment)},
               {"start", ToJson(instance.segment.start)},
               {"end", ToJson(instance.segment.end)}};
  // For a segment that is no arc the key is left out altogether, unlike the optional members
  // further down, which are present and null.
  if (instance.segment.kind == Segment::Kind::kArc) segment["through"] = ToJson(instance.segment.through);
  Json pre = Json::array();
  Json post = Json::array();
  // The two lists are written separately, each at its own length and in its own order; nothing
  // here pairs a value before the update with one after it.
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
  // The datum plane, the section curve and the sketch are tested one by one, so an instance that
  // got only part of the way shows what it has, with null for the rest.
  Json sketch = nullptr;
  if (instance.sketch) {
    const SketchResult& s = *instance.sketch;
    Json loops = Json::array();
    for (const LoopFigures& loop : s.figures.loops) loops.push_back(LoopJson(loop));
    // The name is the one stored in the view, while feature_name is looked up through the host
    // from the feature itself. The svg member is just the file's name as handed in; the picture is
    // not made here.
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
  // The last three members hang on the instance's shape and are null without it. The bend radius
  // is optional in itself, so it can be null even where the curvature and the torsion are numbers.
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
              {"sketch", sketch},
              {"curvature_per_mm", instance.shape ? Json(instance.shape->curvature_per_mm) : Json(nullptr)},
              {"bend_radius_mm", instance.shape ? ToJson(instance.shape->bend_radius_mm) : Json(nullptr)},
              {"torsion_per_mm", instance.shape ? Json(instance.shape->torsion_per_mm) : Json(nullptr)}};
}

// The report with `instances` as its instances.
Json ReportWith(const Model& model, const RunResult& run, Json instances) {
  // Lists and optional parts are built first and put together in the one object at the end. The
  // library sorts an object's members by name, so their order in the code has no effect on the
  // text, and the instances end up in the middle of it rather than last.
  Json passes = Json::array();
  for (const PassResult& pass : run.passes) {
    passes.push_back(Json{{"pass", pass.pass},
                          {"seconds", pass.seconds},
                          {"host_calls", pass.host_calls},
                          {"features_created", pass.features_created}});
  }
  Json boxes = Json::array();
  for (const standin::MessageBoxRecord& box : run.message_boxes) {
    boxes.push_back(Json{{"title", box.title}, {"dialog_type", box.dialog_type}, {"message", box.message}});
  }
  Json orphans = Json::array();
  for (const OrphanFeature& orphan : run.orphans) {
    // An orphan with no sketch name gets null, not an empty string.
    orphans.push_back(Json{{"tag", orphan.tag},
                           {"kind", orphan.kind},
                           {"name", orphan.name},
                           {"sketch", orphan.sketch.empty() ? Json(nullptr) : Json(orphan.sketch)}});
  }
  // The operation and nth are the fault that was asked for; the number of calls and whether the
  // fault was raised tell what the run made of it. Null means that no fault was asked for.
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
  // Null can stand at two levels: the whole member when the run has no accuracy, or only
  // "declared" when an accuracy was used but none was declared.
  Json accuracy = nullptr;
  if (run.accuracy) {
    accuracy = Json{{"declared", run.accuracy->declared ? Json(*run.accuracy->declared) : Json(nullptr)},
                    {"used", run.accuracy->used}};
  }
  Json branch_points = Json::array();
  for (const standin::CenterlineBranchPoint& branch : run.branch_points) {
    branch_points.push_back(Json{{"point", ToJson(branch.point)}, {"centerlines", branch.centerlines}});
  }
  // This stays null when the run did no extraction, while not_covered is an array in either case.
  // The same test gives centerline_source, so "extracted" there always goes with an array here.
  Json extracted = nullptr;
  Json not_covered = Json::array();
  if (run.extracted) {
    for (const extraction::Uncovered& uncovered : run.extracted->uncovered) {
      not_covered.push_back(Json{{"solid", uncovered.solid},
                                 {"box", Json::array({ToJson(uncovered.low), ToJson(uncovered.high)})},
                                 {"fitting", uncovered.fitting},
                                 {"reason", uncovered.reason}});
    }
    // Set to an array before the loop, so that an extraction that found no centerline gives an
    // empty array and not the null that means no extraction.
    extracted = Json::array();
    for (const ExtractedCenterline& centerline : run.extracted->centerlines) {
      extracted.push_back(Json{{"name", centerline.name},
                               {"method", centerline.method},
                               {"length", centerline.length},
                               {"accuracy", centerline.accuracy},
                               {"solid", centerline.solid},
                               {"outer_radii", centerline.outer_radii},
                               {"seconds", centerline.seconds}});
    }
  }
  Json leaving = Json::array();
  for (const LeavingCenterline& centerline : run.leaving_centerlines) {
    leaving.push_back(Json{{"centerline", centerline.centerline}, {"point", centerline.point}});
  }
  Json extensions = Json::array();
  // The "end" member tells which end of the centerline was carried on; "from" and "to" bound the
  // added piece, whose length is given beside them.
  for (const CenterlineExtension& extension : run.extensions) {
    extensions.push_back(Json{{"centerline", extension.centerline},
                              {"end", extension.at_start ? "start" : "end"},
                              {"from", extension.from},
                              {"to", extension.to},
                              {"length", extension.length}});
  }
  Json bend_tables = Json::array();
  Json shapes = Json::array();
  // One loop fills both arrays, so entries at the same position belong to the same centerline. A
  // centerline without a bend table still gets its entry in each.
  for (const CenterlineBends& bends : run.bends.tables) {
    bend_tables.push_back(BendTableJson(bends));
    shapes.push_back(Json{{"centerline", bends.centerline},
                          {"tortuosity", ToJson(bends.tortuosity)},
                          {"total_turning_deg", bends.total_turning_deg}});
  }
  // The instances are moved in, since copying them would double the largest part of the report.
  // The other parts are small enough to be copied from their locals.
  return Json{{"model", model.source},
              {"plugin", run.plugin},
              {"solids", solids},
              {"file_accuracy", accuracy},
              {"left_out", run.left_out},
              {"centerlines", run.centerline_count},
              {"centerline_source", run.extracted ? "extracted" : "given"},
              {"extracted_centerlines", extracted},
              {"not_covered", not_covered},
              {"centerlines_left_out", leaving},
              {"centerline_extensions", extensions},
              {"branch_points", branch_points},
              {"unload_policy", run.unload_policy},
              {"exit_status", run.ExitStatus()},
              {"fail_at", fail_at},
              {"passes", passes},
              {"instances", std::move(instances)},
              {"listing_window", run.listing_window},
              {"message_boxes", boxes},
              {"orphans", orphans},
              {"misuse", run.misuse},
              {"min_straight_mm", ToJson(run.bends.min_straight_mm)},
              {"bend_tables", bend_tables},
              {"centerline_shapes", shapes},
              {"bend_quality", BendQualityJson(run.bends.quality)},
              {"comparison", ComparisonJson(run.comparison)}};
}

// The text of the report's JSON with an indent of 2. The instances, most of it (about 40 MB at 10000 instances, over
// a second on one thread), are made and written on several threads, each as it stands in the array, two levels in,
// and put in place of the empty array written for them: the text is the same as the whole report written at once.
// An instance's part reads the run and the host's names of its features, which nothing changes while the outputs are
// written.
std::string ReportJsonText(const Model& model, const RunResult& run, const std::vector<std::string>& svg_names) {
  // With an empty array for the instances this text is already complete and valid, so a run
  // without instances can return it as it is.
  std::string text = Dump(ReportWith(model, run, Json::array()));
  if (run.instances.empty()) return text;
  // Only the top level's member can be written so: a string that holds these characters is written with its
  // quotes escaped.
  const std::string empty = "\n  \"instances\": []";
  // The match needs the layout to the letter: a line break, two spaces, the name, a colon, a space
  // and the brackets. Whoever changes the indent in Dump or the member's name has to change the
  // searched text too, or the next line throws for each run with instances.
  const std::size_t at = text.find(empty);
  if (at == std::string::npos) throw std::logic_error("report.json: no place for the instances");

  // Sized in full before the threads start, so the vector does not move while they work; each call
  // writes only the element of its own index and needs no lock. The svg_names must hold an entry
  // for each instance, with or without a sketch, as they are read by the same index.
  std::vector<std::string> parts(run.instances.size());
  ParallelFor(parts.size(), [&](std::size_t i) {
    const std::string part = Dump(InstanceJson(run.instances[i], svg_names[i]));
    std::string& indented = parts[i];
    // Leaves an eighth more room for the added spaces: a part of 800 characters gets room for 100
    // more, the indent of 25 lines. More lines than that only cost another allocation.
    indented.reserve(part.size() + part.size() / 8);
    // The first line has no line break before it, so it gets its four spaces here; the loop gives
    // them to the lines after it. A line break inside a string is written as an escape, so the
    // loop meets only those of the layout and changes no value.
    indented += "    ";
    for (const char c : part) {
      indented += c;
      if (c == '\n') indented += "    ";
    }
  });
  std::size_t size = 0;
  // The 2 is for the comma and line break between parts. The 8 added below covers the opening
  // bracket with its line break and the closing line, six characters together.
  for (const std::string& part : parts) size += part.size() + 2;
  std::string instances;
  instances.reserve(size + 8);
  instances += "[\n";
  // Joined by index once the threads are done, so the order in the file is that of the run,
  // whichever part was finished first.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) instances += ",\n";
    instances += parts[i];
  }
  instances += "\n  ]";
  // Replaces only the two brackets at the end of the match: the searched text has 18 characters,
  // so they begin 16 after its start. The member's name and whatever follows the array stay in
  // place.
  text.replace(at + empty.size() - 2, 2, instances);
  return text;
}

}  // namespace

// Builds the whole report as one value on the calling thread. The text made by ReportJsonText has
// to stay equal to a Dump of this value, so a change to how the instances are put in must be made
// in both. Here too svg_names needs one entry per instance.
Json ReportJson(const Model& model, const RunResult& run, const std::vector<std::string>& svg_names) {
  Json instances = Json::array();
  for (std::size_t i = 0; i < run.instances.size(); ++i) {
    instances.push_back(InstanceJson(run.instances[i], svg_names[i]));
  }
  return ReportWith(model, run, std::move(instances));
}

void WriteReportJson(const std::filesystem::path& folder, const Model& model, const RunResult& run,
                     const std::vector<std::string>& svg_names) {
  // The text is made in full before the writer is called, so an exception while making it leaves
  // the file untouched. The line break at the end is added here and is not part of what
  // ReportJsonText returns.
  WriteTextFile(folder / "report.json", ReportJsonText(model, run, svg_names) + "\n");
}

}  // namespace runner
