#include "output_folder/stamp.h"

#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>

#include "output_folder/output_file.h"

namespace runner {
namespace {

namespace fs = std::filesystem;

constexpr char kStampHeader[] =
    "centerline-sections output folder: the program replaces it only while it holds nothing but the files listed "
    "here, unchanged\n";
// The whole text of the stamps of the program's first versions.
constexpr char kUnlistedStampText[] =
    "centerline-sections output folder: the program replaces this folder as a whole on its next run\n";
// The listing is written beside the stamp and renamed over it, so that a stamp is never half written.
constexpr char kStampStagingName[] = ".centerline-sections.new";
// The word after the count of files that names the listing's hash; a listing without it is of the program's
// earlier versions, whose hash was FNV-1a.
constexpr char kXxh3Word[] = "xxh3";
// The most threads that read a folder's files back to hash them.
constexpr std::size_t kMaxHashThreads = 8;
// The kinds of files a run writes into its folder: a folder still being written has no listing, and of what it
// holds only files of these kinds, made since the run began, are the run's.
constexpr std::array<const char*, 6> kOutputExtensions = {".json", ".csv", ".html", ".svg", ".step", ".glb"};

std::string ReadWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::optional<std::string> StampText(const fs::path& folder) {
  std::error_code error;
  const fs::path stamp = folder / kStampFileName;
  if (!fs::is_regular_file(fs::symlink_status(stamp, error))) return std::nullopt;
  // A listing of a large result is some kilobytes; anything far larger is not one.
  if (fs::file_size(stamp, error) > (std::uintmax_t{64} << 20) || error) return std::nullopt;
  return ReadWhole(stamp);
}

// A listed name: relative, with no empty, `.` or `..` part, and not the stamp's own.
bool IsListableName(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.back() == '/') return false;
  if (name == kStampFileName || name == kStampStagingName) return false;
  std::size_t begin = 0;
  while (begin <= name.size()) {
    const std::size_t end = std::min(name.find('/', begin), name.size());
    const std::string part = name.substr(begin, end - begin);
    if (part.empty() || part == "." || part == "..") return false;
    begin = end + 1;
  }
  return name.find_first_of(std::string("\n\r\0", 3)) == std::string::npos;
}

bool ParseListedFile(const std::string& line, StampedFile& file) {
  if (line.size() < 20 || line[16] != ' ') return false;
  const std::string hash = line.substr(0, 16);
  if (hash.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
  const std::size_t size_end = line.find(' ', 17);
  if (size_end == std::string::npos || size_end == 17) return false;
  const std::string size = line.substr(17, size_end - 17);
  if (size.size() > 19 || size.find_first_not_of("0123456789") != std::string::npos) return false;
  file.hash = std::stoull(hash, nullptr, 16);
  file.size = std::stoull(size);
  file.name = line.substr(size_end + 1);
  return IsListableName(file.name);
}

std::optional<Stamp> ParseStamp(const std::string& text) {
  const std::string header = kStampHeader;
  if (text.rfind(header, 0) != 0 || text.back() != '\n') return std::nullopt;
  std::istringstream lines(text.substr(header.size()));
  std::string word;
  Stamp stamp;
  lines >> word;
  if (word == "writing") {
    stamp.writing = true;
    if (!(lines >> stamp.pid >> stamp.started_ns) || stamp.pid <= 0 || stamp.started_ns < 0) return std::nullopt;
    std::string rest;
    if (lines >> rest) return std::nullopt;
    return stamp;
  }
  std::size_t count = 0;
  if (word != "files" || !(lines >> count)) return std::nullopt;
  if (lines.peek() == ' ') {
    std::string kind;
    if (!(lines >> kind) || kind != kXxh3Word) return std::nullopt;
    stamp.hash = StampHash::kXxh3;
  } else {
    stamp.hash = StampHash::kFnv1a;
  }
  if (lines.get() != '\n') return std::nullopt;
  std::set<std::string> names;
  for (std::string line; std::getline(lines, line);) {
    StampedFile file;
    if (!ParseListedFile(line, file) || !names.insert(file.name).second) return std::nullopt;
    stamp.files.push_back(file);
  }
  if (stamp.files.size() != count) return std::nullopt;
  return stamp;
}

std::string Hex(std::uint64_t value) {
  std::array<char, 17> text{};
  std::snprintf(text.data(), text.size(), "%016llx", static_cast<unsigned long long>(value));
  return text.data();
}

bool IsOutputKind(const fs::path& name) {
  const std::string extension = name.extension().string();
  return std::find(kOutputExtensions.begin(), kOutputExtensions.end(), extension) != kOutputExtensions.end();
}

std::int64_t ChangeTimeNs(const fs::path& file) {
  struct stat status {};
  if (::lstat(file.c_str(), &status) != 0) return -1;
  return static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
}

// The output files made at the top of the folder since the run began: a folder still being written.
void AddFilesMadeSince(const fs::path& folder, std::int64_t started_ns, std::set<std::string>& own) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const fs::path& path = entry.path();
    if (!fs::is_regular_file(fs::symlink_status(path, error))) continue;
    if (IsOutputKind(path.filename()) && ChangeTimeNs(path) >= started_ns) own.insert(path.filename().string());
  }
}

