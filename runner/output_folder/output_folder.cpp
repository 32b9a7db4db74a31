#include "output_folder/output_folder.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace runner {
namespace {

namespace fs = std::filesystem;

// The path and the system's reason; the library's own text repeats the operation in its own wording.
std::string Reason(const std::exception& failure) {
  if (const auto* fs_error = dynamic_cast<const fs::filesystem_error*>(&failure)) {
    return fs_error->path1().string() + ": " + fs_error->code().message();
  }
  return failure.what();
}

bool IsEmptyFolder(const fs::path& folder) {
  std::error_code error;
  return fs::is_empty(folder, error) && !error;
}

// Removes a folder of this program whole, or an unstamped one only when it is empty.
void RemoveOurs(const fs::path& folder, bool stamped) {
  std::error_code error;
  if (stamped) {
    fs::remove_all(folder, error);
  } else {
    fs::remove(folder, error);
  }
}

}  // namespace

bool IsStampedFolder(const fs::path& folder) {
  std::error_code error;
  const fs::path stamp = folder / kStampFileName;
  if (!fs::is_regular_file(fs::symlink_status(stamp, error))) return false;
  std::ifstream in(stamp, std::ios::binary);
  std::string text;
  std::getline(in, text, '\0');
  return text == kStampText;
}

