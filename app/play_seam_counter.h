// The in-process side of set_play_ticks() (app/play.h): a flag that says whether the window would
// now call play_tick() between frames, so a driver can run the ticks itself.
#pragma once

namespace qf {

// 1 after set_play_ticks(true), 0 after set_play_ticks(false); 0 at start.
extern int play_ticks_registered;

}  // namespace qf
