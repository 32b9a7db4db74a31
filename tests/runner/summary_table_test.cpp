// The summary on the terminal: columns that stay apart and aligned under their headings at any count of rows, units
// in the headings, and names and messages that reach the terminal with their control characters escaped.
#include "outputs/summary_table.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "output_folder/terminal_text.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A word of a line and where it starts and ends.
struct Word {
  std::string text;
  std::size_t start;
  std::size_t end;
};

std::vector<Word> Words(const std::string& line) {
  std::vector<Word> words;
  for (std::size_t i = line.find_first_not_of(' '); i != std::string::npos; i = line.find_first_not_of(' ', i)) {
    const std::size_t end = std::min(line.find(' ', i), line.size());
    words.push_back({line.substr(i, end - i), i, end});
    i = end;
  }
  return words;
}

runner::InstanceResult Instance(std::size_t index, const std::string& sketch, bool region) {
  runner::InstanceResult instance;
  instance.index = index;
  instance.arc_length = 0.5 + 97.25 * static_cast<double>(index);
  instance.pre_update = instance.post_update = {0};
  instance.diagnostics_by_pass = {{}};
  instance.listing_window_by_pass = {{}};
  if (sketch.empty()) {
    instance.warnings = {"no sketch"};
    return instance;
  }
  instance.sketch.emplace();
  instance.sketch->view.name = sketch;
  instance.sketch->figures.has_region = region;
  instance.sketch->figures.net_area = region ? 28.274333882308138 : 0;
  instance.sketch->figures.equivalent_diameter = region ? 6 : 0;
  if (!region) instance.warnings = {"empty region"};
  return instance;
}

// At 1,200 rows (four-digit indices, six-digit arc lengths, names of every length) each number ends under the end
// of its heading and each word starts under its heading's start, two spaces at least between columns; figures that
// do not apply are "-".
TEST(SummaryTable, ColumnsStayAlignedUnderHeadingsWithUnitsAtAnyCountOfRows) {
  runner::RunResult run;
  run.instances.reserve(1200);
  for (std::size_t i = 0; i < 1200; ++i) {
    const std::string name = i % 7 == 3 ? "" : "SECTION_SKETCH_" + std::to_string(i + 1);
    run.instances.push_back(Instance(i, name, i % 5 != 4));
  }
  const std::vector<std::string> lines = Lines(runner::SummaryTable(run));
  ASSERT_GT(lines.size(), run.instances.size());
  const std::vector<Word> header = Words(lines[0]);
  std::vector<std::string> headings;
  headings.reserve(header.size());
  for (const Word& word : header) headings.push_back(word.text);
  EXPECT_EQ(headings, (std::vector<std::string>{"#", "kind", "centerline", "arc-length-mm", "sketch", "loops", "other",
                                                "net-area-mm2", "eq-diameter-mm", "status"}));
  const std::vector<bool> right{true, false, true, true, false, true, true, true, true, false};
  for (std::size_t i = 0; i < run.instances.size(); ++i) {
    SCOPED_TRACE(lines[i + 1]);
    const std::vector<Word> cells = Words(lines[i + 1]);
    ASSERT_GE(cells.size(), header.size());  // the status may be several words
    for (std::size_t c = 0; c < header.size(); ++c) {
      if (right[c]) {
        EXPECT_EQ(cells[c].end, header[c].end) << header[c].text;
      } else {
        EXPECT_EQ(cells[c].start, header[c].start) << header[c].text;
      }
      if (c > 0) {
        EXPECT_GE(cells[c].start, cells[c - 1].end + 2) << header[c].text;
      }
    }
    const runner::InstanceResult& instance = run.instances[i];
    const bool region = instance.sketch && instance.sketch->figures.has_region;
    EXPECT_EQ(cells[7].text, region ? "28.2743" : "-");
    EXPECT_EQ(cells[8].text, region ? "6.0000" : "-");
  }
  const std::string& count = lines[run.instances.size() + 1];
  EXPECT_NE(count.find(" of 1200 sections complete"), std::string::npos) << count;
}

bool HasRawControl(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char ch = static_cast<unsigned char>(text[i]);
    if ((ch < 0x20 && ch != '\n') || ch == 0x7F) return true;
    if (ch == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return true;
  }
  return false;
}

// A name or message that holds control characters cannot reach the terminal raw, nor add a line: each is escaped
// so that it reads back; printable text of any script is kept.
TEST(SummaryTable, ControlCharactersOfNamesAndMessagesAreEscaped) {
  struct EscapeCase {
    const char* name;
    std::string text;
    std::string escaped;
  };
  const EscapeCase cases[] = {
      {"plain", "SECTION_SKETCH_1", "SECTION_SKETCH_1"},
      {"escape and bell", "\x1b]0;title\x07", "\\x1b]0;title\\x07"},
      {"a colour", "\x1b[31mred", "\\x1b[31mred"},
      {"line breaks and a tab", "a\r\nb\tc", "a\\r\\nb\\tc"},
      {"delete", "a\x7f", "a\\x7f"},
      {"a backslash, so that escapes read back", "a\\x1b", "a\\\\x1b"},
      {"a C1 control in UTF-8",
       "a\xc2\x9b"
       "31m",
       "a\\u009b31m"},
      {"a right-to-left override",
       "a\xe2\x80\xae"
       "b",
       "a\\u202eb"},
      {"a stray continuation byte", "a\x9b", "a\\x9b"},
      {"an overlong form", "\xc0\x80", "\\xc0\\x80"},
      {"a cut-off sequence", "a\xe2\x80", "a\\xe2\\x80"},
      {"accents and other scripts kept", "Rohr \xc3\xa9 \xe7\xae\xa1", "Rohr \xc3\xa9 \xe7\xae\xa1"},
  };
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(runner::EscapeForTerminal(c.text), c.escaped);

    // The same text as a sketch's name, a handler error and a solid's name in a run's summary.
    runner::RunResult run;
    run.instances.push_back(Instance(0, c.text, true));
    run.instances.push_back(Instance(1, "SECTION_SKETCH_2", true));
    run.instances[1].handler_error = c.text;
    run.solids.push_back({0, c.text});
    const std::string summary = runner::SummaryTable(run);
    EXPECT_FALSE(HasRawControl(summary)) << summary;
    const std::vector<std::string> lines = Lines(summary);
    ASSERT_EQ(lines.size(), 5u) << summary;  // the header, two rows, the count and the body
    EXPECT_NE(lines[1].find(c.escaped), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("handler error: " + c.escaped), std::string::npos) << lines[2];
    // A name of many bytes but few characters is padded by its characters, so the next columns stay aligned.
    const std::string figures = "  0      0       28.2743";
    ASSERT_NE(lines[1].find(figures), std::string::npos) << lines[1];
    ASSERT_NE(lines[2].find(figures), std::string::npos) << lines[2];
    EXPECT_EQ(runner::TerminalWidth(lines[1].substr(0, lines[1].find(figures))),
              runner::TerminalWidth(lines[2].substr(0, lines[2].find(figures))));
  }
}

}  // namespace
