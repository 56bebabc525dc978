// Play: the space bar runs flow commands without pause, several per frame, from a callback that
// the window calls between frames (set_play_ticks) and that is registered only while playing.
// Playing stops by itself when a command falls back, and when the user takes over: an arrow
// key, "n", a shape drag or a menu choice (the callbacks call stop_playing()).
#pragma once

#include "solver/flow_command.h"

namespace qf {

// Bounds and start of the commands per frame; "+" doubles, "-" halves.
inline constexpr int fewest_commands_per_frame = 1;
inline constexpr int most_commands_per_frame = 1024;
inline constexpr int start_commands_per_frame = 4;

// 1 while playing; 0 at start.
extern int playing;
// Direction of the commands that play runs: that of the last arrow (up or down) pressed;
// forward at start.
extern flow_direction play_direction;
// Flow commands per frame while playing, a power of two in 1 ... 1024; 4 at start.
extern int commands_per_frame;

// Brings playing, play_direction and commands_per_frame to their start values (without
// touching the tick registration).
void reset_play_state();

// The space bar. While playing: stop_playing() and a redraw. Otherwise, if the flow is healthy
// (still_ok = 1): playing = 1, shape choosing ends (choose_surface = 0, as a flow command ends
// it), set_play_ticks(true) and a redraw. While still_ok = 0 every command would fall back:
// play does not start, and window_note says why (app/window_state.h), with a redraw.
void toggle_play();

// "+" and "-": commands_per_frame doubled / halved within 1 ... 1024, and a redraw.
void play_faster();
void play_slower();

// Ends playing if it runs: playing = 0, set_play_ticks(false). No redraw of its own (its callers
// ask for one).
void stop_playing();

// The tick, between frames while playing: choose_surface = 0, then up to commands_per_frame
// commands (record_flow_command) in play_direction, stopping playing after the first that falls
// back; a redraw. A stray tick while not playing only unregisters itself.
void play_tick();

// Registers play_tick() to run between frames (true) or unregisters it (false). A seam like
// app/window_seam.h: GLUT's idle callback in the window program, a flag for in-process drivers.
void set_play_ticks(bool on);

// Remembers the direction of an arrow key pressed for the next play.
void note_arrow(flow_direction direction);

}  // namespace qf
