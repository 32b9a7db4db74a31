// Feeds arbitrary bytes to the model reader. Every input must either load as a model that keeps the reader's
// invariants or be refused with a ModelError that names the file; anything else (a crash, a sanitizer report,
// another exception, a hang) is a finding.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "input/model_file.h"

namespace {

constexpr char kModelPath[] = "/nonexistent-fuzz-folder/model.json";

bool Finite(const runner::Vec3& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

void CheckInvariants(const runner::Model& model) {
  if (model.centerline.empty()) std::abort();
  for (std::size_t i = 0; i < model.centerline.size(); ++i) {
    const runner::Segment& segment = model.centerline[i];
    if (!Finite(segment.start) || !Finite(segment.end) || !Finite(segment.through)) std::abort();
    if (i > 0 && segment.start != model.centerline[i - 1].end) {
      // Consecutive segments meet within the reader's tolerance; they need not be bitwise equal.
      for (int c = 0; c < 3; ++c) {
        if (std::fabs(segment.start[c] - model.centerline[i - 1].end[c]) > 1e-3) std::abort();
      }
    }
  }
  if (const auto* tube = std::get_if<runner::TubeBody>(&model.body)) {
    if (!(tube->outer_radius > tube->inner_radius) || !(tube->inner_radius >= 0)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    CheckInvariants(runner::ParseModel(text, kModelPath));
  } catch (const runner::ModelError& error) {
    if (error.file().empty() || std::strlen(error.what()) == 0) std::abort();
  }
  return 0;
}
