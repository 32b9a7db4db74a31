// Text from a model (a solid's or sketch's name, a message that quotes one) made safe to print on a terminal: no
// byte of it can move the cursor, change colours, retitle the window, ring the bell or end the line.
#pragma once

#include <cstddef>
#include <string>

namespace runner {

// The text with every control character written as an escape: C0 controls and DEL as \n, \r, \t or \xNN, C1 controls
// (U+0080 to U+009F) and the bidirectional overrides and isolates (U+202A to U+202E, U+2066 to U+2069) as \uNNNN, a
// byte that is not part of valid UTF-8 as \xNN, and the backslash itself as \\, so that the escaped text reads back
// unambiguously. Everything else, printable UTF-8 included, is kept.
std::string EscapeForTerminal(const std::string& text);

// The number of characters (code points) in valid UTF-8 text: the columns that it takes on a terminal for all but
// wide (East Asian) and combining characters.
std::size_t TerminalWidth(const std::string& text);

}  // namespace runner
