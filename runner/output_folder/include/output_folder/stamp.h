// The stamp: the file `.centerline-sections` in every folder this program writes, which lists what it wrote there,
// so that a later run replaces or removes only those files, and only while they are unchanged.
//
// Its text: a first line that names it, then either `writing PID STARTED` while the run is still writing the folder
// (the process and the time it began, in nanoseconds since the epoch), or `files N` followed by N lines
// `HASH SIZE NAME`, one per regular file under the folder but the stamp (HASH: 16 hexadecimal digits of the file's
// 64-bit hash; SIZE: bytes; NAME: the path relative to the folder, with `/` between folders). The hash is XXH3-64
// where the count is followed by ` xxh3`, and FNV-1a in the listings of the program's earlier versions, which are
// still read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace runner {

inline constexpr char kStampFileName[] = ".centerline-sections";

// The hash a listing gives its files.
enum class StampHash { kFnv1a, kXxh3 };

struct StampedFile {
  std::string name;  // relative to the folder
  std::uintmax_t size = 0;
  std::uint64_t hash = 0;
};

struct Stamp {
  bool writing = false;  // the folder is still being written: no list yet
  long pid = 0;          // while writing: the process that writes it
  std::int64_t started_ns = 0;
  std::vector<StampedFile> files;  // when written
  StampHash hash = StampHash::kXxh3;
};

// The stamp of `folder`; none when it has no stamp file or the file is not a valid stamp.
std::optional<Stamp> ReadStamp(const std::filesystem::path& folder);
// True when the folder's stamp file holds the fixed text of the program's first versions, which listed nothing.
bool HasUnlistedStamp(const std::filesystem::path& folder);

// Marks `folder` as being written by this process, from now on.
void WriteWritingStamp(const std::filesystem::path& folder);
// Lists every regular file under `folder` in its stamp. Throws OutputError.
void WriteListingStamp(const std::filesystem::path& folder);

// The 64-bit hash of a file's bytes of the given kind, and how many bytes were read.
struct FileDigest {
  std::uint64_t hash = 0;
  std::uint64_t size = 0;
};

// The digest of a file's bytes; none when it cannot be read.
std::optional<FileDigest> DigestOfFile(const std::filesystem::path& file, StampHash kind);
// The digests of the files, in their order, read on several threads.
std::vector<std::optional<FileDigest>> FileDigests(const std::vector<std::filesystem::path>& files, StampHash kind);

// What the folder holds beside the files its stamp lists, unchanged: files it does not list, files that changed
// since (another size or hash), anything that is neither a file nor a folder, and folders holding no listed file.
// Names relative to the folder, sorted; at most `limit` of them, and `count` set to how many there are in all.
std::vector<std::string> ForeignEntries(const std::filesystem::path& folder, const Stamp& stamp, std::size_t limit,
                                        std::size_t* count);

// True when the stamp lists the folder's files and every one of them is there as listed; a folder whose removal was
// cut short is not.
bool HoldsEveryListedFile(const std::filesystem::path& folder, const Stamp& stamp);

// Removes the files the stamp lists that are unchanged, then the folders that are left empty, then the stamp, the
// folder itself last, making this program's folders writable where they are not; a removal cut short at any point
// leaves the stamp, by which the next removal finishes it. Returns what is left, as ForeignEntries names it, or the
// reason the folder itself could not be removed.
std::vector<std::string> RemoveStampedFiles(const std::filesystem::path& folder, const Stamp& stamp);

// A comma-separated list of the names, "(and N more)" after it when `count` exceeds them.
std::string ListOfNames(const std::vector<std::string>& names, std::size_t count);

}  // namespace runner
