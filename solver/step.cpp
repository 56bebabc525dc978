// One step of the Ricci flow: four explicit substeps, each followed by the spectral filter, then
// the reparametrisation by arc length. The numbers are those of the direct-call form
// (solver/reference/direct.cpp) bit for bit, in every array the step leaves behind. What differs
// is only how the work is laid out:
//
//  - two neighbouring grid points advance side by side in the lanes of a vector (GCC vector
//    extensions: element-wise IEEE arithmetic, each lane rounded as the scalar operation is);
//  - the choice among the four derivative estimates is made with masks, without branches;
//  - the estimates of h' and m' are gathered first, one kind at a time over the whole range, and
//    the estimate of sm'' and the update follow in a pass of their own: every point is
//    independent of the others, and short loop bodies let the processor overlap many points,
//    where one long chain of divisions per point would keep it waiting;
//  - the first three substeps stop at the equator (see step() below);
//  - the interior loops exist twice, for two doubles per vector (every x86-64 processor) and for
//    four (AVX2, taken where the processor has it, see solver/vector_path.h).
//
// Every formula keeps the operations and their order of the direct form.
#include <cmath>

#include "solver/metric_state.h"
#include "solver/pole_curvature.h"
#include "solver/step_parts.h"
#include "solver/vector_lanes.h"
#include "solver/vector_path.h"

#pragma GCC diagnostic ignored "-Wpsabi"  // see solver/vector_lanes.h: no v4 crosses a call

