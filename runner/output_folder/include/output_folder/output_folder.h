// The output folder that a run leaves for the user: written atomically, and only ever in place of a folder that
// this program wrote.
//
// Everything goes into a staging folder beside the target, `.NAME.tmp-PID`, which holds the stamp (see stamp.h)
// from the moment it exists; once the outputs are written the stamp lists them. When it is complete, a previous
// result is renamed aside (`.NAME.old-PID`), the staging folder renamed into place and the previous result removed.
// Only what a stamp lists, unchanged, is ever removed: a folder that holds anything else (or a file changed since
// it was written) is refused, and a leftover that does is left where it is, with a note.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "output_folder/output_file.h"
#include "output_folder/stamp.h"

namespace runner {

// True when the folder holds a stamp that lists what the program wrote there.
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
  // What the folder says of what it leaves alone or could not remove (a leftover that holds files of the user's):
  // one line each, for standard error.
  using Note = std::function<void(const std::string&)>;

  // Checks that `folder` may take the result: it is absent, an empty folder (but for a stamp of the program's
  // first versions) or one whose stamp lists all it holds, unchanged; not a symbolic link, not a file; it holds
  // neither the current folder nor any of `inputs`; and its nearest existing parent is a folder. Throws
  // OutputError with a message that says why and what to do instead.
  OutputFolder(const std::string& folder, std::vector<RunInput> inputs, Note note = {});
  ~OutputFolder();
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  // Checks again, clears what killed runs left beside the folder and makes the stamped staging folder, once, so that
  // outputs that are ready early can be written into it while the run goes on; returns its path. Throws
  // OutputError; then no staging folder is left. A staging folder that never reaches Stage is removed with the
  // object.
  const std::filesystem::path& Begin();
  // Begins where that was not done, calls `write` with the staging folder and lists what it holds in the stamp.
  // Throws OutputError (also for what `write` throws); then no staging folder is left.
  void Stage(const std::function<void(const std::filesystem::path& staging)>& write);
  // Renames a previous result aside and the staged result into place. Throws OutputError; then the previous
  // result is back in place.
  void PutInPlace();
  // After PutInPlace, for a later step of the run that failed: takes the new result away and puts the previous
  // one back.
  void Undo();
  // After PutInPlace: removes the previous result (what its stamp lists; a note names what could not be removed).
  // Done by the destructor if not called.
  void Finish();

  const std::filesystem::path& target() const { return target_; }

 private:
  // With `contents`, also reads every file of a previous result to see that it is unchanged.
  void Check(bool contents) const;
  void Abandon();  // removes the staging folder
  void CheckPrevious(bool contents) const;
  [[noreturn]] void Fail(const std::string& detail) const;
  void ClearLeftovers() const;
  void ClearLeftover(const std::filesystem::path& leftover, bool aside) const;
  void Say(const std::string& text) const;

  std::string given_;  // the folder as the user named it, for messages
  std::vector<RunInput> inputs_;
  std::filesystem::path target_;
  std::filesystem::path staging_;
  std::filesystem::path aside_;
  bool staged_ = false;
  bool placed_ = false;
  bool moved_aside_ = false;
  std::optional<Stamp> previous_stamp_;  // of the result renamed aside
  Note note_;
};

// Writes every output of the run through `write` into a staging folder and puts it in place of `folder` at once:
// OutputFolder's check, Stage, PutInPlace and Finish. Throws OutputError.
void WriteOutputFolder(const std::string& folder, const std::vector<RunInput>& inputs,
                       const std::function<void(const std::filesystem::path& staging)>& write,
                       const OutputFolder::Note& note = {});

}  // namespace runner