// The files the listing names that are still as it lists them.
void AddUnchangedFiles(const fs::path& folder, const std::vector<StampedFile>& files, StampHash hash,
                       std::set<std::string>& own) {
  std::error_code error;
  std::vector<const StampedFile*> candidates;
  std::vector<fs::path> paths;
  for (const StampedFile& file : files) {
    const fs::path path = folder / file.name;
    if (!fs::is_regular_file(fs::symlink_status(path, error))) continue;
    if (fs::file_size(path, error) != file.size || error) continue;
    candidates.push_back(&file);
    paths.push_back(path);
  }
  const std::vector<std::optional<FileDigest>> digests = FileDigests(paths, hash);
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (digests[i] && digests[i]->hash == candidates[i]->hash && digests[i]->size == candidates[i]->size) {
      own.insert(candidates[i]->name);
    }
  }
}

// The names under the folder that are the stamp's own files as it lists them and unchanged (for a folder still
// being written, its output files made since the run began), and the stamp's own.
std::set<std::string> OwnFiles(const fs::path& folder, const Stamp& stamp) {
  std::set<std::string> own;
  if (stamp.writing) {
    AddFilesMadeSince(folder, stamp.started_ns, own);
  } else {
    AddUnchangedFiles(folder, stamp.files, stamp.hash, own);
  }
  std::error_code error;
  for (const char* name : {kStampFileName, kStampStagingName}) {
    if (fs::is_regular_file(fs::symlink_status(folder / name, error))) own.insert(name);
  }
  return own;
}

bool HoldsAnyOf(const std::string& folder_name, const std::set<std::string>& own) {
  const std::string prefix = folder_name + "/";
  const auto after = own.lower_bound(prefix);
  return after != own.end() && after->rfind(prefix, 0) == 0;
}

std::vector<std::string> Foreign(const fs::path& folder, const std::set<std::string>& own) {
  std::vector<std::string> foreign;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const std::string name = it->path().lexically_relative(folder).generic_string();
    const fs::file_status status = fs::symlink_status(it->path(), error);
    if (fs::is_directory(status)) {
      if (!HoldsAnyOf(name, own)) {
        foreign.push_back(name + "/");
        it.disable_recursion_pending();
      }
    } else if (!fs::is_regular_file(status) || own.count(name) == 0) {
      foreign.push_back(name);
    }
  }
  if (error) foreign.push_back("(" + error.message() + ")");
  std::sort(foreign.begin(), foreign.end());
  return foreign;
}

// Gives the owner the right to remove entries from the folder, and from each folder between it and the file.
void MakeRemovable(const fs::path& folder, const std::string& name) {
  std::error_code error;
  fs::path at = folder;
  const fs::path relative(name);
  for (auto part = relative.begin(); part != relative.end(); ++part) {
    const fs::perms perms = fs::symlink_status(at, error).permissions();
    if (!error && (perms & fs::perms::owner_write) == fs::perms::none) {
      fs::permissions(at, fs::perms::owner_write | fs::perms::owner_exec, fs::perm_options::add, error);
    }
    at /= *part;
  }
}

}  // namespace

std::optional<Stamp> ReadStamp(const fs::path& folder) {
  const std::optional<std::string> text = StampText(folder);
  if (!text) return std::nullopt;
  return ParseStamp(*text);
}

bool HasUnlistedStamp(const fs::path& folder) { return StampText(folder) == std::string(kUnlistedStampText); }

void WriteWritingStamp(const fs::path& folder) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  // The change times of the run's files are compared with this; one second back allows for a coarse clock.
  const std::int64_t started = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() - 1000000000;
  WriteTextFile(folder / kStampFileName, std::string(kStampHeader) + "writing " + std::to_string(::getpid()) + " " +
                                             std::to_string(started) + "\n");
}

void WriteListingStamp(const fs::path& folder) {
  std::vector<fs::path> files;
  std::vector<std::string> names;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    // The entry's own type, as the folder's listing gives it, and the name of a file at the top its file name.
    if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
    const std::string name = it.depth() == 0 ? it->path().filename().generic_string()
                                             : it->path().lexically_relative(folder).generic_string();
    if (!IsListableName(name)) continue;
    files.push_back(it->path());
    names.push_back(name);
  }
  if (error) throw OutputError(folder.string() + ": cannot list the output folder: " + error.message());
  const std::vector<std::optional<FileDigest>> digests = FileDigests(files, StampHash::kXxh3);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!digests[i]) throw OutputError(files[i].string() + ": cannot read the file back to list it");
    lines.push_back(Hex(digests[i]->hash) + " " + std::to_string(digests[i]->size) + " " + names[i] + "\n");
  }
  std::sort(lines.begin(), lines.end());
  std::string text = std::string(kStampHeader) + "files " + std::to_string(lines.size()) + " " + kXxh3Word + "\n";
  for (const std::string& line : lines) text += line;
  WriteTextFile(folder / kStampStagingName, text);
  fs::rename(folder / kStampStagingName, folder / kStampFileName, error);
  if (error) throw OutputError((folder / kStampFileName).string() + ": cannot write the stamp: " + error.message());
}

