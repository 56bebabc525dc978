#include <cmath>

#include "app/callbacks.h"
#include "app/flow_record.h"
#include "app/play.h"
#include "app/program_state.h"
#include "app/window_seam.h"
#include "app/window_state.h"
#include "solver/flow_command.h"
#include "solver/metric_state.h"
#include "solver/normalize.h"

namespace qf {

namespace {

// ASCII code of the Escape key, as GLUT delivers it to the keyboard callback.
constexpr unsigned char escape_key = 27;

void turn(int by) {
  rot_angle += by;
  // NOTE: recomputed from the integer count, never accumulated, so turning left and then right
  // brings back exactly the earlier cosine and sine.
  rot_cos = std::cos(0.01 * rot_angle);
  rot_sin = std::sin(0.01 * rot_angle);
}

void flow(flow_direction direction) {
  choose_surface = 0;  // shape choosing ends; rotate and movelight stay as they are
  note_arrow(direction);
  record_flow_command(direction);
}

void toggle(int& flag) {
  flag = flag == 1 ? 0 : 1;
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
      stop_playing();
      rotate = 0;
      movelight = 0;
      choose_surface = 1;
      init();
      make_xy();  // the family member (or the curve) was accepted when it was chosen
      start_normalization();
      note_shape_chosen();
      break;
    case 's':
      metric = 0;
      break;
    case 'i':
      toggle(show_info);
      break;
    case 'h':
    case '?':
      toggle(show_help);
      break;
    case 'k':
      toggle(curvature_colours);
      break;
    case 'a':
      // NOTE: the target is the area now, not that of the starting shape, so the surface keeps
      // the size it has on screen; the clocks run on, so t_real and tau stay the times of the
      // flow since the shape was chosen.
      set_normalized_flow(normalized_flow != 1);
      break;
    case 'z':
      toggle(zoom_to_fit);
      break;
    case 'r':
      reset_view();
      break;
    case 'p':
      clear_news();
      request_picture();
      request_redisplay();
      return;
    case ' ':
      clear_news();
      toggle_play();  // asks for its own redraw, and may leave a note
      return;
    case '+':
      play_faster();
      return;
    case '-':
      play_slower();
      return;
    case 'q':
    case escape_key:
      end_program();
      return;
    default:
      return;
  }
  clear_news();
  request_redisplay();
}

}  // namespace qf
