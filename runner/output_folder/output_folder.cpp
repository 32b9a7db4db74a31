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

// An empty folder, or one that holds nothing but the stamp of the program's first versions: what may be replaced
// without a listing. Its stamp, as one that lists nothing, removes no more than the folder's own stamp.
bool IsEmptyButForUnlistedStamp(const fs::path& folder) {
  if (IsEmptyFolder(folder)) return true;
  std::error_code error;
  auto it = fs::directory_iterator(folder, error);
  if (error || it == fs::directory_iterator() || it->path().filename() != kStampFileName) return false;
  return HasUnlistedStamp(folder) && std::next(it, 1) == fs::directory_iterator();
}

constexpr std::size_t kNamesShown = 10;

}  // namespace

bool IsStampedFolder(const fs::path& folder) {
  const std::optional<Stamp> stamp = ReadStamp(folder);
  return stamp && !stamp->writing;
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

OutputFolder::OutputFolder(const std::string& folder, std::vector<RunInput> inputs, Note note)
    : given_(folder), inputs_(std::move(inputs)), note_(std::move(note)) {
  std::error_code error;
  target_ = fs::absolute(folder, error).lexically_normal();
  if (target_.filename().empty()) target_ = target_.parent_path();
  const std::string name = target_.filename().string();
  staging_ = target_.parent_path() / ("." + name + ".tmp-" + RunSuffix());
  aside_ = target_.parent_path() / ("." + name + ".old-" + RunSuffix());
  Check(true);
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

void OutputFolder::Say(const std::string& text) const {
  if (note_) note_(text);
}

void OutputFolder::Check(bool contents) const {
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
  if (fs::is_directory(status)) CheckPrevious(contents);
  if (!fs::exists(status)) {
    fs::path ancestor = target_.parent_path();
    while (!fs::exists(ancestor, error) && ancestor.has_relative_path()) ancestor = ancestor.parent_path();
    if (!fs::is_directory(ancestor, error)) {
      Fail("cannot write the output folder: " + ancestor.string() + " is not a folder");
    }
  }
}

void OutputFolder::CheckPrevious(bool contents) const {
  if (IsEmptyButForUnlistedStamp(target_)) return;
  const std::optional<Stamp> stamp = ReadStamp(target_);
  const std::string nothing = "; the folder's files would be replaced, so nothing was written: ";
  if (!stamp || stamp->writing) {
    std::string why = "it has no " + std::string(kStampFileName) + " stamp";
    if (HasUnlistedStamp(target_)) {
      why = "its stamp is of an earlier version of the program and lists nothing";
    } else if (fs::exists(fs::symlink_status(target_ / kStampFileName))) {
      why = "its " + std::string(kStampFileName) + " file is not a stamp that lists what the program wrote";
    }
    Fail("--out names a folder that is not empty and that this program did not write (" + why + ")" + nothing +
         "give a new or empty folder, or move this one away");
  }
  if (!contents) return;
  std::size_t count = 0;
  const std::vector<std::string> foreign = ForeignEntries(target_, *stamp, kNamesShown, &count);
  if (!foreign.empty()) {
    Fail("--out holds " + std::to_string(count) +
         " file(s) that this program did not write or that changed since it wrote them: " +
         ListOfNames(foreign, count) + nothing + "move them out of the folder, or give another --out");
  }
}

// Leftovers of runs that were killed while writing: a staging folder is removed, and a previous result that was
// renamed aside is put back when no result took its place and it is whole (else removed). Either is removed only as far
// as its stamp lists it (an empty one whole); anything of a run still alive is left alone, and what cannot be removed
// is left with a note.
void OutputFolder::ClearLeftovers() const {
  std::error_code error;
  const std::string name = target_.filename().string();
  for (const char* kind : {".old-", ".tmp-"}) {
    const std::string prefix = "." + name + kind;
    std::vector<fs::path> leftovers;
    for (const auto& entry : fs::directory_iterator(target_.parent_path(), error)) {
      if (!IsLeftoverOfEndedRun(entry.path().filename().string(), prefix)) continue;
      if (fs::is_directory(fs::symlink_status(entry.path(), error))) leftovers.push_back(entry.path());
    }
    for (const fs::path& leftover : leftovers) ClearLeftover(leftover, std::string(kind) == ".old-");
  }
}

void OutputFolder::ClearLeftover(const fs::path& leftover, bool aside) const {
  std::error_code error;
  const std::string name = leftover.filename().string();
  std::optional<Stamp> stamp = ReadStamp(leftover);
  // A staging folder being written names its process; another's stamp, copied in, is not its own.
  if (stamp && stamp->writing && (aside || name.substr(name.rfind('-') + 1) != std::to_string(stamp->pid))) {
    stamp.reset();
  }
  // Only a whole result goes back: one whose removal began after a new result took its place is removed.
  if (aside && stamp && !fs::exists(fs::symlink_status(target_, error)) && HoldsEveryListedFile(leftover, *stamp)) {
    fs::rename(leftover, target_, error);
    if (!error) return;
  }
  if (!stamp && IsEmptyButForUnlistedStamp(leftover)) stamp = Stamp{};
  if (!stamp) {
    std::size_t count = 0;
    const std::vector<std::string> held = ForeignEntries(leftover, Stamp{}, kNamesShown, &count);
    Say("left " + leftover.string() + " as it is, holding " + ListOfNames(held, count) +
        ": a killed run's folder without a stamp that lists what this program wrote there; move what you need out " +
        "of it and remove it");
    return;
  }
  const std::vector<std::string> left = RemoveStampedFiles(leftover, *stamp);
  if (!left.empty()) {
    Say("left " + leftover.string() + " with what this program did not write there, or changed since: " +
        ListOfNames(left, left.size()) + "; move what you need out of it and remove it");
  }
}

const fs::path& OutputFolder::Begin() {
  if (staged_) return staging_;
  Check(false);
  try {
    fs::create_directories(target_.parent_path());
    ClearLeftovers();
    fs::create_directory(staging_);
    staged_ = true;
    // The stamp comes first, so that a run killed while writing leaves a folder that the next run knows for its own.
    WriteWritingStamp(staging_);
  } catch (const std::exception& failure) {
    Abandon();
    if (dynamic_cast<const OutputError*>(&failure) != nullptr) throw;
    throw OutputError(target_.string() + ": cannot write the output folder: " + Reason(failure));
  }
  return staging_;
}

void OutputFolder::Stage(const std::function<void(const fs::path& staging)>& write) {
  Begin();
  try {
    write(staging_);
    WriteListingStamp(staging_);
  } catch (const std::exception& failure) {
    Abandon();
    if (dynamic_cast<const OutputError*>(&failure) != nullptr) throw;
    throw OutputError(target_.string() + ": cannot write the output folder: " + Reason(failure));
  }
}

void OutputFolder::Abandon() {
  std::error_code error;
  if (staged_) fs::remove_all(staging_, error);
  staged_ = false;
}

void OutputFolder::PutInPlace() {
  std::error_code error;
  try {
    Check(true);
    if (fs::exists(fs::symlink_status(target_))) {
      previous_stamp_ = ReadStamp(target_);
      if (!previous_stamp_) previous_stamp_ = Stamp{};  // empty, or holding a stamp that lists nothing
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
  if (placed_ && moved_aside_ && previous_stamp_) {
    const std::vector<std::string> left = RemoveStampedFiles(aside_, *previous_stamp_);
    if (!left.empty()) {
      Say("could not remove all of the previous result, left at " + aside_.string() + ": " +
          ListOfNames(left, left.size()) + "; remove it by hand");
    }
  }
  placed_ = false;
  moved_aside_ = false;
}

void WriteOutputFolder(const std::string& folder, const std::vector<RunInput>& inputs,
                       const std::function<void(const fs::path& staging)>& write, const OutputFolder::Note& note) {
  OutputFolder output(folder, inputs, note);
  output.Stage(write);
  output.PutInPlace();
  output.Finish();
}

}  // namespace runner
