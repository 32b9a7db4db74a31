# Writes a C++ source whose function returns the text of a file: cmake -DINPUT=file -DOUTPUT=source.cpp
# -DFUNCTION=Name -DHEADER=runner/name.h -P embed_text.cmake. The text goes in raw string literals of at most 60000
# bytes each (their delimiter never occurs in the text), each a literal of its own, since compilers need not take
# longer ones; they are joined once, on the first call.
file(READ "${INPUT}" text)
string(FIND "${text}" ")embedded_text\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the raw string delimiter")
endif()
string(LENGTH "${text}" length)
set(body "")
set(offset 0)
while(offset LESS length)
  string(SUBSTRING "${text}" ${offset} 60000 piece)
  string(APPEND body "R\"embedded_text(${piece})embedded_text\",\n")
  math(EXPR offset "${offset} + 60000")
endwhile()
if(body STREQUAL "")
  set(body "\"\",\n")
endif()
file(WRITE "${OUTPUT}" "// Generated from ${INPUT}.\n#include \"${HEADER}\"\n\n#include <string>\n\nnamespace runner {\n\n"
                       "std::string_view ${FUNCTION}() {\n  static constexpr const char* kPieces[] = {\n${body}};\n"
                       "  static const std::string kText = [] {\n    std::string text;\n"
                       "    for (const char* piece : kPieces) text += piece;\n    return text;\n  }();\n"
                       "  return kText;\n}\n\n}  // namespace runner\n")
