// The page's program-wide state beside the window program's (app/): what the frame loop runs.
#pragma once

namespace qf {

// A frame is to be drawn at the next animation frame; true at start (the first frame).
extern bool redisplay_pending;

// play_tick() (app/play.h) runs before each animation frame's drawing; false at start.
extern bool play_ticks_on;

// Steady-clock seconds (steady_seconds(), app/window_state.h) at which a redraw is due
// (request_redisplay_after); infinity when none is, as at start.
extern double redisplay_due_at;

}  // namespace qf
