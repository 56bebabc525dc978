// The one table of keys, buttons, menu entries and colours, and the three texts made from it.
#include <gtest/gtest.h>

#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>

#include "app/command_line.h"
#include "app/help_table.h"
#include "render/overlay_text.h"
#include "render/text_block.h"

namespace qf {
namespace {

// Number of code points of UTF-8 text.
std::size_t code_points(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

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

// The page's help is the window's table with the page's words where the page does otherwise:
// every replaced row stands for a row of the window's (a renamed row would lose the page's
// words), every page row reaches the page's help in the window's column, and the page's help
// neither quits nor saves "here".
TEST(HelpTable, ThePageSaysWhatThePageDoes) {
  for (const replaced_row& replaced : page_replaced_rows()) {
    bool found = false;
    for (const help_row& row : input_rows()) found = found || row.input == replaced.window_input;
    EXPECT_TRUE(found) << replaced.window_input << " is no row of the window's help";
  }
  // The window's rows in their order, each as the window has it or as the page replaces it.
  const std::span<const help_row> page = page_input_rows();
  std::size_t at = 0;
  for (const help_row& row : input_rows()) {
    std::string input = row.input;
    for (const replaced_row& replaced : page_replaced_rows()) {
      if (row.input == replaced.window_input) input = replaced.page.input;
    }
    while (at < page.size() && page[at].input != input) ++at;
    EXPECT_LT(at, page.size()) << input << " is missing from the page's rows, or out of order";
  }
  const std::vector<std::string> lines = help_lines(help_for::page);
  std::size_t window_column = 0;
  action_in(help_lines(help_for::window), input_rows()[0].input, window_column);
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  for (const help_row& row : page) {
    std::size_t column = 0;
    EXPECT_EQ(action_in(lines, row.input, column), row.action) << row.input;
    EXPECT_EQ(column, window_column) << row.input << ": the actions stand in the window's column";
  }
  for (const char* words : {"quits", " here", "current directory"}) {
    EXPECT_EQ(all.find(words), std::string::npos) << words << " in the page's help:\n" << all;
  }
  for (const char* words : {"downloads", "close the help", "long press", "two fingers", "Play"}) {
    EXPECT_NE(all.find(words), std::string::npos) << words << " not in the page's help";
  }
  EXPECT_EQ(lines.back(), "h, ? or Escape closes this help");
  EXPECT_LE(code_points(lines.front()), 40u) << lines.front();
  // The hint names the buttons with their keys, within the overlay's line.
  for (const bool from_curve : {false, true}) {
    const std::string hint = page_hint(from_curve);
    EXPECT_LE(code_points(hint), overlay_line_chars) << hint;
    EXPECT_NE(hint.find("Help/h"), std::string::npos) << hint;
  }
  EXPECT_NE(page_hint().find("Play/space"), std::string::npos);
  EXPECT_NE(page_hint().find("Keep area/a"), std::string::npos);
}

// The help sized in CSS pixels: on a phone's 390 x 844 CSS pixels at density 3 it is set at three
// times the window's sizes (never below 11 CSS px) and fits the screen, page by page.
TEST(HelpTable, ThePageHelpIsSizedInCssPixels) {
  ASSERT_EQ(text_block_font_family(), "DejaVu Sans Mono");
  const struct {
    int width, height;
    double ratio;
  } screens[] = {{1170, 2532, 3}, {780, 1688, 2}, {2560, 1600, 2}, {390, 844, 1}};
  for (const auto& screen : screens) {
    const help_pages help =
        window_help_pages(screen.width, screen.height, help_for::page, screen.ratio);
    EXPECT_GE(help.font_px, 11 * screen.ratio) << screen.width << " x " << screen.height;
    for (std::size_t k = 0; k < help.pages.size(); ++k) {
      const text_block_image block = render_text_block(help.pages[k], help.font_px);
      EXPECT_LE(block.width + 2 * text_block_margin_px, screen.width)
          << screen.width << " x " << screen.height << ", page " << k;
      EXPECT_LE(block.height + 2 * text_block_margin_px, screen.height)
          << screen.width << " x " << screen.height << ", page " << k;
    }
  }
}

}  // namespace
}  // namespace qf
