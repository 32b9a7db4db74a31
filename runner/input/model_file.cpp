/*
 * Turns a model description into a Model, or throws a ModelError that names the file, the field
 * and the reason. ReadModelFile takes a CAD file directly as both body and centerline; other files
 * it reads under a size limit and hands to ParseModel. There a SAX handler builds the JSON
 * document while it keeps track of the current field, and Reader then walks the document and
 * checks it section by section. The body is read before the centerline, because some centerline
 * rules depend on the kind of body. The first problem found ends the read, so a returned Model has
 * passed the checks made along its path.
 */
#include "input/model_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "geometry/bspline.h"
#include "geometry/chain_rules.h"

namespace runner {
namespace {

using Json = nlohmann::json;

// Deeper documents are refused before parsing, so that no input can exhaust the stack.
constexpr std::size_t kMaxNesting = 32;

// The shift divides by 1048576 and drops the remainder, so 1572864 bytes read as "1 MiB".
std::string MebibyteText(std::uintmax_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// Builds the document while tracking the field being read, so that a number too large for a double (which the
// JSON library refuses while parsing) and too deep a nesting are reported with the field they occur in.
class FieldTrackingSax {
 public:
  // The builder writes into `root` while parsing, so `root` must outlive this object. The `false`
  // tells the builder not to throw on its own errors.
  explicit FieldTrackingSax(Json& root) : dom_(root, false) {}

  // Each value handler calls Value() before it forwards, so that the array index is already right
  // if the builder or Push stops the parse.
  bool null() { return Value() && dom_.null(); }
  bool boolean(bool value) { return Value() && dom_.boolean(value); }
  bool number_integer(Json::number_integer_t value) { return Value() && dom_.number_integer(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return Value() && dom_.number_unsigned(value); }
  bool number_float(Json::number_float_t value, const std::string& text) {
    return Value() && dom_.number_float(value, text);
  }
  bool string(std::string& value) { return Value() && dom_.string(value); }
  // JSON text holds no binary values; the handler is here because the library's SAX interface asks
  // for it.
  bool binary(Json::binary_t& value) { return Value() && dom_.binary(value); }
  // The order matters: Value() counts the container as an element of its parent, and then Push
  // opens a frame for it. Reversed, the new frame would be counted in place of the parent. When
  // Push refuses, the builder is not called and the parse stops.
  bool start_object(std::size_t size) { return Value() && Push(false) && dom_.start_object(size); }
  bool key(std::string& name) {
    // A key arrives only inside an object, so there is a frame to write to. The name stays until
    // the next key replaces it, which lets Path name the field while its value is being read.
    frames_.back().key = name;
    return dom_.key(name);
  }
  bool end_object() {
    frames_.pop_back();
    return dom_.end_object();
  }
  bool start_array(std::size_t size) { return Value() && Push(true) && dom_.start_array(size); }
  bool end_array() {
    frames_.pop_back();
    return dom_.end_array();
  }
  template <typename Exception>
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const Exception& error) {
    // An overflowing number is refused before number_float is called, so Value() has not counted
    // it yet and Path has to add one. For {"min": [0, 1e999, 0]} the index still stands at 0, and
    // the field reported is min[1].
    if (error.id == kNumberOverflow) {
      field_ = Path(true);
      detail_ = "expected a finite number";
    } else {
      std::string what = error.what();
      // The library's messages start with "[json.exception.parse_error.101] ".
      const std::size_t bracket = what.find("] ");
      if (bracket != std::string::npos) what = what.substr(bracket + 2);
      // A syntax error may lie outside any one field, so none is named; the library's text carries
      // the position.
      field_.clear();
      detail_ = "malformed JSON: " + what;
    }
    return false;
  }

  const std::string& field() const { return field_; }
  const std::string& detail() const { return detail_; }

 private:
  // The id the JSON library gives to its out_of_range error for a number that does not fit a
  // double.
  static constexpr int kNumberOverflow = 406;

  // One open object or array. `index` is used for arrays and `key` for objects; the innermost
  // container is at the back of the list.
  struct Frame {
    bool array;
    long index;
    std::string key;
  };

  // A value starts: in an array it is the next element.
  bool Value() {
    if (!frames_.empty() && frames_.back().array) ++frames_.back().index;
    return true;
  }

  bool Push(bool array) {
    // The test runs before the frame is added, so 32 open containers are allowed and the 33rd is
    // refused. Value() has already counted the refused container, hence Path(false).
    if (frames_.size() >= kMaxNesting) {
      field_ = Path(false);
      detail_ = "malformed JSON: nested more than " + std::to_string(kMaxNesting) + " levels deep";
      return false;
    }
    // The index starts at -1 so that the first element's Value() brings it to 0.
    frames_.push_back(Frame{array, -1, ""});
    return true;
  }

  // The field of the current value; `pending` when the value in an array has not been counted yet.
  std::string Path(bool pending) const {
    // Joins the frames from the outermost inwards, for example "centerline[2].arc.start[0]". Only
    // the innermost array can hold an uncounted value, since the outer ones were counted when
    // their element opened. An object whose first key has not arrived adds nothing.
    std::string path;
    for (std::size_t i = 0; i < frames_.size(); ++i) {
      const Frame& frame = frames_[i];
      if (frame.array) {
        const bool last = i + 1 == frames_.size();
        path += "[" + std::to_string(frame.index + (pending && last ? 1 : 0)) + "]";
      } else if (!frame.key.empty()) {
        path += (path.empty() ? "" : ".") + frame.key;
      }
    }
    return path;
  }

  // This class sits in the library's detail namespace, which is not public interface, so an
  // upgrade of the library can change it.
  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  std::vector<Frame> frames_;
  std::string field_;
  std::string detail_;
};

// Refuses, through `fail`, a CAD file that is missing, not a regular file, larger than kMaxStepFileBytes, empty or
// unreadable, or whose extension names no CAD format. `role` says what the file is for ("body", "file").
template <typename Fail>
void CheckCadFile(const std::filesystem::path& path, const std::string& role, Fail fail) {
  const std::string name = path.string();
  std::string extension = path.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Used only to word the messages. An unknown extension counts as STEP here, until the last check
  // refuses it.
  const std::string format = extension == ".iges" || extension == ".igs" ? "IGES" : "STEP";
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) fail("no " + format + " file at " + name);
  // A FIFO or a device may never end; a folder is no file at all.
  if (!std::filesystem::is_regular_file(status)) fail("no " + format + " file at " + name + ": not a regular file");
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  // When file_size fails it returns the largest uintmax_t, which would look like a huge file.
  // Testing `error` first leaves such a file to the read test below.
  if (!error && size > kMaxStepFileBytes) {
    fail("the " + format + " file " + name + " is larger than the " + MebibyteText(kMaxStepFileBytes) + " a " + format +
         " " + role + " may have");
  }
  std::ifstream in(path, std::ios::binary);
  // Opening alone does not show that there is content; peeking at one byte catches an empty file
  // and a failed read together.
  if (!in || in.peek() == std::ifstream::traits_type::eof()) fail("cannot read the " + format + " file " + name);
  if (!IsCadFilePath(path)) {
    fail(name + " is not named as a CAD file: expected the extension .step, .stp, .iges or .igs");
  }
}

// Walks the parsed document and fills in the Model. It keeps only the file name for messages and
// the folder for relative paths, so its methods are const and pass the field name down as an
// argument.
class Reader {
 public:
  explicit Reader(const std::filesystem::path& model_path)
      : file_(model_path.string()), folder_(model_path.parent_path()) {}

