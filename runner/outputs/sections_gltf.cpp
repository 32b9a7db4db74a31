/*
 * Packs the view geometry into a binary glTF file: a JSON chunk that describes the scene, then one
 * binary chunk with the vertex and index data. GlbOf drives GltfBuilder from the bottom up: bytes
 * are appended and get a buffer view, an accessor refers to the view, a mesh primitive to the
 * accessors and a node to the mesh. These references are array positions, so entries are only ever
 * appended, never reordered. Finish comes last, since it moves the binary data out of the builder.
 */
#include "outputs/sections_gltf.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "outputs/output_text.h"

namespace runner {
namespace {

using Json = nlohmann::json;

// These numbers go into the JSON as they are; glTF takes them over from OpenGL's constants, so
// their values are fixed by the format.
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

// The array's order must match the Material enum, whose values are written as material indices.
Json Materials() {
  const auto plain = [](const char* name, std::vector<double> color) {
    return Json{
        {"name", name},
        {"pbrMetallicRoughness", Json{{"baseColorFactor", color}, {"metallicFactor", 0.0}, {"roughnessFactor", 0.8}}}};
  };
  Json body = plain("body", {0.72, 0.76, 0.82, 0.35});
  // glTF ignores alpha in its default opaque mode, so the body's 0.35 takes effect only with
  // blending. Double-sided keeps the inner faces visible through it.
  body["alphaMode"] = "BLEND";
  body["doubleSided"] = true;
  return Json::array({body, plain("region loop", {0.12, 0.31, 0.47, 1.0}), plain("other loop", {0.35, 0.35, 0.35, 1.0}),
                      plain("open loop", {0.89, 0.42, 0.04, 1.0}), plain("centerline", {0.1, 0.1, 0.1, 1.0})});
}

// The file's two parts: its header with the JSON chunk and the binary chunk's own header, and the binary data.
struct GlbParts {
  std::string head;
  std::string binary;
};

// The binary chunk and the JSON that indexes into it.
class GltfBuilder {
 public:
  explicit GltfBuilder(std::size_t binary_bytes) { binary_.reserve(binary_bytes); }

  // Appends float vectors of three as an accessor of positions (with their bounds) or normals.
  template <class Vector>
  int AddVectors(const std::vector<Vector>& points, bool bounds) {
    // The vectors land at the current end of the buffer. The write pointer is taken after the
    // resize, which may move the storage, and stays valid because nothing grows the buffer within
    // the loop.
    const std::size_t start = binary_.size();
    binary_.resize(start + points.size() * 3 * sizeof(float));
    char* out = binary_.data() + start;
    std::array<float, 3> low{}, high{};
    low.fill(std::numeric_limits<float>::max());
    high.fill(std::numeric_limits<float>::lowest());
    for (const Vector& p : points) {
      const std::array<float, 3> xyz{float(p.X), float(p.Y), float(p.Z)};
      std::memcpy(out, xyz.data(), sizeof xyz);
      out += sizeof xyz;
      // The bounds are taken from the values already rounded to float, so they agree exactly with
      // the stored data.
      for (int k = 0; k < 3; ++k) low[k] = std::min(low[k], xyz[k]), high[k] = std::max(high[k], xyz[k]);
    }
    const int view = AddView(start, kArrayBuffer);
    Json accessor{{"bufferView", view}, {"componentType", kFloat}, {"count", points.size()}, {"type", "VEC3"}};
    // Without points the bounds would still hold their extreme starting values, so they are left
    // out.
    if (bounds && !points.empty()) {
      accessor["min"] = low;
      accessor["max"] = high;
    }
    accessors_.push_back(std::move(accessor));
    return static_cast<int>(accessors_.size()) - 1;
  }

  int AddIndices(const std::vector<std::array<std::uint32_t, 3>>& triangles) {
    static_assert(sizeof(std::array<std::uint32_t, 3>) == 3 * sizeof(std::uint32_t), "triangles lie packed");
    const std::size_t start = binary_.size();
    // The triangles are copied in one block, which the assertion above permits. The sizeof does
    // not evaluate front(), so an empty list is fine here.
    binary_.append(reinterpret_cast<const char*>(triangles.data()), triangles.size() * sizeof(triangles.front()));
    const int view = AddView(start, kElementArrayBuffer);
    // The accessor counts single indices, not triangles: 10 triangles give 30.
    accessors_.push_back(Json{
        {"bufferView", view}, {"componentType", kUnsignedInt}, {"count", 3 * triangles.size()}, {"type", "SCALAR"}});
    return static_cast<int>(accessors_.size()) - 1;
  }

  int AddMesh(const std::string& name, Json primitives) {
    meshes_.push_back(Json{{"name", name}, {"primitives", std::move(primitives)}});
    return static_cast<int>(meshes_.size()) - 1;
  }

