#include "outputs/csv_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace runner {
namespace {

// Enough decimals for any value above about 1e-30; a smaller one that its column's scale does not make 0 is written
// as the shortest round-trip text instead.
constexpr int kMaxDecimals = 40;

// The value in fixed point with `decimals` digits after the point, correctly rounded, and whether it reads back
// within `tolerance` of the value.
bool FixedWithin(double value, int decimals, double tolerance, std::string& text) {
  char buffer[400];
  const std::to_chars_result result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) return false;
  text.assign(buffer, result.ptr);
  return std::abs(std::strtod(text.c_str(), nullptr) - value) <= tolerance;
}

// The shortest text that reads back as the same double, with an exponent where that is shorter.
std::string ShortestRoundTrip(double value) {
  char text[32];
  const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

}  // namespace

std::string CsvField(const std::string& text) {
  // Spaces at a field's ends belong to it, but some readers trim them from an unquoted field.
  const auto blank = [](char ch) { return ch == ' ' || ch == '\t'; };
  const bool padded = !text.empty() && (blank(text.front()) || blank(text.back()));
  if (!padded && text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char ch : text) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  return quoted + "\"";
}

std::string CsvNumber(double value, double scale) {
  if (!std::isfinite(value)) return ShortestRoundTrip(value);
  const double magnitude = std::abs(value);
  if (magnitude <= kCsvTolerance * scale) return "0";
  const double tolerance = kCsvTolerance * magnitude;
  // The nearest value on a grid of d decimals is at least as near for d + 1 (the coarser grid is part of the finer
  // one), so whether a number of decimals is enough only turns from no to yes as it grows: search it by halves.
  // A first guess that is nearly always enough: the decimals that put the last digit at 1e-10 of the magnitude.
  int too_few = -1;  // the largest count of decimals known not to be enough
  int enough = std::clamp(10 - static_cast<int>(std::floor(std::log10(magnitude))), 0, kMaxDecimals);
  std::string text;
  while (!FixedWithin(value, enough, tolerance, text)) {
    if (enough == kMaxDecimals) return ShortestRoundTrip(value);
    too_few = enough;
    enough = std::min(enough + 1, kMaxDecimals);
  }
  std::string best = text;
  while (enough - too_few > 1) {
    const int middle = (enough + too_few) / 2;
    if (FixedWithin(value, middle, tolerance, text)) {
      enough = middle;
      best = text;
    } else {
      too_few = middle;
    }
  }
  return best;
}

std::string CsvNumber(const std::optional<double>& value, double scale) {
  return value ? CsvNumber(*value, scale) : std::string();
}

void AppendCsvRow(std::string& csv, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) csv += (i == 0 ? "" : ",") + fields[i];
  csv += "\r\n";
}

}  // namespace runner
