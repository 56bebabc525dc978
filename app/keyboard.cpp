#include <cmath>

#include "app/callbacks.h"
#include "app/program_state.h"
#include "app/window_seam.h"
#include "solver/flow_command.h"
#include "solver/metric_state.h"
#include "solver/normalize.h"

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
  flow_command(direction);
}

}  // namespace

void special(int key, [[maybe_unused]] int x, [[maybe_unused]] int y) {
  switch (key) {
    case key_left:
      turn(-1);
      break;
    case key_right:
      turn(+1);
      break;
    case key_up:
      flow(flow_direction::forward);
      break;
    case key_down:
      flow(flow_direction::backward);
      break;
    default:
      return;
  }
  request_redisplay();
}

void keyboard(unsigned char key, [[maybe_unused]] int x, [[maybe_unused]] int y) {
  switch (key) {
    case 'f':
      choose_surface = 0;
      rotate = 0;
      movelight = 0;
      break;
    case 'm':
      metric = 1;
      break;
    case 'n':
      rotate = 0;
      movelight = 0;
      choose_surface = 1;
      init();
      make_xy();  // the family member of the current c3, c5 was accepted when it was chosen
      start_normalization();
      break;
    case 's':
      metric = 0;
      break;
    default:
      return;
  }
  request_redisplay();
}

}  // namespace qf