  // Being [[noreturn]] is relied on: ReadBody and ReadSegment end in a call to it without a
  // return, and the code after each check takes the checked condition as given.
  [[noreturn]] void Fail(const std::string& field, const std::string& detail) const {
    throw ModelError(file_, field, detail);
  }

  Model Read(const Json& root) const {
    if (!root.is_object()) Fail("", "expected a JSON object with \"body\" and \"centerline\"");
    // ExpectKeys has to come before the lookups below, because operator[] on a const JSON object
    // must not be given a key that is absent. Optional keys are guarded by contains() for the same
    // reason.
    ExpectKeys(root, "", {"body", "centerline", "description", "max_segment_length"}, {"body", "centerline"});
    if (root.contains("description") && !root["description"].is_string()) {
      Fail("description", "expected a string");
    }
    Model model;
    model.source = file_;
    // Read first, since both the "extract" test and CheckJoints ask whether the body is a tube.
    model.body = ReadBody(root["body"]);
    const Json& centerline = root["centerline"];
    if (centerline.is_string()) {
      if (centerline.get<std::string>() != kExtractCenterline) {
        Fail("centerline", "expected an array of segments, a CAD file as {\"step\": FILE}, or \"extract\"");
      }
      if (std::holds_alternative<TubeBody>(model.body)) {
        Fail("centerline", "\"extract\" finds the centerline in the body, and a tube is swept along a given one");
      }
      model.extract_centerline = true;
    } else if (centerline.is_object()) {
      // The second member records which key gave the path, in the same dotted form that error
      // fields use.
      model.centerline_file = CadCenterline{ReadCadFileField(centerline, "centerline"),
                                            centerline.contains("step") ? "centerline.step" : "centerline.iges"};
    } else {
      std::vector<SegmentSource> sources;
      model.centerline = ReadCenterline(centerline, sources);
      // Joints are checked only for segments written out in the model; the other two forms give a
      // file or a request and leave model.centerline unfilled here.
      CheckJoints(model, sources);
    }
    if (root.contains("max_segment_length")) {
      const double length = ReadNumber(root["max_segment_length"], "max_segment_length");
      // An empty text means that the length is acceptable; otherwise it is the reason to report.
      const std::string problem = geometry::MaxSegmentLengthProblem(length);
      if (!problem.empty()) Fail("max_segment_length", problem);
      model.max_segment_length = length;
    }
    return model;
  }

