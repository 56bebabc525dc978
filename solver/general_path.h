// The general forms of the solver's routines, for a metric that need not be symmetric about the
// equator (lopsided = 1, solver/metric_state.h). The symmetric forms work on the northern half
// and mirror it; these work on the whole meridian, pole to pole, and treat each pole by itself.
// step(), filter() and rescale() take them when lopsided = 1, so callers never name them; the
// tests and the benchmarks do.
#pragma once

namespace qf {

// The floor of h in both filters: the least value h takes after a filter (NaN becomes it too).
inline constexpr double h_floor = 1e-6;

// Largest number of modes the general filter keeps; a larger n_fft is taken as this one.
inline constexpr int max_general_modes = 50;

// The general spectral filter. With n = min(n_fft, 50):
//  - h becomes its cosine series over [0, pi] with every mode j = 0 .. n - 1 (coefficients by
//    the trapezoid rule over k = 1 .. 799), the upper modes j > n / 2 damped as in filter(), the
//    health test of filter() applied to them, floored at h_floor (NaN included), at k = 0 .. 800;
//  - sm becomes its sine series with every mode l = 1 .. n - 1, upper modes damped as in
//    filter(), its magnitude taken, and then, with do_deriv_adj = 1, multiplied by
//    1 + a / (e_N + 1) + b / (e_S + 1), e_N = k (k / 500) / n and e_S the same of 800 - k, with
//    a, b chosen so that the slope at each pole is sqrt(h) there: d sm / d phi = sqrt(h[1]) at
//    k = 1 and -sqrt(h[799]) at k = 799;
//  - sm = 0 at both poles, the ghosts by reflection (sm[0] = sm[2], sm[800] = sm[798]), m = sm^2.
// Reads h and sm at 1..799, n_fft, do_deriv_adj, tm; writes h, sm, m, tmp at 0..800. May set
// still_ok = 0, never sets it to 1. Allocates nothing; the tables of cosines and sines are filled
// on the first call.
void filter_general();  // on window_state()
// The same on the state `s` (N points: 0 .. N - 1, modes up to grid_general_modes(N)).
struct solver_state;
void filter_general(solver_state& s);

// The first half of the general rescale(): sh = sqrt(h) at 0..800 and the length of the meridian,
// the trapezoid integral of sqrt(h) over [0, pi] (k = 1 .. 799). Reads h; writes sh.
double general_meridian_length();  // on window_state()
double general_meridian_length(solver_state& s);

}  // namespace qf
