#include "solver/measures.h"

#include <cmath>

#include "solver/metric_state.h"

namespace qf {

double area() {
  // NOTE: the area element of g = h dphi^2 + m dtheta^2 is sqrt(h m) dphi dtheta = sqrt(h) sm;
  // integrating theta over a full turn gives the factor 2 pi. At the poles sm = 0, so the end
  // terms vanish on every metric the solver leaves, but they are kept for the trapezoid rule's
  // sake (a start shape with a NaN there reports NaN, not a plausible number).
  double sum = 0.5 * std::sqrt(h[north_pole]) * sm[north_pole];
  for (int k = north_pole + 1; k < south_pole; ++k) {
    sum += std::sqrt(h[k]) * sm[k];
  }
  sum += 0.5 * std::sqrt(h[south_pole]) * sm[south_pole];
  return 2 * pi * dphi * sum;
}

double meridian() {
  double sum = 0.5 * std::sqrt(h[north_pole]);
  for (int k = north_pole + 1; k < south_pole; ++k) {
    sum += std::sqrt(h[k]);
  }
  sum += 0.5 * std::sqrt(h[south_pole]);
  return dphi * sum;
}

double gaussian_curvature(int k) {
  constexpr double S = inv_dphi;
  if (k == north_pole) {
    // NOTE: at the pole m = 0, so K h = -sm''/sm + m' h' / (4 m h) is a limit: the second term
    // tends to h''/(2h) (second difference across the pole, through the ghost h[0]) and the first
    // to the one-sided (8 m[2] - 2 m[3]) S^2 / (8 m[2]), which rests on m growing like phi^2.
    // These are the flow step's own pole expressions, so the curvature reported is the one the
    // step acts on.
    const double p = S * S * (h[0] - 2 * h[1] + h[2]) / (2 * h[1]) -
                     0.25 * S * S * (2 * m[3] - 8 * m[2]) / (2 * m[2]);
    return p / h[1];
  }
  if (k == south_pole) {
    const double p = S * S * (h[800] - 2 * h[799] + h[798]) / (2 * h[799]) -
                     0.25 * S * S * (2 * m[797] - 8 * m[798]) / (2 * m[798]);
    return p / h[799];
  }
  // NOTE: K h = -sm''/sm + (m'/m) h' / (4 h), with the plain centred differences; dividing by h
  // turns the coefficient of the flow equation dh/dt = -2 K h into the curvature itself.
  const double dh = 0.5 * S * (h[k + 1] - h[k - 1]);
  const double dm = 0.5 * S * (m[k + 1] - m[k - 1]);
  const double d2sm = S * S * (sm[k + 1] - 2 * sm[k] + sm[k - 1]);
  return (-d2sm / sm[k] + ((dm / m[k]) * 0.25 * dh) / h[k]) / h[k];
}

curvature_range curvature_extremes() {
  double lo = INFINITY;
  double hi = -INFINITY;
  for (int k = north_pole; k <= south_pole; ++k) {
    const double K = gaussian_curvature(k);
    if (std::isnan(K)) {
      return {NAN, NAN};
    }
    lo = std::fmin(lo, K);
    hi = std::fmax(hi, K);
  }
  return {lo, hi};
}

double roundness(const curvature_range& range, double surface_area) {
  return (range.k_max - range.k_min) * surface_area / (4 * pi);
}

double extinction_time(double t, double surface_area) {
  return t + surface_area / (8 * pi);
}

double mean_curvature(double surface_area) {
  return 4 * pi / surface_area;
}

}  // namespace qf
