// Where --trace writes. Every trace begins with the line kTraceHeader, by which the program knows a trace of its
// own. A new path, or a regular file that is such a trace, is written beside it (`NAME.tmp-PID`) and renamed over
// it once the run is complete, so that a refused run leaves the previous trace; a character device or a FIFO that
// a reader holds open is written directly as the run goes (it cannot be replaced, and its reader is waiting);
// anything else, any other file and any file the run or the program reads is refused.
#pragma once

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "output_folder/output_folder.h"

namespace runner {

// The first line of every trace; the lines after it are the host calls.
inline constexpr char kTraceHeader[] =
    "# centerline-sections trace: pass<TAB>instance<TAB>Class::Operation<TAB>arguments<TAB>receiver\n";

class TraceFile {
 public:
  // Checks the path against `inputs`, the program and the libraries loaded in it, clears what killed runs left
  // beside it, opens the trace and writes its header. Throws OutputError.
  TraceFile(const std::string& path, const std::vector<RunInput>& inputs);
  // Removes the staged file unless it was put in place.
  ~TraceFile();
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;

  std::ostream& stream() { return stream_; }
  // Ends the writing. Throws OutputError when any of it failed.
  void Close();
  // Renames the staged file over the path; nothing for a trace written directly. Throws OutputError.
  void PutInPlace();

  // The file that is renamed over the path (or is written directly): the path with symbolic links followed.
  const std::filesystem::path& destination() const { return destination_; }

 private:
  [[noreturn]] void Fail(const std::string& detail) const;
  void CheckNotAnInput(const std::vector<RunInput>& inputs) const;
  void OpenDirect(bool fifo);

  std::string given_;
  std::filesystem::path destination_;
  std::filesystem::path staging_;  // empty for a trace written directly
  std::ofstream stream_;
};

}  // namespace runner
