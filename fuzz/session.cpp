#include "fuzz/session.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/callbacks.h"
#include "app/display.h"
#include "app/program_state.h"
#include "app/seam_counter.h"
#include "fuzz/checking_gl.h"
#include "fuzz/events.h"
#include "fuzz/invariants.h"
#include "solver/metric_state.h"

namespace qf::fuzz {
namespace {

struct input_run {
  int flow_commands = 0;
  int fallbacks = 0;
  int events = 0;
  bool ended = false;  // "Quit" was chosen, the flow budget is spent, or a rule was broken
  std::string breach;  // the first broken rule
};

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
void redraw_if_requested(input_run& run, const char* during) {
  if (redisplay_requests > 0) {
    reset_seam_counts();
    frame_begins();
    display();
    frame_ends();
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
  if (end_requests == 0 && run.breach.empty()) {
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
  if (flows) {
    run.fallbacks += still_ok == 0 ? 1 : 0;
    const std::string broken = flow_rules_broken(before);
    if (!broken.empty()) {
      breach(run, key == key_up ? "up arrow" : "down arrow", broken);
    }
  }
  after_callback(run, "special key", in_burst);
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
  }
}

}  // namespace
}  // namespace qf::fuzz

namespace qf::fuzz {

std::string replay_session(const std::uint8_t* data, std::size_t size) {
  reset_program_state();
  reset_seam_counts();
  reset_checking_gl();
  input_run run;
  // GLUT delivers the window's size and a first frame before any input event.
  myReshape(800, 800);
  after_callback(run, "first reshape");

  event_reader reader(data, size);
  event e;
  while (!run.ended && reader.next(e)) {
    ++run.events;
    if (tracing) {
      std::fprintf(stderr,
                   "event %d: kind %d key %d button %d state %d at (%d, %d) count %d by (%d, %d)\n",
                   run.events, static_cast<int>(e.kind), e.key, e.button, e.state, e.x, e.y,
                   e.count, e.dx, e.dy);
    }
    apply(run, e);
  }
  if (tracing) {
    std::fprintf(stderr,
                 "%d events, %d flow commands, %d fallbacks; c3 = %g, c5 = %g, still_ok = %d, "
                 "choose_surface = %d, metric = %d, spotlight = %d, spin %d, light %d %d%s\n",
                 run.events, run.flow_commands, run.fallbacks, c3, c5, still_ok, choose_surface,
                 metric, spotlight, rot_angle, spinxlight, spinylight,
                 end_requests > 0 ? ", ended by Quit" : "");
  }
  return run.breach;
}

}  // namespace qf::fuzz
