#include "app/display.h"

#include "app/program_state.h"
#include "app/window_seam.h"
#include "render/frame.h"
#include "solver/metric_state.h"

namespace qf {

void build_rotation_matrix() {
  rotation_matrix = model_rotation(rot_cos, rot_sin, rmat);
}

view_description current_view() {
  view_description view;
  view.metric = metric;
  view.choosing = choose_surface;
  view.still_ok = still_ok;
  view.spin_cos = rot_cos;
  view.spin_sin = rot_sin;
  view.trackball = rmat;
  view.spotlight = spotlight;
  view.spinxlight = spinxlight;
  view.spinylight = spinylight;
  view.width = window_width;
  view.height = window_height;
  return view;
}

void display() {
  if (metric == 0) {
    // rotation_matrix keeps the model matrix of the last surface-view frame; draw_frame forms
    // the same matrix from the same three values.
    build_rotation_matrix();
  }
  draw_frame(current_view());
  swap_buffers();
}

void myReshape(int width, int height) {
  window_width = width;
  window_height = height;
  set_projection(width, height);
  request_redisplay();
}

}  // namespace qf
