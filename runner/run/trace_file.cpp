#include "run/trace_file.h"

#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace runner {
namespace {

namespace fs = std::filesystem;

// True when the file begins as a trace does, or is empty (a trace killed before its first line, or a file made
// to receive one: nothing in it to lose).
bool IsTraceOrEmpty(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string header = kTraceHeader;
  std::string start(header.size(), '\0');
  in.read(start.data(), static_cast<std::streamsize>(start.size()));
  start.resize(static_cast<std::size_t>(in.gcount()));
  return start.empty() || start == header;
}

// A staged trace that a killed run left: its name is the trace's with the ended run's suffix, and it is a regular
// file that is a trace or empty.
bool IsLeftoverTrace(const fs::path& file, const std::string& prefix) {
  std::error_code error;
  if (!IsLeftoverOfEndedRun(file.filename().string(), prefix)) return false;
  if (!fs::is_regular_file(fs::symlink_status(file, error))) return false;
  return IsTraceOrEmpty(file);
}

int AddLoadedObject(dl_phdr_info* info, std::size_t /*size*/, void* data) {
  if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
    static_cast<std::vector<RunInput>*>(data)->push_back({"a library of the program", info->dlpi_name});
  }
  return 0;
}

// The program's own files: the executable and every shared library loaded in it (the stand-in host, the kernel,
// the plug-in, the system's).
std::vector<RunInput> ProgramFiles() {
  std::vector<RunInput> files{{"the program itself", "/proc/self/exe"}};
  dl_iterate_phdr(AddLoadedObject, &files);
  return files;
}

}  // namespace

TraceFile::TraceFile(const std::string& path, const std::vector<RunInput>& inputs) : given_(path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (fs::is_directory(status)) Fail("--trace names a folder; give the path of a file");
  const bool fifo = fs::is_fifo(status);
  const bool direct = fs::is_character_file(status) || fifo;
  if (fs::exists(status) && !direct && !fs::is_regular_file(status)) {
    Fail("--trace names neither a regular file, a character device nor a FIFO; give the path of a file");
  }
  CheckNotAnInput(inputs);
  destination_ = fs::exists(status) ? fs::canonical(path, error) : fs::absolute(path, error);
  if (error) destination_ = path;
  if (fs::is_regular_file(status) && !IsTraceOrEmpty(destination_)) {
    Fail(std::string("--trace names a file that is not a trace of this program (its first line is not \"") +
         std::string(kTraceHeader).substr(0, std::string(kTraceHeader).find(':')) +
         ":\"), so it is not replaced: give a new path, or move the file away");
  }
  if (direct) {
    OpenDirect(fifo);
  } else {
    const std::string prefix = destination_.filename().string() + ".tmp-";
    for (const auto& entry : fs::directory_iterator(destination_.parent_path(), error)) {
      if (IsLeftoverTrace(entry.path(), prefix)) fs::remove(entry.path(), error);
    }
    staging_ = destination_.parent_path() / (prefix + RunSuffix());
    // A file of that name that is not this process's own (it cannot have made one yet) is not replaced.
    if (fs::exists(fs::symlink_status(staging_, error))) {
      staging_.clear();
      Fail("--trace: " + (destination_.parent_path() / (prefix + RunSuffix())).string() +
           " is in the way of the trace's staging file; move it away");
    }
    stream_.open(staging_, std::ios::out | std::ios::trunc);
  }
  if (stream_) stream_ << kTraceHeader;
  if (!stream_) {
    if (!staging_.empty()) fs::remove(staging_, error);
    staging_.clear();
    Fail("--trace: cannot write the trace file");
  }
}

void TraceFile::CheckNotAnInput(const std::vector<RunInput>& inputs) const {
  std::error_code error;
  if (!fs::exists(given_, error)) return;
  std::vector<RunInput> files = inputs;
  for (RunInput& file : ProgramFiles()) files.push_back(std::move(file));
  for (const RunInput& input : files) {
    // The same file, also through a symbolic link or another hard link.
    if (fs::equivalent(given_, input.path, error) && !error) {
      const std::string shown = input.path == "/proc/self/exe" ? "" : " " + input.path.string();
      Fail("--trace names " + input.what + shown + ", which the run reads: give another path for the trace");
    }
  }
}

// A FIFO is opened without waiting for a reader: with none, the run would wait for ever before it began.
void TraceFile::OpenDirect(bool fifo) {
  int probe = -1;
  if (fifo) {
    probe = ::open(given_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0 && errno == ENXIO) {
      Fail("--trace names a FIFO that nothing reads; start its reader first, or give a file");
    }
  }
  // With a reader there (and this end held open), opening it again does not wait.
  stream_.open(destination_, std::ios::out);
  if (probe >= 0) ::close(probe);
}

TraceFile::~TraceFile() {
  std::error_code error;
  if (stream_.is_open()) stream_.close();
  if (!staging_.empty()) fs::remove(staging_, error);
}

void TraceFile::Fail(const std::string& detail) const { throw OutputError(given_ + ": " + detail); }

void TraceFile::Close() {
  stream_.close();
  if (!stream_) Fail("--trace: cannot write the trace file");
}

void TraceFile::PutInPlace() {
  if (staging_.empty()) return;
  std::error_code error;
  fs::rename(staging_, destination_, error);
  if (error) Fail("--trace: cannot write the trace file: " + error.message());
  staging_.clear();
}

}  // namespace runner