 private:
  static std::string Join(const std::string& parent, const std::string& key) {
    return parent.empty() ? key : parent + "." + key;
  }

  // Every key of the object is allowed, and the required ones are present.
  void ExpectKeys(const Json& object, const std::string& field, const std::set<std::string>& allowed,
                  const std::set<std::string>& required) const {
    // Unknown keys are reported before missing ones, so a misspelt required key is shown as it was
    // written rather than as a missing field.
    for (const auto& item : object.items()) {
      if (allowed.count(item.key()) == 0) Fail(Join(field, item.key()), "unknown field");
    }
    for (const std::string& key : required) {
      if (!object.contains(key)) Fail(Join(field, key), "missing field");
    }
  }

  double ReadNumber(const Json& value, const std::string& field) const {
    // Integers pass as well and are converted to double; strings that look like numbers do not.
    if (!value.is_number()) Fail(field, "expected a number");
    const double number = value.get<double>();
    if (!std::isfinite(number)) Fail(field, "expected a finite number");
    return number;
  }

  Vec3 ReadPoint(const Json& value, const std::string& field) const {
    if (!value.is_array() || value.size() != 3) Fail(field, "expected an array of 3 numbers [x, y, z]");
    Vec3 point{};
    // Each coordinate is read under its own index, such as body.box.min[2], so a bad number is
    // pinned down exactly. The range test looks at the point as a whole and therefore names the
    // whole field.
    for (std::size_t i = 0; i < 3; ++i) point[i] = ReadNumber(value[i], field + "[" + std::to_string(i) + "]");
    if (!geometry::WithinFaithfulRange(point)) Fail(field, geometry::BeyondFaithfulRangeMessage(point));
    return point;
  }

  Body ReadBody(const Json& body) const {
    // CAD bodies branch off before the one-key test, because they may carry "solids" beside the
    // path: {"step": "a.step", "solids": [0]} has two keys. An object with both "step" and "iges"
    // also goes this way and is refused in ReadCadFileField.
    if (body.is_object() && (body.contains("step") || body.contains("iges"))) return ReadCadBody(body);
    if (!body.is_object() || body.size() != 1) {
      Fail("body", "expected an object with exactly one of \"tube\", \"box\", \"step\" or \"iges\"");
    }
    const std::string kind = body.begin().key();
    const Json& value = body.begin().value();
    if (kind == "tube") return ReadTube(value);
    if (kind == "box") return ReadBox(value);
    Fail(Join("body", kind), "unknown body kind; expected \"tube\", \"box\", \"step\" or \"iges\"");
  }

