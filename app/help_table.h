// What every key, button and menu entry of the window does, and what the colours mean: one table
// from which the help overlay, `quellform --help` and the key table of README.md are all made, so
// that the three can never disagree.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace qf {

// One row: the input (or colour) and what it does (or means), both plain UTF-8 text.
// `keys` is true when `input` names keys, separated by " / " ("h / ?"), which the README sets in
// code type.
struct help_row {
  std::string input;
  std::string action;
  bool keys;
};

// The keys, the mouse buttons and the menu entries, in the order a new user meets them; the
// character keys' rows are made from the window's key table (app/window_keys.h).
std::span<const help_row> input_rows();

// The rows the browser's page words otherwise than the window, each under the input of the row
// of input_rows() it stands for (a page cannot quit, and its pictures are downloads; its drags
// are also fingers'): {window row's input, the page's row}.
struct replaced_row {
  const char* window_input;
  help_row page;
};
std::span<const replaced_row> page_replaced_rows();

// The page's inputs: input_rows() with the rows of page_replaced_rows() in place of theirs, the
// pinch after the middle drag and, at the end, the long press and the page's buttons beside the
// picture (their names are those of the buttons, web/site/quellform-controls.js).
std::span<const help_row> page_input_rows();

// The page's line for a user who has done nothing yet, as first_minute_hint
// (render/overlay_text.h) is the window's: the buttons named with the keys; at most
// overlay_line_chars characters.
std::string page_hint(bool from_curve = false);

// The colours of the picture: the three states the lines show and the curvature colours.
std::span<const help_row> colour_rows();

// The clocks and measures the info overlay shows, each in a line.
std::span<const help_row> number_rows();

// Where the help is read: in the window's overlay, in the terminal (quellform --help), or in the
// overlay of the browser's page.
enum class help_for { window, terminal, page };

// The help: a title line, the input rows (the page's: page_input_rows()), a title, the colour
// rows, a title, the number rows; each row the input padded to one column and its action after
// it ("space      play / pause: ..."), broken between words into further lines, indented to that
// column, where the line would pass 90 characters. In the window and the page it ends with how
// to close the overlay.
std::vector<std::string> help_lines(help_for where);

// The help as the window shows it in a window of `width_px` x `height_px` pixels: the lines of
// help_lines(help_for::window), broken to the window's width, at the largest of the font sizes
// 14, 13, 12, 11 px at which the whole help fits the window; where none does, in pages at 11 px,
// each ending with the line that says what h does next and that Escape closes the help. Every page
// fits the window from 400 x 400 up (the box within its margins); smaller windows get pages of the
// narrowest lines.
struct help_pages {
  double font_px = 14;
  std::vector<std::vector<std::string>> pages;  // at least one, each with at least one line
};
help_pages window_help_pages(int width_px, int height_px);

// The same for the help of `where` (help_for::window or help_for::page) with its text sized for
// a window of width_px / text_ratio x height_px / text_ratio pixels and drawn text_ratio times as
// large (text_pixel_ratio, app/window_state.h: the page's CSS pixels): the font sizes tried are
// text_ratio times those above, the lines broken to the width at that size. With
// help_for::window and text_ratio 1 it is the two-argument form.
help_pages window_help_pages(int width_px, int height_px, help_for where, double text_ratio);

// The three Markdown tables of README.md's window section, "| Input | What it does |" over
// input_rows(), "| Colour | Meaning |" over colour_rows() and "| Number | Meaning |" over
// number_rows(), separated by one empty line each, each
// line ending in a line end. Key names in backticks; a "|" inside a cell written "\|".
std::string readme_key_table();

}  // namespace qf
