// Where --trace writes. A new path or a regular file is written beside it (`NAME.tmp-PID`) and renamed over it
// once the run is complete, so that a refused run leaves the previous trace; a character device or a FIFO is
// written directly as the run goes (it cannot be replaced, and a reader may be waiting); anything else is refused.
#pragma once

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

namespace runner {

class TraceFile {
 public:
  // Checks the path, clears what killed runs left beside it and opens the trace. Throws OutputError.
  explicit TraceFile(const std::string& path);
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

  std::string given_;
  std::filesystem::path destination_;
  std::filesystem::path staging_;  // empty for a trace written directly
  std::ofstream stream_;
};

}  // namespace runner
