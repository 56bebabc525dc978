#include "app/callbacks.h"
#include "app/program_state.h"
#include "app/window_seam.h"

namespace qf {

void main_menu_select(int value) {
  switch (value) {
    case menu_new_shape:
      // The shape on screen stays until the first drag rebuilds it from c3 and c5.
      choose_surface = 1;
      rotate = 0;
      movelight = 0;
      request_redisplay();
      break;
    case menu_flow:
      choose_surface = 0;
      rotate = 0;
      movelight = 0;
      request_redisplay();
      break;
    case menu_quit:
      end_program();
      break;
    default:
      break;
  }
}

void spotlight_select(int value) {
  if (value == menu_spotlight_off || value == menu_spotlight_on) {
    spotlight = value;
    request_redisplay();
  }
}

}  // namespace qf
