// A window-less side of app/window_seam.h for programs that drive the callbacks in-process (the
// tests, the fuzzers): each call is only counted; end_program() does not end anything.
#pragma once

namespace qf {

// Calls of request_redisplay() since the last reset_seam_counts(); 0 at start.
extern int redisplay_requests;
// Calls of request_redisplay_after() since the last reset_seam_counts(); 0 at start.
extern int timed_redisplay_requests;
// Calls of swap_buffers() since the last reset_seam_counts(); 0 at start.
extern int buffer_swaps;
// Calls of end_program() since the last reset_seam_counts(); 0 at start.
extern int end_requests;

// Calls of close_menus() since the last reset_seam_counts(); 0 at start. Each also sets menu_open
// to 0, as the window system's answer would.
extern int menu_closings;

// 1 after set_play_ticks(true), 0 after set_play_ticks(false): whether the window would now call
// play_tick() between frames, so that a driver can run the ticks itself. 0 at start; not a count,
// so reset_seam_counts() leaves it.
extern int play_ticks_registered;

// Sets the five counts to 0.
void reset_seam_counts();

}  // namespace qf
