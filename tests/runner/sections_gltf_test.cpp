#include "outputs/sections_gltf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "runner_process.h"
#include "temp_folder.h"

namespace {

using Json = nlohmann::json;

// Copies the bytes, as the offset need not be aligned for a direct read. The value comes out in
// the host's byte order, which matches glTF's on a little-endian machine. The caller makes sure
// that four bytes remain at the offset.
std::uint32_t Word(const std::string& glb, std::size_t at) {
  std::uint32_t word = 0;
  std::memcpy(&word, glb.data() + at, 4);
  return word;
}

// A binary glTF read back: the JSON chunk and the binary chunk, after checking the container's header.
struct Glb {
  Json json;
  std::string binary;
};

// The smallest size is 28: a 12-byte file header and two chunk headers of 8 bytes each.
Glb ReadGlb(const std::string& glb) {
  Glb read;
  EXPECT_GE(glb.size(), 28u);
  // The expectation above does not stop the function, so this return keeps the reads below from
  // running past a short text.
  if (glb.size() < 28) return read;
  EXPECT_EQ(Word(glb, 0), 0x46546C67u);  // "glTF"
  EXPECT_EQ(Word(glb, 4), 2u);
  EXPECT_EQ(Word(glb, 8), glb.size());
  const std::uint32_t json_length = Word(glb, 12);
  EXPECT_EQ(Word(glb, 16), 0x4E4F534Au);  // "JSON"
  EXPECT_EQ(json_length % 4, 0u);
  read.json = Json::parse(glb.substr(20, json_length));
  // The JSON text starts at 20, after the file header and its own chunk header. With a JSON length
  // of 400, the binary chunk's header is at 420 and its data at 428.
  const std::size_t bin_at = 20 + json_length;
  const std::uint32_t bin_length = Word(glb, bin_at);
  EXPECT_EQ(Word(glb, bin_at + 4), 0x004E4942u);  // "BIN"
  // The binary chunk must reach exactly to the end of the file, with nothing after it.
  EXPECT_EQ(bin_at + 8 + bin_length, glb.size());
  read.binary = glb.substr(bin_at + 8, bin_length);
  EXPECT_EQ(read.json["buffers"][0]["byteLength"], read.binary.size());
  return read;
}

// The floats or indices of an accessor.
template <class T>
std::vector<T> AccessorData(const Glb& glb, int accessor_index) {
  // An accessor counts elements, not numbers: a VEC3 accessor with a count of 3 gives 9 floats. T
  // must match the stored component type, as the bytes are copied without conversion.
  const Json& accessor = glb.json["accessors"][accessor_index];
  const Json& view = glb.json["bufferViews"][accessor["bufferView"].get<int>()];
  const std::size_t components = accessor["type"] == "VEC3" ? 3 : 1;
  std::vector<T> data(accessor["count"].get<std::size_t>() * components);
  // Holds only if the view belongs to this accessor alone and is tightly packed, which is what
  // lets one copy from the view's start read it all.
  EXPECT_EQ(view["byteLength"].get<std::size_t>(), data.size() * sizeof(T));
  std::memcpy(data.data(), glb.binary.data() + view["byteOffset"].get<std::size_t>(), data.size() * sizeof(T));
  return data;
}

// Returns a copy, because the object given back on failure is a temporary. That object is empty,
// so a caller can still ask it what it contains.
Json NodeNamed(const Json& gltf, const std::string& name) {
  for (const Json& node : gltf["nodes"]) {
    if (node["name"] == name) return node;
  }
  ADD_FAILURE() << "no node " << name;
  return Json::object();
}

TEST(SectionsGltf, ReadsBackAsTheGeometryItWasGiven) {
  runner::ViewGeometry geometry;
  geometry.body.vertices = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
  geometry.body.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  geometry.body.triangles = {{0, 1, 2}};
  geometry.centerline = {{0, 0, 0}, {0, 0, 50}};
  using Kind = runner::ViewLoop::Kind;
  // The first sketch has a closed loop of three points and an open one of two, to tell the drawing
  // modes apart; the second has no curves at all.
  geometry.sections = {
      {0,
       "SECTION_SKETCH_1",
       {{Kind::kRegion, true, {{1, 1, 5}, {2, 1, 5}, {2, 2, 5}}}, {Kind::kOpen, false, {{5, 5, 5}, {6, 6, 5}}}}},
      {2, "SECTION_SKETCH_2", {}}};
  const Glb glb = ReadGlb(runner::SectionsGlb(geometry));

  const Json& root = glb.json["nodes"][glb.json["scenes"][0]["nodes"][0].get<int>()];
  EXPECT_EQ(root["children"].size(), 4u);  // body, centerline and both sketches
  const Json body = NodeNamed(glb.json, "body");
  const Json& body_primitive = glb.json["meshes"][body["mesh"].get<int>()]["primitives"][0];
  // Mode 4 is a list of triangles, so each three indices make one face.
  EXPECT_EQ(body_primitive["mode"], 4);
  EXPECT_EQ(AccessorData<std::uint32_t>(glb, body_primitive["indices"]), (std::vector<std::uint32_t>{0, 1, 2}));
  // The coordinates must be stored as given, vertex after vertex, without scaling or swapped axes.
  EXPECT_EQ(AccessorData<float>(glb, body_primitive["attributes"]["POSITION"]),
            (std::vector<float>{0, 0, 0, 10, 0, 0, 0, 10, 0}));
  EXPECT_EQ(AccessorData<float>(glb, body_primitive["attributes"]["NORMAL"]).size(), 9u);

  const Json sketch = NodeNamed(glb.json, "SECTION_SKETCH_1");
  const Json& primitives = glb.json["meshes"][sketch["mesh"].get<int>()]["primitives"];
  ASSERT_EQ(primitives.size(), 2u);
  // In glTF mode 2 joins the last point back to the first, so the loop's three points are stored
  // without repeating the first. Mode 3 leaves the ends apart.
  EXPECT_EQ(primitives[0]["mode"], 2);  // a closed loop
  EXPECT_EQ(primitives[1]["mode"], 3);  // an open one
  EXPECT_EQ(AccessorData<float>(glb, primitives[0]["attributes"]["POSITION"]),
            (std::vector<float>{1, 1, 5, 2, 1, 5, 2, 2, 5}));
  // The bounds are taken per component over the loop's points (5, 5, 5) and (6, 6, 5), so z has
  // the same minimum and maximum.
  const Json& accessor = glb.json["accessors"][primitives[1]["attributes"]["POSITION"].get<int>()];
  EXPECT_EQ(accessor["min"], (std::vector<float>{5, 5, 5}));
  EXPECT_EQ(accessor["max"], (std::vector<float>{6, 6, 5}));
  EXPECT_FALSE(NodeNamed(glb.json, "SECTION_SKETCH_2").contains("mesh"));  // no curves, still there by name
}

// A real run: one node per sketch that report.json names, each with a primitive per loop.
TEST(SectionsGltf, RunGivesEverySketchItsNode) {
  runner_test::TempFolder temp;
  const std::filesystem::path out = temp.path() / "work" / "out";
  const runner_test::Outcome outcome =
      runner_test::RunRunner({"--out", out.string(), "--quiet"}, temp.path() / "work", temp.path() / "logs");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const Json report = Json::parse(runner_test::ReadText(out / "report.json"));
  const Glb glb = ReadGlb(runner_test::ReadText(out / "sections.glb"));
  const Json body = NodeNamed(glb.json, "body");
  // More than 300 indices means more than 100 triangles, so the body has a real mesh and not just
  // a placeholder.
  EXPECT_GT(glb.json["accessors"][glb.json["meshes"][body["mesh"].get<int>()]["primitives"][0]["indices"].get<int>()]
                    ["count"],
            300u);
  for (const Json& instance : report["instances"]) {
    const Json sketch = NodeNamed(glb.json, instance["sketch"]["name"]);
    // Looking the node up by the report's sketch name ties the two files together, and equal
    // counts show that no loop was dropped or merged.
    EXPECT_EQ(glb.json["meshes"][sketch["mesh"].get<int>()]["primitives"].size(), instance["sketch"]["loops"].size());
  }
  EXPECT_TRUE(report["misuse"].empty());
}

using Vec = std::array<double, 3>;

// The model-space point at a position's three floats.
Vec PointAt(const std::vector<float>& data, std::size_t i) { return {data[3 * i], data[3 * i + 1], data[3 * i + 2]}; }

double DistanceOf(const Vec& a, const Vec& b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

// The material name that a loop of report.json's kind is drawn with.
std::string MaterialOfLoop(const Json& loop) {
  if (!loop["closed"].get<bool>()) return "open loop";
  return loop["in_region"].get<bool>() ? "region loop" : "other loop";
}

std::string MaterialName(const Glb& glb, const Json& primitive) {
  return glb.json["materials"][primitive["material"].get<int>()]["name"];
}

// The root turns model millimetres with z up into glTF metres with y up, a rotation (right-handed, no mirror)
// scaled by a thousandth: the model's z goes to glTF's y.
void ExpectRootTurnsZUpIntoYUp(const Glb& glb) {
  const Json& root = glb.json["nodes"][glb.json["scenes"][0]["nodes"][0].get<int>()];
  ASSERT_EQ(root["name"], "centerline-sections");
  std::vector<double> m = root["matrix"];  // column-major
  ASSERT_EQ(m.size(), 16u);
  const auto at = [&m](int row, int column) { return m[4 * column + row]; };
  const double det = at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
                     at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
                     at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
  EXPECT_NEAR(det, 1e-9, 1e-15);
  for (int column = 0; column < 3; ++column) {
    EXPECT_NEAR(std::hypot(at(0, column), at(1, column), at(2, column)), 0.001, 1e-15) << column;
  }
  EXPECT_NEAR(at(1, 2), 0.001, 1e-15);  // model z up is glTF y up
  EXPECT_NEAR(at(0, 0), 0.001, 1e-15);  // x stays x
  for (int row = 0; row < 3; ++row) EXPECT_EQ(at(row, 3), 0) << row;
  EXPECT_EQ(at(3, 3), 1);
}

// A sketch whose frame is no world frame, with a loop of each kind: the points land in model space through the
// sketch's own axes, and each loop is drawn with the material of its kind.
TEST(SectionsGltf, LoopsLandInModelSpaceThroughTheSketchFrameWithTheirKindsMaterial) {
  runner::RunResult run;
  runner::InstanceResult instance;
  instance.segment = {runner::Segment::Kind::kLine, {0, 0, 0}, {}, {40, 0, 0}};
  runner::SketchResult sketch;
  sketch.view.name = "SECTION_SKETCH_1";
  sketch.view.origin = {10, 20, 30};
  sketch.view.x_axis = {0, 0.6, 0.8};
  sketch.view.y_axis = {0, -0.8, 0.6};
  sketch.view.normal = {1, 0, 0};
  const auto loop_of = [](std::vector<geometry::Vec3> samples, bool closed) {
    geometry::CurveView curve;
    curve.kind = "curve";
    curve.samples = samples;
    curve.start = samples.front();
    curve.end = samples.back();
    geometry::LoopView loop;
    loop.curves = {curve};
    loop.closed = closed;
    return loop;
  };
  sketch.view.loops = {loop_of({{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}}, true),
                       loop_of({{5, 5, 0}, {6, 5, 0}, {6, 7, 0}, {5, 5, 0}}, true),
                       loop_of({{-3, 2, 0}, {-4, 3, 0}}, false)};
  sketch.figures.loops.resize(3);
  sketch.figures.loops[0].closed = true;
  sketch.figures.loops[0].in_region = true;
  sketch.figures.loops[1].closed = true;
  instance.sketch = sketch;
  run.instances.push_back(instance);

  const Glb glb = ReadGlb(runner::SectionsGlb(runner::CollectViewGeometry(run)));
  ExpectRootTurnsZUpIntoYUp(glb);
  const Json node = NodeNamed(glb.json, "SECTION_SKETCH_1");
  const Json& primitives = glb.json["meshes"][node["mesh"].get<int>()]["primitives"];
  ASSERT_EQ(primitives.size(), 3u);
  const char* materials[] = {"region loop", "other loop", "open loop"};
  const int modes[] = {2, 2, 3};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE("loop " + std::to_string(i));
    EXPECT_EQ(MaterialName(glb, primitives[i]), materials[i]);
    EXPECT_EQ(primitives[i]["mode"], modes[i]);
    const std::vector<float> data = AccessorData<float>(glb, primitives[i]["attributes"]["POSITION"]);
    const std::vector<geometry::Vec3>& samples = sketch.view.loops[i].curves[0].samples;
    // A closed loop's last sample repeats its first and is not drawn.
    ASSERT_EQ(data.size() / 3, samples.size() - (i < 2 ? 1 : 0));
    for (std::size_t k = 0; k < data.size() / 3; ++k) {
      const geometry::Vec3& p = samples[k];
      const Vec expected{10, 20 + 0.6 * p[0] - 0.8 * p[1], 30 + 0.8 * p[0] + 0.6 * p[1]};
      EXPECT_LT(DistanceOf(PointAt(data, k), expected), 1e-5) << k;
    }
  }
}

// The distance from a point to the U-bend's centerline: a line along +X, a half turn of radius 15 about (40, 15, 0)
// and a line back along -X at y = 30.
double DistanceToUBend(const Vec& p) {
  const auto to_line = [&p](double y) {
    const double x = std::clamp(p[0], 0.0, 40.0);
    return DistanceOf(p, {x, y, 0});
  };
  double distance = std::min(to_line(0), to_line(30));
  const double rho = std::hypot(p[0] - 40, p[1] - 15);
  if (p[0] >= 40 && rho > 0) distance = std::min(distance, std::hypot(rho - 15, p[2]));
  return distance;
}

// A run on a tube of radii 5 and 4 bent back on itself, whose planes cut both legs: every loop's points lie in its
// section's datum plane and on one of the body's circles about the centerline, and each loop has the material of
// its kind in report.json.
TEST(SectionsGltf, RunPlacesEveryLoopOnTheBodyInItsPlane) {
  runner_test::TempFolder temp;
  const std::filesystem::path model = temp.Write("work/u_bend.json", R"({
    "body": {"tube": {"outer_radius": 5, "inner_radius": 4}},
    "centerline": [{"line": {"start": [0, 0, 0], "end": [40, 0, 0]}},
                   {"arc": {"start": [40, 0, 0], "through": [55, 15, 0], "end": [40, 30, 0]}},
                   {"line": {"start": [40, 30, 0], "end": [0, 30, 0]}}]})");
  const std::filesystem::path out = temp.path() / "work" / "out";
  const runner_test::Outcome outcome = runner_test::RunRunner({model.string(), "--out", out.string(), "--quiet"},
                                                              temp.path() / "work", temp.path() / "logs");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const Json report = Json::parse(runner_test::ReadText(out / "report.json"));
  const Glb glb = ReadGlb(runner_test::ReadText(out / "sections.glb"));
  ExpectRootTurnsZUpIntoYUp(glb);
  std::size_t other_loops = 0;
  for (const Json& instance : report["instances"]) {
    SCOPED_TRACE("instance " + std::to_string(instance["index"].get<int>()));
    const Vec origin = instance["datum_plane"]["point"];
    const Vec normal = instance["datum_plane"]["normal"];
    const Json node = NodeNamed(glb.json, instance["sketch"]["name"]);
    const Json& primitives = glb.json["meshes"][node["mesh"].get<int>()]["primitives"];
    const Json& loops = instance["sketch"]["loops"];
    ASSERT_EQ(primitives.size(), loops.size());
    for (std::size_t i = 0; i < loops.size(); ++i) {
      SCOPED_TRACE("loop " + std::to_string(i));
      EXPECT_EQ(MaterialName(glb, primitives[i]), MaterialOfLoop(loops[i]));
      other_loops += loops[i]["in_region"].get<bool>() ? 0 : 1;
      const std::vector<float> data = AccessorData<float>(glb, primitives[i]["attributes"]["POSITION"]);
      ASSERT_GE(data.size(), 9u);
      const double radius = DistanceToUBend(PointAt(data, 0));
      EXPECT_TRUE(std::abs(radius - 5) < 1e-4 || std::abs(radius - 4) < 1e-4) << radius;
      for (std::size_t k = 0; k < data.size() / 3; ++k) {
        const Vec p = PointAt(data, k);
        const double off_plane =
            (p[0] - origin[0]) * normal[0] + (p[1] - origin[1]) * normal[1] + (p[2] - origin[2]) * normal[2];
        EXPECT_LT(std::abs(off_plane), 1e-4) << k;
        EXPECT_NEAR(DistanceToUBend(p), radius, 1e-4) << k;
      }
    }
  }
  EXPECT_EQ(other_loops, 4u);  // each leg's plane cuts the other leg's two walls
  EXPECT_TRUE(report["misuse"].empty());
}

}  // namespace
