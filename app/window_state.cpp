#include "app/window_state.h"

namespace qf {

int show_info = 0;
int show_help = 0;
int curvature_colours = 0;
int zoom_to_fit = 0;
std::string window_note;

void reset_window_state() {
  show_info = 0;
  show_help = 0;
  curvature_colours = 0;
  zoom_to_fit = 0;
  window_note.clear();
}

}  // namespace qf
