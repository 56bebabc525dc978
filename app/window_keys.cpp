#include "app/window_keys.h"

#include <array>
#include <cstdio>
#include <string>

#include "app/callbacks.h"
#include "app/display.h"
#include "app/flow_record.h"
#include "app/help_table.h"
#include "app/play.h"
#include "app/program_state.h"
#include "app/three_sphere_window.h"
#include "app/window_facts.h"
#include "app/window_seam.h"
#include "app/window_state.h"
#include "solver/flow_command.h"
#include "solver/metric_state.h"
#include "solver/normalize.h"
#include "util/number_text.h"

namespace qf {

namespace {

// A key has acted: the news of the last action goes, and the window is drawn again.
void answered() {
  clear_news();
  request_redisplay();
}

// A switch has acted: as answered(), and the switch says what it did in a note that fades.
void answered(const std::string& words) {
  clear_news();
  tell(words);
  request_redisplay();
}

const char* on_off(int flag) {
  return flag == 1 ? "on" : "off";
}

void toggle(int& flag) {
  flag = flag == 1 ? 0 : 1;
}

// The starting shape of this c3, c5 built again and healthy, as a shape-choosing drag that lands
// on it would build it: after a breakdown the flow and play work again at once.
void start_shape_again() {
  if (window_dimension == 3) {
    start_three_sphere_again();
    note_arrow(flow_direction::forward);
    return;
  }
  // make_xy() fails whenever still_ok is 0; the shape was accepted when it was chosen.
  still_ok = 1;
  init();
  make_xy();
  start_normalization();
  note_shape_chosen();
  note_arrow(flow_direction::forward);  // a new shape plays forwards
}

// After a breakdown: the area-keeping flow takes over from the last healthy state. The
// area-keeping flow is the plain flow rescaled, so that state, scaled back to the area the shape
// started with (where the discrete flow was healthy), is the same flow seen at another size.
void continue_with_area_kept() {
  stop_playing();
  still_ok = 1;
  normalized_flow = 1;
  area_target = shape_record.start_area;
  // NOTE: the rescaling is the one every accepted command of the area-keeping flow ends with,
  // run here with a step of no time: the clocks stand still (t_real and tau gain 4 dt = 0), while
  // the metric, the profile and the parallels are scaled to area_target and log_scale grows by
  // the factor's logarithm, so that t_real and tau go on as the clocks of this same flow.
  const double step_dt = dt;
  dt = 0;
  after_accepted_command();
  dt = step_dt;
  choose_surface = 0;
  note_arrow(flow_direction::forward);
}

void flow_mode() {
  choose_surface = 0;
  rotate = 0;
  movelight = 0;
  answered();
}

void metric_view() {
  if (window_dimension == 3) {
    // The metric view plots the 2-sphere's coefficients h and m.
    answered("the metric view is the 2-sphere's: the 3-sphere is shown as its surface");
    return;
  }
  metric = 1;
  answered();
}

void surface_view() {
  metric = 0;
  answered();
}

void new_shape() {
  stop_playing();
  rotate = 0;
  movelight = 0;
  choose_surface = 1;
  if (window_dimension == 3) {
    start_three_sphere_again();
  } else {
    init();
    make_xy();  // the family member (or the curve) was accepted when it was chosen
    start_normalization();
    note_shape_chosen();
  }
  note_arrow(flow_direction::forward);  // a new shape plays forwards
  answered();
}

void start_again() {
  stop_playing();
  start_shape_again();
  answered();
}

void info_overlay() {
  toggle(show_info);
  answered();
}

// h and ?: the help on, its next page where the window holds only part of it, off after the
// last page. Where the whole help fits, on / off.
void next_help_page() {
  if (show_help != 1) {
    show_help = 1;
    help_page = 0;
  } else {
    const auto pages = static_cast<int>(current_help_pages().pages.size());
    if (help_page + 1 < pages) {
      ++help_page;
    } else {
      show_help = 0;
      help_page = 0;
    }
  }
  answered();
}

void curvature_key() {
  toggle(curvature_colours);
  answered(curvature_colours == 1 ? "curvature colours on: white round, blue flat, red curved"
                                  : "curvature colours off");
}

void zoom_key() {
  toggle(zoom_to_fit);
  if (zoom_to_fit == 1) {
    char factor[32];
    std::snprintf(factor, sizeof factor, "%.3g", fit_zoom());
    answered(std::string("zoom to fit on: ×") + factor + ", the size the shape was chosen at");
  } else {
    answered("zoom to fit off");
  }
}

void area_key() {
  if (window_dimension == 3) {
    stop_playing();
    answered(toggle_three_sphere_volume());
    return;
  }
  if (still_ok != 1) {
    // NOTE: after a breakdown a switch that only turned the area-keeping flow on or off would
    // leave the flow broken; a continues it instead, and never turns the area-keeping flow off.
    continue_with_area_kept();
    answered(
        "a: area kept from here, the surface scaled back to its starting area; space plays "
        "on to the round sphere");
    return;
  }
  // NOTE: the target is the area now, not that of the starting shape, so the surface keeps
  // the size it has on screen; the clocks run on, so t_real and tau stay the times of the
  // flow since the shape was chosen.
  set_normalized_flow(normalized_flow != 1);
  answered(normalized_flow == 1 ? "area-keeping flow on: the surface keeps the area it has now"
                                : "area-keeping flow off: the plain flow shrinks the surface");
}

// c: surgery at the 3-sphere's neck. The 2-sphere has no neck to cut (every shape rounds): there
// the key is ignored as before, without a redraw.
void cut_key() {
  if (window_dimension != 3) {
    return;
  }
  stop_playing();
  const std::string words = cut_three_sphere();
  clear_news();
  // NOTE: the cut's words stay until the next action (guidance or not): they say what the two
  // pieces on screen are.
  window_note = words;
  note_alert = sphere_pieces.size() == 2 ? 0 : 1;
  request_redisplay();
}

void guidance_key() {
  toggle(guidance);
  clear_news();
  // NOTE: the one note shown with guidance off is the answer to turning it off, which fades.
  window_note = std::string("guidance ") + on_off(guidance) +
                (guidance == 1 ? ": hints, notes and the words after a breakdown"
                               : ": no hints or notes (g brings them back)");
  note_fades_at = steady_seconds() + note_seconds;
  request_redisplay_after(static_cast<int>(note_seconds * 1000) + 20);
  request_redisplay();
}

void reset_key() {
  reset_view();
  answered();
}

void picture_key() {
  clear_news();
  request_picture();  // the note comes once the picture is saved (display())
  request_redisplay();
}

void play_key() {
  clear_news();
  toggle_play();  // asks for its own redraw, and may leave a note
}

// The pace as a note: steps a second, and where it stops.
void tell_pace() {
  std::string words = "pace of play: " + screen_number(play_commands_per_second()) + " steps/s";
  if (play_pace == most_commands_per_frame) {
    words += " (the fastest)";
  } else if (play_pace == fewest_commands_per_frame) {
    words += " (the slowest)";
  }
  tell(words);
}

void faster_key() {
  clear_news();
  play_faster();
  tell_pace();
}

void slower_key() {
  clear_news();
  play_slower();
  tell_pace();
}

void quit_key() {
  end_program();
}

void escape() {
  // NOTE: under a window manager the keyboard focus stays on the main window while a menu is
  // open, so the Escape meant for the menu arrives here.
  if (menu_open == 1) {
    close_menus();
    return;
  }
  // The help is the panel a newcomer most wants to put away: Escape closes it first.
  if (show_help == 1) {
    show_help = 0;
    help_page = 0;
    answered();
    return;
  }
  end_program();
}

constexpr std::array<window_key, 20> keys{{
    {' ', "space", play_key,
     "play / pause: steps the way the last ↑ / ↓ went (forwards for a new shape) until a step "
     "fails, the area-keeping flow is round, or you take over (a trackball drag turns it as it "
     "plays)",
     false},
    {'+', "+", faster_key,
     "twice / half the pace of play: 7.5 to 61440 steps/s, 120 at first (the round sphere's life "
     "in 10 s)",
     false},
    {'-', "-", slower_key, nullptr, false},
    {'f', "f", flow_mode, "flow mode: shape choosing off", false},
    {'n', "n", new_shape, "back to the starting shape of this c3, c5; shape choosing on", false},
    {return_key, "Return", start_again,
     "start this shape again: built anew and healthy, so ↑ and play work again after a breakdown",
     false},
    {'m', "m", metric_view, "metric view / surface view", false},
    {'s', "s", surface_view, nullptr, false},
    {'i', "i", info_overlay, "info overlay on / off: mode, shape, clocks and measures", true},
    {'h', "h", next_help_page, "this help on / off, or its next page in a small window", true},
    {'?', "?", next_help_page, nullptr, true},
    {'k', "k", curvature_key, "curvature colours on / off: colours by the Gaussian curvature K",
     true},
    {'z', "z", zoom_key, "zoom to fit on / off: the surface kept at its size when chosen", true},
    {'a', "a", area_key, "area-keeping flow on / off; after a breakdown, on with area kept", false},
    {'g', "g", guidance_key, "guidance on / off: hints, notes, the words after a breakdown", true},
    {'r', "r", reset_key, "resets the view: no turn, no spin, the spotlight where it started",
     true},
    {'p', "p", picture_key, "saves the picture as shown as quellform-0001.png, ...", true},
    {'q', "q", quit_key, "quits (Escape closes the help or a menu first, where one is open)",
     false},
    {escape_key, "Escape", escape, nullptr, false},
    // NOTE: last, after the fuzzed keys (fuzzed_window_key_count), whose places the fuzzers'
    // corpus picks them by.
    {'c', "c", cut_key, "surgery (--dimension 3)", false},
}};

}  // namespace

std::span<const window_key> window_keys() {
  return keys;
}

std::span<const window_key> fuzzed_window_keys() {
  static_assert(fuzzed_window_key_count <= keys.size());
  return window_keys().first(fuzzed_window_key_count);
}

const window_key* find_window_key(unsigned char code) {
  for (const window_key& key : window_keys()) {
    if (key.code == code) {
      return &key;
    }
  }
  return nullptr;
}

}  // namespace qf
