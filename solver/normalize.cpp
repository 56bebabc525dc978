#include "solver/normalize.h"

#include <cmath>

#include "solver/exact_math.h"
#include "solver/metric_state.h"
#include "solver/vector_lanes.h"
#include "solver/vector_path.h"

#pragma GCC diagnostic ignored "-Wpsabi"  // see solver/vector_lanes.h: no v4 crosses a call

namespace qf {

int& normalized_flow = window_state().normalized_flow;
double& area_target = window_state().area_target;
double& log_scale = window_state().log_scale;
double& t_real = window_state().t_real;
double& tau = window_state().tau;
double& clock_area = window_state().clock_area;

double metric_area(const solver_state& s) {
  const grid_vector& h = s.h;
  const grid_vector& sm = s.sm;
  const int south_pole = s.south_pole;
  // NOTE: the area element of g = h dphi^2 + m dtheta^2 is sqrt(h m) dphi dtheta = sqrt(h) sm;
  // integrating theta over a full turn gives the factor 2 pi. At the poles sm = 0, so the end
  // terms vanish on every metric the solver leaves, but they are kept for the trapezoid rule's
  // sake (a start shape with a NaN there reports NaN, not a plausible number).
  double sum = 0.5 * std::sqrt(h[north_pole]) * sm[north_pole];
  for (int k = north_pole + 1; k < south_pole; ++k) {
    sum += std::sqrt(h[k]) * sm[k];
  }
  sum += 0.5 * std::sqrt(h[south_pole]) * sm[south_pole];
  return 2 * pi * s.dphi * sum;
}
double metric_area() {
  return metric_area(window_state());
}

namespace {

// metric_area() for a metric in arc-length form, h one constant, as rescale() leaves every
// accepted state; otherwise metric_area() itself.
double area_after_step(const solver_state& s) {
  const grid_vector& h = s.h;
  const grid_vector& sm = s.sm;
  const int south_pole = s.south_pole;
  const double h0 = h[north_pole];
  if (!(h[s.equator] == h0 && h[south_pole] == h0)) {
    return metric_area(s);
  }
  // NOTE: with h constant the trapezoid sum of sqrt(h) sm is sqrt(h) times that of sm. Taking
  // the root once and summing in four interleaved partial sums (which the compiler runs as
  // vector lanes) gives the same integral to rounding, about 1e-16 relative, at a fraction of
  // the cost of 799 roots summed in one chain: the normalization runs after every command.
  double lane[4] = {0.5 * sm[north_pole], 0, 0, 0};
  int k = north_pole + 1;
  for (; k + 3 < south_pole; k += 4) {
    lane[0] += sm[k];
    lane[1] += sm[k + 1];
    lane[2] += sm[k + 2];
    lane[3] += sm[k + 3];
  }
  for (; k < south_pole; ++k) {
    lane[0] += sm[k];
  }
  lane[0] += 0.5 * sm[south_pole];
  return 2 * pi * s.dphi * std::sqrt(h0) * ((lane[0] + lane[1]) + (lane[2] + lane[3]));
}

// h *= c, sm *= root_c, m = sm^2, x *= root_c, y *= root_c at every grid point, V lanes at a
// time: element-wise products, so every path writes the same bits.
template <typename V>
[[gnu::always_inline]] inline void scale_grid_lanes(solver_state& s, double c, double root_c) {
  grid_vector& h = s.h;
  grid_vector& sm = s.sm;
  grid_vector& m = s.m;
  grid_vector& x = s.x;
  grid_vector& y = s.y;
  const int grid_size = s.points;
  using namespace lanes;
  const V vc = broadcast<V>(c);
  const V vr = broadcast<V>(root_c);
  int k = 0;
  for (; k + width<V> <= grid_size; k += width<V>) {
    store(&h[k], load<V>(&h[k]) * vc);
    const V s = load<V>(&sm[k]) * vr;
    store(&sm[k], s);
    store(&m[k], s * s);
    store(&x[k], load<V>(&x[k]) * vr);
    store(&y[k], load<V>(&y[k]) * vr);
  }
  for (; k < grid_size; ++k) {
    h[k] *= c;
    sm[k] *= root_c;
    m[k] = sm[k] * sm[k];
    x[k] *= root_c;
    y[k] *= root_c;
  }
}
void scale_grid_baseline(solver_state& s, double c, double root_c) {
  scale_grid_lanes<lanes::v2>(s, c, root_c);
}
QF_AVX2_KERNEL void scale_grid_avx2(solver_state& s, double c, double root_c) {
  scale_grid_lanes<lanes::v4>(s, c, root_c);
}

}  // namespace

void set_normalization_parameters(solver_state& s) {
  s.normalized_flow = 0;
  s.area_target = 0;
  s.log_scale = 0;
  s.t_real = 0;
  s.tau = 0;
  s.clock_area = 0;
}

void start_normalization(solver_state& s) {
  s.area_target = metric_area(s);
  s.clock_area = s.area_target;
  s.log_scale = 0;
  s.t_real = 0;
  s.tau = 0;
}

void set_normalized_flow(solver_state& s, bool on) {
  if (on) {
    s.area_target = metric_area(s);
    s.clock_area = s.area_target;
  }
  s.normalized_flow = on ? 1 : 0;
}

void after_accepted_command(solver_state& s) {
  // NOTE: the state is the unnormalized metric times C = exp(log_scale). Under g -> C g the flow
  // runs C times slower (C g(t / C) is a solution), so the command's 4 dt of the scaled metric is
  // 4 dt / C of the unnormalized one. The normalized time is d tau = d t_real * 4 pi / A_real,
  // and A_real = A / C, so the factor cancels: d tau = 4 dt * 4 pi / A with the area of the
  // metric at hand. Both use the state before this command (its C and its area).
  const double step_time = 4 * s.dt;
  s.t_real += step_time * exact_exp(-s.log_scale);
  s.tau += step_time * 4 * pi / s.clock_area;

  const double a = area_after_step(s);
  if (s.normalized_flow == 0) {
    s.clock_area = a;
    return;
  }
  // NOTE: scaling h and m by c multiplies every length by sqrt(c): sm, the radius of the
  // parallels, the profile x, y (make_xy integrates sqrt(h - sm'^2) dphi and sm' scales like
  // sqrt(h)) and the parallels' arc lengths. The profile is therefore scaled rather than rebuilt:
  // the same curve to rounding, and make_xy's verdict cannot change under a positive factor.
  // The curvature scales by 1 / c, so the flow's shape is untouched; only its size is kept.
  // m is rebuilt as sm^2, as the filter leaves it, rather than multiplied by c: the same value
  // to rounding, and m == sm * sm stays exact.
  const double c = s.area_target / a;
  const double root_c = std::sqrt(c);
  if (solver_vector_path == vector_path::avx2) {
    scale_grid_avx2(s, c, root_c);
  } else {
    scale_grid_baseline(s, c, root_c);
  }
  for (int j = 0; j < n_parallels; ++j) {
    if (s.para_l[j] != -1) {
      s.para_l[j] *= root_c;
    }
  }
  s.log_scale += exact_log(c);
  s.clock_area = s.area_target;
}

void set_normalization_parameters() {
  set_normalization_parameters(window_state());
}
void start_normalization() {
  start_normalization(window_state());
}
void set_normalized_flow(bool on) {
  set_normalized_flow(window_state(), on);
}
void after_accepted_command() {
  after_accepted_command(window_state());
}

}  // namespace qf