  TubeBody ReadTube(const Json& tube) const {
    if (!tube.is_object()) Fail("body.tube", "expected an object with \"outer_radius\" and \"inner_radius\"");
    ExpectKeys(tube, "body.tube", {"outer_radius", "inner_radius"}, {"outer_radius", "inner_radius"});
    TubeBody body;
    body.outer_radius = ReadNumber(tube["outer_radius"], "body.tube.outer_radius");
    body.inner_radius = ReadNumber(tube["inner_radius"], "body.tube.inner_radius");
    if (body.outer_radius <= 0) Fail("body.tube.outer_radius", "must be positive");
    // Zero is allowed and gives a tube with no bore. Together with the next test this keeps 0 <=
    // inner_radius < outer_radius.
    if (body.inner_radius < 0) Fail("body.tube.inner_radius", "must not be negative");
    if (body.inner_radius >= body.outer_radius) {
      Fail("body.tube.inner_radius", "must be less than body.tube.outer_radius");
    }
    return body;
  }

  BoxBody ReadBox(const Json& box) const {
    if (!box.is_object()) Fail("body.box", "expected an object with \"min\" and \"max\"");
    ExpectKeys(box, "body.box", {"min", "max"}, {"min", "max"});
    BoxBody body;
    body.min = ReadPoint(box["min"], "body.box.min");
    body.max = ReadPoint(box["max"], "body.box.max");
    for (std::size_t i = 0; i < 3; ++i) {
      // The comparison is strict, so a box that is flat in one coordinate is refused as well as
      // one with swapped corners.
      if (!(body.min[i] < body.max[i])) Fail("body.box.max", "must exceed body.box.min in every coordinate");
    }
    return body;
  }

  // {"step": FILE, "solids": [...]} or the same with "iges"; the solids are optional.
  StepBody ReadCadBody(const Json& body) const {
    // ReadCadFileField also checks the keys and that exactly one of "step" and "iges" is there,
    // which is what makes the choice of name in the third member sound.
    StepBody step{ReadCadFileField(body, "body"), {}, Join("body", body.contains("step") ? "step" : "iges")};
    // Without the key the list stays empty. An empty array in the file is an error instead, so the
    // two cases cannot be confused.
    if (!body.contains("solids")) return step;
    const Json& solids = body["solids"];
    if (!solids.is_array() || solids.empty()) {
      Fail("body.solids", "expected a non-empty array of solid names or positions (from 0)");
    }
    for (std::size_t i = 0; i < solids.size(); ++i) {
      const std::string field = "body.solids[" + std::to_string(i) + "]";
      if (solids[i].is_string()) {
        step.solids.emplace_back(solids[i].get<std::string>());
      } else if (solids[i].is_number_unsigned()) {
        step.solids.emplace_back(solids[i].get<std::size_t>());
      } else {
        Fail(field, "expected the name of a solid's product or its position among the file's solids (from 0)");
      }
    }
    return step;
  }

  // The CAD file that the object's "step" or "iges" field names (the other keys being only those a body may add),
  // resolved against the model file's folder and checked to be a readable regular file within the size limit.
  std::filesystem::path ReadCadFileField(const Json& object, const std::string& field) const {
    // The field name doubles as the switch between the two callers: only a body may add "solids",
    // and the size message uses the role chosen from it.
    const bool body = field == "body";
    ExpectKeys(object, field,
               body ? std::set<std::string>{"step", "iges", "solids"} : std::set<std::string>{"step", "iges"}, {});
    // The two sides are equal when both keys are present or both are absent, so this one test
    // refuses either case.
    if (object.contains("step") == object.contains("iges")) {
      Fail(field, "expected exactly one of \"step\" or \"iges\" with the path of a CAD file");
    }
    const std::string key = object.contains("step") ? "step" : "iges";
    const Json& value = object[key];
    const std::string inner = Join(field, key);
    if (!value.is_string() || value.get<std::string>().empty()) {
      Fail(inner, "expected the path of a STEP or IGES file");
    }
    const std::filesystem::path given = value.get<std::string>();
    // A relative path is taken from the model file's folder and not from the working directory. If
    // the model was given as a bare file name, folder_ is empty and the two are the same.
    std::filesystem::path path = given.is_absolute() ? given : folder_ / given;
    CheckCadFile(path, body ? "body" : "file", [&](const std::string& detail) { Fail(inner, detail); });
    return path;
  }

  // Where a segment came from in the file: its entry in the centerline list, the field that messages about the
  // segment name, and the field that holds its start.
  struct SegmentSource {
    std::size_t entry;
    std::string field;
    std::string start_field;
  };

