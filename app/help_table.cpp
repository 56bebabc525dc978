#include "app/help_table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>

#include "app/window_keys.h"
#include "render/text_block.h"

namespace qf {

namespace {

// The rows before the character keys: the buttons and the arrows.
const std::array<help_row, 5> pointer_and_arrow_rows{{
    {"left drag, choosing",
     "moves the starting shape through its family: right raises c3, down raises c5, 0.001 per "
     "pixel; a shape that cannot be embedded is refused, saying why (a curve's shape turns)",
     false},
    {"left drag, not choosing", "turns the surface with a trackball, one radian per 300 pixels",
     false},
    {"middle drag", "swings the spotlight, half a degree per pixel", false},
    {"↑ / ↓",
     "one step of the Ricci flow forwards / backwards in time (ends shape choosing); ↓ is no undo",
     true},
    {"→ / ←",
     "turns the picture about the line of sight, 0.01 radian clockwise / counter-clockwise", true},
}};

// The rows after the character keys: the menu.
const std::array<help_row, 5> menu_rows{{
    {"menu: New shape / Flow", "shape choosing on / off (the shape stays until the next drag)",
     false},
    {"menu: Spotlight", "Turn off / Turn on the spotlight", false},
    {"menu: Quit", "quits", false},
    {"menu: View",
     "Info, Help, Curvature colours, Zoom to fit, Reset view, Area-keeping flow: as i, h, "
     "k, z, r, a; each names its key and whether it is on",
     false},
    {"menu: Play, Save, Start",
     "Play / pause, Save picture, Start this shape again (Return): as space, p, Return", false},
}};

// Every input row: the buttons and arrows, one row per key of the key table (keys that share a
// row joined by " / "), the menu.
std::vector<help_row> make_input_rows() {
  std::vector<help_row> rows(pointer_and_arrow_rows.begin(), pointer_and_arrow_rows.end());
  for (const window_key& key : window_keys()) {
    if (key.help == nullptr && !rows.empty()) {
      rows.back().input += std::string(" / ") + key.name;
    } else {
      rows.push_back({key.name, key.help != nullptr ? key.help : "", true});
    }
  }
  rows.insert(rows.end(), menu_rows.begin(), menu_rows.end());
  return rows;
}

const std::vector<help_row> inputs = make_input_rows();

// The page's words where they differ from the window's.
const std::array<replaced_row, 7> page_replaced{{
    {"left drag, choosing",
     {"drag/finger, choosing",
      "moves the starting shape through its family: right raises c3, down raises c5, 0.001 per "
      "pixel; a shape that cannot be embedded is refused, saying why",
      false}},
    {"left drag, not choosing",
     {"drag/finger, flowing", "turns the surface with a trackball, one radian per 300 pixels",
      false}},
    {"middle drag",
     {"middle drag/two fingers",
      "swings the spotlight, half a degree per pixel (the fingers moving together: the point "
      "between them)",
      false}},
    {"c", {"c", "surgery at the 3-sphere's neck (a link's dimension=3)", true}},
    {"p", {"p", "downloads the picture as shown, a PNG file", true}},
    {"q / Escape",
     {"q / Escape",
      "close the help and the info overlay and stop play (Escape closes a menu or the help "
      "first, where one is open)",
      true}},
    {"menu: Quit", {"menu: Close overlays", "as q", false}},
}};

// The page's own rows: the pinch after the middle drag, the rest at the end.
const help_row pinch_row{
    "two fingers apart",
    "spreading or closing: enlarges or shrinks the picture (not the page), a quarter to 16 times",
    false};
const std::array<help_row, 2> page_last_rows{{
    {"long press", "a finger held still for half a second opens the menu", false},
    {"buttons",
     "by the picture: Play, Step, Keep area (Keep volume in dimension 3), Start again, New "
     "shape, Info, Colours, Help do what space, ↑, a, Return, the menu's New shape, i, k, h do; "
     "Cut, in dimension 3, what c does; Copy link copies the address of this shape and view; "
     "Hide controls folds them away",
     false},
}};

std::vector<help_row> make_page_input_rows() {
  std::vector<help_row> rows;
  for (const help_row& row : inputs) {
    const help_row* page = &row;
    for (const replaced_row& replaced : page_replaced) {
      if (row.input == replaced.window_input) {
        page = &replaced.page;
      }
    }
    rows.push_back(*page);
    if (row.input == "middle drag") {
      rows.push_back(pinch_row);
    }
  }
  rows.insert(rows.end(), page_last_rows.begin(), page_last_rows.end());
  return rows;
}

const std::vector<help_row> page_inputs = make_page_input_rows();

const std::array<help_row, 4> colours{{
    {"blue lines", "a shape is being chosen", false},
    {"dark green lines", "the flow is healthy", false},
    {"black lines",
     "a flow step failed: the metric is back as before it; every further step fails until Return "
     "or a drag starts a shape",
     false},
    {"surface, with k",
     "Gaussian curvature K in units of the mean 4π/area, the same scale always: white at 1 (the "
     "round sphere), blue at 0 (flat), violet at -2 and below (saddle), red at 3 and above",
     false},
}};

// Width in characters (code points) of the input column of the help, and of a whole line in the
// terminal: 90 characters of the overlay font at its usual size fill about 760 pixels, inside the
// 800 of the window.
constexpr std::size_t input_column = 24;
constexpr std::size_t terminal_width = 90;
// The narrowest line the help is broken into, characters: the input column and a few words.
constexpr std::size_t narrowest_line = 40;

// Font sizes of the help in the window, pixels, largest first: the first at which the whole help
// fits the window is taken; where none does, the help is shown in pages at the last.
constexpr std::array<double, 4> help_font_sizes{14, 13, 12, 11};

// Number of code points of UTF-8 text: the bytes that do not continue a sequence.
std::size_t code_points(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) {
    n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  }
  return n;
}

const std::array<help_row, 2> numbers{{
    {"clocks (i)",
     "t: the plain flow's time; t_real: the time of the flow it rescales; τ: the normalized clock",
     false},
    {"roundness (i)", "how far from round: 0 is the round sphere, larger is lumpier", false},
}};

std::string padded(std::string_view text) {
  std::string line(text);
  const std::size_t width = code_points(text);
  line.append(width < input_column ? input_column - width : 1, ' ');
  return line;
}

// The row as lines of at most line_width characters: the input, then the action broken between
// words into the column after it (a word longer than the column stays whole).
void add_row(std::vector<std::string>& lines, const help_row& row, std::size_t line_width) {
  std::string line = padded(row.input);
  const std::size_t indent = code_points(line);
  std::size_t width = indent;
  std::string_view rest = row.action;
  bool first_word = true;
  while (!rest.empty()) {
    const std::size_t space = rest.find(' ');
    const std::string_view word = rest.substr(0, space);
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    const std::size_t w = code_points(word);
    if (!first_word && width + 1 + w > line_width) {
      lines.push_back(line);
      line = std::string(indent, ' ');
      width = indent;
      first_word = true;
    }
    if (!first_word) {
      line += ' ';
      ++width;
    }
    line += word;
    width += w;
    first_word = false;
  }
  lines.push_back(line);
}

std::string table_cell(std::string_view text) {
  std::string cell;
  for (const char c : text) {
    if (c == '|') {
      cell += '\\';
    }
    cell += c;
  }
  return cell;
}

std::string readme_input(const help_row& row) {
  if (!row.keys) {
    return table_cell(row.input);
  }
  std::string cell;
  std::string_view rest = row.input;
  constexpr std::string_view separator = " / ";
  while (true) {
    const std::size_t at = rest.find(separator);
    cell += '`';
    cell += table_cell(rest.substr(0, at));
    cell += '`';
    if (at == std::string_view::npos) {
      break;
    }
    cell += separator;
    rest.remove_prefix(at + separator.size());
  }
  return cell;
}

}  // namespace

