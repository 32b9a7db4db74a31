#include "runner/output_folder.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "runner/run_outputs.h"

namespace runner {
namespace {

namespace fs = std::filesystem;

std::string UniqueSuffix() { return std::to_string(::getpid()); }

// Leftovers of runs that were killed while writing: their staging folders are removed, and a previous result that
// was renamed aside is put back when no result took its place. Folders of runs still alive are left alone.
void RecoverFromKilledRuns(const fs::path& parent, const std::string& name, const fs::path& target) {
  std::error_code error;
  for (const char* kind : {".old-", ".tmp-"}) {
    const std::string prefix = "." + name + kind;
    for (const auto& entry : fs::directory_iterator(parent, error)) {
      const std::string entry_name = entry.path().filename().string();
      if (entry_name.rfind(prefix, 0) != 0) continue;
      const std::string pid_text = entry_name.substr(prefix.size());
      if (pid_text.empty() || pid_text.find_first_not_of("0123456789") != std::string::npos) continue;
      const auto pid = static_cast<pid_t>(std::strtol(pid_text.c_str(), nullptr, 10));
      const bool alive = pid != ::getpid() && (::kill(pid, 0) == 0 || errno == EPERM);
      if (pid <= 0 || alive) continue;
      if (std::string(kind) == ".old-" && !fs::exists(target, error)) {
        fs::rename(entry.path(), target, error);
      } else {
        fs::remove_all(entry.path(), error);
      }
    }
  }
}

}  // namespace

void WriteOutputFolder(const Model& model, const RunResult& run, const fs::path& folder) {
  std::error_code error;
  fs::path target = fs::absolute(folder, error).lexically_normal();
  if (target.filename().empty()) target = target.parent_path();
  const fs::path parent = target.parent_path();
  const std::string name = target.filename().string();
  const fs::path staging = parent / ("." + name + ".tmp-" + UniqueSuffix());
  const fs::path aside = parent / ("." + name + ".old-" + UniqueSuffix());

  bool moved_aside = false;
  try {
    fs::create_directories(parent);
    RecoverFromKilledRuns(parent, name, target);
    fs::remove_all(staging);
    fs::create_directory(staging);

    WriteOutputs(staging, model, run);

    if (fs::exists(target)) {
      fs::remove_all(aside);
      fs::rename(target, aside);
      moved_aside = true;
    }
    fs::rename(staging, target);
    if (moved_aside) fs::remove_all(aside, error);
  } catch (const std::exception& failure) {
    fs::remove_all(staging, error);
    if (moved_aside && !fs::exists(target, error)) fs::rename(aside, target, error);
    if (dynamic_cast<const OutputError*>(&failure) != nullptr) throw;
    std::string reason = failure.what();
    if (const auto* fs_error = dynamic_cast<const fs::filesystem_error*>(&failure)) {
      // The library's text repeats the operation and its own wording; the path and the system's reason suffice.
      reason = fs_error->path1().string() + ": " + fs_error->code().message();
    }
    throw OutputError(target.string() + ": cannot write the output folder: " + reason);
  }
}

}  // namespace runner
