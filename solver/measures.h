// Quantities of the current metric: the batch tool's columns and the window's info overlay are
// both computed here, so that they agree bit for bit. All read the program-wide solver state
// (solver/metric_state.h) and change nothing.
#pragma once

namespace qf {

// Each measure exists twice: on a given state (at its grid) and, without it, on window_state().
struct solver_state;

// The area of the surface is metric_area() (solver/normalize.h): the normalized flow keeps it,
// and the table reports the same number.

// Length of the meridian from pole to pole, the trapezoid integral of sqrt(h) over [0, pi].
// Reads h at 1..799. pi on the round unit sphere.
double meridian();
double meridian(const solver_state& s);

// Extremes of the Gaussian curvature over the grid points 1..799.
struct curvature_range {
  double k_min;
  double k_max;
};

// Gaussian curvature K at grid index k (1..799) from the same difference quotients the flow
// step uses: in the interior (2..798) its plain estimates,
//   K h = -sm''/sm + (m'/m) h' / 4,
// and at the poles its pole expressions P_1 / h[1] and P_799 / h[799]. Reads h, m, sm at
// k-1..k+1 (at the poles also m two and three cells in).
double gaussian_curvature(int k);
double gaussian_curvature(const solver_state& s, int k);

// Smallest and largest gaussian_curvature(k) for k = 1..799. A NaN anywhere gives NaN in both.
curvature_range curvature_extremes();
curvature_range curvature_extremes(const solver_state& s);

// (k_max - k_min) * area / (4 pi): the spread of the curvature against its mean 4 pi / area
// (Gauss-Bonnet). 0 on a round sphere, independent of the scale of the metric.
double roundness(const curvature_range& range, double surface_area);

// t + area / (8 pi): under the exact flow the area falls at 8 pi per unit of flow time
// (dA/dt = -2 * integral of K dA = -8 pi), so this is when the surface would vanish.
double extinction_time(double t, double surface_area);

// The same prediction for a state that stands for a rescaled flow (solver/normalize.h): the
// metric held is the unnormalized flow's times C = exp(log_scale), at that flow's time t_real,
// so the unnormalized surface has the area A exp(-log_scale) and vanishes at
//   t_real + A exp(-log_scale) / (8 pi),
// which is constant along an exact flow however the state was rescaled (t + A / (8 pi) of the
// rescaled state is not: under the normalized flow A stays while t runs). With log_scale = 0
// it is extinction_time(t_real, surface_area) bit for bit.
double real_extinction_time(double t_real, double surface_area, double log_scale);

// The table's t_extinct of a state after flow time t (reads its normalized_flow, log_scale and
// t_real, solver/normalize.h): extinction_time(t, surface_area) while the state
// has never been rescaled (the plain flow, whose t is the t_real of its clock), otherwise
// real_extinction_time(t_real, surface_area, log_scale).
double state_extinction_time(double t, double surface_area);
double state_extinction_time(const solver_state& s, double t, double surface_area);

// 4 pi / area: the mean of the Gaussian curvature over the surface, since its integral is 4 pi
// (Gauss-Bonnet); the curvature of the round sphere of the same area.
double mean_curvature(double surface_area);

// The total curvature, the integral of K dA over the surface: 2 pi times the trapezoid integral
// of gaussian_curvature(k) sqrt(h[k]) sm[k] over k = 1 .. 799 (the pole terms vanish with sm).
// Gauss-Bonnet makes it 4 pi for every metric on the sphere, at every moment of the flow; the
// grid's value departs from 4 pi by the discretisation error of the curvature at the poles.
// Reads h, m, sm at 0..800.
double total_curvature();
double total_curvature(const solver_state& s);

// Hamilton's entropy of the surface, the integral of R log(R A) dA with R = 2 K the scalar
// curvature and A = surface_area, by the same trapezoid rule as total_curvature(). It is defined
// only while K > 0 at every grid point 1 .. 799; otherwise (or with a NaN) the result is NaN.
// Unchanged by a rescaling of the metric (R A and R dA are), 8 pi log(8 pi) on a round sphere, and
// under the normalized flow it never increases. Reads h, m, sm at 0..800.
double entropy(double surface_area);
double entropy(const solver_state& s, double surface_area);

// The curvature's measures of one state at once: the extremes, the total curvature and the
// entropy, each bit for bit as curvature_extremes(), total_curvature() and entropy(surface_area)
// give it, with the curvature computed once per grid point (the table's row takes all four).
struct curvature_summary {
  curvature_range range;
  double total;
  double entropy;
};
curvature_summary curvature_measures(double surface_area);
curvature_summary curvature_measures(const solver_state& s, double surface_area);

}  // namespace qf
