// Drives the real window program under an X server (the private Xvfb of scripts/with-xvfb.sh):
// starts `quellform`, finds its window, sends real X events with xdotool (keys, button drags,
// the right-button menu) and takes screenshots with ImageMagick's import.
//
// Nothing here sleeps for a fixed time to let something happen: every wait polls for the
// condition (window mapped, menu shown, a frame showing the expected change) up to a generous
// timeout, because a fresh CI machine under load renders with Mesa's software rasteriser at an
// unknown pace.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qf::gui {

// An RGB screenshot of the program's window, row by row from the top left.
struct screenshot {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;

  bool empty() const { return width == 0; }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  std::array<int, 3> at(int x, int y) const;
  // Writes a PNG (through ImageMagick) for a failure report.
  void save(const std::string& path) const;
};

// Seconds to wait for anything the program should do in answer to an event.
inline constexpr double answer_timeout = 30.0;

class program_window {
 public:
  program_window() = default;
  program_window(const program_window&) = delete;
  program_window& operator=(const program_window&) = delete;
  ~program_window();

  // Starts the program with the given extra arguments and waits until its window is mapped,
  // has the keyboard focus and shows a first frame. Returns false (with `error` set) otherwise.
  // Non-empty `output` and `errors` name files that take the program's standard output and
  // standard error.
  bool start(const std::vector<std::string>& arguments = {}, const std::string& output = "",
             const std::string& errors = "");
  // Kills the program if it still runs and reaps it.
  void stop();
  // Waits up to `timeout` seconds for the program to end; its exit status, or -1 when it did not
  // end (or ended by a signal: -2).
  int wait_for_exit(double timeout);
  bool running();

  // The window as it is on screen now (empty when it cannot be read).
  screenshot shot();
  // Screenshots until `condition` holds, up to `timeout` seconds; the last one either way.
  // `satisfied` tells which.
  screenshot wait_for(const std::function<bool(const screenshot&)>& condition, bool& satisfied,
                      double timeout = answer_timeout);

  // One key press and release, `times` times (xdotool key names: "f", "Right", "Up", ...).
  void key(const std::string& name, int times = 1);
  // Presses `button` (1 left, 2 middle) at (x0, y0) in window pixels, moves to (x1, y1) in
  // `steps` equal motion events, releases.
  void drag(int button, int x0, int y0, int x1, int y1, int steps = 1);
  // Opens the menu with a click of the right button at (x, y) and chooses entry `entry` (from 0)
  // of the main menu, which has `entries` entries; with `sub_entry` >= 0 that entry is a submenu
  // and its entry `sub_entry` (of `sub_entries`) is chosen. A second click chooses: a press,
  // drag and release into a submenu does not register under Xvfb.
  bool choose_from_menu(int x, int y, int entry, int entries, int sub_entry = -1,
                        int sub_entries = 0);

  // Opens the main menu with a click of the right button at (x, y) and leaves the pointer where
  // it clicked. True when a menu window appeared; `width` and `height` its size.
  bool open_menu(int x, int y, int& width, int& height);
  // With the main menu open (open_menu), rests the pointer on its entry `entry` of `entries`, a
  // submenu, and waits for the submenu. True when it appeared; its size.
  bool open_submenu(int entry, int entries, int& width, int& height);
  // Screenshots of the newest menu window until `condition` holds, up to `timeout` seconds; the
  // last one either way, `satisfied` telling which. Empty when no menu is shown.
  screenshot wait_for_menu(const std::function<bool(const screenshot&)>& condition,
                           bool& satisfied, double timeout = answer_timeout);
  // The number of freeglut menu windows on screen now.
  int menus_shown();

  const std::string& error() const { return error_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string window_;
  std::string error_;
  int exit_status_ = -1;
};

// A window manager (openbox) on the display for as long as the object lives: started, waited for
// until it manages the screen, ended and reaped at the end. `running()` false when it could not
// be started.
class window_manager {
 public:
  window_manager();
  window_manager(const window_manager&) = delete;
  window_manager& operator=(const window_manager&) = delete;
  ~window_manager();
  bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// A picture file (PNG or anything ImageMagick reads) as RGB; empty when it cannot be read.
screenshot read_picture(const std::string& path);

// The whole content of a file ("" when it cannot be read).
std::string file_text(const std::string& path);

// Runs a shell command; its standard output (the exit status in `status`).
std::string run_command(const std::string& command, int* status = nullptr);

// Path of the program under test and of a directory for failure screenshots (from CMake).
std::string program_path();
std::string artefact_path(const std::string& name);

}  // namespace qf::gui
