/*
 * Each check walks the text once from left to right: the helpers step a position over a sign or a
 * run of digits, and the text passes only if that position finishes at its end.
 */
#include "cli/number_text.h"

#include <cctype>

namespace runner {
namespace {

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Moves `at` past the digits there; returns how many.
std::size_t SkipDigits(const std::string& text, std::size_t& at) {
  const std::size_t begin = at;
  while (at < text.size() && IsDigit(text[at])) ++at;
  return at - begin;
}

std::size_t SkipSign(const std::string& text, std::size_t at) {
  return at < text.size() && (text[at] == '+' || text[at] == '-') ? at + 1 : at;
}

}  // namespace

bool IsDecimalNumber(const std::string& text) {
  std::size_t at = SkipSign(text, 0);
  std::size_t digits = SkipDigits(text, at);
  // Digits on both sides of the point count together, so `5.` and `.5` pass, while `.` alone
  // leaves 0 and fails.
  if (at < text.size() && text[at] == '.') digits += SkipDigits(text, ++at);
  if (digits == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    at = SkipSign(text, at + 1);
    if (SkipDigits(text, at) == 0) return false;
  }
  return at == text.size();
}

bool IsDecimalInteger(const std::string& text) {
  std::size_t at = SkipSign(text, 0);
  return SkipDigits(text, at) > 0 && at == text.size();
}

}  // namespace runner
