#include "app/play.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "app/flow_record.h"
#include "app/program_state.h"
#include "app/three_sphere_window.h"
#include "app/window_seam.h"
#include "app/window_state.h"
#include "solver/measures.h"
#include "solver/metric_state.h"
#include "solver/normalize.h"
#include "util/number_text.h"

namespace qf {

namespace {

// Seconds of one frame of play.
constexpr double frame_seconds = 1 / play_frames_per_second;

// The most a tick may earn, in frames: a tick that comes late (the machine was busy drawing, a
// window was dragged) runs at most this many frames' worth of commands, so play slows down on a
// machine that cannot keep up instead of jumping ahead.
constexpr double most_frames_per_tick = 2;

// The area-keeping flow has reached the round sphere: play ends and says so.
double roundness_now() {
  return roundness(curvature_extremes(), metric_area());
}

bool round_now() {
  if (normalized_flow != 1 || play_stops_when_round != 1) {
    return false;
  }
  const double r = roundness_now();
  if (!(r < round_enough)) {
    return false;
  }
  window_note = "round: roundness " + screen_number(r) + " after τ = " + screen_number(tau) +
                " of the area-keeping flow; space plays on";
  note_alert = 1;  // told even with the info overlay off
  return true;
}

}  // namespace

void toggle_play() {
  if (playing != 0) {
    stop_playing();
  } else if (window_dimension == 3 && !sphere_flowing()) {
    window_note =
        sphere_pieces.size() == 1 && sphere_pieces.front().ending == three_sphere_ending::pinched
            ? "play does not start: the neck has pinched; c cuts it, Return starts "
              "this shape again"
            : "play does not start: the flow has ended; Return starts this shape again";
    note_alert = 1;
  } else if (window_dimension == 3) {
    playing = 1;
    choose_surface = 0;
    play_last_tick = std::numeric_limits<double>::quiet_NaN();
    play_credit = 0;
    set_play_ticks(true);
  } else if (still_ok != 1) {
    // NOTE: while still_ok is 0, make_xy() rejects every step, so each command would only fall
    // back; starting would stop at once with nothing to show.
    window_note =
        "play does not start: the flow has broken down; Return starts this shape again, "
        "a keeps its area";
    note_alert = 1;
  } else {
    playing = 1;
    choose_surface = 0;
    play_last_tick = std::numeric_limits<double>::quiet_NaN();
    play_credit = 0;
    // A play that starts round runs on for as long as the user wants it.
    play_stops_when_round = roundness_now() < round_enough ? 0 : 1;
    set_play_ticks(true);
  }
  request_redisplay();
}

void play_faster() {
  show_hint = 0;
  play_pace = std::min(2 * play_pace, most_commands_per_frame);
  request_redisplay();
}

void play_slower() {
  show_hint = 0;
  play_pace = std::max(play_pace / 2, fewest_commands_per_frame);
  request_redisplay();
}

double play_commands_per_second() {
  return play_pace * play_frames_per_second;
}

void stop_playing() {
  if (playing != 0) {
    playing = 0;
    set_play_ticks(false);
  }
}

namespace {

// The commands that `frames` frames of play earn at play_pace, run; then the checks that end
// play.
// The 3-sphere's frames: the flow time they earn (frame_flow_time, app/three_sphere_window.h) run
// by all its pieces; play stops where the whole pinches or ends, where --surgery cuts it, and once
// both pieces have vanished.
void run_sphere_frames(double frames) {
  choose_surface = 0;
  const sphere_advance done =
      advance_three_sphere(frames * frame_flow_time(sphere_time_left(), play_pace));
  // NOTE: a cut by itself (--surgery) pauses play, so that the pieces are seen as the cut left
  // them; space plays on.
  if (!sphere_flowing() || (done.ended && sphere_pieces.size() == 1) || done.cut) {
    stop_playing();
  }
  request_redisplay();
}

void run_frames(double frames) {
  if (window_dimension == 3) {
    run_sphere_frames(frames);
    return;
  }
  play_credit += frames * play_pace;
  choose_surface = 0;
  // NOTE: what is left below one command carries over, so at one command every eight frames
  // each eighth tick runs one.
  // At most most_frames_per_tick * most_commands_per_frame + 1 commands: a count in a long long.
  const double whole = std::floor(play_credit);
  play_credit -= whole;
  const auto due = static_cast<long long>(whole);
  for (long long k = 0; k < due; ++k) {
    if (record_flow_command(play_direction) == flow_outcome::fallback) {
      stop_playing();
      show_breakdown = 1;  // say what happened, even with the info overlay off
      break;
    }
  }
  if (playing != 0 && round_now()) {
    stop_playing();
  }
  request_redisplay();
}

}  // namespace

void play_tick_at(double seconds) {
  if (playing == 0) {
    set_play_ticks(false);
    return;
  }
  // The frames since the last tick by the clock: the first tick of a play counts as one, and a
  // clock that stands still or (never, on a steady clock) goes back earns nothing.
  double frames = 1;
  if (std::isfinite(play_last_tick)) {
    frames = std::clamp((seconds - play_last_tick) / frame_seconds, 0.0, most_frames_per_tick);
  }
  play_last_tick = seconds;
  run_frames(frames);
}

void play_tick() {
  if (playing == 0) {
    set_play_ticks(false);
    return;
  }
  run_frames(1);
}

void play_clock_tick() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  play_tick_at(std::chrono::duration<double>(now).count());
}

void note_arrow(flow_direction direction) {
  play_direction = direction;
}

}  // namespace qf
