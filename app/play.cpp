#include "app/play.h"

#include <algorithm>

#include "app/flow_record.h"
#include "app/program_state.h"
#include "app/window_seam.h"
#include "app/window_state.h"
#include "solver/metric_state.h"

namespace qf {

void toggle_play() {
  if (playing != 0) {
    stop_playing();
  } else if (still_ok != 1) {
    // NOTE: while still_ok is 0, make_xy() rejects every step, so each command would only fall
    // back; starting would stop at once with nothing to show.
    window_note =
        "play does not start: the flow has broken down; drag with the left button to "
        "choose a shape";
  } else {
    playing = 1;
    choose_surface = 0;
    set_play_ticks(true);
  }
  request_redisplay();
}

void play_faster() {
  commands_per_frame = std::min(2 * commands_per_frame, most_commands_per_frame);
  request_redisplay();
}

void play_slower() {
  commands_per_frame = std::max(commands_per_frame / 2, fewest_commands_per_frame);
  request_redisplay();
}

void stop_playing() {
  if (playing != 0) {
    playing = 0;
    set_play_ticks(false);
  }
}

void play_tick() {
  if (playing == 0) {
    set_play_ticks(false);
    return;
  }
  choose_surface = 0;
  for (int k = 0; k < commands_per_frame; ++k) {
    if (record_flow_command(play_direction) == flow_outcome::fallback) {
      stop_playing();
      show_breakdown = 1;  // say what happened, even with the info overlay off
      break;
    }
  }
  request_redisplay();
}

void note_arrow(flow_direction direction) {
  play_direction = direction;
}

}  // namespace qf
