#include "fuzz/session.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/callbacks.h"
#include "app/display.h"
#include "app/flow_record.h"
#include "app/picture_file.h"
#include "app/play.h"
#include "app/program_state.h"
#include "app/seam_counter.h"
#include "app/window_seam.h"
#include "app/window_state.h"
#include "fuzz/checking_gl.h"
#include "fuzz/events.h"
#include "fuzz/invariants.h"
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
  int tick_commands = 0;  // flow commands run by the ticks
  bool ended = false;     // "Quit" was chosen, a budget is spent, or a rule was broken
  std::string breach;     // the first broken rule
};

// Names of saved pictures in the working directory now.
std::vector<std::string> pictures_here() {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(".")) {
    while (const dirent* entry = ::readdir(dir)) {
      if (picture_number(entry->d_name) > 0) {
        names.emplace_back(entry->d_name);
      }
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The pictures in the working directory when the input started: those of an earlier program,
// never this session's to check or to remove.
std::vector<std::string> pictures_before;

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
  } else if (pictures_here() != pictures_before) {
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
        return;
      }
    }
    reset_seam_counts();
    frame_begins();
    display();
    frame_ends();
    if (saves) {
      check_saved_picture(run, during);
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
  if (!in_burst) {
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
  if (run.checking && end_requests == 0 && run.breach.empty()) {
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
  }
}

// The state in which GLUT enters its event loop: the program's start state, its first reshape
// to 800 x 800 and (when checking) that frame.
void start_session(input_run& run) {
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
  pictures_before = pictures_here();
  input_run run;
  start_session(run);

  // The events as they were handled, for the second pass.
  std::vector<event> handled;
  event_reader reader(data, size);
  event e;
  while (!run.ended && reader.next(e)) {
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
  if (!run.breach.empty()) {
    return run.breach;
  }

  // The second pass, for an input with view-only events: the same events without them, from the
  // same start, must end in the same state bit for bit. It draws no frames either, so a frame
  // that changed the metric or the clocks would show here too.
  if (std::none_of(handled.begin(), handled.end(), changes_only_the_view)) {
    return {};  // the same events again: nothing to compare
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
