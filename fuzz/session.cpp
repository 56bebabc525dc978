#include "fuzz/session.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/callbacks.h"
#include "app/command_line.h"
#include "app/display.h"
#include "app/flow_record.h"
#include "app/picture_file.h"
#include "app/play.h"
#include "app/program_state.h"
#include "app/seam_counter.h"
#include "app/start_up.h"
#include "app/window_keys.h"
#include "app/window_seam.h"
#include "app/window_state.h"
#include "fuzz/checking_gl.h"
#include "fuzz/events.h"
#include "fuzz/invariants.h"
#include "render/frame.h"
#include "solver/metric_state.h"
#include "solver/normalize.h"

namespace qf::fuzz {
namespace {

struct input_run {
  // false: the second pass of an input, the view-only events left out (replay_session), with
  // neither frames nor checks, only the events and the budgets, as the first pass ran them.
  bool checking = true;
  int flow_commands = 0;
  int fallbacks = 0;
  int events = 0;
  long long picture_pixels = 0;
  int pictures = 0;
  int ticks = 0;
  int tick_commands = 0;        // flow commands run by the ticks
  bool ended = false;           // "Quit" was chosen, a budget is spent, or a rule was broken
  bool pictures_spent = false;  // ended by the picture budget, which only saves spend
  std::string breach;           // the first broken rule
  int burst_left = 0;           // events still to come before the window draws again (kind 14)
  int write_fate = 0;           // what writing a picture meets (fuzz/events.h, kind 13)
  long write_limit = 0;         // bytes a picture file may grow to when write_fate is 1
};

// Every name in the working directory now, sorted.
std::vector<std::string> names_here() {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(".")) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") {
        names.push_back(name);
      }
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Every name in the working directory when the input started: an earlier input's pictures are
// removed as they are checked, so anything else is an earlier program's, never this session's
// to check or to remove.
std::vector<std::string> names_before;

// The limits a picture's write meets, set only while the frame that saves it is drawn (the
// fuzzer's own files, its corpus and its findings, are written with none). A write beyond
// RLIMIT_FSIZE fails with EFBIG (SIGXFSZ ignored), as one on a full disk fails with ENOSPC; with
// RLIMIT_NOFILE at 0 every open fails with EMFILE.
rlimit saved_file_size{};
rlimit saved_descriptors{};
bool limits_set = false;

}  // namespace

void restore_write_limits() {
  if (limits_set) {
    ::setrlimit(RLIMIT_FSIZE, &saved_file_size);
    ::setrlimit(RLIMIT_NOFILE, &saved_descriptors);
    limits_set = false;
  }
}

}  // namespace qf::fuzz

// AddressSanitizer calls this before it writes its report: a report written while a picture's
// limits are set would be cut off where a log file passes the size limit.
extern "C" void
__asan_on_error() {  // NOLINT(bugprone-reserved-identifier,readability-identifier-naming)
  qf::fuzz::restore_write_limits();
}

