/*
 * Holds the window's overlay, news and play variables; reset_window_state() repeats their start
 * values, so a changed initialiser must be changed there too.
 */
#include "app/window_state.h"

#include <limits>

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
int playing = 0;
flow_direction play_direction = flow_direction::forward;
double play_pace = start_play_pace;
double play_last_tick = std::numeric_limits<double>::quiet_NaN();
double play_credit = 0;
int play_stops_when_round = 0;
int menu_open = 0;
int save_requested = 0;

void reset_window_state() {
  show_info = 0;
  show_help = 0;
  help_page = 0;
  curvature_colours = 0;
  zoom_to_fit = 0;
  clear_news();
  // Must come after clear_news(), which sets show_hint to 0.
  show_hint = 1;
  playing = 0;
  play_direction = flow_direction::forward;
  play_pace = start_play_pace;
  // NaN fails the std::isfinite() test in play_tick_at(), so the first tick counts as one frame.
  play_last_tick = std::numeric_limits<double>::quiet_NaN();
  play_credit = 0;
  play_stops_when_round = 0;
  save_requested = 0;
  menu_open = 0;
}

void clear_news() {
  window_note.clear();
  note_alert = 0;
  show_breakdown = 0;
  show_hint = 0;
}

}  // namespace qf
