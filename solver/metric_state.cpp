/*
 * Defines the storage that init(), make_xy() and the measures share and work on in place, and
 * copies the metric to and from one snapshot, which each save overwrites.
 */
#include "solver/metric_state.h"

#include "solver/normalize.h"

namespace qf {

grid_array h{};
grid_array m{};
grid_array sm{};
grid_array nh{};
grid_array nm{};
grid_array tmp{};
grid_array sh{};
grid_array oh{};
grid_array om{};
grid_array osm{};
grid_array curve_h{};
grid_array curve_m{};
grid_array curve_sm{};
parallel_array curve_para_i{};
parallel_array curve_para_l{};
grid_array x{};
grid_array y{};

parallel_array para_i{};
parallel_array para_l{};
parallel_array para_io{};
parallel_array para_lo{};

// set_solver_parameters() repeats these initial values; change both together, or a reset would
// differ from program start.
double c3 = 0;
double c5 = 0;
std::array<double, n_higher_modes> higher_modes{};
int lopsided = 0;
double dt = 0.0001;
double tm = 0;
int still_ok = 1;
int do_deriv_adj = 1;
int n_fft = 50;

void set_solver_parameters() {
  n_fft = 50;
  do_deriv_adj = 1;
  still_ok = 1;
  dt = 0.0001;
  tm = 0;
  c3 = 0;
  c5 = 0;
  higher_modes.fill(0);
  lopsided = 0;
  set_normalization_parameters();
}

void save_metric() {
  for (int k = 0; k < grid_size; ++k) {
    oh[k] = h[k];
    om[k] = m[k];
    osm[k] = sm[k];
  }
  for (int j = 0; j < n_parallels; ++j) {
    para_io[j] = para_i[j];
    para_lo[j] = para_l[j];
  }
}

// Leaves the snapshot intact, so it can be restored again; before the first save_metric() it holds
// zeros, which would wipe the metric.
void restore_metric() {
  for (int k = 0; k < grid_size; ++k) {
    h[k] = oh[k];
    m[k] = om[k];
    sm[k] = osm[k];
  }
  for (int j = 0; j < n_parallels; ++j) {
    para_i[j] = para_io[j];
    para_l[j] = para_lo[j];
  }
}

}  // namespace qf