  // Fills `sources` in step with the result: each push to one list has its push to the other, so
  // sources[i] describes segments[i]. CheckJoints depends on that. The indices differ from the
  // entry numbers once a polyline has added several segments.
  std::vector<Segment> ReadCenterline(const Json& centerline, std::vector<SegmentSource>& sources) const {
    if (!centerline.is_array()) Fail("centerline", "expected an array of segments");
    if (centerline.empty()) Fail("centerline", "must hold at least one segment");
    std::vector<Segment> segments;
    for (std::size_t i = 0; i < centerline.size(); ++i) {
      const std::string field = "centerline[" + std::to_string(i) + "]";
      const Json& entry = centerline[i];
      if (!entry.is_object() || entry.size() != 1) {
        Fail(field, "expected an object with one of \"line\", \"arc\", \"bspline\" or \"polyline\"");
      }
      const std::string kind = entry.begin().key();
      const std::string inner = Join(field, kind);
      if (kind == "polyline") {
        const std::vector<Vec3> points = ReadPolyline(entry.begin().value(), inner);
        // A polyline of n kept points becomes n - 1 line segments; four points give three.
        // ReadPolyline returns at least two, so the entry adds at least one segment.
        for (std::size_t k = 0; k + 1 < points.size(); ++k) {
          segments.push_back(Segment{Segment::Kind::kLine, points[k], {}, points[k + 1]});
          const std::string at = inner + "[" + std::to_string(k) + "]";
          sources.push_back(SegmentSource{i, at, at});
        }
        continue;
      }
      segments.push_back(ReadSegment(kind, entry.begin().value(), inner));
      // A B-spline entry has no "start" key, so joint messages name the curve itself.
      sources.push_back(SegmentSource{i, inner, kind == "bspline" ? inner : inner + ".start"});
    }
    return segments;
  }

  Segment ReadSegment(const std::string& kind, const Json& value, const std::string& inner) const {
    Segment segment;
    if (kind == "line") {
      if (!value.is_object()) Fail(inner, "expected an object with \"start\" and \"end\"");
      ExpectKeys(value, inner, {"start", "end"}, {"start", "end"});
      segment.kind = Segment::Kind::kLine;
      segment.start = ReadPoint(value["start"], inner + ".start");
      segment.end = ReadPoint(value["end"], inner + ".end");
      return segment;
    }
    if (kind == "arc") {
      if (!value.is_object()) Fail(inner, "expected an object with \"start\", \"through\" and \"end\"");
      ExpectKeys(value, inner, {"start", "through", "end"}, {"start", "through", "end"});
      segment.kind = Segment::Kind::kArc;
      segment.start = ReadPoint(value["start"], inner + ".start");
      segment.through = ReadPoint(value["through"], inner + ".through");
      segment.end = ReadPoint(value["end"], inner + ".end");
      // A line may have equal start and end, and CheckJoints steps over it; an arc is refused
      // here, since no circle is fixed by such points.
      if (geometry::ArcPointsCollinear(segment.start, segment.through, segment.end)) {
        Fail(inner, "start, through and end are collinear or coincide, so they define no arc");
      }
      return segment;
    }
    // ReadBSpline has run CheckBSpline by the time the curve is turned into a segment.
    if (kind == "bspline") return geometry::BSplineSegment(ReadBSpline(value, inner));
    Fail(inner, "unknown segment kind; expected \"line\", \"arc\", \"bspline\" or \"polyline\"");
  }

  // The polyline's points with repeats of the point before (within the joint gap) left out: at least two.
  std::vector<Vec3> ReadPolyline(const Json& value, const std::string& field) const {
    if (!value.is_array()) Fail(field, "expected an array of points [x, y, z]");
    std::vector<Vec3> points;
    for (std::size_t k = 0; k < value.size(); ++k) {
      const Vec3 point = ReadPoint(value[k], field + "[" + std::to_string(k) + "]");
      // The comparison is with the last point kept, not the last one read, so a run of tiny steps
      // cannot vanish entirely: once the steps add up to more than the joint gap, a point is kept.
      // The final point can be dropped too, in which case the polyline ends at the point kept
      // before it.
      if (points.empty() || !geometry::EndsMeet(points.back(), point)) points.push_back(point);
    }
    if (points.size() < 2) {
      Fail(field, "expected at least two distinct points, got " + std::to_string(points.size()));
    }
    return points;
  }

