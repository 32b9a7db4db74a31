/*
 * Runs a table of strings through runner::EscapeForTerminal and compares each result with the
 * exact text expected, from control bytes and backslashes to whole and cut-off UTF-8.
 */
#include "output_folder/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TerminalText, ControlCharactersAreShownAsEscapesAndTheRestKept) {
  struct Case {
    const char* name;
    // Holds a length of its own, so the row that starts with a NUL byte keeps all three bytes.
    std::string text;
    std::string shown;
  };
  // The C1 literal is split because a hex escape takes in every hex digit after it, here the 2;
  // its bytes C2 9B decode to U+009B.
  const Case cases[] = {
      {"plain", "SECTION_SKETCH_1 (40, 0, 0)", "SECTION_SKETCH_1 (40, 0, 0)"},
      {"title and clear screen", "\x1b]0;owned\a\x1b[2J", "\\x1b]0;owned\\x07\\x1b[2J"},
      {"line breaks and tabs", "a\nb\rc\td", "a\\nb\\rc\\td"},
      {"backslash, so that an escape is never ambiguous", "C:\\x1b", "C:\\\\x1b"},
      {"other control bytes and DEL", std::string("\0\x01\x7f", 3), "\\x00\\x01\\x7f"},
      {"C1 control in UTF-8",
       "a\xc2\x9b"
       "2Jb",
       "a\\u009b2Jb"},
      {"other UTF-8 kept", "Schnitt\xc3\xa4 \xc2\xb0", "Schnitt\xc3\xa4 \xc2\xb0"},
      {"a lone lead byte at the end", "x\xc2", "x\\xc2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(runner::EscapeForTerminal(c.text), c.shown);
  }
}

}  // namespace
