/*
 * Holds the window's shared state as plain globals, which other code reads and writes directly,
 * with helpers for resetting it and for timing the news line. A message goes in through tell(),
 * which gives it a deadline on the steady clock and asks for a later redraw; note_showing()
 * compares a frame's time with that deadline, and clear_news() drops message and deadline
 * together. Nothing here locks.
 */
#include "app/window_state.h"

#include <chrono>
#include <limits>

#include "app/window_seam.h"

namespace qf {

int show_info = 0;
int show_help = 0;
int help_page = 0;
int curvature_colours = 0;
int zoom_to_fit = 0;
std::string window_note;
int note_alert = 0;
int show_breakdown = 0;
int show_hint = 1;
int guidance = 1;
double note_fades_at = std::numeric_limits<double>::infinity();
flow_direction breakdown_direction = flow_direction::forward;
int told_backward = 0;
int playing = 0;
flow_direction play_direction = flow_direction::forward;
double play_pace = start_play_pace;
double play_last_tick = std::numeric_limits<double>::quiet_NaN();
double play_credit = 0;
int play_stops_when_round = 0;
int menu_open = 0;
int save_requested = 0;
int in_page = 0;
double text_pixel_ratio = 1;
double picture_zoom = 1;

int window_dimension = 2;
std::vector<sphere_piece> sphere_pieces;
std::optional<three_sphere> sphere_start;
std::optional<family_modes> sphere_start_modes;
three_sphere_end_rule sphere_rule;
std::optional<double> sphere_surgery_radius;
double sphere_flow_target = 0;
std::vector<three_sphere> sphere_cut_candidates;
std::vector<double> sphere_piece_centres;
double sphere_cut_t = std::numeric_limits<double>::quiet_NaN();
double sphere_cut_radius = std::numeric_limits<double>::quiet_NaN();
sphere_end_forecast sphere_forecast;

// Repeats the initial values of the definitions above, so a changed start value must be changed in
// both places. in_page and text_pixel_ratio are left out because they describe the host page, not
// the session.
void reset_window_state() {
  show_info = 0;
  show_help = 0;
  help_page = 0;
  curvature_colours = 0;
  zoom_to_fit = 0;
  clear_news();
  // Must follow clear_news(), which sets show_hint to 0; in the other order the first hint would
  // be lost after a reset.
  show_hint = 1;
  guidance = 1;
  breakdown_direction = flow_direction::forward;
  told_backward = 0;
  playing = 0;
  play_direction = flow_direction::forward;
  play_pace = start_play_pace;
  play_last_tick = std::numeric_limits<double>::quiet_NaN();
  play_credit = 0;
  play_stops_when_round = 0;
  save_requested = 0;
  menu_open = 0;
  picture_zoom = 1;
  window_dimension = 2;
  sphere_pieces.clear();
  sphere_start.reset();
  sphere_start_modes.reset();
  sphere_rule = three_sphere_end_rule{};
  sphere_surgery_radius.reset();
  sphere_flow_target = 0;
  sphere_cut_candidates.clear();
  sphere_piece_centres.clear();
  sphere_cut_t = std::numeric_limits<double>::quiet_NaN();
  sphere_cut_radius = std::numeric_limits<double>::quiet_NaN();
  sphere_forecast = sphere_end_forecast{};
}

void clear_news() {
  window_note.clear();
  note_alert = 0;
  // Infinity lets a note written straight into window_note stay until cleared; a deadline left by
  // an earlier tell() would hide it.
  note_fades_at = std::numeric_limits<double>::infinity();
  show_breakdown = 0;
  show_hint = 0;
}

double steady_seconds() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration<double>(now).count();
}

void tell(const std::string& words) {
  // With guidance off, an earlier note and its deadline stay as they are, and no redraw is
  // requested.
  if (guidance != 1) {
    return;
  }
  window_note = words;
  note_alert = 0;
  // Told at 100 s, a note fades at 102 s; the redraw is asked for after 2020 ms, when
  // note_showing() is already false.
  note_fades_at = steady_seconds() + note_seconds;
  // NOTE: a little after the note's time is up, so that the frame drawn then finds it faded.
  request_redisplay_after(static_cast<int>(note_seconds * 1000) + 20);
}

bool note_showing(double now) {
  return !window_note.empty() && now < note_fades_at;
}

}  // namespace qf