  GlbParts Finish(Json nodes) {
    Json gltf{{"asset", Json{{"version", "2.0"}, {"generator", "centerline-sections"}}},
              {"scene", 0},
              {"scenes", Json::array({Json{{"nodes", Json::array({0})}}})},
              {"nodes", std::move(nodes)},
              {"meshes", meshes_},
              {"materials", Materials()},
              {"accessors", accessors_},
              {"bufferViews", views_},
              {"buffers", Json::array({Json{{"byteLength", binary_.size()}}})}};
    // Names that are not valid UTF-8 get replacement characters; by default dump would throw on
    // them.
    std::string json = gltf.dump(-1, ' ', false, Json::error_handler_t::replace);
    // GLB chunks must end on a multiple of four bytes, and the JSON chunk is padded with spaces:
    // 1001 bytes become 1004. This has to happen before the lengths are written.
    json.resize((json.size() + 3) / 4 * 4, ' ');
    GlbParts glb;
    const auto add_word = [&glb](std::uint32_t word) {
      // Writes the lowest byte first, as GLB requires, whatever the byte order of the machine.
      for (int i = 0; i < 4; ++i) glb.head += static_cast<char>((word >> (8 * i)) & 0xff);
    };
    add_word(0x46546C67);  // "glTF"
    add_word(2);
    // The total covers the 12-byte file header, two chunk headers of 8 bytes each and both chunks.
    add_word(static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + binary_.size()));
    add_word(static_cast<std::uint32_t>(json.size()));
    add_word(0x4E4F534A);  // "JSON"
    glb.head += json;
    add_word(static_cast<std::uint32_t>(binary_.size()));
    add_word(0x004E4942);  // "BIN"
    glb.binary = std::move(binary_);
    return glb;
  }

 private:
  // The view of the data appended from `start` on, which is then padded to a multiple of four bytes.
  int AddView(std::size_t start, std::uint32_t target) {
    // The length is measured before padding and runs to the end of the buffer, so this must be
    // called right after the view's data is appended. Floats and 32-bit indices already fill whole
    // words, so for them the padding adds nothing.
    views_.push_back(
        Json{{"buffer", 0}, {"byteOffset", start}, {"byteLength", binary_.size() - start}, {"target", target}});
    binary_.resize((binary_.size() + 3) / 4 * 4, '\0');
    return static_cast<int>(views_.size()) - 1;
  }

  std::string binary_;
  Json views_ = Json::array();
  Json accessors_ = Json::array();
  Json meshes_ = Json::array();
};

// The bytes of the binary chunk: three floats a point, three indices a triangle, each view padded to four bytes.
std::size_t BinaryBytes(const ViewGeometry& geometry) {
  // The result only reserves memory. It may exceed what is written, as it also counts loops that
  // GlbOf skips for having fewer than two points.
  constexpr std::size_t kPoint = 3 * sizeof(float);
  constexpr std::size_t kBodyViewsPadding = 12;  // at most 4 bytes after each of the body's three views
  std::size_t bytes =
      (geometry.body.vertices.size() + geometry.body.normals.size() + geometry.centerline.size()) * kPoint +
      geometry.body.triangles.size() * 3 * sizeof(std::uint32_t) + kBodyViewsPadding;
  for (const ViewSection& section : geometry.sections) {
    for (const ViewLoop& loop : section.loops) bytes += loop.points.size() * kPoint + 4;
  }
  return bytes;
}

GlbParts GlbOf(const ViewGeometry& geometry) {
  GltfBuilder builder(BinaryBytes(geometry));
  // Millimetres with z up, as columns: x stays x, z becomes y, y becomes -z; and a thousandth for metres.
  Json nodes = Json::array({Json{{"name", "centerline-sections"},
                                 {"matrix", {0.001, 0, 0, 0, 0, 0, -0.001, 0, 0, 0.001, 0, 0, 0, 0, 0, 1}},
                                 {"children", Json::array()}}});
  const auto add_node = [&nodes](const std::string& name, int mesh) {
    // The size before the push is the index the new node will get: with only the root present, the
    // first child is 1.
    nodes[0]["children"].push_back(nodes.size());
    nodes.push_back(Json{{"name", name}, {"mesh", mesh}});
  };

  if (!geometry.body.triangles.empty()) {
    // Braced lists are evaluated from left to right, so positions, normals and indices enter the
    // buffer in that order. glTF needs as many normals as positions.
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
      // Skipped before AddVectors, so that no unused data or accessor is left behind.
      if (loop.points.size() < 2) continue;
      // The colour follows the loop's kind while the drawing mode follows its closed flag. A line
      // loop draws the segment back to the first point itself.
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

}  // namespace

std::string SectionsGlb(const ViewGeometry& geometry) {
  GlbParts glb = GlbOf(geometry);
  return glb.head + glb.binary;
}

void WriteSectionsGlb(const std::filesystem::path& folder, const ViewGeometry& geometry) {
  const GlbParts glb = GlbOf(geometry);
  // The head goes first, since it ends with the binary chunk's header and the data must follow
  // directly.
  WriteFilePieces(folder / "sections.glb", {glb.head, glb.binary});
}

}  // namespace runner
