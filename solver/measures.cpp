/*
 * Derives scalar measures from a metric sampled on the grid: the meridian's length, the
 * curvature's extremes and integrals, and the time at which the surface should vanish. The
 * pointwise gaussian_curvature() is the base on which the extremes, the total and the entropy are
 * built, and curvature_measures() merges those three walks over the grid into one with the same
 * arithmetic. The surface area is not computed here: callers pass it in, and it has to belong to
 * the same state. No state is changed, and the forms without a state forward to the window's.
 */
#include "solver/measures.h"

#include <cmath>

#include "solver/exact_math.h"
#include "solver/metric_state.h"
#include "solver/normalize.h"
#include "solver/pole_curvature.h"

namespace qf {

double meridian(const solver_state& s) {
  [[maybe_unused]] const grid_vector& h = s.h;
  [[maybe_unused]] const grid_vector& m = s.m;
  [[maybe_unused]] const grid_vector& sm = s.sm;
  // This local hides the namespace constant of the same name, which is 799 for the default grid.
  // Without it the loop would still compile but would stop at the wrong point on any other
  // resolution; dphi below is hidden for the same reason. north_pole needs no local, being 1 on
  // every grid.
  [[maybe_unused]] const int south_pole = s.south_pole;
  [[maybe_unused]] const double dphi = s.dphi;

  // The trapezoid rule gives the two end points half weight. With h = 1 on the default grid the
  // sum is 0.5 + 797 + 0.5 = 798, and times pi / 798 that is pi.
  double sum = 0.5 * std::sqrt(h[north_pole]);
  for (int k = north_pole + 1; k < south_pole; ++k) {
    sum += std::sqrt(h[k]);
  }
  sum += 0.5 * std::sqrt(h[south_pole]);
  return dphi * sum;
}

// Interior points divide by sm[k], m[k] and h[k], so these must be nonzero there. On the round
// unit sphere dh = 0 and the second difference of sin phi leaves K = 2 (1 - cos dphi) / dphi^2,
// about 1 - dphi^2 / 12, slightly below the exact 1.
double gaussian_curvature(const solver_state& s, int k) {
  [[maybe_unused]] const grid_vector& h = s.h;
  [[maybe_unused]] const grid_vector& m = s.m;
  [[maybe_unused]] const grid_vector& sm = s.sm;
  [[maybe_unused]] const int south_pole = s.south_pole;
  [[maybe_unused]] const double dphi = s.dphi;

  const double S = s.inv_dphi;
  if (k == north_pole || k == south_pole) {
    // NOTE: the flow step's own pole expression, so that the curvature reported is the one the
    // step acts on.
    return pole_curvature_h(s, k) / h[k];
  }
  // NOTE: K h = -sm''/sm + (m'/m) h' / (4 h), with the plain centred differences; dividing by h
  // turns the coefficient of the flow equation dh/dt = -2 K h into the curvature itself.
  const double dh = 0.5 * S * (h[k + 1] - h[k - 1]);
  const double dm = 0.5 * S * (m[k + 1] - m[k - 1]);
  const double d2sm = S * S * (sm[k + 1] - 2 * sm[k] + sm[k - 1]);
  return (-d2sm / sm[k] + ((dm / m[k]) * 0.25 * dh) / h[k]) / h[k];
}

curvature_range curvature_extremes(const solver_state& s) {
  [[maybe_unused]] const grid_vector& h = s.h;
  [[maybe_unused]] const grid_vector& m = s.m;
  [[maybe_unused]] const grid_vector& sm = s.sm;
  [[maybe_unused]] const int south_pole = s.south_pole;
  [[maybe_unused]] const double dphi = s.dphi;

  double lo = INFINITY;
  double hi = -INFINITY;
  for (int k = north_pole; k <= south_pole; ++k) {
    const double K = gaussian_curvature(s, k);
    // std::fmin and std::fmax drop a NaN operand, so without this test a NaN would vanish from the
    // result instead of spoiling it.
    if (std::isnan(K)) {
      return {NAN, NAN};
    }
    lo = std::fmin(lo, K);
    hi = std::fmax(hi, K);
  }
  return {lo, hi};
}

double total_curvature(const solver_state& s) {
  [[maybe_unused]] const grid_vector& h = s.h;
  [[maybe_unused]] const grid_vector& m = s.m;
  [[maybe_unused]] const grid_vector& sm = s.sm;
  [[maybe_unused]] const int south_pole = s.south_pole;
  [[maybe_unused]] const double dphi = s.dphi;

  // NOTE: dA = 2 pi sqrt(h) sm dphi; at the poles sm = 0, so their trapezoid terms vanish.
  double sum = 0;
  // The poles are not evaluated at all, so a NaN in the curvature there does not reach this sum,
  // though curvature_extremes() reports it.
  for (int k = north_pole + 1; k < south_pole; ++k) {
    sum += gaussian_curvature(s, k) * std::sqrt(h[k]) * sm[k];
  }
  return 2 * pi * dphi * sum;
}

double entropy(const solver_state& s, double surface_area) {
  [[maybe_unused]] const grid_vector& h = s.h;
  [[maybe_unused]] const grid_vector& m = s.m;
  [[maybe_unused]] const grid_vector& sm = s.sm;
  [[maybe_unused]] const int south_pole = s.south_pole;
  [[maybe_unused]] const double dphi = s.dphi;

  double sum = 0;
  for (int k = north_pole; k <= south_pole; ++k) {
    const double K = gaussian_curvature(s, k);
    // Written as a negation so that a NaN fails it too. The poles are tested like the other points
    // although they add nothing to the sum.
    if (!(K > 0)) {
      return NAN;  // R log(R A) has no value where R <= 0
    }
    if (k != north_pole && k != south_pole) {
      const double R = 2 * K;
      sum += R * exact_log(R * surface_area) * std::sqrt(h[k]) * sm[k];
    }
  }
  return 2 * pi * dphi * sum;
}

curvature_summary curvature_measures(const solver_state& s, double surface_area) {
  [[maybe_unused]] const grid_vector& h = s.h;
  [[maybe_unused]] const grid_vector& m = s.m;
  [[maybe_unused]] const grid_vector& sm = s.sm;
  [[maybe_unused]] const int south_pole = s.south_pole;
  [[maybe_unused]] const double dphi = s.dphi;

  double lo = INFINITY;
  double hi = -INFINITY;
  bool nan_seen = false;
  bool all_positive = true;
  double total_sum = 0;
  double entropy_sum = 0;
  for (int k = north_pole; k <= south_pole; ++k) {
    const double K = gaussian_curvature(s, k);
    nan_seen = nan_seen || std::isnan(K);
    lo = std::fmin(lo, K);
    hi = std::fmax(hi, K);
    // Once false this stays false, and a NaN makes it false because NaN > 0 does not hold.
    all_positive = all_positive && K > 0;
    if (k != north_pole && k != south_pole) {
      // The same products in the same order as total_curvature() and entropy().
      total_sum += K * std::sqrt(h[k]) * sm[k];
      // Keeps exact_log() from a zero or negative K. The partial entropy_sum left behind is
      // discarded below, also when only the last pole fails, after the whole sum was built.
      if (all_positive) {
        const double R = 2 * K;
        entropy_sum += R * exact_log(R * surface_area) * std::sqrt(h[k]) * sm[k];
      }
    }
  }
  curvature_summary out{};
  out.range = nan_seen ? curvature_range{NAN, NAN} : curvature_range{lo, hi};
  out.total = 2 * pi * dphi * total_sum;
  out.entropy = all_positive ? 2 * pi * dphi * entropy_sum : NAN;
  return out;
}

// With k_min = 0.5, k_max = 1.5 and area 4 pi the result is 1: the spread is as large as the mean
// curvature. NaN extremes give NaN.
double roundness(const curvature_range& range, double surface_area) {
  return (range.k_max - range.k_min) * surface_area / (4 * pi);
}

double extinction_time(double t, double surface_area) {
  return t + surface_area / (8 * pi);
}

double real_extinction_time(double t_real, double surface_area, double log_scale) {
  // NOTE: exp(-0) is exactly 1, so the unscaled case is the plain sum's own arithmetic; the
  // branch states it rather than relying on it.
  if (log_scale == 0) {
    return extinction_time(t_real, surface_area);
  }
  // The held area is scaled back before the prediction: for log_scale = log 2 and area 4 pi the
  // unscaled area is 2 pi, which adds 0.25 to t_real.
  return extinction_time(t_real, surface_area * exact_exp(-log_scale));
}

// The argument t counts only in the plain case. Once the normalized flow is on, or log_scale alone
// is nonzero, the state's own clock t_real replaces it.
double state_extinction_time(const solver_state& s, double t, double surface_area) {
  if (s.normalized_flow == 0 && s.log_scale == 0) {
    return extinction_time(t, surface_area);
  }
  return real_extinction_time(s.t_real, surface_area, s.log_scale);
}

double state_extinction_time(double t, double surface_area) {
  return state_extinction_time(window_state(), t, surface_area);
}

double mean_curvature(double surface_area) {
  return 4 * pi / surface_area;
}

double meridian() {
  return meridian(window_state());
}
double gaussian_curvature(int k) {
  return gaussian_curvature(window_state(), k);
}
curvature_range curvature_extremes() {
  return curvature_extremes(window_state());
}
double total_curvature() {
  return total_curvature(window_state());
}
double entropy(double surface_area) {
  return entropy(window_state(), surface_area);
}
curvature_summary curvature_measures(double surface_area) {
  return curvature_measures(window_state(), surface_area);
}

}  // namespace qf
