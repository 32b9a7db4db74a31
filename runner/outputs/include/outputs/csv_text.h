// The CSV rules that the runner's tables share (sections.csv, bends.csv): RFC 4180, comma-separated, CRLF line ends,
// a field in double quotes only when it holds a comma, a quote or a line break (quotes doubled inside) or begins or
// ends with a space or tab (which some readers trim from an unquoted field), and an empty field for a figure that
// does not apply.
//
// Numbers are written to the precision that the figures have, not to the last bit of the double: the shortest
// fixed-point decimal (a '.' and no exponent) that reads back within kCsvTolerance of the value's magnitude, and "0"
// for a value that is zero within kCsvTolerance of the scale of its column (for a length, the size of the section or
// path that it belongs to; for an area that size squared; per mm its inverse; for a ratio 1; for an angle in degrees
// 180). So 19.999999999999996 mm is "20", 28.274333882308138 mm^2 is "28.2743339" and an ovality of 1.8e-16 is "0".
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace runner {

// The relative tolerance to which numbers are written.
constexpr double kCsvTolerance = 1e-9;
// The scale of a column of angles in degrees.
constexpr double kCsvDegreesScale = 180;

std::string CsvField(const std::string& text);
// The shortest fixed-point text that reads back within kCsvTolerance * |value| of `value`, "0" when
// |value| <= kCsvTolerance * scale; a value that is not finite as "nan", "inf" or "-inf".
std::string CsvNumber(double value, double scale);
// An empty field for no value.
std::string CsvNumber(const std::optional<double>& value, double scale);
// Appends the fields as one row, ended by CRLF.
void AppendCsvRow(std::string& csv, const std::vector<std::string>& fields);

}  // namespace runner