bool IsLeftoverOfEndedRun(const std::string& name, const std::string& prefix) {
  if (name.rfind(prefix, 0) != 0) return false;
  const std::string pid_text = name.substr(prefix.size());
  if (pid_text.empty() || pid_text.size() > 10 || pid_text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  const auto pid = static_cast<pid_t>(std::strtol(pid_text.c_str(), nullptr, 10));
  if (pid <= 0) return false;
  if (pid == ::getpid()) return true;
  return ::kill(pid, 0) != 0 && errno != EPERM;
}

std::string RunSuffix() { return std::to_string(::getpid()); }

bool FolderHolds(const fs::path& folder, const fs::path& path) {
  std::error_code error;
  const fs::path outer = fs::weakly_canonical(fs::absolute(folder, error), error);
  if (error) return false;
  const fs::path inner = fs::weakly_canonical(fs::absolute(path, error), error);
  if (error) return false;
  const fs::path relative = inner.lexically_relative(outer);
  return !relative.empty() && *relative.begin() != "..";
}

OutputFolder::OutputFolder(const std::string& folder, std::vector<RunInput> inputs)
    : given_(folder), inputs_(std::move(inputs)) {
  std::error_code error;
  target_ = fs::absolute(folder, error).lexically_normal();
  if (target_.filename().empty()) target_ = target_.parent_path();
  const std::string name = target_.filename().string();
  staging_ = target_.parent_path() / ("." + name + ".tmp-" + RunSuffix());
  aside_ = target_.parent_path() / ("." + name + ".old-" + RunSuffix());
  Check();
}

OutputFolder::~OutputFolder() {
  std::error_code error;
  if (placed_) {
    Finish();
  } else if (staged_) {
    fs::remove_all(staging_, error);
  }
}

void OutputFolder::Fail(const std::string& detail) const { throw OutputError(given_ + ": " + detail); }

void OutputFolder::Check() const {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(target_, error);
  if (fs::is_symlink(status)) {
    Fail("--out names a symbolic link; give the folder it points to, or a new one");
  }
  if (fs::exists(status) && !fs::is_directory(status)) Fail("--out names a file that is not a folder");
  // The output folder is replaced as a whole, so it must not hold the folder the runner works in, nor anything the
  // run reads.
  if (FolderHolds(target_, fs::current_path(error))) {
    Fail("--out must not be the current folder or one that holds it");
  }
  for (const RunInput& input : inputs_) {
    if (FolderHolds(target_, input.path)) {
      Fail("--out holds " + input.what + " " + input.path.string() +
           ", and the output folder is replaced as a whole: give a folder that holds none of the run's inputs");
    }
  }
  if (fs::is_directory(status) && !IsStampedFolder(target_) && !IsEmptyFolder(target_)) {
    Fail(std::string("--out names a folder that is not empty and that this program did not write (it has no ") +
         kStampFileName + " stamp); the output folder is replaced as a whole, so nothing was written: give a new " +
         "or empty folder, or move this one away");
  }
  if (!fs::exists(status)) {
    fs::path ancestor = target_.parent_path();
    while (!fs::exists(ancestor, error) && ancestor.has_relative_path()) ancestor = ancestor.parent_path();
    if (!fs::is_directory(ancestor, error)) {
      Fail("cannot write the output folder: " + ancestor.string() + " is not a folder");
    }
  }
}

// Leftovers of runs that were killed while writing: a stamped staging folder is removed, and a stamped previous
// result that was renamed aside is put back when no result took its place (else removed). Unstamped leftovers are
// removed only when empty (a run killed before it stamped its staging folder); anything of a run still alive, and
// anything unstamped that holds something, is left alone.
void OutputFolder::ClearLeftovers() const {
  std::error_code error;
  const std::string name = target_.filename().string();
  for (const char* kind : {".old-", ".tmp-"}) {
    const std::string prefix = "." + name + kind;
    for (const auto& entry : fs::directory_iterator(target_.parent_path(), error)) {
      if (!IsLeftoverOfEndedRun(entry.path().filename().string(), prefix)) continue;
      if (!fs::is_directory(fs::symlink_status(entry.path(), error))) continue;
      const bool stamped = IsStampedFolder(entry.path());
      if (stamped && std::string(kind) == ".old-" && !fs::exists(fs::symlink_status(target_, error))) {
        fs::rename(entry.path(), target_, error);
      } else {
        RemoveOurs(entry.path(), stamped);
      }
    }
  }
}

void OutputFolder::Stage(const std::function<void(const fs::path& staging)>& write) {
  Check();
  try {
    fs::create_directories(target_.parent_path());
    ClearLeftovers();
    fs::create_directory(staging_);
    staged_ = true;
    WriteTextFile(staging_ / kStampFileName, kStampText);
    write(staging_);
  } catch (const std::exception& failure) {
    std::error_code error;
    if (staged_) fs::remove_all(staging_, error);
    staged_ = false;
    if (dynamic_cast<const OutputError*>(&failure) != nullptr) throw;
    throw OutputError(target_.string() + ": cannot write the output folder: " + Reason(failure));
  }
}

void OutputFolder::PutInPlace() {
  std::error_code error;
  try {
    Check();
    if (fs::exists(fs::symlink_status(target_))) {
      previous_stamped_ = IsStampedFolder(target_);
      fs::rename(target_, aside_);
      moved_aside_ = true;
    }
    fs::rename(staging_, target_);
    placed_ = true;
    staged_ = false;
  } catch (const std::exception& failure) {
    if (moved_aside_ && !fs::exists(fs::symlink_status(target_, error))) fs::rename(aside_, target_, error);
    moved_aside_ = false;
    if (dynamic_cast<const OutputError*>(&failure) != nullptr) throw;
    throw OutputError(target_.string() + ": cannot write the output folder: " + Reason(failure));
  }
}

void OutputFolder::Undo() {
  if (!placed_) return;
  std::error_code error;
  placed_ = false;
  fs::rename(target_, staging_, error);
  if (error) {
    // The new result stays, and the previous one stays aside for the next run to clear.
    moved_aside_ = false;
    return;
  }
  staged_ = true;
  if (moved_aside_) fs::rename(aside_, target_, error);
  moved_aside_ = false;
}

void OutputFolder::Finish() {
  if (placed_ && moved_aside_) RemoveOurs(aside_, previous_stamped_);
  placed_ = false;
  moved_aside_ = false;
}

void WriteOutputFolder(const std::string& folder, const std::vector<RunInput>& inputs,
                       const std::function<void(const fs::path& staging)>& write) {
  OutputFolder output(folder, inputs);
  output.Stage(write);
  output.PutInPlace();
  output.Finish();
}

}  // namespace runner
