#include <cmath>

#include "app/callbacks.h"
#include "app/flow_record.h"
#include "app/play.h"
#include "app/program_state.h"
#include "app/three_sphere_window.h"
#include "app/window_keys.h"
#include "app/window_seam.h"
#include "app/window_state.h"
#include "solver/flow_command.h"
#include "solver/metric_state.h"

namespace qf {

namespace {

void turn(int by) {
  rot_angle += by;
  // NOTE: recomputed from the integer count, never accumulated, so turning left and then right
  // brings back exactly the earlier cosine and sine.
  rot_cos = std::cos(0.01 * rot_angle);
  rot_sin = std::sin(0.01 * rot_angle);
}

void flow(flow_direction direction) {
  choose_surface = 0;  // shape choosing ends; rotate and movelight stay as they are
  if (window_dimension == 3) {
    // NOTE: the 3-sphere's scheme runs forward only: backward, the flow is the heat equation run
    // backward, whose error grows without bound in a few steps.
    if (direction == flow_direction::forward) {
      three_sphere_command();
    }
    return;
  }
  note_arrow(direction);
  record_flow_command(direction);
}

}  // namespace

void reset_view() {
  for (int k = 0; k < 9; ++k) {
    rmat[k] = k % 4 == 0 ? 1 : 0;
    refmat[k] = rmat[k];
  }
  rot_angle = 0;
  rot_cos = 1.0;
  rot_sin = 0.0;
  spinxlight = 0;
  spinylight = 0;
}

void request_picture() {
  // The frame is drawn first, as it will be shown; display() saves it before the swap.
  save_requested = 1;
}

void special(int key, [[maybe_unused]] int x, [[maybe_unused]] int y) {
  switch (key) {
    case key_left:
      stop_playing();
      turn(-1);
      break;
    case key_right:
      stop_playing();
      turn(+1);
      break;
    case key_up:
      stop_playing();
      flow(flow_direction::forward);
      break;
    case key_down:
      stop_playing();
      flow(flow_direction::backward);
      break;
    default:
      return;
  }
  clear_news();
  if (key == key_down && window_dimension == 3) {
    tell("the 3-sphere flows forward only: ↑ steps it, space plays it");
  } else if (key == key_down && told_backward == 0 && guidance == 1) {
    // Said once, the first time: ↓ after ↑ does not bring the earlier surface back.
    told_backward = 1;
    tell("↓ runs the flow backward; it is not an undo");
  }
  request_redisplay();
}

void keyboard(unsigned char key, [[maybe_unused]] int x, [[maybe_unused]] int y) {
  if (const window_key* entry = find_window_key(key)) {
    entry->handler();
  }
}

}  // namespace qf
