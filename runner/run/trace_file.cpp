#include "run/trace_file.h"

#include <cctype>
#include <system_error>

#include "output_folder/output_folder.h"

namespace runner {
namespace {

namespace fs = std::filesystem;

// A staged trace that a killed run left: its name is the trace's with the ended run's suffix, and it is a regular
// file that is empty or starts as every trace line does, with a pass number and a tab.
bool IsLeftoverTrace(const fs::path& file, const std::string& prefix) {
  std::error_code error;
  if (!IsLeftoverOfEndedRun(file.filename().string(), prefix)) return false;
  if (!fs::is_regular_file(fs::symlink_status(file, error))) return false;
  std::ifstream in(file, std::ios::binary);
  std::string start(12, '\0');
  in.read(start.data(), static_cast<std::streamsize>(start.size()));
  start.resize(static_cast<std::size_t>(in.gcount()));
  if (start.empty()) return true;
  const std::size_t digits = start.find_first_not_of("0123456789");
  return digits != 0 && digits != std::string::npos && start[digits] == '\t';
}

}  // namespace

TraceFile::TraceFile(const std::string& path) : given_(path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (fs::is_directory(status)) Fail("--trace names a folder; give the path of a file");
  const bool direct = fs::is_character_file(status) || fs::is_fifo(status);
  if (fs::exists(status) && !direct && !fs::is_regular_file(status)) {
    Fail("--trace names neither a regular file, a character device nor a FIFO; give the path of a file");
  }
  destination_ = fs::exists(status) ? fs::canonical(path, error) : fs::absolute(path, error);
  if (error) destination_ = path;
  if (direct) {
    stream_.open(destination_, std::ios::out);
  } else {
    const std::string prefix = destination_.filename().string() + ".tmp-";
    for (const auto& entry : fs::directory_iterator(destination_.parent_path(), error)) {
      if (IsLeftoverTrace(entry.path(), prefix)) fs::remove(entry.path(), error);
    }
    staging_ = destination_.parent_path() / (prefix + RunSuffix());
    stream_.open(staging_, std::ios::out | std::ios::trunc);
  }
  if (!stream_) {
    if (!staging_.empty()) fs::remove(staging_, error);
    staging_.clear();
    Fail("--trace: cannot write the trace file");
  }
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
