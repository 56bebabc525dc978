#include <cmath>

#include "solver/exact_math.h"
#include "solver/metric_state.h"

namespace qf {

void init(solver_state& s) {
  if (s.lopsided != 0) {
    // A curve's start has no coefficients: the starting shape is the metric it left.
    s.h = s.curve_h;
    s.m = s.curve_m;
    s.sm = s.curve_sm;
    s.para_i = s.curve_para_i;
    s.para_l = s.curve_para_l;
    return;
  }
  grid_vector& h = s.h;
  grid_vector& m = s.m;
  grid_vector& sm = s.sm;
  const double c3 = s.c3;
  const double c5 = s.c5;
  const int grid_size = s.points;
  const int intervals = s.intervals;
  const int band_first = grid_band_first(grid_size);
  const int band_last = grid_band_last(grid_size);
  // NOTE: the denominator is the slope of the numerator at phi = 0, so every member of the
  // family leaves the poles with slope +-1 = +-sqrt(h): the metric closes up smoothly there.
  for (int k = 0; k < grid_size; ++k) {
    h[k] = 1;
    const double phi = (k - 1) * pi / intervals;
    double numerator = exact_sin(phi) + c5 * exact_sin(5 * phi) + c3 * exact_sin(3 * phi);
    double slope = 1 + 3 * c3 + 5 * c5;
    // NOTE: a higher mode enters only when its coefficient is nonzero, so that the two-mode
    // family keeps its numbers bit for bit (adding 0 * sin k phi could still turn -0 into +0).
    for (int i = 0; i < n_higher_modes; ++i) {
      const double c = s.higher_modes[i];
      if (c != 0) {
        const int mode = 7 + 2 * i;
        numerator += c * exact_sin(mode * phi);
        slope += mode * c;
      }
    }
    const double r = numerator / slope;
    // A pinched waist (radius below 0.05 away from the poles) or a negative radius cannot be
    // flowed; mark it so that the embedding rejects the shape.
    if ((k >= band_first && k <= band_last && std::fabs(r) < 0.05) || r < 0) {
      m[k] = -1;
    } else {
      m[k] = r * r;
    }
  }
  m[0] = m[2];
  m[1] = 0;
  m[grid_size - 1] = m[grid_size - 3];
  m[s.south_pole] = 0;
  for (int k = 0; k < grid_size; ++k) {
    sm[k] = std::sqrt(m[k]);  // NaN at a cut-off point
  }
  for (int j = 0; j < n_parallels; ++j) {
    s.para_l[j] = -1;
    // NOTE: integer division on purpose: whole grid indices, 25 + 50 j on the default grid (a
    // division in floating point would give 75.0625, 125.125, ...).
    s.para_i[j] = grid_parallel_start(grid_size, j);
  }
}

}  // namespace qf
