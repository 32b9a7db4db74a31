// The runner's model file: a body and a centerline, read from JSON.
//
// Reading is a pure function of the JSON text and the model file's location: no host calls and no writes. The
// only file access is the check of a STEP body (a regular, readable file within the size limit), whose path is
// resolved relative to the model file.
// Every refusal is a ModelError that names the file and, where one applies, the JSON field.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "geometry/segment.h"

namespace runner {

// The largest model file and STEP body file the reader takes; anything larger is refused, as is anything that is
// not a regular file (a FIFO or a device may never end).
inline constexpr std::uintmax_t kMaxModelFileBytes = std::uintmax_t{64} << 20;
inline constexpr std::uintmax_t kMaxStepFileBytes = std::uintmax_t{256} << 20;

// The centerline's segments and their measures are the shared geometry module's.
using geometry::Segment;
using geometry::SegmentLength;
using geometry::SegmentTangent;
using geometry::Vec3;

// A tube of two radii swept along the centerline; an inner radius of 0 makes a solid rod.
struct TubeBody {
  double outer_radius = 0;
  double inner_radius = 0;
};

// An axis-aligned box; min is below max in every coordinate.
struct BoxBody {
  Vec3 min{};
  Vec3 max{};
};

// The solids of a STEP file; the path is already resolved against the model file's folder.
struct StepBody {
  std::filesystem::path path;
};

using Body = std::variant<TubeBody, BoxBody, StepBody>;

// Invariants of a Model from ParseModel: every point lies within the faithful range of the geometry rules (no
// coordinate beyond geometry::kMaxCoordinate), the centerline is not empty, consecutive segments meet end to start,
// arcs have three non-collinear points, and for a tube body every joint between segments of non-zero length turns
// by at most 60 degrees (the host's sweep rounds such kinks) and at least one segment has non-zero length.
struct Model {
  std::string source;  // the model file as the user named it, or a label for a model built in code
  Body body;
  std::vector<Segment> centerline;
};

class ModelError : public std::runtime_error {
 public:
  // field may be empty when the problem concerns the whole file.
  ModelError(const std::string& file, const std::string& field, const std::string& detail);

  const std::string& file() const { return file_; }
  const std::string& field() const { return field_; }
  const std::string& detail() const { return detail_; }

 private:
  std::string file_;
  std::string field_;
  std::string detail_;
};

// Parses a model. model_path names the file in messages, and its folder is where relative STEP paths start.
// Throws ModelError and nothing else (apart from a failed allocation).
Model ParseModel(std::string_view json_text, const std::filesystem::path& model_path);

// Reads the file and parses it. Throws ModelError, also when the file cannot be read, is not a regular file or is
// larger than kMaxModelFileBytes.
Model ReadModelFile(const std::filesystem::path& model_path);

}  // namespace runner
