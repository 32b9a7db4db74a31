#include "output_folder/terminal_text.h"

#include <cstdint>
#include <cstdio>

namespace runner {
namespace {

// The length of the valid UTF-8 sequence that starts at `i` and its code point, or 0 where the bytes there are not
// one (a stray continuation byte, an overlong form, a surrogate, a code point past U+10FFFF, a cut-off sequence).
std::size_t DecodeUtf8(const std::string& text, std::size_t i, std::uint32_t& code_point) {
  const auto byte = [&text](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned lead = byte(i);
  std::size_t length = 0;
  unsigned low = 0x80;  // the range of the second byte, narrowed where the lead byte allows overlong forms
  unsigned high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0Fu;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07u;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned next = byte(i + k);
    if (next < (k == 1 ? low : 0x80u) || next > (k == 1 ? high : 0xBFu)) return 0;
    code_point = (code_point << 6) | (next & 0x3Fu);
  }
  return length;
}

bool IsHiddenControl(std::uint32_t code_point) {
  return (code_point >= 0x80 && code_point <= 0x9F) || (code_point >= 0x202A && code_point <= 0x202E) ||
         (code_point >= 0x2066 && code_point <= 0x2069);
}

std::string Escape(const char* format, unsigned value) {
  char text[12];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

std::string EscapeForTerminal(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char ch = static_cast<unsigned char>(text[i]);
    if (ch < 0x80) {
      if (ch == '\\') {
        escaped += "\\\\";
      } else if (ch == '\n') {
        escaped += "\\n";
      } else if (ch == '\r') {
        escaped += "\\r";
      } else if (ch == '\t') {
        escaped += "\\t";
      } else if (ch < 0x20 || ch == 0x7F) {
        escaped += Escape("\\x%02x", ch);
      } else {
        escaped += static_cast<char>(ch);
      }
      ++i;
      continue;
    }
    std::uint32_t code_point = 0;
    const std::size_t length = DecodeUtf8(text, i, code_point);
    if (length == 0) {
      escaped += Escape("\\x%02x", ch);
      ++i;
    } else if (IsHiddenControl(code_point)) {
      escaped += Escape("\\u%04x", code_point);
      i += length;
    } else {
      escaped.append(text, i, length);
      i += length;
    }
  }
  return escaped;
}

std::size_t TerminalWidth(const std::string& text) {
  std::size_t width = 0;
  for (const char ch : text) width += (static_cast<unsigned char>(ch) & 0xC0u) != 0x80u ? 1 : 0;
  return width;
}

}  // namespace runner
