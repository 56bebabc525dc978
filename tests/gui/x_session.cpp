/*
 * Starts the program under test as a child process and operates it from outside, with xdotool for
 * input and window lookup, ImageMagick for pixels and xprop for the root window's properties. Most
 * of these tools run through run_command, whose text or image output is parsed here into window
 * ids, geometry and screenshots. program_window::start must succeed first, because it sets the
 * process id and window id that the input and screenshot methods put into their commands. The
 * waits share one pattern: look, pause briefly, and look again until a deadline on a steady clock.
 * A window_manager object can add openbox to the display for its lifetime.
 */
#include "tests/gui/x_session.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

// Handed to posix_spawn so that the children inherit this process's environment, DISPLAY included.
extern char** environ;

namespace qf::gui {

namespace {

using clock = std::chrono::steady_clock;

// Based on the steady clock, so a change of the system time can neither cut a wait short nor
// stretch it.
double seconds_since(clock::time_point start) {
  return std::chrono::duration<double>(clock::now() - start).count();
}

void pause_briefly() {
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
}

// Reads a binary PPM (P6, maxval 255) as ImageMagick writes it.
screenshot parse_ppm(const std::string& data) {
  screenshot s;
  std::istringstream in(data);
  std::string magic;
  int maxval = 0;
  in >> magic >> s.width >> s.height >> maxval;
  // Output of a failed command is empty or not a picture, so the header fails to parse and the
  // caller gets an empty screenshot. A maxval of 255 guarantees one byte per channel, which the
  // size below relies on.
  if (!in || magic != "P6" || maxval != 255 || s.width <= 0 || s.height <= 0) {
    return {};
  }
  in.get();  // the one whitespace character after the header
  const std::size_t size = static_cast<std::size_t>(s.width) * s.height * 3;
  // Offset of the first pixel byte: the header "P6\n800 800\n255\n" gives 15, followed by 800 *
  // 800 * 3 = 1920000 bytes.
  const std::size_t start = static_cast<std::size_t>(in.tellg());
  // A truncated picture is rejected as a whole, while bytes after the last pixel are ignored.
  if (data.size() < start + size) {
    return {};
  }
  s.rgb.assign(data.begin() + static_cast<std::ptrdiff_t>(start),
               data.begin() + static_cast<std::ptrdiff_t>(start + size));
  return s;
}

// One open menu: its X window id as text, ready to go into a command, and its geometry in screen
// pixels, not relative to the program's window.
struct menu_window {
  std::string id;
  int x = 0, y = 0, width = 0, height = 0;
};

// Searches for the ids, then asks for each geometry in a separate command. A menu that closes in
// between yields no geometry, keeps its zero size and is dropped by the size check.
std::vector<menu_window> visible_menus() {
  std::vector<menu_window> menus;
  std::istringstream ids(run_command("xdotool search --onlyvisible --name '^freeglut menu$'"));
  std::string id;
  while (ids >> id) {
    menu_window w{id};
    std::istringstream shell(run_command("xdotool getwindowgeometry --shell " + id));
    std::string line;
    while (std::getline(shell, line)) {
      const auto eq = line.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = line.substr(0, eq);
      // The output has lines such as "WIDTH=120"; the number starts just after the equals sign.
      // Keys other than the four below are ignored.
      const int value = static_cast<int>(std::strtol(line.c_str() + eq + 1, nullptr, 10));
      if (key == "X") w.x = value;
      if (key == "Y") w.y = value;
      if (key == "WIDTH") w.width = value;
      if (key == "HEIGHT") w.height = value;
    }
    if (w.width > 0 && w.height > 0) {
      menus.push_back(w);
    }
  }
  return menus;
}

// Waits until `count` menu windows are mapped; the one that appeared last, or none.
bool wait_for_menus(std::size_t count, menu_window& newest, const std::vector<menu_window>& old) {
  const auto start = clock::now();
  while (seconds_since(start) < answer_timeout) {
    const std::vector<menu_window> menus = visible_menus();
    // The count must match exactly. With fewer or more menus on screen the loop goes on polling.
    if (menus.size() == count) {
      for (const menu_window& m : menus) {
        bool seen = false;
        for (const menu_window& o : old) {
          seen = seen || o.id == m.id;
        }
        // A menu counts as new when its id is not in `old`; with an empty `old`, the first one
        // listed is taken.
        if (!seen) {
          newest = m;
          return true;
        }
      }
    }
    pause_briefly();
  }
  return false;
}

// The menu `m` once its size has settled (freeglut sizes a menu's window as it opens it): the
// geometry read until two readings 0.1 s apart agree.
menu_window settled_menu(const menu_window& m) {
  // The caller's reading serves as the first of the two, so a menu that has already settled costs
  // a single 0.1 s pause. If it disappears, the last known geometry is returned after the timeout.
  menu_window last = m;
  const auto start = clock::now();
  while (seconds_since(start) < answer_timeout) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (const menu_window& now : visible_menus()) {
      if (now.id != m.id) continue;
      if (now.width == last.width && now.height == last.height && now.x == last.x &&
          now.y == last.y) {
        return now;
      }
      last = now;
    }
  }
  return last;
}

// Screen position of the centre of entry k of n in a menu window: freeglut stacks the entries
// at equal heights.
std::string entry_position(const menu_window& m, int k, int n) {
  const int x = m.x + m.width / 2;
  // Multiplying before dividing keeps the integer rounding below one pixel. For a menu 160 high
  // with n = 8, entry k = 1 gives 160 * 3 / 16 = 30, the middle of the band from 20 to 40.
  const int y = m.y + (m.height * (2 * k + 1)) / (2 * n);
  return std::to_string(x) + " " + std::to_string(y);
}

}  // namespace

