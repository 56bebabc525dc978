#include "app/window_state.h"

namespace qf {

int show_info = 0;
int show_help = 0;
int curvature_colours = 0;
int zoom_to_fit = 0;
std::string window_note;
int note_alert = 0;
int show_breakdown = 0;
int playing = 0;
flow_direction play_direction = flow_direction::forward;
int commands_per_frame = start_commands_per_frame;
int save_requested = 0;

void reset_window_state() {
  show_info = 0;
  show_help = 0;
  curvature_colours = 0;
  zoom_to_fit = 0;
  clear_news();
  playing = 0;
  play_direction = flow_direction::forward;
  commands_per_frame = start_commands_per_frame;
  save_requested = 0;
}

void clear_news() {
  window_note.clear();
  note_alert = 0;
  show_breakdown = 0;
}

}  // namespace qf
