// Play: the space bar runs flow commands at a steady pace, measured against the clock, from a
// timer that the window runs about 60 times a second (set_play_ticks, app/window_seam.h) while
// playing. Each tick runs the commands that the wall time since the last tick has earned at
// play_pace commands per frame, so a fast machine and a slow one show the flow at the same speed
// as long as the slow one keeps up, and a tick that comes late does not make up for a stall in
// one burst.
// Playing stops by itself when a command falls back, when the area-keeping flow has made the
// surface round (roundness below round_enough), and when the user takes over: an arrow key,
// "n", Return, a shape drag or a menu choice (the callbacks call stop_playing()). A trackball or
// spotlight drag does not stop it: the surface can be turned while it plays. In dimension 3
// (app/three_sphere_window.h) each frame runs a share of the flow's time left instead of a number
// of commands, and play stops at the pinch, at the end of the flow, and where --surgery cuts. The
// state it works on (playing, play_direction, play_pace) is in app/window_state.h.
#pragma once

#include "app/window_state.h"
#include "solver/flow_command.h"

namespace qf {

// Frames of play per second of wall time: the rate of the timer (app/window_seam.h) and the unit
// in which play_pace is given.
inline constexpr double play_frames_per_second = 60;

// The milliseconds from one tick to the next that ask for play_frames_per_second (rounded down:
// a timer fires no earlier than asked, often a little later).
inline constexpr int play_tick_milliseconds = 16;

// Roundness (solver/measures.h) below which the area-keeping flow counts as round and its play
// stops: the scheme's floor, about where the roundness of the area-keeping flow levels off.
inline constexpr double round_enough = 1e-5;

// The space bar. While playing: stop_playing() and a redraw. Otherwise, if the flow is healthy
// (still_ok = 1): playing = 1, shape choosing ends (choose_surface = 0, as a flow command ends
// it), the pace's clock starts afresh, set_play_ticks(true) and a redraw. While still_ok = 0
// every command would fall back: play does not start, and window_note says why and what helps,
// with note_alert = 1 (app/window_state.h), and a redraw.
void toggle_play();

// "+" and "-": play_pace doubled / halved within fewest_commands_per_frame ...
// most_commands_per_frame (app/window_state.h), and a redraw.
void play_faster();
void play_slower();

// Commands per second of wall time at play_pace: play_pace * play_frames_per_second.
double play_commands_per_second();

// Ends playing if it runs: playing = 0, set_play_ticks(false). No redraw of its own (its callers
// ask for one).
void stop_playing();

// The tick at `seconds` on a steady clock (any origin, never going back): the commands earned
// since the last tick (at play_pace commands per 1 / play_frames_per_second s; the first tick
// after the start counts as one frame, and no tick earns more than two frames' worth, so a stall
// is not made up), each a record_flow_command in play_direction, with choose_surface = 0.
// Playing stops after the first command that falls back (show_breakdown = 1), and, with the
// area-keeping flow on, once roundness() < round_enough (window_note says so). A redraw. A stray
// tick while not playing only unregisters itself.
void play_tick_at(double seconds);

// One tick one frame after the last (1 / play_frames_per_second s of play time later), with no
// clock read: what a driver without a clock (the tests, the fuzzers) runs.
void play_tick();

// The tick at the steady clock's time now: what the window's timer runs.
void play_clock_tick();

// Remembers the direction of an arrow key pressed for the next play; a new shape sets it forward.
void note_arrow(flow_direction direction);

}  // namespace qf
