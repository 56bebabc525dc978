#include <cmath>

#include "solver/exact_math.h"
#include "solver/metric_state.h"
#include "solver/turning_meridian.h"

namespace qf {

void init() {
  if (lopsided != 0) {
    // A curve's start has no coefficients: the starting shape is the metric it left.
    h = curve_h;
    m = curve_m;
    sm = curve_sm;
    para_i = curve_para_i;
    para_l = curve_para_l;
    meridian_sign = curve_meridian_sign;
    return;
  }
  // NOTE: the denominator is the slope of the numerator at phi = 0, so every member of the
  // family leaves the poles with slope +-1 = +-sqrt(h): the metric closes up smoothly there.
  for (int k = 0; k < grid_size; ++k) {
    h[k] = 1;
    const double phi = (k - 1) * pi / 798;
    double numerator = exact_sin(phi) + c5 * exact_sin(5 * phi) + c3 * exact_sin(3 * phi);
    double slope = 1 + 3 * c3 + 5 * c5;
    // NOTE: a higher mode enters only when its coefficient is nonzero, so that the two-mode
    // family keeps its numbers bit for bit (adding 0 * sin k phi could still turn -0 into +0).
    for (int i = 0; i < n_higher_modes; ++i) {
      const double c = higher_modes[i];
      if (c != 0) {
        const int mode = 7 + 2 * i;
        numerator += c * exact_sin(mode * phi);
        slope += mode * c;
      }
    }
    const double r = numerator / slope;
    // A pinched waist (radius below 0.05 away from the poles) or a negative radius cannot be
    // flowed; mark it so that the embedding rejects the shape.
    if ((k >= 21 && k <= 779 && std::fabs(r) < 0.05) || r < 0) {
      m[k] = -1;
    } else {
      m[k] = r * r;
    }
  }
  m[0] = m[2];
  m[1] = 0;
  m[800] = m[798];
  m[799] = 0;
  for (int k = 0; k < grid_size; ++k) {
    sm[k] = std::sqrt(m[k]);  // NaN at a cut-off point
  }
  for (int j = 0; j < n_parallels; ++j) {
    para_l[j] = -1;
    // NOTE: integer division on purpose: 25 + 50 j, whole grid indices (a division in floating
    // point would give 75.0625, 125.125, ...).
    para_i[j] = (801 * j + 400) / 16;  // NOLINT(bugprone-integer-division)
  }
}

}  // namespace qf
