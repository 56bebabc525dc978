// The fuzzer's input language: a byte string read as a sequence of window events, each handed to
// the program's real callbacks (app/callbacks.h, render/frame.h) as GLUT would hand it.
//
// Every event starts with one head byte. Its low four bits are the kind; bit 4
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
//   12    program key      1 byte b: the character key fuzzed_window_keys()[b % size], so that
//                          the keys the program knows come up far more often than among all
//                          256
//   13    conditions       3 bytes s, e, f, then a 16-bit count n: what the machine under the
//                          program does from now on. The window's framebuffer has
//                          {0, 2, 4, 8}[s % 4] samples (0: a single-sampled visual); with
//                          e % 6 > 0 the GL call numbered n from now raises the error
//                          {GL_INVALID_ENUM, GL_INVALID_VALUE, GL_INVALID_OPERATION,
//                          GL_OUT_OF_MEMORY, GL_INVALID_FRAMEBUFFER_OPERATION}[e % 6 - 1];
//                          writing a picture: f % 4 = 0 succeeds, 1 finds the disk full after
//                          64 * (f / 4) bytes of the file (a file size limit: every write beyond
//                          fails as on a full disk), 2 finds no file descriptor free, 3 finds
//                          the disk full at once
//   14    burst            1 byte b: the next 2 + b % 7 events arrive before the window draws
//                          again (GLUT handles every pending event, then draws one frame), e.g.
//                          p and a reshape before the frame that saves the picture
//   15    start            1 byte n, then n % 4 words, each 1 byte w: w < 128 the word
//                          start_words[w % size], else a word of (w - 128) % 16 bytes that
//                          follow; then 1 byte m: the program started anew with that command
//                          line (as argv[1 ...]) on a display that offers multisampling when m is
//                          odd: the command line read, --help and --version answered (the
//                          program then exits, and so the input ends), a refusal's message
//                          checked, else the program's start state, the display mode chosen,
//                          the lights and depth test set and the first reshape with its frame
//
// After every callback call the fuzzer draws a frame if the call requested one (as GLUT does
// before it waits for the next event), then checks the program's invariants.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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
  program_key,  // decoded as character_key
  conditions,
  burst,
  start,
};

// Words of a command line for kind 15: the program's own options, GLUT's with and without
// their values, and near misses.
inline constexpr const char* start_words[] = {"--info",
                                              "--help",
                                              "-h",
                                              "--version",
                                              "-display",
                                              ":0",
                                              "-geometry",
                                              "300x200+5+5",
                                              "-iconic",
                                              "-direct",
                                              "-indirect",
                                              "-gldebug",
                                              "-sync",
                                              "--",
                                              "-",
                                              "",
                                              "--Info",
                                              "--infos",
                                              "help",
                                              "-geometry=1x1",
                                              "0x0+0+0",
                                              "-display=:0",
                                              "--shape",
                                              "c3=0.2,c5=0.1",
                                              "c3=5",
                                              "--profile",
                                              "/nonexistent/profile.csv",
                                              "c7=0.05"};

// Kind 12 picks its character key from the window's key table (fuzzed_window_keys(),
// app/window_keys.h), in the table's order: every key the 2-sphere's window knows, Return
// included. fuzz/make_corpus.py writes
// its seeds with a copy of that order, which a test keeps equal to the table.

// The keys and menu entries that change only what is shown and saved, never the metric, the
// clocks or play: the character keys the key table marks view_only, the View menu's first five
// entries and "Save picture".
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
  // conditions: samples, the planted error (0: none) and its call, the picture write's fate
  // (0 succeeds, 1 disk full after `write_limit` bytes, 2 no file descriptor, 3 disk full).
  int samples = 4;
  unsigned error = 0;
  long error_at_call = 0;
  int write_fate = 0;
  long write_limit = 0;
  // start: the command line's words after the program name, and whether the display offers
  // multisampling.
  std::string words[3];
  int word_count = 0;
  bool multisample = true;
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
