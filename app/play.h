// Play: the space bar runs flow commands without pause, several per frame, from a callback that
// the window calls between frames (set_play_ticks, app/window_seam.h) and that is registered only
// while playing.
// Playing stops by itself when a command falls back, and when the user takes over: an arrow
// key, "n", a shape drag or a menu choice (the callbacks call stop_playing()). The state it
// works on (playing, play_direction, commands_per_frame) is in app/window_state.h.
#pragma once

#include "app/window_state.h"
#include "solver/flow_command.h"

namespace qf {

// The space bar. While playing: stop_playing() and a redraw. Otherwise, if the flow is healthy
// (still_ok = 1): playing = 1, shape choosing ends (choose_surface = 0, as a flow command ends
// it), set_play_ticks(true) and a redraw. While still_ok = 0 every command would fall back:
// play does not start, and window_note says why, with note_alert = 1 (app/window_state.h), and a
// redraw.
void toggle_play();

// "+" and "-": commands_per_frame doubled / halved within 1 ... 1024, and a redraw.
void play_faster();
void play_slower();

// Ends playing if it runs: playing = 0, set_play_ticks(false). No redraw of its own (its callers
// ask for one).
void stop_playing();

// The tick, between frames while playing: choose_surface = 0, then up to commands_per_frame
// commands (record_flow_command) in play_direction, stopping playing after the first that falls
// back, with show_breakdown = 1; a redraw. A stray tick while not playing only unregisters
// itself.
void play_tick();

// Remembers the direction of an arrow key pressed for the next play.
void note_arrow(flow_direction direction);

}  // namespace qf
