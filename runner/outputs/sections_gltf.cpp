#include "outputs/sections_gltf.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

#include "outputs/output_text.h"

namespace runner {
namespace {

using Json = nlohmann::json;

constexpr std::uint32_t kArrayBuffer = 34962;
constexpr std::uint32_t kElementArrayBuffer = 34963;
constexpr int kFloat = 5126;
constexpr int kUnsignedInt = 5125;
constexpr int kLineLoop = 2;
constexpr int kLineStrip = 3;
constexpr int kTriangles = 4;

// Materials, by position: the body (see-through), loops of the region, other closed loops, open loops, the
// centerline.
enum Material { kBody, kRegionLoop, kOtherLoop, kOpenLoop, kCenterline };

Json Materials() {
  const auto plain = [](const char* name, std::vector<double> color) {
    return Json{
        {"name", name},
        {"pbrMetallicRoughness", Json{{"baseColorFactor", color}, {"metallicFactor", 0.0}, {"roughnessFactor", 0.8}}}};
  };
  Json body = plain("body", {0.72, 0.76, 0.82, 0.35});
  body["alphaMode"] = "BLEND";
  body["doubleSided"] = true;
  return Json::array({body, plain("region loop", {0.12, 0.31, 0.47, 1.0}), plain("other loop", {0.35, 0.35, 0.35, 1.0}),
                      plain("open loop", {0.89, 0.42, 0.04, 1.0}), plain("centerline", {0.1, 0.1, 0.1, 1.0})});
}

// The binary chunk and the JSON that indexes into it.
class GltfBuilder {
 public:
  // Appends float vectors of three as an accessor of positions (with their bounds) or normals.
  template <class Vector>
  int AddVectors(const std::vector<Vector>& points, bool bounds) {
    std::vector<float> data;
    for (const Vector& p : points) data.insert(data.end(), {float(p.X), float(p.Y), float(p.Z)});
    const int view = AddView(data.data(), data.size() * sizeof(float), kArrayBuffer);
    Json accessor{{"bufferView", view}, {"componentType", kFloat}, {"count", points.size()}, {"type", "VEC3"}};
    if (bounds && !points.empty()) {
      std::vector<float> low(3, std::numeric_limits<float>::max()), high(3, std::numeric_limits<float>::lowest());
      for (std::size_t i = 0; i < data.size(); ++i) {
        low[i % 3] = std::min(low[i % 3], data[i]);
        high[i % 3] = std::max(high[i % 3], data[i]);
      }
      accessor["min"] = low;
      accessor["max"] = high;
    }
    accessors_.push_back(accessor);
    return static_cast<int>(accessors_.size()) - 1;
  }

  int AddIndices(const std::vector<std::array<std::uint32_t, 3>>& triangles) {
    std::vector<std::uint32_t> data;
    for (const auto& t : triangles) data.insert(data.end(), t.begin(), t.end());
    const int view = AddView(data.data(), data.size() * sizeof(std::uint32_t), kElementArrayBuffer);
    accessors_.push_back(
        Json{{"bufferView", view}, {"componentType", kUnsignedInt}, {"count", data.size()}, {"type", "SCALAR"}});
    return static_cast<int>(accessors_.size()) - 1;
  }

  int AddMesh(const std::string& name, Json primitives) {
    meshes_.push_back(Json{{"name", name}, {"primitives", std::move(primitives)}});
    return static_cast<int>(meshes_.size()) - 1;
  }