// The command goes through the shell, so quoting and redirections work. Standard error is not
// captured unless the command redirects it. A status of -1 means that the shell could not be
// started or did not exit normally.
std::string run_command(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    if (status != nullptr) *status = -1;
    return output;
  }
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    // Appended with an explicit length because pictures contain zero bytes.
    output.append(buffer, n);
  }
  // Called only after reading to the end of the output: closing earlier could break the pipe while
  // the command still writes.
  const int rc = pclose(pipe);
  if (status != nullptr) {
    *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  return output;
}

screenshot read_picture(const std::string& path) {
  int status = 0;
  // The depth of 8 bits yields the maxval of 255 that parse_ppm insists on.
  const std::string data =
      run_command("convert '" + path + "' -depth 8 ppm:- 2>/dev/null", &status);
  return status == 0 ? parse_ppm(data) : screenshot{};
}

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string program_path() {
  return QUELLFORM_PROGRAM;
}

std::string artefact_path(const std::string& name) {
  return std::string(QUELLFORM_GUI_ARTEFACTS) + "/" + name;
}

// Pixels are stored row by row, three bytes each: in an 800-wide picture (2, 1) starts at (800 +
// 2) * 3 = 2406. There is no range check, so the caller must keep the point inside the picture.
std::array<int, 3> screenshot::at(int x, int y) const {
  const std::size_t k = (static_cast<std::size_t>(y) * width + x) * 3;
  return {rgb[k], rgb[k + 1], rgb[k + 2]};
}

// Pipes the same P6 form that parse_ppm reads into convert, which picks the file format from the
// path's extension. Failures are silent, and pclose waits for convert to end.
void screenshot::save(const std::string& path) const {
  if (empty()) return;
  FILE* pipe = popen(("convert ppm:- '" + path + "'").c_str(), "w");
  if (pipe == nullptr) return;
  std::fprintf(pipe, "P6\n%d %d\n255\n", width, height);
  std::fwrite(rgb.data(), 1, rgb.size(), pipe);
  pclose(pipe);
}

program_window::~program_window() {
  stop();
}

