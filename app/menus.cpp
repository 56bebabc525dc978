#include "app/callbacks.h"
#include "app/play.h"
#include "app/program_state.h"
#include "app/window_seam.h"
#include "app/window_state.h"

namespace qf {

void main_menu_select(int value) {
  switch (value) {
    case menu_new_shape:
      // The shape on screen stays until the first drag rebuilds it from c3 and c5.
      stop_playing();
      choose_surface = 1;
      rotate = 0;
      movelight = 0;
      clear_news();
      request_redisplay();
      break;
    case menu_flow:
      stop_playing();
      choose_surface = 0;
      rotate = 0;
      movelight = 0;
      clear_news();
      request_redisplay();
      break;
    case menu_quit:
      end_program();
      break;
    case menu_play:
      keyboard(' ', 0, 0);
      break;
    case menu_save_picture:
      keyboard('p', 0, 0);
      break;
    default:
      break;
  }
}

void spotlight_select(int value) {
  if (value == menu_spotlight_off || value == menu_spotlight_on) {
    stop_playing();
    spotlight = value;
    clear_news();
    request_redisplay();
  }
}

void view_select(int value) {
  switch (value) {
    case menu_view_info:
      keyboard('i', 0, 0);
      break;
    case menu_view_help:
      keyboard('h', 0, 0);
      break;
    case menu_view_curvature:
      keyboard('k', 0, 0);
      break;
    case menu_view_zoom:
      keyboard('z', 0, 0);
      break;
    case menu_view_reset:
      keyboard('r', 0, 0);
      break;
    case menu_view_area_keeping:
      keyboard('a', 0, 0);
      break;
    default:
      break;
  }
}

}  // namespace qf
