#include <cmath>

#include "app/callbacks.h"
#include "app/flow_record.h"
#include "app/help_table.h"
#include "app/play.h"
#include "app/program_state.h"
#include "app/window_seam.h"
#include "app/window_state.h"
#include "solver/flow_command.h"
#include "solver/metric_state.h"
#include "solver/normalize.h"

namespace qf {

namespace {

// ASCII codes of the Escape and Return keys, as GLUT delivers them to the keyboard callback.
constexpr unsigned char escape_key = 27;
constexpr unsigned char return_key = 13;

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

// The starting shape of this c3, c5 built again and healthy, as a shape-choosing drag that lands
// on it would build it: after a breakdown the flow and play work again at once.
void start_shape_again() {
  // make_xy() fails whenever still_ok is 0; the shape was accepted when it was chosen.
  still_ok = 1;
  init();
  make_xy();
  start_normalization();
  note_shape_chosen();
  note_arrow(flow_direction::forward);  // a new shape plays forwards
}

void toggle(int& flag) {
  flag = flag == 1 ? 0 : 1;
}

// h and ?: the help on, its next page where the window holds only part of it, off after the
// last page. Where the whole help fits, on / off.
void next_help_page() {
  if (show_help != 1) {
    show_help = 1;
    help_page = 0;
    return;
  }
  const auto pages =
      static_cast<int>(window_help_pages(window_width, window_height).pages.size());
  if (help_page + 1 < pages) {
    ++help_page;
  } else {
    show_help = 0;
    help_page = 0;
  }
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
      note_arrow(flow_direction::forward);  // a new shape plays forwards
      break;
    case return_key:
      stop_playing();
      start_shape_again();
      break;
    case 's':
      metric = 0;
      break;
    case 'i':
      toggle(show_info);
      break;
    case 'h':
    case '?':
      next_help_page();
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
    case escape_key:
      // NOTE: under a window manager the keyboard focus stays on the main window while a menu is
      // open, so the Escape meant for the menu arrives here.
      if (menu_open == 1) {
        close_menus();
        return;
      }
      end_program();
      return;
    case 'q':
      end_program();
      return;
    default:
      return;
  }
  clear_news();
  request_redisplay();
}

}  // namespace qf
