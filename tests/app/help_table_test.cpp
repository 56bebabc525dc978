// The one table of keys, buttons, menu entries and colours, and the three texts made from it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/command_line.h"
#include "app/help_table.h"

namespace qf {
namespace {

std::string readme_window_section() {
  std::ifstream in(QUELLFORM_SOURCE_DIR "/README.md");
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  const std::string begin = "<!-- BEGIN window -->";
  const std::size_t from = all.find(begin);
  const std::size_t to = all.find("<!-- END window -->");
  if (from == std::string::npos || to == std::string::npos || to < from) {
    return "";
  }
  return all.substr(from, to - from);
}

// The README's key table is the generated one. When a row of the table in app/help_table.cpp
// changes, this test fails and prints the table to paste between the markers.
TEST(HelpTable, TheReadmeShowsTheGeneratedKeyTable) {
  const std::string section = readme_window_section();
  ASSERT_FALSE(section.empty()) << "README.md has no window section between its markers";
  const std::string table = readme_key_table();
  EXPECT_NE(section.find(table), std::string::npos)
      << "README.md's window section should hold this table (generated from "
         "app/help_table.cpp):\n\n"
      << table;
}

TEST(HelpTable, EveryRowReachesTheOverlayTheTerminalAndTheReadme) {
  const std::vector<std::string> window = help_lines(help_for::window);
  const std::string terminal = help_text();
  const std::string readme = readme_key_table();
  for (const auto rows : {input_rows(), colour_rows()}) {
    for (const help_row& row : rows) {
      ASSERT_NE(row.input[0], '\0');
      ASSERT_NE(row.action[0], '\0') << row.input;
      bool in_window = false;
      for (const std::string& line : window) {
        in_window = in_window || (line.starts_with(row.input) && line.ends_with(row.action) &&
                                  line.find("  ") != std::string::npos);
      }
      EXPECT_TRUE(in_window) << row.input;
      EXPECT_NE(terminal.find(row.action), std::string::npos) << row.input;
      EXPECT_NE(readme.find(row.action), std::string::npos) << row.input;
    }
  }
  EXPECT_EQ(window.back(), "h or ? closes this help");
  EXPECT_EQ(terminal.find("closes this help"), std::string::npos);
}

TEST(HelpTable, KeysAreSetInCodeTypeAndCellsCannotBreakTheTable) {
  const std::string readme = readme_key_table();
  EXPECT_NE(readme.find("| `h` / `?` | "), std::string::npos) << readme;
  EXPECT_NE(readme.find("| `q` / `Esc` | "), std::string::npos) << readme;
  EXPECT_NE(readme.find("| middle drag | "), std::string::npos) << readme;
  // Every line of both tables has exactly three unescaped bars: two cells.
  std::istringstream lines(readme);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    int bars = 0;
    for (std::size_t k = 0; k < line.size(); ++k) {
      bars += line[k] == '|' && (k == 0 || line[k - 1] != '\\') ? 1 : 0;
    }
    EXPECT_EQ(bars, 3) << line;
  }
}

TEST(HelpTable, TheOverlayAlignsTheActionsInOneColumn) {
  // Columns count characters, not bytes: the arrows are three bytes each in UTF-8.
  const std::vector<std::string> lines = help_lines(help_for::window);
  auto column = [](const std::string& line, const char* action) {
    const std::size_t at = line.rfind(action);
    std::size_t chars = 0;
    for (std::size_t k = 0; k < at; ++k) {
      chars += (static_cast<unsigned char>(line[k]) & 0xC0) != 0x80 ? 1 : 0;
    }
    return chars;
  };
  std::size_t first = 0;
  for (const help_row& row : input_rows()) {
    for (const std::string& line : lines) {
      if (line.starts_with(row.input) && line.ends_with(row.action)) {
        const std::size_t c = column(line, row.action);
        if (first == 0) first = c;
        EXPECT_EQ(c, first) << line;
      }
    }
  }
  EXPECT_GT(first, 0u);
}

}  // namespace
}  // namespace qf