  int ReadWholeNumber(const Json& value, const std::string& field) const {
    const double number = ReadNumber(value, field);
    // 3 and 3.0 both pass, 2.5 does not. The bound of 1e9 keeps the cast within the range of a
    // 32-bit int, whose maximum is 2147483647. Negative numbers pass and are left to the caller's
    // checks.
    if (number != std::floor(number) || std::fabs(number) > 1e9) Fail(field, "expected a whole number");
    return static_cast<int>(number);
  }

  geometry::BSplineCurve ReadBSpline(const Json& value, const std::string& field) const {
    if (!value.is_object()) {
      Fail(field, "expected an object with \"degree\", \"poles\", \"knots\" and \"multiplicities\"");
    }
    ExpectKeys(value, field, {"degree", "poles", "knots", "multiplicities", "weights", "periodic"},
               {"degree", "poles", "knots", "multiplicities"});
    if (value.contains("periodic")) {
      if (!value["periodic"].is_boolean()) Fail(field + ".periodic", "expected true or false");
      // An explicit false is accepted and means the same as leaving the key out.
      if (value["periodic"].get<bool>()) {
        Fail(field + ".periodic",
             "a periodic B-spline is closed, so it has no chord to cut across; give the curve as an open B-spline");
      }
    }
    // Returns a reference into `value`, so nothing is copied. The key must be present: three of
    // them are required by ExpectKeys, and "weights" is tested before its call.
    const auto list = [&](const char* key) -> const Json& {
      const Json& items = value[key];
      if (!items.is_array()) Fail(field + "." + key, "expected an array");
      return items;
    };
    geometry::BSplineCurve curve;
    curve.degree = ReadWholeNumber(value["degree"], field + ".degree");
    const Json& poles = list("poles");
    for (std::size_t k = 0; k < poles.size(); ++k) {
      curve.poles.push_back(ReadPoint(poles[k], field + ".poles[" + std::to_string(k) + "]"));
    }
    const Json& knots = list("knots");
    for (std::size_t k = 0; k < knots.size(); ++k) {
      curve.knots.push_back(ReadNumber(knots[k], field + ".knots[" + std::to_string(k) + "]"));
    }
    const Json& multiplicities = list("multiplicities");
    for (std::size_t k = 0; k < multiplicities.size(); ++k) {
      curve.multiplicities.push_back(
          ReadWholeNumber(multiplicities[k], field + ".multiplicities[" + std::to_string(k) + "]"));
    }
    // Without the key, curve.weights stays empty.
    if (value.contains("weights")) {
      const Json& weights = list("weights");
      for (std::size_t k = 0; k < weights.size(); ++k) {
        curve.weights.push_back(ReadNumber(weights[k], field + ".weights[" + std::to_string(k) + "]"));
      }
    }
    // Runs last because it judges the parts together, once all of them are filled in. An empty
    // `part` means that the problem concerns the whole curve and not one of its fields.
    if (const std::optional<geometry::BSplineProblem> problem = geometry::CheckBSpline(curve)) {
      Fail(problem->part.empty() ? field : field + "." + problem->part, problem->detail);
    }
    return curve;
  }

  void CheckJoints(const Model& model, const std::vector<SegmentSource>& sources) const {
    const auto& segments = model.centerline;
    // Starts at 1 because each joint is a segment's start against the end of the one before it; a
    // single segment has none.
    for (std::size_t i = 1; i < segments.size(); ++i) {
      const Vec3& end = segments[i - 1].end;
      const Vec3& start = segments[i].start;
      if (!geometry::EndsMeet(end, start)) {
        Fail(sources[i].start_field, "does not meet the end of centerline[" + std::to_string(sources[i - 1].entry) +
                                         "]: " + geometry::JointGapMessage(end, start, geometry::kJointGap));
      }
    }
    if (!std::holds_alternative<TubeBody>(model.body)) return;
    // A tube is swept along the segments of non-zero length; no joint between two of them may turn too sharply.
    std::size_t previous = segments.size();
    for (std::size_t i = 0; i < segments.size(); ++i) {
      // A segment without length has no direction to compare. `previous` is left alone, so in a
      // list of line, zero-length line, line, the angle is taken between the first and the third.
      if (SegmentLength(segments[i]) == 0) continue;
      if (previous < segments.size()) {
        const Vec3 incoming = SegmentTangent(segments[previous], true);
        const Vec3 outgoing = SegmentTangent(segments[i], false);
        const double angle = geometry::JointAngle(incoming, outgoing);
        if (angle > geometry::kMaxKinkAngle) {
          Fail(sources[i].field, geometry::KinkMessage(previous, i, segments[i].start, angle));
        }
      }
      previous = i;
    }
    // Reached with the starting value only if the loop skipped every segment.
    if (previous == segments.size()) Fail("centerline", "a tube needs at least one segment of non-zero length");
  }

