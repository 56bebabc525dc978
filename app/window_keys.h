// The window's character keys as one table: the code GLUT delivers, the name the help, the docs
// and the manual page use, what the key does (its handler, which keyboard() runs) and the help's
// line for it, and whether it changes only what is shown. Every copy of the key list is made
// from this table or checked against it by a test: keyboard()'s dispatch (app/keyboard.cpp), the
// help overlay and docs/window.md (app/help_table.h), the manual page's Keys section
// (tests/app/window_keys_table_test.cpp) and the fuzzer's key alphabet (fuzz/events.h).
// The arrow keys are special keys (special(), app/callbacks.h), not in this table.
#pragma once

#include <cstddef>
#include <span>

namespace qf {

// ASCII codes of the Escape and Return keys, as GLUT delivers them to the keyboard callback.
inline constexpr unsigned char escape_key = 27;
inline constexpr unsigned char return_key = 13;

struct window_key {
  // The code keyboard() receives.
  unsigned char code;
  // The key's name as the help, docs/window.md and the manual page write it: the character
  // itself, or "space", "Return", "Escape".
  const char* name;
  // What the key does. It asks for its own redraw (or none, where it quits).
  void (*handler)();
  // The help's words for the key; nullptr: the key shares the row of the key before it, whose
  // words name both ("h / ?": "this help on / off").
  const char* help;
  // True when the key changes only what is shown and saved (overlays, colours, zoom, the view,
  // a picture, the guidance), never the metric, the clocks, play or the modes.
  bool view_only;
};

// The keys in the order the help lists them (a new user's order).
std::span<const window_key> window_keys();

// The keys the fuzzers pick by their place (fuzz/events.h, kind 12): the table's first
// fuzzed_window_key_count, the keys it had when the fuzzers' corpus was written, so that every
// entry of the corpus presses the keys it was found with. Keys added since come after them: c,
// which acts only in dimension 3, where the fuzzers do not go.
inline constexpr std::size_t fuzzed_window_key_count = 19;
std::span<const window_key> fuzzed_window_keys();

// The entry of `code`, nullptr for a key the window ignores.
const window_key* find_window_key(unsigned char code);

}  // namespace qf