bool program_window::start(const std::vector<std::string>& arguments, const std::string& output,
                           const std::string& errors) {
  if (std::getenv("DISPLAY") == nullptr) {
    error_ = "DISPLAY is not set: run the gui tests under scripts/with-xvfb.sh";
    return false;
  }
  // There must be no other program window on this display, or the search below could find it.
  int status = 0;
  // The search exits with status 0 only when it finds a window, so success here means that the
  // display is already taken.
  run_command("xdotool search --onlyvisible --name '^Quellform$'", &status);
  if (status == 0) {
    error_ = "another Quellform window is already open on this display";
    return false;
  }
  std::vector<std::string> args{program_path()};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  // The pointers refer to the strings inside `args`, so `args` must be complete before this loop
  // and must outlive the spawn call. The list has to end with a null pointer.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // The files are opened in the child as descriptors 1 and 2. With an empty name the child keeps
  // this process's stream.
  if (!output.empty()) {
    posix_spawn_file_actions_addopen(&files, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  if (!errors.empty()) {
    posix_spawn_file_actions_addopen(&files, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  const int spawned = posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) {
    // The process id is unspecified after a failed spawn; -1 makes running() and stop() treat the
    // program as not started.
    pid_ = -1;
    error_ = "cannot start " + program_path();
    return false;
  }
  // With --sync xdotool blocks until a matching window is visible, and `timeout` bounds that wait
  // to 30 whole seconds.
  const std::string found =
      run_command("timeout " + std::to_string(static_cast<int>(answer_timeout)) +
                  " xdotool search --sync --onlyvisible --name '^Quellform$' 2>/dev/null");
  std::istringstream ids(found);
  std::string id;
  while (ids >> id) window_ = id;  // the one window there is
  if (window_.empty()) {
    error_ = "the window did not appear within " + std::to_string(answer_timeout) + " s";
    return false;
  }
  // Without a window manager the window opens at the screen's corner, its border and a row and
  // a column of it off screen, where a screenshot cannot see them. Keys go to the focus window,
  // and without a window manager nobody else gives it the focus.
  run_command("timeout 10 xdotool windowmove --sync " + window_ + " 40 40 >/dev/null 2>&1");
  // Point (400, 400) is the middle of the 800 by 800 window. key() names no window, so it depends
  // on the focus set here.
  run_command("timeout 10 xdotool mousemove --window " + window_ + " 400 400 windowfocus --sync " +
              window_ + " >/dev/null 2>&1");
  bool first_frame = false;
  wait_for(
      [](const screenshot& s) {
        // One channel above 40 anywhere counts as a drawn frame; a window that is still black
        // keeps the wait polling.
        for (std::size_t k = 0; k < s.rgb.size(); ++k) {
          if (s.rgb[k] > 40) return true;
        }
        return false;
      },
      first_frame);
  // The child is still running on this failure; stop() or the destructor ends it.
  if (!first_frame) {
    error_ = "no frame was drawn within " + std::to_string(answer_timeout) + " s";
    return false;
  }
  return true;
}

// Polls without blocking: waitpid gives 0 while the child lives. Once it has ended, the same call
// reaps it, so its status can be read just once and is kept in exit_status_, with -2 for an end by
// a signal.
bool program_window::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  const pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    pid_ = -1;
    return false;
  }
  return r == 0;
}

// Depends on running() to collect the status, so a repeated call after the end returns the same
// stored value.
int program_window::wait_for_exit(double timeout) {
  const auto start = clock::now();
  while (running()) {
    if (seconds_since(start) > timeout) return -1;
    pause_briefly();
  }
  return exit_status_;
}

void program_window::stop() {
  if (running()) {
    kill(pid_, SIGTERM);
    // The check of pid_ matters because running() sets it to -1 after reaping, and kill with -1
    // would address every process this user may signal. SIGKILL cannot be caught, so the blocking
    // waitpid after it returns.
    if (wait_for_exit(10) == -1 && pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
}

screenshot program_window::shot() {
  int status = 0;
  const std::string data =
      run_command("import -window " + window_ + " -depth 8 ppm:- 2>/dev/null", &status);
  return status == 0 ? parse_ppm(data) : screenshot{};
}

// Takes at least one screenshot even with a timeout of 0. The time is checked only between rounds,
// so a slow screenshot can overrun it.
screenshot program_window::wait_for(const std::function<bool(const screenshot&)>& condition,
                                    bool& satisfied, double timeout) {
  const auto start = clock::now();
  screenshot last;
  satisfied = false;
  do {
    screenshot s = shot();
    // Unreadable screenshots are skipped, so the condition never receives an empty one and the
    // last good frame remains for a failure report.
    if (!s.empty()) {
      last = std::move(s);
      if (condition(last)) {
        satisfied = true;
        return last;
      }
    }
    pause_briefly();
  } while (seconds_since(start) < timeout);
  return last;
}

void program_window::key(const std::string& name, int times) {
  // One command with the name repeated: xdotool's own --repeat pauses 100 ms between presses.
  std::string command = "xdotool key --delay 2";
  for (int k = 0; k < times; ++k) {
    command += " " + name;
  }
  run_command(command);
}

// Press, moves and release form one command, which keeps them in order. From (400, 400) to (520,
// 310) in 4 steps, x runs through 430, 460, 490, 520 and y through 378, 355, 333, 310:
// intermediate points are truncated, but the last is exact.
void program_window::drag(int button, int x0, int y0, int x1, int y1, int steps) {
  std::string command = "xdotool mousemove --window " + window_ + " " + std::to_string(x0) + " " +
                        std::to_string(y0) + " mousedown " + std::to_string(button);
  for (int k = 1; k <= steps; ++k) {
    const int x = x0 + (x1 - x0) * k / steps;
    const int y = y0 + (y1 - y0) * k / steps;
    command += " mousemove --window " + window_ + " " + std::to_string(x) + " " + std::to_string(y);
  }
  command += " mouseup " + std::to_string(button);
  run_command(command);
}

// Expects no menu to be open beforehand, since any single visible menu satisfies the wait.
bool program_window::open_menu(int x, int y, int& width, int& height) {
  run_command("xdotool mousemove --window " + window_ + " " + std::to_string(x) + " " +
              std::to_string(y) + " click 3");
  menu_window menu;
  if (!wait_for_menus(1, menu, {})) {
    error_ = "the menu did not open";
    return false;
  }
  menu = settled_menu(menu);
  width = menu.width;
  height = menu.height;
  return true;
}

bool program_window::open_submenu(int entry, int entries, int& width, int& height) {
  const std::vector<menu_window> open = visible_menus();
  // Exactly one open menu is required, because its geometry locates the entry and its id tells the
  // submenu apart from it.
  if (open.size() != 1) {
    error_ = "no main menu is open";
    return false;
  }
  run_command("xdotool mousemove " + entry_position(open[0], entry, entries));
  menu_window submenu;
  if (!wait_for_menus(2, submenu, open)) {
    error_ = "the submenu did not open";
    return false;
  }
  submenu = settled_menu(submenu);
  width = submenu.width;
  height = submenu.height;
  return true;
}

screenshot program_window::wait_for_menu(const std::function<bool(const screenshot&)>& condition,
                                         bool& satisfied, double timeout) {
  const auto start = clock::now();
  screenshot last;
  satisfied = false;
  do {
    // The menus are listed anew in each round, so one that opens or is replaced during the wait is
    // picked up.
    const std::vector<menu_window> menus = visible_menus();
    if (!menus.empty()) {
      int status = 0;
      const std::string data =
          run_command("import -window " + menus.back().id + " -depth 8 ppm:- 2>/dev/null", &status);
      if (status == 0) {
        last = parse_ppm(data);
        if (!last.empty() && condition(last)) {
          satisfied = true;
          return last;
        }
      }
    }
    pause_briefly();
  } while (seconds_since(start) < timeout);
  return last;
}

int program_window::menus_shown() {
  return static_cast<int>(visible_menus().size());
}

// Returns once openbox manages the screen, or with pid_ at -1 when it could not be started or did
// not answer in time.
window_manager::window_manager() {
  // The check below must see this manager's name, not one left by an earlier manager.
  run_command("xprop -root -remove _NET_SUPPORTING_WM_CHECK 2>/dev/null");
  // Writable arrays, because the spawn call takes pointers to non-const characters.
  char name[] = "openbox";
  char option[] = "--sm-disable";
  char* argv[] = {name, option, nullptr};
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  if (posix_spawnp(&pid_, "openbox", &files, nullptr, argv, environ) != 0) {
    pid_ = -1;
  }
  posix_spawn_file_actions_destroy(&files);
  // A window manager that manages the screen names itself on the root window.
  const auto start = clock::now();
  while (pid_ > 0 && seconds_since(start) < answer_timeout) {
    int status = 0;
    const std::string check =
        run_command("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null", &status);
    // The text is checked as well as the status, because xprop reports an absent property in its
    // output.
    if (status == 0 && check.find("window id") != std::string::npos) {
      return;
    }
    pause_briefly();
  }
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

// The manager is ended and reaped before the clean-up, so it cannot set properties again while
// they are being removed.
window_manager::~window_manager() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  // NOTE: openbox leaves its properties on the root window when it ends, among them
  // _NET_SUPPORTING_WM_CHECK naming a window that is gone; freeglut and xdotool read it and fail
  // with BadWindow. Every property it set goes, so the display is as it was before.
  const std::string listed = run_command("xprop -root 2>/dev/null");
  std::istringstream lines(listed);
  std::string line;
  while (std::getline(lines, line)) {
    // A listed line looks like "_NET_WM_NAME(UTF8_STRING) = ...", and the name is the part before
    // the parenthesis.
    const std::string name = line.substr(0, line.find('('));
    if (name.starts_with("_NET_") || name.starts_with("_OB_")) {
      run_command("xprop -root -remove " + name + " 2>/dev/null");
    }
  }
}

// Returns true as soon as the choosing click has been sent. The caller has to wait for the visible
// effect itself.
bool program_window::choose_from_menu(int x, int y, int entry, int entries, int sub_entry,
                                      int sub_entries) {
  run_command("xdotool mousemove --window " + window_ + " " + std::to_string(x) + " " +
              std::to_string(y) + " click 3");
  menu_window main_menu;
  if (!wait_for_menus(1, main_menu, {})) {
    error_ = "the menu did not open";
    return false;
  }
  // A negative sub_entry means a plain entry, chosen by this click on the main menu.
  if (sub_entry < 0) {
    run_command("xdotool mousemove " + entry_position(main_menu, entry, entries) + " click 1");
    return true;
  }
  // Resting on the submenu's entry opens it beside the main menu.
  run_command("xdotool mousemove " + entry_position(main_menu, entry, entries));
  menu_window submenu;
  // Passing the main menu as already known makes the wait return the submenu, whichever order the
  // two are listed in.
  if (!wait_for_menus(2, submenu, {main_menu})) {
    error_ = "the submenu did not open";
    return false;
  }
  run_command("xdotool mousemove " + entry_position(submenu, sub_entry, sub_entries) + " click 1");
  return true;
}

}  // namespace qf::gui