std::span<const help_row> input_rows() {
  return inputs;
}

std::span<const replaced_row> page_replaced_rows() {
  return page_replaced;
}

std::span<const help_row> page_input_rows() {
  return page_inputs;
}

std::string page_hint(bool from_curve) {
  if (from_curve) {
    return "drag turns · Step/↑ flows · n: the curve · Help/h";
  }
  return "drag: shape · Play/space · Keep area/a · Help/h";
}

std::span<const help_row> colour_rows() {
  return colours;
}

std::span<const help_row> number_rows() {
  return numbers;
}

namespace {

// The title, the rows and the colours, broken at `line_width` characters; no closing line.
std::vector<std::string> help_body(std::size_t line_width, help_for where) {
  std::vector<std::string> lines;
  const bool page = where == help_for::page;
  lines.emplace_back(page ? "Keys, fingers and the menu (long press)"
                          : "Keys, buttons and the menu (right button)");
  for (const help_row& row : page ? page_inputs : inputs) {
    add_row(lines, row, line_width);
  }
  lines.emplace_back("Colours and numbers");
  for (const help_row& row : colours) {
    add_row(lines, row, line_width);
  }
  for (const help_row& row : numbers) {
    add_row(lines, row, line_width);
  }
  return lines;
}

}  // namespace