namespace qf::fuzz {
namespace {

void set_write_limits(const input_run& run) {
  if (run.write_fate == 0) {
    return;
  }
  ::getrlimit(RLIMIT_FSIZE, &saved_file_size);
  ::getrlimit(RLIMIT_NOFILE, &saved_descriptors);
  limits_set = true;
  if (run.write_fate == 2) {
    rlimit none = saved_descriptors;
    none.rlim_cur = 0;
    ::setrlimit(RLIMIT_NOFILE, &none);
  } else {
    rlimit size = saved_file_size;
    size.rlim_cur = run.write_fate == 1 ? static_cast<rlim_t>(run.write_limit) : 0;
    ::setrlimit(RLIMIT_FSIZE, &size);
  }
}

std::uint32_t big_endian(const std::vector<unsigned char>& bytes, std::size_t at) {
  return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
         (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

// A picture reported as saved: a complete PNG file of the window's size (signature, IHDR with
// the width and height, IEND at the very end). Empty when it is, or what is wrong.
std::string picture_fault(const std::string& path, int width, int height) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return "the picture " + path + " reported as saved does not exist";
  }
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
  static constexpr unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  static constexpr unsigned char end[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};
  if (bytes.size() < 8 + 25 + 12 || !std::equal(signature, signature + 8, bytes.begin()) ||
      !std::equal(end, end + 12, bytes.end() - 12)) {
    return "the picture " + path + " reported as saved is not a complete PNG file (" +
           std::to_string(bytes.size()) + " bytes)";
  }
  if (big_endian(bytes, 16) != static_cast<std::uint32_t>(width) ||
      big_endian(bytes, 20) != static_cast<std::uint32_t>(height)) {
    return "the picture " + path + " is " + std::to_string(big_endian(bytes, 16)) + " x " +
           std::to_string(big_endian(bytes, 20)) + " pixels, the window " + std::to_string(width) +
           " x " + std::to_string(height);
  }
  return {};
}

// Pictures cost time and disk in proportion to their pixels: an input may save this many pixels
// in all (one window of 800 x 800, or sixteen of 256 x 256), then ends.
constexpr long long picture_budget = 1LL << 20;

// With QUELLFORM_FUZZ_TRACE set, a line per decoded event and a summary per input on standard
// error, for reading what a corpus entry or a finding does.
const bool tracing = std::getenv("QUELLFORM_FUZZ_TRACE") != nullptr;

void breach(input_run& run, const char* during, const std::string& what) {
  if (run.breach.empty()) {
    run.breach = "after event " + std::to_string(run.events) + " (" + during + "): " + what;
  }
  run.ended = true;
}

// What GLUT does once a callback has returned: draw a frame if one was requested (any number of
// requests give one frame).
// A frame that saves a picture: after it, either the picture is there, complete, under the name
// the news gives (and is removed again, to keep the disk free), or the news is an alert and no
// picture was left behind under any name.
void check_saved_picture(input_run& run, const char* during) {
  ++run.pictures;
  const std::string saved = "saved ";
  if (note_alert == 0) {
    if (window_note.rfind(saved, 0) != 0) {
      breach(run, during, "after a picture neither \"saved\" nor an alert: " + window_note);
      return;
    }
    const std::string path = window_note.substr(saved.size());
    const std::string fault = picture_fault(path, window_width, window_height);
    ::unlink(path.c_str());
    if (!fault.empty()) {
      breach(run, during, fault);
    }
    return;
  }
  if (window_note.empty()) {
    breach(run, during, "a picture failed without a word");
  } else if (names_here() != names_before) {
    breach(run, during, "a picture failed (" + window_note + ") but left a file behind");
  }
}

void redraw_if_requested(input_run& run, const char* during) {
  if (redisplay_requests > 0) {
    const bool saves = save_requested == 1;
    if (saves && window_width > 0 && window_height > 0 && window_width <= most_picture_side &&
        window_height <= most_picture_side) {
      run.picture_pixels += static_cast<long long>(window_width) * window_height;
      if (run.picture_pixels > picture_budget) {
        run.ended = true;
        run.pictures_spent = true;
        return;
      }
    }
    reset_seam_counts();
    frame_begins();
    if (saves) {
      set_write_limits(run);
    }
    display();
    restore_write_limits();
    frame_ends();
    if (saves) {
      check_saved_picture(run, during);
    }
    if (gl_offence().empty() && !run.ended) {
      const std::string hidden = hidden_quads_rules_broken(frame_surface());
      if (!hidden.empty()) {
        breach(run, during, "drawing: " + hidden);
      }
    }
  }
  if (!gl_offence().empty()) {
    breach(run, during, "drawing: " + gl_offence());
  }
}

// After every callback: the invariants, and the frame GLUT would draw before the next event.
// Within a burst (a drag, a held key: events that arrive faster than they are handled) GLUT
// handles every pending event first and draws once afterwards, so the frame waits for the end
// of the burst (end_burst).
void after_callback(input_run& run, const char* during, bool in_burst = false) {
  if (run.ended) {
    return;
  }
  if (end_requests > 0) {
    run.ended = true;  // the real program has exited here
    return;
  }
  if (!run.checking) {
    return;
  }
  ++callbacks_handled;
  if (!in_burst && run.burst_left == 0) {
    redraw_if_requested(run, during);
  }
  if (run.ended) {
    return;
  }
  const std::string broken = state_rules_broken();
  if (!broken.empty()) {
    breach(run, during, broken);
  }
}

void end_burst(input_run& run, const char* during) {
  if (run.checking && end_requests == 0 && run.breach.empty() && run.burst_left == 0) {
    redraw_if_requested(run, during);
  }
}

void press_special(input_run& run, int key, bool in_burst = false) {
  const bool flows = key == key_up || key == key_down;
  if (flows && ++run.flow_commands > flow_budget) {
    run.ended = true;
    return;
  }
  const metric_copy before = take_metric();
  special(key, 0, 0);
  if (flows && run.checking) {
    run.fallbacks += still_ok == 0 ? 1 : 0;
    const std::string broken = flow_rules_broken(before);
    if (!broken.empty()) {
      breach(run, key == key_up ? "up arrow" : "down arrow", broken);
    }
  }
  after_callback(run, "special key", in_burst);
}

// Ticks of play, as the window's timer runs them, one frame each. Each runs the flow commands
// that one frame of play_pace earns; the commands are checked at the end of the tick: all of them
// accepted, the accepted command's rules; one fell back (it ends the tick and play), the metric
// of the last accepted one, or bit for bit that of before the tick if none was accepted.
void run_ticks(input_run& run, const event& e) {
  // The window calls its idle callback only when no event is pending: a burst is over first.
  if (run.burst_left > 0) {
    run.burst_left = 0;
    end_burst(run, "burst");
  }
  for (int k = 0; k < e.count && !run.ended; ++k) {
    if (play_ticks_registered == 0 && !e.stray) {
      return;  // nothing registered: the window calls no tick
    }
    if (run.flow_commands >= flow_budget) {
      run.ended = true;
      return;
    }
    const metric_copy before = take_metric();
    const long long commands_before = shape_record.commands;
    const bool was_playing = playing == 1;
    const int ok_before = still_ok;
    play_tick();
    ++run.ticks;
    const long long ran = shape_record.commands - commands_before;
    run.flow_commands += static_cast<int>(ran);
    run.tick_commands += static_cast<int>(ran);
    if (run.checking) {
      std::string broken;
      if (!was_playing && ran != 0) {
        broken = "a tick while not playing ran " + std::to_string(ran) + " flow commands";
      } else if (was_playing && ok_before == 1 && still_ok == 0) {
        ++run.fallbacks;
        if (playing != 0 || show_breakdown != 1) {
          broken = "play ran into a fallback but did not stop and say so";
        } else if (ran == 1) {
          broken = flow_rules_broken(before);  // the metric of before the tick, bit for bit
        } else {
          // The metric of the last accepted command: its rules hold.
          still_ok = 1;
          broken = flow_rules_broken(before);
          still_ok = 0;
        }
      } else if (was_playing && ran > 0) {
        broken = flow_rules_broken(before);
      }
      if (!broken.empty()) {
        breach(run, "play tick", broken);
      }
    }
    after_callback(run, "play tick");
  }
}

// The display mode the window asks for, as glutInitDisplayMode is given it, and whether the
// display offers it (glutGet(GLUT_DISPLAY_MODE_POSSIBLE)): a display that offers multisampling
// offers every mode, one that does not refuses those with it.
unsigned modes_asked[2];
int modes_asked_count = 0;
bool display_multisamples = true;
void ask_mode(unsigned mode) {
  if (modes_asked_count < 2) {
    modes_asked[modes_asked_count] = mode;
  }
  ++modes_asked_count;
}
int mode_possible() {
  const unsigned last = modes_asked[std::min(modes_asked_count, 2) - 1];
  return display_multisamples || (last & mode_multisample) == 0 ? 1 : 0;
}

// The program started anew (kind 15): main's steps before the event loop, with the command line
// of the event, on a display with or without multisampling.
void start_again(input_run& run, const event& e) {
  std::string program = "quellform";
  std::vector<char*> argv{program.data()};
  std::vector<std::string> words(e.words, e.words + e.word_count);
  for (std::string& w : words) {
    argv.push_back(w.data());
  }
  argv.push_back(nullptr);
  const command_line line = read_command_line(static_cast<int>(argv.size()) - 1, argv.data());
  if (!run.checking) {
    if (line.action == start_action::run) {
      reset_program_state();
      start_command_line_shape(line);
      set_play_ticks(false);
    } else {
      run.ended = true;
    }
    return;
  }
  std::string broken;
  switch (line.action) {
    case start_action::help: {
      const std::string text = help_text();
      if (text.rfind("Usage: quellform", 0) != 0 || text.back() != '\n') {
        broken = "--help does not print the usage, ending in a line end";
      }
      break;
    }
    case start_action::version:
      if (version_text().rfind("quellform ", 0) != 0 || version_text().back() != '\n') {
        broken = "--version does not print \"quellform VERSION\" and a line end";
      }
      break;
    case start_action::error:
      // One line of text: no line end, nor any other control character a terminal acts on.
      if (line.message.rfind("quellform: ", 0) != 0 ||
          std::any_of(line.message.begin(), line.message.end(), [](char ch) {
            const auto byte = static_cast<unsigned char>(ch);
            return byte < 0x20 || byte == 0x7f;
          })) {
        broken = "a refused command line's message is not one line of text \"quellform: ...\"";
      }
      break;
    case start_action::run: {
      // GLUT's arguments: the program name, then GLUT's options of the command line with the
      // values of those that take one, in their order, then a null pointer; --info (where it is
      // no option's value) turns the overlay on.
      std::vector<char*> glut{argv[0]};
      bool info = false;
      for (std::size_t k = 1; k + 1 < argv.size(); ++k) {
        const std::string w = argv[k];
        if (w == "-display" || w == "-geometry") {
          glut.push_back(argv[k]);
          glut.push_back(argv[k + 1]);
          ++k;
        } else if (w == "--shape" || w == "--profile") {
          ++k;  // the program's own, with its value
        } else if (w == "--info") {
          info = true;
        } else {
          glut.push_back(argv[k]);
        }
      }
      glut.push_back(nullptr);
      if (line.glut_arguments != glut) {
        broken = "GLUT's arguments are not the program name and GLUT's words of the command line";
      } else if (line.info != info) {
        broken = "--info on the command line and the info overlay at start disagree";
      }
      break;
    }
  }
  if (!broken.empty()) {
    breach(run, "start", broken);
    return;
  }
  if (line.action != start_action::run) {
    run.ended = true;  // the program has printed its answer and exited
    return;
  }
  // As main: the start state and the shape asked for, the overlay as asked, the display mode,
  // the lights.
  reset_program_state();
  start_command_line_shape(line);
  show_info = line.info ? 1 : 0;
  modes_asked_count = 0;
  display_multisamples = e.multisample;
  const unsigned mode = choose_display_mode(ask_mode, mode_possible);
  const unsigned wanted = mode_rgb | mode_double | mode_depth;
  if ((mode & wanted) != wanted || ((mode & mode_multisample) != 0) != e.multisample) {
    breach(run, "start",
           "the display mode asked for is not RGB, double-buffered, with depth, "
           "multisampled exactly when the display offers it");
    return;
  }
  gl_conditions c = current_gl_conditions();
  c.samples = e.multisample ? (c.samples > 0 ? c.samples : 4) : 0;
  reset_seam_counts();
  set_play_ticks(false);
  reset_checking_gl();
  set_gl_conditions(c);
  enable_lighting_and_depth();
  myReshape(800, 800);
  after_callback(run, "first reshape");
}

// Pointer positions of a drag, wrapping around at the ends of int as the harness's own
// arithmetic (the callbacks see whatever int results).
int moved(int from, int by) {
  return static_cast<int>(static_cast<unsigned>(from) + static_cast<unsigned>(by));
}

void apply(input_run& run, const event& e) {
  switch (e.kind) {
    case event_kind::character_key:
      keyboard(static_cast<unsigned char>(e.key), 0, 0);
      after_callback(run, "character key");
      break;
    case event_kind::special_key:
      press_special(run, e.key);
      break;
    case event_kind::mouse_button:
      mouse(e.button, e.state, e.x, e.y);
      after_callback(run, "mouse button");
      break;
    case event_kind::motion:
      motion(e.x, e.y);
      after_callback(run, "motion");
      break;
    case event_kind::main_menu:
      main_menu_select(e.key);
      after_callback(run, "main menu");
      break;
    case event_kind::spotlight_menu:
      spotlight_select(e.key);
      after_callback(run, "spotlight menu");
      break;
    case event_kind::reshape:
      myReshape(e.x, e.y);
      after_callback(run, "reshape");
      break;
    case event_kind::expose:
      ++redisplay_requests;
      after_callback(run, "expose");
      break;
    case event_kind::drag: {
      mouse(e.button, button_down, e.x, e.y);
      after_callback(run, "drag press", true);
      int px = e.x;
      int py = e.y;
      for (int k = 0; k < e.count && !run.ended; ++k) {
        px = moved(px, e.dx);
        py = moved(py, e.dy);
        motion(px, py);
        after_callback(run, "drag motion", true);
      }
      if (!run.ended) {
        mouse(e.button, button_up, px, py);
        after_callback(run, "drag release", true);
        end_burst(run, "drag");
      }
      break;
    }
    case event_kind::held_key:
      for (int k = 0; k < e.count && !run.ended; ++k) {
        press_special(run, e.key, true);
      }
      end_burst(run, "held key");
      break;
    case event_kind::view_menu:
      view_select(e.key);
      after_callback(run, "View menu");
      break;
    case event_kind::play_ticks:
      run_ticks(run, e);
      break;
    case event_kind::program_key:
      break;  // decoded as a character key
    case event_kind::conditions: {
      gl_conditions c;
      c.samples = e.samples;
      c.error = e.error;
      c.error_at_call = gl_calls() + 1 + e.error_at_call;
      set_gl_conditions(c);
      run.write_fate = e.write_fate;
      run.write_limit = e.write_limit;
      break;
    }
    case event_kind::burst:
      run.burst_left = e.count;
      break;
    case event_kind::start:
      start_again(run, e);
      break;
  }
}

// The state in which GLUT enters its event loop: the program's start state, its first reshape
// to 800 x 800 and (when checking) that frame.
void start_session(input_run& run) {
  set_gl_conditions(gl_conditions{});
  reset_program_state();
  reset_seam_counts();
  set_play_ticks(false);
  reset_checking_gl();
  myReshape(800, 800);
  after_callback(run, "first reshape");
}

}  // namespace
}  // namespace qf::fuzz

