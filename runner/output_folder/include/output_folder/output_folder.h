// The output folder that a run leaves for the user: written atomically, and only ever in place of a folder that
// this program wrote.
//
// Everything goes into a staging folder beside the target, `.NAME.tmp-PID`, which holds the stamp file from the
// moment it exists. When it is complete, a previous result is renamed aside (`.NAME.old-PID`), the staging folder
// renamed into place and the previous result removed. A folder is this program's when it holds the stamp; only
// such folders, and empty ones, are ever replaced or removed.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "output_folder/output_file.h"

namespace runner {

// The stamp: a small file in every folder this program writes, with kStampText as its whole content.
inline constexpr char kStampFileName[] = ".centerline-sections";
inline constexpr char kStampText[] =
    "centerline-sections output folder: the program replaces this folder as a whole on its next run\n";

// True when the folder holds the stamp.
bool IsStampedFolder(const std::filesystem::path& folder);

// True when `name` is `prefix` followed by the process id of a run that has ended (or of this process, which
// cannot have made it yet): the name of what a killed run left behind.
bool IsLeftoverOfEndedRun(const std::string& name, const std::string& prefix);

// The process id that names this run's staging files.
std::string RunSuffix();

// True when `folder` is `path` or holds it, after symbolic links in the existing part of either are followed.
bool FolderHolds(const std::filesystem::path& folder, const std::filesystem::path& path);

// A file that the run reads, which the output folder must not hold: what it is ("the model file") and its path.
struct RunInput {
  std::string what;
  std::filesystem::path path;
};

class OutputFolder {
 public:
  // Checks that `folder` may take the result: it is absent, an empty folder or a stamped one; not a symbolic link,
  // not a file; it holds neither the current folder nor any of `inputs`; and its nearest existing parent is a
  // folder. Throws OutputError with a message that says why and what to do instead.
  OutputFolder(const std::string& folder, std::vector<RunInput> inputs);
  ~OutputFolder();
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  // Checks again, clears what killed runs left beside the folder, makes the stamped staging folder and calls
  // `write` with it. Throws OutputError (also for what `write` throws); then no staging folder is left.
  void Stage(const std::function<void(const std::filesystem::path& staging)>& write);
  // Renames a previous result aside and the staged result into place. Throws OutputError; then the previous
  // result is back in place.
  void PutInPlace();
  // After PutInPlace, for a later step of the run that failed: takes the new result away and puts the previous
  // one back.
  void Undo();
  // After PutInPlace: removes the previous result. Done by the destructor if not called.
  void Finish();

  const std::filesystem::path& target() const { return target_; }

 private:
  void Check() const;
  [[noreturn]] void Fail(const std::string& detail) const;
  void ClearLeftovers() const;

  std::string given_;  // the folder as the user named it, for messages
  std::vector<RunInput> inputs_;
  std::filesystem::path target_;
  std::filesystem::path staging_;
  std::filesystem::path aside_;
  bool staged_ = false;
  bool placed_ = false;
  bool moved_aside_ = false;
  bool previous_stamped_ = false;
};

// Writes every output of the run through `write` into a staging folder and puts it in place of `folder` at once:
// OutputFolder's check, Stage, PutInPlace and Finish. Throws OutputError.
void WriteOutputFolder(const std::string& folder, const std::vector<RunInput>& inputs,
                       const std::function<void(const std::filesystem::path& staging)>& write);

}  // namespace runner
