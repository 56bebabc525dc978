#include "app/program_state.h"

#include "app/flow_record.h"
#include "app/window_state.h"
#include "render/compose.h"
#include "solver/metric_state.h"
#include "solver/start_shape.h"

namespace qf {

int choose_surface = 1;
int rotate = 0;
int movelight = 0;
int metric = 0;
int spotlight = 1;

int rot_angle = 0;
double rot_cos = 1.0;
double rot_sin = 0.0;
Matrix_3_3 rmat{};
Matrix_3_3 refmat{};
std::array<double, 16> rotation_matrix{};
int spinxlight = 0;
int spinylight = 0;
int window_width = default_frame_side;
int window_height = default_frame_side;

int origx = 0;
int origy = 0;
int xpos = 0;
int ypos = 0;
int oxpos = 0;
int oypos = 0;

namespace {

void set_identity(Matrix_3_3& a) {
  for (int k = 0; k < 9; ++k) {
    a[k] = 0;
  }
  a[0] = 1;
  a[4] = 1;
  a[8] = 1;
}

}  // namespace

void reset_program_state() {
  choose_surface = 1;
  rotate = 0;
  movelight = 0;
  metric = 0;
  spotlight = 1;
  rot_angle = 0;
  rot_cos = 1.0;
  rot_sin = 0.0;
  rotation_matrix.fill(0);
  spinxlight = 0;
  spinylight = 0;
  window_width = default_frame_side;
  window_height = default_frame_side;
  origx = origy = xpos = ypos = oxpos = oypos = 0;

  // The solver's storage as at program start (zero), so that nothing a previous run of the
  // callbacks left in the scratch arrays or the snapshot can leak into the next.
  for (grid_vector* a : {&h, &m, &sm, &nh, &nm, &tmp, &sh, &oh, &om, &osm, &x, &y}) {
    a->fill(0);
  }
  for (parallel_array* a : {&para_i, &para_l, &para_io, &para_lo}) {
    a->fill(0);
  }

  // What main does before it opens the window.
  start_shape(0, 0);
  set_identity(rmat);
  set_identity(refmat);

  // The window's own state: overlays off, not playing, the round sphere just chosen.
  reset_window_state();
  shape_record = flow_record{};
  note_shape_chosen();
}

}  // namespace qf
