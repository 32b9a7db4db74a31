#include "outputs/sections_gltf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "runner_process.h"
#include "temp_folder.h"

namespace {

using Json = nlohmann::json;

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

Glb ReadGlb(const std::string& glb) {
  Glb read;
  EXPECT_GE(glb.size(), 28u);
  if (glb.size() < 28) return read;
  EXPECT_EQ(Word(glb, 0), 0x46546C67u);  // "glTF"
  EXPECT_EQ(Word(glb, 4), 2u);
  EXPECT_EQ(Word(glb, 8), glb.size());
  const std::uint32_t json_length = Word(glb, 12);
  EXPECT_EQ(Word(glb, 16), 0x4E4F534Au);  // "JSON"
  EXPECT_EQ(json_length % 4, 0u);
  read.json = Json::parse(glb.substr(20, json_length));
  const std::size_t bin_at = 20 + json_length;
  const std::uint32_t bin_length = Word(glb, bin_at);
  EXPECT_EQ(Word(glb, bin_at + 4), 0x004E4942u);  // "BIN"
  EXPECT_EQ(bin_at + 8 + bin_length, glb.size());
  read.binary = glb.substr(bin_at + 8, bin_length);
  EXPECT_EQ(read.json["buffers"][0]["byteLength"], read.binary.size());
  return read;
}

// The floats or indices of an accessor.
template <class T>
std::vector<T> AccessorData(const Glb& glb, int accessor_index) {
  const Json& accessor = glb.json["accessors"][accessor_index];
  const Json& view = glb.json["bufferViews"][accessor["bufferView"].get<int>()];
  const std::size_t components = accessor["type"] == "VEC3" ? 3 : 1;
  std::vector<T> data(accessor["count"].get<std::size_t>() * components);
  EXPECT_EQ(view["byteLength"].get<std::size_t>(), data.size() * sizeof(T));
  std::memcpy(data.data(), glb.binary.data() + view["byteOffset"].get<std::size_t>(), data.size() * sizeof(T));
  return data;
}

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
  EXPECT_EQ(body_primitive["mode"], 4);
  EXPECT_EQ(AccessorData<std::uint32_t>(glb, body_primitive["indices"]), (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(AccessorData<float>(glb, body_primitive["attributes"]["POSITION"]),
            (std::vector<float>{0, 0, 0, 10, 0, 0, 0, 10, 0}));
  EXPECT_EQ(AccessorData<float>(glb, body_primitive["attributes"]["NORMAL"]).size(), 9u);

  const Json sketch = NodeNamed(glb.json, "SECTION_SKETCH_1");
  const Json& primitives = glb.json["meshes"][sketch["mesh"].get<int>()]["primitives"];
  ASSERT_EQ(primitives.size(), 2u);
  EXPECT_EQ(primitives[0]["mode"], 2);  // a closed loop
  EXPECT_EQ(primitives[1]["mode"], 3);  // an open one
  EXPECT_EQ(AccessorData<float>(glb, primitives[0]["attributes"]["POSITION"]),
            (std::vector<float>{1, 1, 5, 2, 1, 5, 2, 2, 5}));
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
  EXPECT_GT(glb.json["accessors"][glb.json["meshes"][body["mesh"].get<int>()]["primitives"][0]["indices"].get<int>()]
                    ["count"],
            300u);
  for (const Json& instance : report["instances"]) {
    const Json sketch = NodeNamed(glb.json, instance["sketch"]["name"]);
    EXPECT_EQ(glb.json["meshes"][sketch["mesh"].get<int>()]["primitives"].size(), instance["sketch"]["loops"].size());
  }
  EXPECT_TRUE(report["misuse"].empty());
}

}  // namespace
