/*
 * Answers the window requests by counting them or setting a flag and returning at once, so nothing
 * is drawn and no event loop is needed.
 */
#include "app/seam_counter.h"

#include "app/window_seam.h"
#include "app/window_state.h"

namespace qf {

int redisplay_requests = 0;
int timed_redisplay_requests = 0;
int buffer_swaps = 0;
int end_requests = 0;
int menu_closings = 0;
int play_ticks_registered = 0;

// Leaves menu_open alone as well: only the counts start afresh.
void reset_seam_counts() {
  redisplay_requests = 0;
  timed_redisplay_requests = 0;
  buffer_swaps = 0;
  end_requests = 0;
  menu_closings = 0;
}

void request_redisplay() {
  ++redisplay_requests;
}

void request_redisplay_after([[maybe_unused]] int milliseconds) {
  ++timed_redisplay_requests;
}

void swap_buffers() {
  ++buffer_swaps;
}

void end_program() {
  ++end_requests;
}

void close_menus() {
  ++menu_closings;
  menu_open = 0;
}

// Holds the latest setting, so repeated calls with the same value change nothing.
void set_play_ticks(bool on) {
  play_ticks_registered = on ? 1 : 0;
}

}  // namespace qf
