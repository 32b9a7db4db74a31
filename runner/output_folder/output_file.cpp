/*
 * Writes pieces as unconverted bytes through one stream, whose open and write failures stay set
 * until a single check.
 */
#include "output_folder/output_file.h"

#include <fstream>
#include <ios>

namespace runner {

void WriteTextFile(const std::filesystem::path& path, const std::string& text) { WriteFilePieces(path, {text}); }

void WriteFilePieces(const std::filesystem::path& path, std::initializer_list<std::string_view> pieces) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const std::string_view piece : pieces) out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
  // Closing flushes buffered bytes, so a disk that fills only now still fails the check.
  out.close();
  if (!out) throw OutputError(path.string() + ": cannot write the file");
}

}  // namespace runner