namespace qf {

namespace {

using lanes::load;
using lanes::magnitude;
using lanes::root;
using lanes::store;
using lanes::v2;
using lanes::v4;
using lanes::width;

// |a|: the sign bit cleared, as fabs does (also for a NaN); the scalar twin of lanes::magnitude.
[[gnu::always_inline]] inline double magnitude(double a) {
  return std::fabs(a);
}

// a < b ? x : y, element by element; a comparison with a NaN is false.
[[gnu::always_inline]] inline double pick_if_less(double a, double b, double x, double y) {
  return a < b ? x : y;
}
template <typename V>
[[gnu::always_inline]] inline V pick_if_less(V a, V b, V x, V y) {
  return a < b ? x : y;
}

// NOTE: the derivative of least magnitude among A - Q, W - Q, A and W. Strict comparisons, so on
// a tie W - Q is preferred to A - Q, and the value chosen stays against A and against W; a NaN
// in A - Q or W - Q makes W - Q current, and a NaN current stays.
template <typename T>
[[gnu::always_inline]] inline T least_estimate(T a, T w, T q) {
  T current = pick_if_less(magnitude(a - q), magnitude(w - q), a - q, w - q);
  current = pick_if_less(magnitude(a), magnitude(current), a, current);
  current = pick_if_less(magnitude(w), magnitude(current), w, current);
  return current;
}

// The limited estimate of a first derivative from f at l - 2, l - 1, l + 1, l + 2: A the plain
// central difference, W the wide one, Q the third difference times S, times 0.5, divided by 6.0.
template <typename T>
[[gnu::always_inline]] inline T limited_first(T f_m2, T f_m1, T f_p1, T f_p2, double s) {
  return least_estimate(0.5 * s * (f_p1 - f_m1), 0.25 * s * (f_p2 - f_m2),
                        (f_p2 - 2 * f_p1 + 2 * f_m1 - f_m2) * s * 0.5 / 6.0);
}

// The limited estimate of a second derivative from l - 2 .. l + 2; Q is one eighth of the fourth
// difference (times S^2).
template <typename T>
[[gnu::always_inline]] inline T limited_second(T f_m2, T f_m1, T f_0, T f_p1, T f_p2, double s) {
  const double s2 = s * s;
  return least_estimate(s2 * (f_p1 - 2 * f_0 + f_m1), 0.25 * s2 * (f_p2 - 2 * f_0 + f_m2),
                        0.125 * s2 * (f_p2 - 4 * f_p1 + 6 * f_0 - 4 * f_m1 + f_m2));
}

// d[l] = f' at l = 2 .. last (last <= N - 3, whole = N - 3): plain at 2 and N - 3, limited at
// 3 .. N - 4; V vectors of points at a time. s = 1 / dphi.
template <typename V>
[[gnu::always_inline]] inline void first_derivative(const double* f, double* d, int last, int whole,
                                                    double s) {
  d[2] = 0.5 * s * (f[3] - f[1]);
  const int last_limited = last < whole - 1 ? last : whole - 1;
  int l = 3;
  for (; l + width<V> - 1 <= last_limited; l += width<V>) {
    store(&d[l], limited_first(load<V>(&f[l - 2]), load<V>(&f[l - 1]), load<V>(&f[l + 1]),
                               load<V>(&f[l + 2]), s));
  }
  for (; l <= last_limited; ++l) {
    d[l] = limited_first(f[l - 2], f[l - 1], f[l + 1], f[l + 2], s);
  }
  if (last == whole) {
    d[whole] = 0.5 * s * (f[whole + 1] - f[whole - 1]);
  }
}

// E = 2 dt K h at l, with K h = -sm''/sm + m' h' / (4 m h); then the new h and m.
template <typename T>
[[gnu::always_inline]] inline void new_values(T h_0, T m_0, T sm_0, T hp, T mp, T smpp, double v,
                                              T& nh_0, T& nm_0) {
  const T e = v * (-smpp / sm_0 + ((mp / m_0) * 0.25 * hp) / h_0);
  nh_0 = h_0 - e;
  nm_0 = m_0 - e * m_0 / h_0;
}

// The interior of a substep, 2 .. last (see substep() below), V vectors of points at a time:
// the estimates of h' and m', then sm'' and the update. v = 2 dt.
template <typename V>
[[gnu::always_inline]] inline void advance_interior_lanes(solver_state& st, int last, double v) {
  const double s = st.inv_dphi;
  const double s2 = s * s;
  const int w = st.intervals;  // the last interior point, N - 3
  const bool whole = last == w;
  double* const h = st.h.data();
  double* const m = st.m.data();
  const double* const sm = st.sm.data();
  double* const nh = st.nh.data();
  double* const nm = st.nm.data();
  double* const dh = st.dh.data();
  double* const dm = st.dm.data();
  first_derivative<V>(h, dh, last, w, s);
  first_derivative<V>(m, dm, last, w, s);

  // sm'' and the update in one pass: the update reads only h, m, sm at l itself and the
  // estimates, and the pass reads no h or m, so h and m may take their new values in place.
  {
    const double smpp = s2 * (sm[3] - 2 * sm[2] + sm[1]);
    new_values(h[2], m[2], sm[2], dh[2], dm[2], smpp, v, nh[2], nm[2]);
    h[2] = nh[2];
    m[2] = nm[2];
  }
  const int last_limited = last < w - 1 ? last : w - 1;
  int l = 3;
  for (; l + width<V> - 1 <= last_limited; l += width<V>) {
    const V smpp = limited_second(load<V>(&sm[l - 2]), load<V>(&sm[l - 1]), load<V>(&sm[l]),
                                  load<V>(&sm[l + 1]), load<V>(&sm[l + 2]), s);
    V nh_l;
    V nm_l;
    new_values(load<V>(&h[l]), load<V>(&m[l]), load<V>(&sm[l]), load<V>(&dh[l]), load<V>(&dm[l]),
               smpp, v, nh_l, nm_l);
    store(&nh[l], nh_l);
    store(&nm[l], nm_l);
    store(&h[l], nh_l);
    store(&m[l], nm_l);
  }
  for (; l <= last_limited; ++l) {
    const double smpp = limited_second(sm[l - 2], sm[l - 1], sm[l], sm[l + 1], sm[l + 2], s);
    new_values(h[l], m[l], sm[l], dh[l], dm[l], smpp, v, nh[l], nm[l]);
    h[l] = nh[l];
    m[l] = nm[l];
  }
  if (whole) {
    const double smpp = s2 * (sm[w + 1] - 2 * sm[w] + sm[w - 1]);
    new_values(h[w], m[w], sm[w], dh[w], dm[w], smpp, v, nh[w], nm[w]);
    h[w] = nh[w];
    m[w] = nm[w];
  }
}

// sm[i] = sqrt(m[i]) for i = 0 .. last, V vectors of points at a time.
template <typename V>
[[gnu::always_inline]] inline void take_roots_lanes(solver_state& st, int last) {
  double* const sm = st.sm.data();
  const double* const m = st.m.data();
  int i = 0;
  for (; i + width<V> - 1 <= last; i += width<V>) {
    store(&sm[i], root(load<V>(&m[i])));
  }
  for (; i <= last; ++i) {
    sm[i] = std::sqrt(m[i]);
  }
}

void advance_interior_baseline(solver_state& st, int last, double v) {
  advance_interior_lanes<v2>(st, last, v);
}
QF_AVX2_KERNEL void advance_interior_avx2(solver_state& st, int last, double v) {
  advance_interior_lanes<v4>(st, last, v);
}
void take_roots_baseline(solver_state& st, int last) {
  take_roots_lanes<v2>(st, last);
}
QF_AVX2_KERNEL void take_roots_avx2(solver_state& st, int last) {
  take_roots_lanes<v4>(st, last);
}

void advance_interior(solver_state& st, int last, double v) {
  if (solver_vector_path == vector_path::avx2) {
    advance_interior_avx2(st, last, v);
  } else {
    advance_interior_baseline(st, last, v);
  }
}
void take_roots(solver_state& st, int last) {
  if (solver_vector_path == vector_path::avx2) {
    take_roots_avx2(st, last);
  } else {
    take_roots_baseline(st, last);
  }
}

}  // namespace

// One explicit substep at the north pole and the interior points 2 .. last; last = 798 is the
// whole grid, last = 400 the northern half up to the equator (the south pole and the points
// beyond `last` then keep their old values). Within the substep every new value comes from the
// values it started with: h' and m' are estimated everywhere before any h or m changes, sm'' is
// estimated from sm, which changes only at the very end, and the estimates at 2 .. 400 read the
// old values up to index 402.
void substep(solver_state& st, int last) {
  grid_vector& h = st.h;
  grid_vector& m = st.m;
  grid_vector& nh = st.nh;
  grid_vector& nm = st.nm;
  const int w = st.intervals;
  const int south = st.south_pole;
  const double v = 2 * st.dt;
  const bool whole = last == w;

  // Poles: K h from the second difference of h across the pole and the one-sided combination
  // of m that rests on m = 0 there.
  nm[1] = 0;
  nh[1] = h[1] - v * pole_curvature_h(st, north_pole);
  if (whole) {
    nm[south] = 0;
    nh[south] = h[south] - v * pole_curvature_h(st, south);
  }

  advance_interior(st, last, v);

  // Poles and ghosts, mirrored evenly; sm = sqrt(m).
  h[1] = nh[1];
  m[1] = nm[1];
  h[0] = h[2];
  m[0] = m[2];
  int last_sqrt = last;
  if (whole) {
    h[south] = nh[south];
    m[south] = nm[south];
    h[south + 1] = h[w];
    m[south + 1] = m[w];
    last_sqrt = south + 1;
  }
  take_roots(st, last_sqrt);
}
void substep(int last) {
  substep(window_state(), last);
}

// NOTE: the filter reads h and sm only from the pole to the equator (indices 1 .. 400) and
// rebuilds all three arrays everywhere, the southern half as the mirror image of the northern
// one. So of a substep that a filter follows, only the new values at 0 .. 400 are ever read,
// and they depend on the old values up to index 402 only. The first three substeps therefore
// stop at the equator; the fourth covers the whole grid, so that nh and nm are left exactly as
// the direct form leaves them. Every array the step writes ends bit for bit as in step_direct().
// A lopsided metric has no mirror image to rebuild the south from: every substep covers the whole
// grid. (Indices of the default grid; on N points the equator is (N - 1) / 2, the whole N - 3.)
void step(solver_state& st) {
  const int early_last = st.lopsided != 0 ? st.intervals : st.equator;
  for (int n = 0; n < 4; ++n) {
    substep(st, n < 3 ? early_last : st.intervals);
    filter(st);
  }
  rescale(st);
}

}  // namespace qf
