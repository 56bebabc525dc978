// The fuzzer's input language: a byte string read as a sequence of window events, each handed to
// the program's real callbacks (app/callbacks.h, render/frame.h) as GLUT would hand it.
//
// Every event starts with one head byte. Its low four bits, taken modulo 13, are the kind; bit 4
// (0x10) asks for wide fields: coordinates and raw values are then 32-bit integers (any int,
// INT_MIN and INT_MAX included) instead of 16-bit ones (the range an X server can report). All
// integers are little-endian; a field cut off by the end of the input reads as 0 from the
// missing bytes, and the input ends where the next head byte would be.
//
//   kind  event            fields after the head byte
//   0     character key    key (1 byte, any of 0 ... 255)
//   1     special key      key: narrow, 1 byte b: b < 128 -> arrow 100 + b % 4, else b - 128
//                          (F1 ... F12, page and home keys, unknown codes); wide, any int
//   2     mouse button     b (1 byte): button b % 8 (0 left, 1 middle, 2 right, 3 and 4 the
//                          wheel, 5 ... 7 unknown), state (b / 8) % 2, or with b >= 128
//                          the unknown state (b / 8) % 16; then x, y
//   3     motion           x, y
//   4     main menu        narrow: 1 byte b, b % 6 -> 21 "New shape", 7 "Flow", 999 "Quit",
//                          41 "Play / pause", 42 "Save picture", or the signed next byte
//                          (unknown values); wide: any int
//   5     spotlight menu   narrow: 1 byte b, b % 3 -> 0 "Turn off", 1 "Turn on", or the signed
//                          next byte; wide: any int
//   6     reshape          width, height
//   7     expose           none: the window system asks for a frame
//   8     drag             button byte as kind 2 (its state ignored), x, y, count n (1 byte,
//                          1 + n % 64 steps), dx, dy (signed bytes): press at (x, y), n motion
//                          events each dx, dy further on, release at the last point
//   9     held key         key as kind 1, count (1 byte, 1 + n repeats): the key held down
//   10    View menu        narrow: 1 byte b, b % 7 -> 31 "Info", 32 "Help", 33 "Curvature
//                          colours", 34 "Zoom to fit", 35 "Reset view", 36 "Area-keeping
//                          flow", or the signed next byte; wide: any int
//   11    play ticks       count (1 byte b): 1 + b % 64 ticks of play, each followed by its frame,
//                          as the window runs them between frames while play_tick is registered;
//                          with b >= 128 a tick also runs when none is registered (one already
//                          queued when play stopped)
//   12    program key      1 byte b: the character key program_keys[b % size], so that the keys
//                          the program knows come up far more often than among all 256
//
// After every callback call the fuzzer draws a frame if the call requested one (as GLUT does
// before it waits for the next event), then checks the program's invariants.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qf::fuzz {

enum class event_kind {
  character_key,
  special_key,
  mouse_button,
  motion,
  main_menu,
  spotlight_menu,
  reshape,
  expose,
  drag,
  held_key,
  view_menu,
  play_ticks,
};

// The character keys the window knows, in the order kind 12 picks them: the modes and views, the
// overlays, pictures, play and its speed, the area-keeping flow, and the two quit keys last
// (q and Escape).
inline constexpr unsigned char program_keys[] = {'f', 'm', 'n', 's', 'i', 'h', '?', 'k', 'z',
                                                 'r', 'p', 'a', ' ', '+', '-', 'q', 27};

// The keys and menu entries that change only what is shown and saved, never the metric, the
// clocks or play: i, h, ?, k, z, r, p, the View menu's first five entries and "Save picture".
struct event;
bool changes_only_the_view(const event& e);

// One decoded event; the meaning of the fields depends on the kind (see the table above).
struct event {
  event_kind kind = event_kind::expose;
  int key = 0;         // character or special key, menu value
  int button = 0;      // mouse button
  int state = 0;       // button state
  int x = 0;           // pointer position, or reshape width
  int y = 0;           // pointer position, or reshape height
  int count = 1;       // drag steps, key repeats or play ticks
  bool stray = false;  // play ticks: run even when no tick is registered
  int dx = 0;          // drag step
  int dy = 0;
};

// Reads events one after another from a byte string it does not own.
class event_reader {
 public:
  event_reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  // Decodes the next event into `e`; false when the input is used up.
  bool next(event& e);

 private:
  std::uint8_t byte();
  int narrow();  // 16-bit signed
  int wide();    // 32-bit signed
  int number(bool is_wide) { return is_wide ? wide() : narrow(); }
  int special_key(bool is_wide);

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace qf::fuzz
