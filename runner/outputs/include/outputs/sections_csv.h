// sections.csv: one row per instance with the figures a spreadsheet user wants, for a person or a script.
//
// RFC 4180: comma-separated, CRLF line ends, a field in double quotes where csv_text.h says, UTF-8 without a
// byte-order mark. One header row; a column's unit is the suffix of its name (_mm, _mm2, _deg; none for counts, ratios
// and text). Numbers follow csv_text.h, the scale of a row's lengths being its section's size (the region's largest
// width, else the segment's chord); a figure that does not apply (no sketch, no region, no bore) is an empty field.
#pragma once

#include <filesystem>
#include <string>

#include "run/model_run.h"

namespace runner {

std::string SectionsCsv(const RunResult& run);

// Writes sections.csv into `folder`. Throws OutputError.
void WriteSectionsCsv(const std::filesystem::path& folder, const RunResult& run);

}  // namespace runner