  std::string Finish(Json nodes) {
    Json gltf{{"asset", Json{{"version", "2.0"}, {"generator", "centerline-sections"}}},
              {"scene", 0},
              {"scenes", Json::array({Json{{"nodes", Json::array({0})}}})},
              {"nodes", std::move(nodes)},
              {"meshes", meshes_},
              {"materials", Materials()},
              {"accessors", accessors_},
              {"bufferViews", views_},
              {"buffers", Json::array({Json{{"byteLength", binary_.size()}}})}};
    std::string json = gltf.dump(-1, ' ', false, Json::error_handler_t::replace);
    json.resize((json.size() + 3) / 4 * 4, ' ');
    std::string glb;
    const auto add_word = [&glb](std::uint32_t word) {
      for (int i = 0; i < 4; ++i) glb += static_cast<char>((word >> (8 * i)) & 0xff);
    };
    add_word(0x46546C67);  // "glTF"
    add_word(2);
    add_word(static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + binary_.size()));
    add_word(static_cast<std::uint32_t>(json.size()));
    add_word(0x4E4F534A);  // "JSON"
    glb += json;
    add_word(static_cast<std::uint32_t>(binary_.size()));
    add_word(0x004E4942);  // "BIN"
    glb += binary_;
    return glb;
  }

 private:
  int AddView(const void* data, std::size_t bytes, std::uint32_t target) {
    views_.push_back(Json{{"buffer", 0}, {"byteOffset", binary_.size()}, {"byteLength", bytes}, {"target", target}});
    binary_.append(static_cast<const char*>(data), bytes);
    binary_.resize((binary_.size() + 3) / 4 * 4, '\0');
    return static_cast<int>(views_.size()) - 1;
  }

  std::string binary_;
  Json views_ = Json::array();
  Json accessors_ = Json::array();
  Json meshes_ = Json::array();
};

}  // namespace

std::string SectionsGlb(const ViewGeometry& geometry) {
  GltfBuilder builder;
  // Millimetres with z up, as columns: x stays x, z becomes y, y becomes -z; and a thousandth for metres.
  Json nodes = Json::array({Json{{"name", "centerline-sections"},
                                 {"matrix", {0.001, 0, 0, 0, 0, 0, -0.001, 0, 0, 0.001, 0, 0, 0, 0, 0, 1}},
                                 {"children", Json::array()}}});
  const auto add_node = [&nodes](const std::string& name, int mesh) {
    nodes[0]["children"].push_back(nodes.size());
    nodes.push_back(Json{{"name", name}, {"mesh", mesh}});
  };

  if (!geometry.body.triangles.empty()) {
    Json primitive{{"attributes", Json{{"POSITION", builder.AddVectors(geometry.body.vertices, true)},
                                       {"NORMAL", builder.AddVectors(geometry.body.normals, false)}}},
                   {"indices", builder.AddIndices(geometry.body.triangles)},
                   {"material", kBody},
                   {"mode", kTriangles}};
    add_node("body", builder.AddMesh("body", Json::array({primitive})));
  }
  if (geometry.centerline.size() >= 2) {
    Json primitive{{"attributes", Json{{"POSITION", builder.AddVectors(geometry.centerline, true)}}},
                   {"material", kCenterline},
                   {"mode", kLineStrip}};
    add_node("centerline", builder.AddMesh("centerline", Json::array({primitive})));
  }
  for (const ViewSection& section : geometry.sections) {
    Json primitives = Json::array();
    for (const ViewLoop& loop : section.loops) {
      if (loop.points.size() < 2) continue;
      const Material material = loop.kind == ViewLoop::Kind::kRegion  ? kRegionLoop
                                : loop.kind == ViewLoop::Kind::kOther ? kOtherLoop
                                                                      : kOpenLoop;
      primitives.push_back(Json{{"attributes", Json{{"POSITION", builder.AddVectors(loop.points, true)}}},
                                {"material", material},
                                {"mode", loop.closed ? kLineLoop : kLineStrip}});
    }
    // A sketch without curves keeps its node, with no mesh, so that every sketch is there by name.
    if (primitives.empty()) {
      nodes[0]["children"].push_back(nodes.size());
      nodes.push_back(Json{{"name", section.sketch}});
    } else {
      add_node(section.sketch, builder.AddMesh(section.sketch, std::move(primitives)));
    }
  }
  return builder.Finish(std::move(nodes));
}

void WriteSectionsGlb(const std::filesystem::path& folder, const ViewGeometry& geometry) {
  WriteTextFile(folder / "sections.glb", SectionsGlb(geometry));
}

}  // namespace runner
