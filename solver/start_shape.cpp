#include "solver/start_shape.h"

#include "solver/metric_state.h"
#include "solver/normalize.h"

namespace qf {

bool start_shape(double c3_value, double c5_value) {
  return start_family(family_modes{c3_value, c5_value});
}

bool start_family(const family_modes& c) {
  // NOTE: the parameters come first because they reset c3 and c5 to the round sphere; the shape
  // is then built from the coefficients and embedded, so every caller starts from one state.
  set_solver_parameters();
  c3 = c[0];
  c5 = c[1];
  for (int i = 0; i < n_higher_modes; ++i) {
    higher_modes[i] = c[2 + i];
  }
  init();
  const bool embeds = make_xy() == 1;
  start_normalization();  // a new shape: its own target area, the clocks from 0
  return embeds;
}

}  // namespace qf
