// The one table of keys, buttons, menu entries and colours, and the three texts made from it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/command_line.h"
#include "app/help_table.h"
#include "render/text_block.h"

namespace qf {
namespace {

std::string window_page_section() {
  std::ifstream in(QUELLFORM_SOURCE_DIR "/docs/window.md");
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

// The window page's key table is the generated one. When a row of the table in
// app/help_table.cpp changes, this test fails and prints the table to paste between the markers.
TEST(HelpTable, TheWindowPageShowsTheGeneratedKeyTable) {
  const std::string section = window_page_section();
  ASSERT_FALSE(section.empty()) << "docs/window.md has no window section between its markers";
  const std::string table = readme_key_table();
  EXPECT_NE(section.find(table), std::string::npos)
      << "docs/window.md's window section should hold this table (generated from "
         "app/help_table.cpp):\n\n"
      << table;
}

// The action of the row of `input` in the help lines: the rest of its line and of the indented
// lines after it, joined by single spaces; "" when no line starts with the input. `column` gets
// the character position at which the action starts, `widest` the longest line's length.
std::string action_in(const std::vector<std::string>& lines, const std::string& input,
                      std::size_t& column) {
  auto chars = [](std::string_view s) {
    std::size_t n = 0;
    for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return n;
  };
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (!lines[k].starts_with(input + " ")) continue;
    const std::size_t start = lines[k].find_first_not_of(' ', input.size());
    column = chars(std::string_view(lines[k]).substr(0, start));
    std::string action = lines[k].substr(start);
    for (std::size_t j = k + 1; j < lines.size() && lines[j].starts_with(std::string(column, ' '));
         ++j) {
      action += " " + lines[j].substr(column);
    }
    return action;
  }
  return "";
}

TEST(HelpTable, EveryRowReachesTheOverlayTheTerminalAndTheReadme) {
  const std::vector<std::string> window = help_lines(help_for::window);
  const std::vector<std::string> terminal = help_lines(help_for::terminal);
  const std::string terminal_text = help_text();
  const std::string readme = readme_key_table();
  std::size_t first_column = 0;
  for (const auto rows : {input_rows(), colour_rows(), number_rows()}) {
    for (const help_row& row : rows) {
      ASSERT_NE(row.input[0], '\0');
      ASSERT_NE(row.action[0], '\0') << row.input;
      std::size_t column = 0;
      EXPECT_EQ(action_in(window, row.input, column), row.action) << row.input;
      if (first_column == 0) first_column = column;
      EXPECT_EQ(column, first_column) << row.input << ": the actions stand in one column";
      EXPECT_EQ(action_in(terminal, row.input, column), row.action) << row.input;
      EXPECT_NE(readme.find(std::string("| ") + row.action + " |"), std::string::npos) << row.input;
    }
  }
  EXPECT_GT(first_column, 0u);
  for (const std::string& line : terminal) {
    EXPECT_NE(terminal_text.find(line + "\n"), std::string::npos) << line;
  }
  EXPECT_EQ(window.back(), "h, ? or Escape closes this help");
  EXPECT_EQ(terminal_text.find("closes this help"), std::string::npos);
}

// No line of the terminal's help is longer than 90 characters (code points: the arrows are three
// bytes each in UTF-8).
TEST(HelpTable, TheTerminalHelpKeepsItsWidth) {
  for (const std::string& line : help_lines(help_for::terminal)) {
    std::size_t chars = 0;
    for (const char c : line) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    EXPECT_LE(chars, 90u) << line;
  }
}

// The help as the window sets it, in the pinned font, fits every window from 400 x 400 up with
// its margins, page by page, and holds every row of the table in order; the default window shows
// it whole on one page. The sizes are measured with the font the overlay uses, whatever else is
// installed: the test fails if the pinned font is not the one in use.
TEST(HelpTable, TheHelpFitsEveryWindowFrom400Up) {
  ASSERT_EQ(text_block_font_family(), "DejaVu Sans Mono");
  const struct {
    int width, height;
    std::size_t most_pages;
  } sizes[] = {{800, 800, 1}, {400, 400, 4}, {400, 1000, 2},  {1000, 400, 3},
               {500, 450, 4}, {640, 480, 3}, {1920, 1080, 1}, {401, 301, 6}};
  for (const auto& size : sizes) {
    const help_pages help = window_help_pages(size.width, size.height);
    ASSERT_FALSE(help.pages.empty()) << size.width << " x " << size.height;
    EXPECT_LE(help.pages.size(), size.most_pages)
        << size.width << " x " << size.height << ": " << help.pages.front().size() << " + "
        << help.pages.back().size() << " lines";
    EXPECT_GE(help.font_px, 11) << size.width << " x " << size.height;
    std::string all;
    for (std::size_t k = 0; k < help.pages.size(); ++k) {
      const text_block_image block = render_text_block(help.pages[k], help.font_px);
      if (size.height >= 400) {
        EXPECT_LE(block.height + 2 * text_block_margin_px, size.height)
            << size.width << " x " << size.height << ", page " << k;
      }
      EXPECT_LE(block.width + 2 * text_block_margin_px, size.width)
          << size.width << " x " << size.height << ", page " << k;
      EXPECT_NE(help.pages[k].back().find(k + 1 < help.pages.size() ? "next page" : "closes"),
                std::string::npos)
          << help.pages[k].back();
      for (std::size_t j = 0; j + 1 < help.pages[k].size(); ++j) all += help.pages[k][j] + " ";
    }
    // Every row's first words, in the table's order.
    std::size_t at = 0;
    for (const auto rows : {input_rows(), colour_rows(), number_rows()}) {
      for (const help_row& row : rows) {
        const std::size_t found = all.find(row.input, at);
        EXPECT_NE(found, std::string::npos)
            << size.width << " x " << size.height << ": " << row.input;
        if (found != std::string::npos) at = found;
      }
    }
  }
}

TEST(HelpTable, KeysAreSetInCodeTypeAndCellsCannotBreakTheTable) {
  const std::string readme = readme_key_table();
  EXPECT_NE(readme.find("| `h` / `?` | "), std::string::npos) << readme;
  EXPECT_NE(readme.find("| `q` / `Escape` | "), std::string::npos) << readme;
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

}  // namespace
}  // namespace qf
