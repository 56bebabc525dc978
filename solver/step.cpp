// One step of the Ricci flow: four explicit substeps, each followed by the spectral filter, then
// the reparametrisation by arc length. The numbers are those of the direct-call form
// (solver/reference/direct.cpp) bit for bit; the interior of a substep is written so that two
// grid points advance side by side in the lanes of a vector (GCC vector extensions, element-wise
// IEEE arithmetic), and the choice among the four derivative estimates is made with masks instead
// of branches. Every formula keeps the operations and their order of the direct form.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "solver/metric_state.h"

namespace qf {

namespace {

using v2 = double __attribute__((vector_size(16)));
using v2_bits = std::int64_t __attribute__((vector_size(16)));

v2 load(const double* p) {
  v2 r;
  std::memcpy(&r, p, sizeof r);
  return r;
}

void store(double* p, v2 a) { std::memcpy(p, &a, sizeof a); }

// |a|: the sign bit cleared, as fabs does (also for a NaN).
double magnitude(double a) { return std::fabs(a); }
v2 magnitude(v2 a) {
  const v2_bits sign_off = {INT64_MAX, INT64_MAX};
  return reinterpret_cast<v2>(reinterpret_cast<v2_bits>(a) & sign_off);
}

// less(a, b) ? x : y with the comparison a < b, false when either is NaN.
double pick_if_less(double a, double b, double x, double y) { return a < b ? x : y; }
v2 pick_if_less(v2 a, v2 b, v2 x, v2 y) {
  const v2_bits mask = a < b;  // all ones where a < b
  return reinterpret_cast<v2>((mask & reinterpret_cast<v2_bits>(x)) |
                              (~mask & reinterpret_cast<v2_bits>(y)));
}

// NOTE: the derivative of least magnitude among A - Q, W - Q, A and W. Strict comparisons, so on
// a tie W - Q is preferred to A - Q, and the value chosen stays against A and against W; a NaN
// in A - Q or W - Q makes W - Q current, and a NaN current stays.
template <typename T>
T least_estimate(T a, T w, T q) {
  T current = pick_if_less(magnitude(a - q), magnitude(w - q), a - q, w - q);
  current = pick_if_less(magnitude(a), magnitude(current), a, current);
  current = pick_if_less(magnitude(w), magnitude(current), w, current);
  return current;
}

// The update at interior points with the limited estimates; T is double (one point) or v2 (two
// neighbouring points), f_m2 ... f_p2 the samples at l - 2 ... l + 2.
template <typename T>
struct limited_update {
  T nh;
  T nm;
};

template <typename T>
limited_update<T> limited(T h_m2, T h_m1, T h_0, T h_p1, T h_p2, T m_m2, T m_m1, T m_0, T m_p1,
                          T m_p2, T sm_m2, T sm_m1, T sm_0, T sm_p1, T sm_p2, double v) {
  constexpr double s = inv_dphi;
  constexpr double s2 = s * s;
  const T hp = least_estimate(0.5 * s * (h_p1 - h_m1), 0.25 * s * (h_p2 - h_m2),
                              (h_p2 - 2 * h_p1 + 2 * h_m1 - h_m2) * s * 0.5 / 6.0);
  const T mp = least_estimate(0.5 * s * (m_p1 - m_m1), 0.25 * s * (m_p2 - m_m2),
                              (m_p2 - 2 * m_p1 + 2 * m_m1 - m_m2) * s * 0.5 / 6.0);
  const T smpp = least_estimate(
      s2 * (sm_p1 - 2 * sm_0 + sm_m1), 0.25 * s2 * (sm_p2 - 2 * sm_0 + sm_m2),
      0.125 * s2 * (sm_p2 - 4 * sm_p1 + 6 * sm_0 - 4 * sm_m1 + sm_m2));
  // E = 2 dt K h at l, with K h = -sm''/sm + m' h' / (4 m h).
  const T e = v * (-smpp / sm_0 + ((mp / m_0) * 0.25 * hp) / h_0);
  return {h_0 - e, m_0 - e * m_0 / h_0};
}

// The update at l = 2 and l = 798, next to the poles, with the plain estimates.
void plain(int l, double v) {
  constexpr double s = inv_dphi;
  constexpr double s2 = s * s;
  const double hp = 0.5 * s * (h[l + 1] - h[l - 1]);
  const double mp = 0.5 * s * (m[l + 1] - m[l - 1]);
  const double smpp = s2 * (sm[l + 1] - 2 * sm[l] + sm[l - 1]);
  const double e = v * (-smpp / sm[l] + ((mp / m[l]) * 0.25 * hp) / h[l]);
  nh[l] = h[l] - e;
  nm[l] = m[l] - e * m[l] / h[l];
}

void limited_scalar(int l, double v) {
  const limited_update<double> u =
      limited(h[l - 2], h[l - 1], h[l], h[l + 1], h[l + 2], m[l - 2], m[l - 1], m[l], m[l + 1],
              m[l + 2], sm[l - 2], sm[l - 1], sm[l], sm[l + 1], sm[l + 2], v);
  nh[l] = u.nh;
  nm[l] = u.nm;
}

// Points l and l + 1 at once.
void limited_pair(int l, double v) {
  const limited_update<v2> u = limited(
      load(&h[l - 2]), load(&h[l - 1]), load(&h[l]), load(&h[l + 1]), load(&h[l + 2]),
      load(&m[l - 2]), load(&m[l - 1]), load(&m[l]), load(&m[l + 1]), load(&m[l + 2]),
      load(&sm[l - 2]), load(&sm[l - 1]), load(&sm[l]), load(&sm[l + 1]), load(&sm[l + 2]), v);
  store(&nh[l], u.nh);
  store(&nm[l], u.nm);
}

void substep() {
  constexpr double s = inv_dphi;
  constexpr double s2 = s * s;
  const double v = 2 * dt;

  // Poles: K h from the second difference of h across the pole and the one-sided combination
  // of m that rests on m = 0 there.
  nm[1] = 0;
  nm[799] = 0;
  const double p1 = s2 * (h[0] - 2 * h[1] + h[2]) / (2 * h[1]) -
                    0.25 * s2 * (2 * m[3] - 8 * m[2]) / (2 * m[2]);
  const double p799 = s2 * (h[800] - 2 * h[799] + h[798]) / (2 * h[799]) -
                      0.25 * s2 * (2 * m[797] - 8 * m[798]) / (2 * m[798]);
  nh[1] = h[1] - v * p1;
  nh[799] = h[799] - v * p799;

  // Interior: every new value from the values the substep started with.
  plain(2, v);
  int l = 3;
  for (; l + 1 <= 797; l += 2) {
    limited_pair(l, v);
  }
  for (; l <= 797; ++l) {
    limited_scalar(l, v);
  }
  plain(798, v);

  for (int i = 1; i <= 799; ++i) {
    h[i] = nh[i];
    m[i] = nm[i];
  }
  h[0] = h[2];
  m[0] = m[2];
  h[800] = h[798];
  m[800] = m[798];
  for (int i = 0; i < grid_size; ++i) {
    sm[i] = std::sqrt(m[i]);
  }
}

}  // namespace

void step() {
  for (int n = 0; n < 4; ++n) {
    substep();
    filter();
  }
  rescale();
}

}  // namespace qf