std::vector<std::optional<FileDigest>> FileDigests(const std::vector<fs::path>& files, StampHash kind) {
  std::vector<std::optional<FileDigest>> digests(files.size());
  // A result of thousands of pictures and a few large files reads back in a fraction of the time on a few threads.
  constexpr std::size_t kFilesPerThread = 16;
  const std::size_t threads = std::min<std::size_t>({kMaxHashThreads, std::max(1U, std::thread::hardware_concurrency()),
                                                     (files.size() + kFilesPerThread - 1) / kFilesPerThread});
  std::atomic<std::size_t> next{0};
  const auto hash_some = [&] {
    for (std::size_t i = next++; i < files.size(); i = next++) digests[i] = DigestOfFile(files[i], kind);
  };
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(hash_some);
  hash_some();
  for (std::thread& helper : helpers) helper.join();
  return digests;
}

std::optional<FileDigest> DigestOfFile(const fs::path& file, StampHash kind) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::uint64_t fnv = 0xcbf29ce484222325ULL;
  const std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> xxh3(XXH3_createState(), &XXH3_freeState);
  if (xxh3 == nullptr || XXH3_64bits_reset(xxh3.get()) == XXH_ERROR) return std::nullopt;
  // One block for each thread's files: made anew for every file, a block of this size is mapped, faulted in and
  // cleared each time, which cost more than reading a small picture.
  thread_local std::vector<char> block(std::size_t{1} << 20);
  std::uint64_t size = 0;
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    size += got;
    if (kind == StampHash::kXxh3) {
      if (XXH3_64bits_update(xxh3.get(), block.data(), got) == XXH_ERROR) return std::nullopt;
      continue;
    }
    for (std::size_t i = 0; i < got; ++i) fnv = (fnv ^ static_cast<unsigned char>(block[i])) * 0x100000001b3ULL;
  }
  if (in.bad()) return std::nullopt;
  return FileDigest{kind == StampHash::kXxh3 ? XXH3_64bits_digest(xxh3.get()) : fnv, size};
}

std::vector<std::string> ForeignEntries(const fs::path& folder, const Stamp& stamp, std::size_t limit,
                                        std::size_t* count) {
  std::vector<std::string> foreign = Foreign(folder, OwnFiles(folder, stamp));
  if (count != nullptr) *count = foreign.size();
  if (foreign.size() > limit) foreign.resize(limit);
  return foreign;
}

bool HoldsEveryListedFile(const fs::path& folder, const Stamp& stamp) {
  if (stamp.writing) return false;
  std::set<std::string> unchanged;
  AddUnchangedFiles(folder, stamp.files, stamp.hash, unchanged);
  return unchanged.size() == stamp.files.size();
}

std::vector<std::string> RemoveStampedFiles(const fs::path& folder, const Stamp& stamp) {
  const std::set<std::string> own = OwnFiles(folder, stamp);
  std::error_code error;
  // The folders of the listed files as well as of the files still there: a removal cut short may have left some of
  // them empty.
  std::set<fs::path> folders;
  const auto add_folders_of = [&](const std::string& name) {
    for (fs::path parent = fs::path(name).parent_path(); !parent.empty(); parent = parent.parent_path()) {
      folders.insert(folder / parent);
    }
  };
  for (const StampedFile& file : stamp.files) add_folders_of(file.name);
  for (const std::string& name : own) {
    if (name == kStampFileName || name == kStampStagingName) continue;
    MakeRemovable(folder, name);
    fs::remove(folder / name, error);
    add_folders_of(name);
  }
  // The deepest folders first, so that each is empty when its turn comes; fs::remove leaves a folder that is not.
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    if (fs::is_directory(fs::symlink_status(*it, error))) fs::remove(*it, error);
  }
  // The stamp goes last but for the folder itself, so that a removal cut short anywhere leaves it to tell the next
  // run what is left to remove.
  for (const char* name : {kStampFileName, kStampStagingName}) {
    if (own.count(name) == 0) continue;
    MakeRemovable(folder, name);
    fs::remove(folder / name, error);
  }
  fs::remove(folder, error);
  if (!fs::exists(fs::symlink_status(folder, error))) return {};
  std::size_t count = 0;
  std::vector<std::string> left = ForeignEntries(folder, Stamp{}, 10, &count);
  if (left.empty()) return {"(" + std::string(error ? error.message() : "the folder could not be removed") + ")"};
  if (count > left.size()) left.push_back("and " + std::to_string(count - left.size()) + " more");
  return left;
}

std::string ListOfNames(const std::vector<std::string>& names, std::size_t count) {
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  if (count > names.size()) list += " (and " + std::to_string(count - names.size()) + " more)";
  return list;
}

}  // namespace runner
