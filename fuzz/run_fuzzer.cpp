// Feeds arbitrary bytes to the whole runner as a model file: read, the plug-in run on the body in the stand-in host,
// every output written into a temporary folder. Inputs that the reader refuses are its own fuzz target's business,
// and bodies that are large or far out are skipped, so that each run stays short. Every run must end with exit
// status 0 or 1 and a whole, stamped output folder whose report agrees with the status and tells of no host misuse,
// or with exit status 2, one message and no output folder; anything else (a crash, a sanitizer report, an escaped
// exception, a hang) is a finding.

#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <variant>

#include "cli/command.h"
#include "input/model_file.h"
#include "output_folder/output_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxSegments = 10;
constexpr double kMaxCoordinate = 1000;  // mm
constexpr double kMinRadius = 0.01;      // mm

// A fresh folder for the whole fuzz run, removed at exit.
const fs::path& WorkFolder() {
  static const fs::path kFolder = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/run-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    std::atexit([] {
      std::error_code error;
      fs::remove_all(WorkFolder(), error);
    });
    return fs::path(pattern);
  }();
  return kFolder;
}

bool Near(const runner::Vec3& p) {
  return std::fabs(p[0]) <= kMaxCoordinate && std::fabs(p[1]) <= kMaxCoordinate && std::fabs(p[2]) <= kMaxCoordinate;
}

// A model that a run handles in a moment: a few segments near the origin, a tube that is not a hair, no STEP file.
bool IsSmall(const runner::Model& model) {
  if (model.centerline.size() > kMaxSegments) return false;
  for (const runner::Segment& segment : model.centerline) {
    if (!Near(segment.start) || !Near(segment.end) || !Near(segment.through)) return false;
  }
  if (const auto* tube = std::get_if<runner::TubeBody>(&model.body)) {
    return tube->outer_radius >= kMinRadius && tube->outer_radius <= kMaxCoordinate &&
           (tube->inner_radius == 0 || tube->outer_radius - tube->inner_radius >= kMinRadius);
  }
  if (const auto* box = std::get_if<runner::BoxBody>(&model.body)) return Near(box->min) && Near(box->max);
  return false;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const fs::path model_path = WorkFolder() / "model.json";
  try {
    if (!IsSmall(runner::ParseModel(text, model_path))) return -1;
  } catch (const runner::ModelError&) {
    return -1;
  }
  std::ofstream(model_path, std::ios::binary | std::ios::trunc) << text;
  const fs::path out = WorkFolder() / "out";
  fs::remove_all(out);

  runner::CommandOptions options;
  options.model_path = model_path.string();
  options.out = out.string();
  options.plugin_path = CENTERLINE_FUZZ_PLUGIN;
  options.trace_path = (WorkFolder() / "trace.tsv").string();
  std::ostringstream summary, messages;
  const int status = runner::RunCommand(options, summary, messages);

  if (status == runner::kExitBadInput) {
    // The stand-in host may still refuse what the reader took (a sweep that fails): one message, nothing written.
    if (fs::exists(out) || messages.str().empty()) std::abort();
    return 0;
  }
  if (status != runner::kExitComplete && status != runner::kExitProblems) std::abort();
  if (!runner::IsStampedFolder(out) || !fs::exists(out / "index.html") || !fs::exists(out / "sections.step")) {
    std::abort();
  }
  const nlohmann::json report = nlohmann::json::parse(ReadText(out / "report.json"));
  if (report["exit_status"] != status || !report["misuse"].empty()) std::abort();
  if (report["instances"].size() != runner::ParseModel(text, model_path).centerline.size()) std::abort();
  return 0;
}
