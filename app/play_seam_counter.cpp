/*
 * Keeps the play timer's on/off state as a flag; no timer runs.
 */
#include "app/play_seam_counter.h"

#include "app/play.h"

namespace qf {

int play_ticks_registered = 0;

void set_play_ticks(bool on) {
  play_ticks_registered = on ? 1 : 0;
}

}  // namespace qf
