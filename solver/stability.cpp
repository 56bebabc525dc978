/*
 * Takes the smallest h between the poles and turns it into the two step bounds.
 */
#include "solver/stability.h"

#include <cmath>

#include "solver/metric_state.h"

namespace qf {

double largest_stable_dt(const solver_state& s) {
  double h_min = INFINITY;
  for (int k = 1; k <= s.south_pole; ++k) {
    const double v = s.h[k];
    // The negated comparison also catches NaN, which fmin would silently drop.
    if (!(v > 0) || !std::isfinite(v)) {
      return 0;
    }
    h_min = std::fmin(h_min, v);
  }
  const double spacing_squared = h_min * s.dphi * s.dphi;
  return std::fmin(stable_step_factor * spacing_squared, stable_step_cap * h_min);
}

}  // namespace qf
