// Text from the user's files (names, messages that quote them) made safe to print on a terminal.
#pragma once

#include <string>

namespace runner {

// The text with every control character written as an escape, as version-control tools show file names: `\a`,
// `\b`, `\t`, `\n`, `\v`, `\f`, `\r`, `\\` for a backslash, and `\xNN` for the other bytes below 0x20, DEL and
// the two-byte UTF-8 forms of the C1 controls (U+0080 to U+009F). Nothing that reaches the terminal can move the
// cursor, set a title or clear the screen; everything else, other UTF-8 included, is kept.
std::string EscapeForTerminal(const std::string& text);

}  // namespace runner