std::vector<std::string> help_lines(help_for where) {
  std::vector<std::string> lines = help_body(terminal_width, where);
  if (where != help_for::terminal) {
    lines.emplace_back("h, ? or Escape closes this help");
  }
  return lines;
}

help_pages window_help_pages(int width_px, int height_px) {
  return window_help_pages(width_px, height_px, help_for::window, 1);
}

help_pages window_help_pages(int width_px, int height_px, help_for where, double text_ratio) {
  // The room inside the margins and the box's padding.
  const double room_x = width_px - 2.0 * (text_block_margin_px + text_block_padding_px);
  const double room_y = height_px - 2.0 * (text_block_margin_px + text_block_padding_px);
  help_pages result;
  for (const double css_font_px : help_font_sizes) {
    const double font_px = text_ratio * css_font_px;
    const text_metrics metrics = text_block_metrics(font_px);
    // NOTE: one character of slack, for a glyph that overhangs its advance at the line's end.
    const double fit = std::floor(room_x / metrics.advance) - 1;
    const std::size_t width =
        std::clamp(fit > 0 ? static_cast<std::size_t>(fit) : 0, narrowest_line, terminal_width);
    const std::vector<std::string> body = help_body(width, where);
    const double rows = std::floor(room_y / metrics.line_height);
    const std::size_t per_page = rows > 2 ? static_cast<std::size_t>(rows) - 1 : 1;
    result.font_px = font_px;
    result.pages.clear();
    if (body.size() + 1 <= per_page || css_font_px == help_font_sizes.back()) {
      for (std::size_t first = 0; first < body.size(); first += per_page) {
        const std::size_t last = std::min(body.size(), first + per_page);
        result.pages.emplace_back(body.begin() + static_cast<std::ptrdiff_t>(first),
                                  body.begin() + static_cast<std::ptrdiff_t>(last));
      }
      break;
    }
  }
  const std::size_t n = result.pages.size();
  for (std::size_t k = 0; k < n; ++k) {
    const std::string of =
        n == 1 ? "" : " (" + std::to_string(k + 1) + " of " + std::to_string(n) + ")";
    result.pages[k].push_back(k + 1 < n ? "h: next page" + of + " · Escape closes the help"
                                        : "h or Escape closes this help" + of);
  }
  return result;
}

std::string readme_key_table() {
  std::string text = "| Input | What it does |\n|---|---|\n";
  for (const help_row& row : inputs) {
    text += "| " + readme_input(row) + " | " + table_cell(row.action) + " |\n";
  }
  text += "\n| Colour | Meaning |\n|---|---|\n";
  for (const help_row& row : colours) {
    text += "| " + readme_input(row) + " | " + table_cell(row.action) + " |\n";
  }
  text += "\n| Number | Meaning |\n|---|---|\n";
  for (const help_row& row : numbers) {
    text += "| " + readme_input(row) + " | " + table_cell(row.action) + " |\n";
  }
  return text;
}

}  // namespace qf
