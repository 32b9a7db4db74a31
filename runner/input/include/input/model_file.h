// The runner's model file: a body and a centerline, read from JSON, or a CAD file that holds both.
//
// Reading is a pure function of the JSON text and the model file's location: no host calls and no writes. The
// only file access is the check of a CAD file (a regular, readable file within the size limit), whose path is
// resolved relative to the model file; what the CAD file holds is read when the host builds the model.
// Every refusal is a ModelError that names the file and, where one applies, the JSON field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "geometry/segment.h"

namespace runner {

// The largest model file and CAD file (STEP or IGES) the reader takes; anything larger is refused, as is anything that
// is not a regular file (a FIFO or a device may never end).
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

// A solid of a CAD file, picked by the name of the product that holds it (every solid of that product) or by its
// position among the file's solids (from 0).
using SolidSelector = std::variant<std::string, std::size_t>;

// The solids of a CAD file (STEP or IGES, told apart by the extension); the path is already resolved against the
// model file's folder. No selectors: all the file's solids.
struct StepBody {
  StepBody() = default;
  explicit StepBody(std::filesystem::path file, std::vector<SolidSelector> picked = {},
                    std::string named_by = "body.step")
      : path(std::move(file)), solids(std::move(picked)), field(std::move(named_by)) {}

  std::filesystem::path path;
  std::vector<SolidSelector> solids;
  std::string field = "body.step";  // the field that named the file, as messages name it; empty for a CAD model
};

// The free curves of a CAD file, which the host chains into centerlines; the path as for a CAD body.
struct CadCenterline {
  std::filesystem::path path;
  std::string field = "centerline.step";  // as for a CAD body
};

using Body = std::variant<TubeBody, BoxBody, StepBody>;

// The word that asks for the centerline to be found in the body, as the model file's centerline and as the value of
// --centerline.
inline constexpr char kExtractCenterline[] = "extract";

// Invariants of a Model from ParseModel: every point lies within the faithful range of the geometry rules (no
// coordinate beyond geometry::kMaxCoordinate), either the centerline is not empty, or centerline_file names the file
// of its curves, or the centerline is to be extracted from a body that is not a tube; consecutive segments meet end
// to start, arcs have three non-collinear points, and for a tube body
// every joint between segments of non-zero length turns by at most 60 degrees (the host's sweep rounds such kinks)
// and at least one segment has non-zero length. A max_segment_length is positive and finite.
struct Model {
  std::string source;  // the model file as the user named it, or a label for a model built in code
  Body body;
  std::vector<Segment> centerline;  // empty when centerline_file gives the curves
  std::optional<CadCenterline> centerline_file;
  // The centerline is found in the body instead of given: the model file's "centerline": "extract", or the option
  // --centerline extract, which also sets aside any centerline the model gives (a tube is still swept along it).
  // Without it, a body whose centerline file holds no curve has its centerline found in it too.
  bool extract_centerline = false;
  std::string extract_centerline_origin = "centerline";  // the field or option that asked for it, as messages name it
  // Every centerline curve is split into the fewest pieces of equal arc length no longer than this (mm), each piece
  // a segment; without it each curve is one segment.
  std::optional<double> max_segment_length;
  // The field or option that gave max_segment_length, as messages name it.
  std::string max_segment_length_origin = "max_segment_length";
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

// Parses a model. model_path names the file in messages, and its folder is where relative CAD file paths start.
// Throws ModelError and nothing else (apart from a failed allocation).
Model ParseModel(std::string_view json_text, const std::filesystem::path& model_path);

// True for a path that ends in .step, .stp, .iges or .igs, in any case: a CAD file, which is a model by itself.
bool IsCadFilePath(const std::filesystem::path& path);

// Reads the file and parses it; a CAD file (see IsCadFilePath) is a model of its own: its solids are the body and
// its free curves the centerline. Throws ModelError, also when the file cannot be read, is not a regular file or is
// larger than its limit (kMaxModelFileBytes, or kMaxStepFileBytes for a CAD file).
Model ReadModelFile(const std::filesystem::path& model_path);

}  // namespace runner
