#include <cmath>

#include "solver/metric_state.h"

namespace qf {

namespace {

// One sample of sqrt(h - sm'^2) * dphi. A negative (or NaN) argument means the profile is locally
// steeper than the meridian is long; it contributes nothing rather than a NaN.
double arc_sample(double v) {
  return v >= 0 ? std::sqrt(v) / inv_dphi : 0;
}

bool is_nan(double v) {
  return v != v;
}

}  // namespace

int make_xy() {
  y[1] = 0;
  x[1] = 0;
  for (int i = 0; i < grid_size; ++i) {
    if (is_nan(m[i]) || is_nan(h[i]) || is_nan(sm[i])) {
      return 0;
    }
  }
  // NOTE: moving dphi along the meridian covers sqrt(h) dphi, of which (sm') dphi goes into the
  // radius; the rest, sqrt(h - sm'^2) dphi, is the growth of the axial coordinate. Three estimates
  // of it are blended 1/4, 1/2, 1/4.
  for (int i = 2; i <= south_pole; ++i) {
    if (m[i] < -0.1) {
      return 0;
    }
    y[i] = m[i] >= 0 ? sm[i] : 0;
    const double d1 = (sm[i] - sm[i - 1]) * inv_dphi;
    const double d3 = 0.5 * (sm[i + 1] - sm[i - 1]) * inv_dphi;
    const double a1 = arc_sample(h[i - 1] - d1 * d1);
    const double a2 = arc_sample(0.5 * (h[i - 1] + h[i]) - d1 * d1);
    const double a3 = arc_sample(h[i] - d3 * d3);
    if (a1 == 0 && a2 == 0 && a3 == 0) {
      return 0;
    }
    x[i] = x[i - 1] + 0.25 * a1 + 0.5 * a2 + 0.25 * a3;
  }
  const double length = x[south_pole];
  for (int j = 1; j < south_pole; ++j) {
    x[j] -= length / 2;
  }
  x[south_pole] = length / 2;
  y[0] = y[1];
  y[800] = y[799];
  x[0] = x[1];
  x[800] = x[799];
  return still_ok != 0 ? 1 : 0;
}

}  // namespace qf