namespace qf::fuzz {

long long events_handled = 0;
long long callbacks_handled = 0;

std::string replay_session(const std::uint8_t* data, std::size_t size) {
  static const bool ignoring_file_size_signal = [] {
    std::signal(SIGXFSZ, SIG_IGN);  // a write beyond RLIMIT_FSIZE fails with EFBIG instead
    return true;
  }();
  (void)ignoring_file_size_signal;
  names_before = names_here();
  input_run run;
  start_session(run);

  // The events as they were handled, for the second pass.
  std::vector<event> handled;
  event_reader reader(data, size);
  event e;
  while (!run.ended && reader.next(e)) {
    const bool bursting = run.burst_left > 0;
    ++run.events;
    if (tracing) {
      std::fprintf(stderr,
                   "event %d: kind %d key %d button %d state %d at (%d, %d) count %d by (%d, %d)"
                   "%s\n",
                   run.events, static_cast<int>(e.kind), e.key, e.button, e.state, e.x, e.y,
                   e.count, e.dx, e.dy, e.stray ? " stray" : "");
    }
    handled.push_back(e);
    ++events_handled;
    apply(run, e);
    if (bursting && run.burst_left > 0 && --run.burst_left == 0) {
      end_burst(run, "burst");
    }
  }
  if (run.burst_left > 0 && !run.ended) {
    run.burst_left = 0;
    end_burst(run, "burst");
  }
  if (tracing) {
    std::fprintf(stderr,
                 "%d events, %d flow commands (%d in %d ticks of play), %d fallbacks, %d "
                 "pictures; c3 = %g, c5 = %g, still_ok = %d, choose_surface = %d, metric = %d, "
                 "spotlight = %d, spin %d, light %d %d, area-keeping %d%s\n",
                 run.events, run.flow_commands, run.tick_commands, run.ticks, run.fallbacks,
                 run.pictures, c3, c5, still_ok, choose_surface, metric, spotlight, rot_angle,
                 spinxlight, spinylight, normalized_flow,
                 end_requests > 0 ? ", ended by Quit" : "");
  }
  // The program's end (Quit, or the input used up): every picture it reported was checked and
  // removed, so whatever else is in the directory now (a temporary of a picture, a file left by a
  // failed write) it left behind.
  if (run.breach.empty() && names_here() != names_before) {
    breach(run, "end", "the session left a file behind in the working directory");
  }
  if (!run.breach.empty()) {
    return run.breach;
  }

  // The second pass, for an input with view-only events: the same events without them, from the
  // same start, must end in the same state bit for bit. It draws no frames either, so a frame
  // that changed the metric or the clocks would show here too.
  if (std::none_of(handled.begin(), handled.end(), changes_only_the_view)) {
    return {};  // the same events again: nothing to compare
  }
  // NOTE: the picture budget is spent by saves alone, which are view-only: a first pass that it
  // ended did not handle the events after that save, which the second would handle (a finding
  // of the harness, not of the program: play ticks after a second large save ran only there).
  if (run.pictures_spent) {
    return {};
  }
  // NOTE: Escape closes the help where it is shown and quits where it is not: without the
  // view-only keys that opened the help, the second pass would end where the first went on.
  const auto escape = [](const event& e) {
    return e.kind == event_kind::character_key && e.key == escape_key;
  };
  const auto opens_help = [](const event& e) {
    return (e.kind == event_kind::character_key && (e.key == 'h' || e.key == '?')) ||
           (e.kind == event_kind::view_menu && e.key == menu_view_help);
  };
  if (std::any_of(handled.begin(), handled.end(), escape) &&
      std::any_of(handled.begin(), handled.end(), opens_help)) {
    return {};
  }
  const solver_state first = take_solver_state();
  input_run plain;
  plain.checking = false;
  start_session(plain);
  for (const event& again : handled) {
    if (plain.ended) {
      break;
    }
    if (!changes_only_the_view(again)) {
      apply(plain, again);
    }
  }
  const std::string differs = first_state_difference(take_solver_state(), first);
  if (!differs.empty()) {
    return "the same events without the view-only keys end in another state: " + differs;
  }
  return {};
}

}  // namespace qf::fuzz