  std::string file_;
  std::filesystem::path folder_;
};

}  // namespace

// An empty field is left out with its separator: "m.json: body: missing field", but "m.json: no
// such model file".
ModelError::ModelError(const std::string& file, const std::string& field, const std::string& detail)
    : std::runtime_error(file + ": " + (field.empty() ? "" : field + ": ") + detail),
      file_(file),
      field_(field),
      detail_(detail) {}

// Works on text alone and does not open model_path, which serves for messages and as the base for
// relative CAD paths.
Model ParseModel(std::string_view json_text, const std::filesystem::path& model_path) {
  const Reader reader(model_path);
  Json root;
  FieldTrackingSax sax(root);
  bool parsed = false;
  try {
    parsed = Json::sax_parse(json_text.begin(), json_text.end(), &sax);
  } catch (const Json::exception& error) {
    reader.Fail("", std::string("malformed JSON: ") + error.what());
  }
  // False means that a handler stopped the parse, through parse_error or through Push, and both
  // have set the detail by then.
  if (!parsed) reader.Fail(sax.field(), sax.detail());
  try {
    return reader.Read(root);
  } catch (const Json::exception& error) {
    reader.Fail("", std::string("unexpected JSON content: ") + error.what());
  }
}

bool IsCadFilePath(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  // tolower is undefined for negative char values, hence the detour through unsigned char.
  // Matching ignores case, so "PART.STP" counts; a file named just ".step" has no extension by the
  // rules of std::filesystem and does not.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".step" || extension == ".stp" || extension == ".iges" || extension == ".igs";
}

Model ReadModelFile(const std::filesystem::path& model_path) {
  const std::string file = model_path.string();
  if (IsCadFilePath(model_path)) {
    CheckCadFile(model_path, "file",
                 [&file](const std::string& detail) -> void { throw ModelError(file, "", detail); });
    Model model;
    model.source = file;
    // The same path serves as body and centerline. The field names are empty because there is no
    // JSON field to point at.
    model.body = StepBody{model_path, {}, ""};
    model.centerline_file = CadCenterline{model_path, ""};
    return model;
  }
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(model_path, error);
  // These tests by path come first so that a missing file, a folder and a special file each get
  // their own message before anything is opened.
  if (!std::filesystem::exists(status)) throw ModelError(file, "", "no such model file");
  if (std::filesystem::is_directory(status)) throw ModelError(file, "", "a folder, not a model file");
  const ModelError not_regular(file, "", "not a regular file (a FIFO or a device may never end): give a model file");
  if (!std::filesystem::is_regular_file(status)) throw not_regular;
  // Opened without blocking and checked again on the open file, so that a FIFO put in its place since cannot hang
  // the reader.
  const int descriptor = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) throw ModelError(file, "", "cannot read the model file");
  struct stat opened {};
  // From here on the descriptor is open, so each early exit closes it before throwing.
  if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(descriptor);
    throw not_regular;
  }
  const ModelError too_large(file, "",
                             "larger than the " + MebibyteText(kMaxModelFileBytes) + " a model file may have");
  if (static_cast<std::uintmax_t>(opened.st_size) > kMaxModelFileBytes) {
    ::close(descriptor);
    throw too_large;
  }
  // Read to at most one byte past the limit, so that a file that grows while it is read is refused too.
  std::string text;
  char buffer[1 << 16];
  bool failed = false;
  // A file of exactly the limit gets one more read, which returns 0 and ends the loop. A longer
  // one leaves with text.size() above the limit, and the test after the loop refuses it.
  while (text.size() <= kMaxModelFileBytes) {
    const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
    // A signal interrupted the read before any data came; that is no failure, so it is tried
    // again.
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      failed = count < 0;
      break;
    }
    text.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(descriptor);
  if (failed) throw ModelError(file, "", "cannot read the model file");
  if (text.size() > kMaxModelFileBytes) throw too_large;
  return ParseModel(text, model_path);
}

}  // namespace runner
