// The numbers the command line takes: written in decimal, as a person writes them.
#pragma once

#include <string>

namespace runner {

// True for a decimal number: an optional sign, digits with an optional fraction (at least one digit), and an
// optional exponent (`1e3`, `2.5E-1`). False for the empty text, blanks, hexadecimal (`0x10`), `inf`, `nan` and
// anything after the number.
bool IsDecimalNumber(const std::string& text);
// True for a decimal whole number: an optional sign and digits only.
bool IsDecimalInteger(const std::string& text);

}  // namespace runner
