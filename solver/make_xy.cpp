// The embedding of the profile. The numbers are those of the direct form
// (solver/reference/embedding_direct.cpp) bit for bit, and so is what x and y hold when the
// embedding gives up part way. What differs is how the work is laid out:
//
//  - the three estimates of the growth of x at a point are independent of those at every other
//    point: they are computed several points at a time in vector lanes (two, or four where the
//    processor has AVX2, see solver/vector_path.h), together with the test for a NaN and the
//    search for the first point that cannot be embedded;
//  - only their running sum is a chain from one point to the next. It is added up in the same
//    loop, in the order of the direct form, so that the processor works on the square roots and
//    divisions of the next points while the additions wait for one another;
//  - the sum goes to scratch first, since nothing may reach x before the whole profile is known
//    to be free of NaN; the pass that moves it to x centres it at the same time.
#include <cmath>

#include "solver/metric_state.h"
#include "solver/vector_lanes.h"
#include "solver/vector_path.h"

#pragma GCC diagnostic ignored "-Wpsabi"  // see solver/vector_lanes.h: no v4 crosses a call

namespace qf {

namespace {

using lanes::any;
using lanes::broadcast;
using lanes::load;
using lanes::root;
using lanes::store;
using lanes::v2;
using lanes::v4;
using lanes::width;

// The running sum x[i - 1] + 0.25 a1 + 0.5 a2 + 0.25 a3 from x[1] = 0 on, at i = 1 .. 799: the
// uncentred x (scratch of make_xy()).

// What the first pass found.
struct survey {
  bool nan_seen;      // a NaN in m, h or sm at 2 .. 799
  int first_failure;  // the first point 2 .. 799 that cannot be embedded, or grid_size for none
};

// One sample of sqrt(h - sm'^2) * dphi. A negative (or NaN) argument means the profile is locally
// steeper than the meridian is long; it contributes nothing rather than a NaN.
template <typename V>
[[gnu::always_inline]] inline V arc_sample(V v, double inv_dphi) {
  const V zero = broadcast<V>(0.0);
  return v >= zero ? root(v) / inv_dphi : zero;
}
[[gnu::always_inline]] inline double arc_sample(double v, double inv_dphi) {
  return v >= 0 ? std::sqrt(v) / inv_dphi : 0;
}

// The points i .. i + width<T> - 1 (T a vector, or double for one point): their estimates, their
// part of the running sum (continued from `sum`, which it updates), NaN and failure.
// The arrays the survey reads and writes, hoisted out of the state: running_x is written, so
// nothing the loop reads (the spacing, the counts) may live where a store could reach it.
struct survey_arrays {
  const double* __restrict h;
  const double* __restrict m;
  const double* __restrict sm;
  double* __restrict running_x;
  double inv_dphi;
  int points;
};

template <typename T>
[[gnu::always_inline]] inline void survey_points(const survey_arrays& a, int i, double& sum,
                                                 survey& found) {
  const double inv_dphi = a.inv_dphi;
  const double* __restrict h = a.h;
  const double* __restrict m = a.m;
  const double* __restrict sm = a.sm;
  double* __restrict running_x = a.running_x;
  const int grid_size = a.points;
  const auto at = [](const double* v, int k) {
    if constexpr (sizeof(T) == sizeof(double)) {
      return v[k];
    } else {
      return load<T>(v + k);
    }
  };
  const T h_0 = at(h, i);
  const T h_m1 = at(h, i - 1);
  const T m_0 = at(m, i);
  const T sm_0 = at(sm, i);
  const T sm_m1 = at(sm, i - 1);
  const T sm_p1 = at(sm, i + 1);
  // NOTE: moving dphi along the meridian covers sqrt(h) dphi, of which (sm') dphi goes into the
  // radius; the rest, sqrt(h - sm'^2) dphi, is the growth of the axial coordinate. Three
  // estimates of it are blended 1/4, 1/2, 1/4.
  const T d1 = (sm_0 - sm_m1) * inv_dphi;
  const T d3 = 0.5 * (sm_p1 - sm_m1) * inv_dphi;
  const T a1 = arc_sample(h_m1 - d1 * d1, inv_dphi);
  const T a2 = arc_sample(0.5 * (h_m1 + h_0) - d1 * d1, inv_dphi);
  const T a3 = arc_sample(h_0 - d3 * d3, inv_dphi);
  const T quarter_a1 = 0.25 * a1;
  const T half_a2 = 0.5 * a2;
  const T quarter_a3 = 0.25 * a3;
  // The profile fails at the first point where m < -0.1 or where all three estimates vanish.
  if constexpr (sizeof(T) == sizeof(double)) {
    found.nan_seen = found.nan_seen || std::isnan(h_0) || std::isnan(m_0) || std::isnan(sm_0);
    sum = sum + quarter_a1 + half_a2 + quarter_a3;
    running_x[i] = sum;
    const bool fails = m_0 < -0.1 || (a1 == 0 && a2 == 0 && a3 == 0);
    if (fails && found.first_failure == grid_size) {
      found.first_failure = i;
    }
  } else {
    const T zero = broadcast<T>(0.0);
    // A lane that compares unequal to itself holds a NaN (the vector form of std::isnan).
    // NOLINTNEXTLINE(misc-redundant-expression)
    found.nan_seen = found.nan_seen || any((h_0 != h_0) | (m_0 != m_0) | (sm_0 != sm_0));
    for (int q = 0; q < width<T>; ++q) {
      sum = sum + quarter_a1[q] + half_a2[q] + quarter_a3[q];
      running_x[i + q] = sum;
    }
    const auto fails = (m_0 < broadcast<T>(-0.1)) | ((a1 == zero) & (a2 == zero) & (a3 == zero));
    if (any(fails) && found.first_failure == grid_size) {
      int q = 0;
      while (fails[q] == 0) {
        ++q;
      }
      found.first_failure = i + q;
    }
  }
}

template <typename V>
[[gnu::always_inline]] inline survey survey_profile_lanes(solver_state& s) {
  const survey_arrays a{s.h.data(),         s.m.data(), s.sm.data(),
                        s.running_x.data(), s.inv_dphi, s.points};
  const int south_pole = s.south_pole;
  survey found{false, a.points};
  double sum = 0;
  a.running_x[1] = 0;
  int i = 2;
  for (; i + width<V> - 1 <= south_pole; i += width<V>) {
    survey_points<V>(a, i, sum, found);
  }
  for (; i <= south_pole; ++i) {
    survey_points<double>(a, i, sum, found);
  }
  return found;
}

survey survey_profile_baseline(solver_state& s) {
  return survey_profile_lanes<v2>(s);
}
QF_AVX2_KERNEL survey survey_profile_avx2(solver_state& s) {
  return survey_profile_lanes<v4>(s);
}

bool is_nan(double v) {
  return v != v;
}

}  // namespace

int make_xy(solver_state& s) {
  grid_vector& x = s.x;
  grid_vector& y = s.y;
  const grid_vector& h = s.h;
  const grid_vector& m = s.m;
  const grid_vector& sm = s.sm;
  const grid_vector& running_x = s.running_x;
  const int south_pole = s.south_pole;
  const int last = s.points - 1;
  y[1] = 0;
  x[1] = 0;
  const survey found =
      solver_vector_path == vector_path::avx2 ? survey_profile_avx2(s) : survey_profile_baseline(s);
  // A NaN anywhere: nothing but x[1], y[1] is written.
  if (found.nan_seen) {
    return 0;
  }
  for (const int k : {0, 1, last}) {
    if (is_nan(m[k]) || is_nan(h[k]) || is_nan(sm[k])) {
      return 0;
    }
  }

  // A point that cannot be embedded: x and y up to the point before it, and y there too unless
  // m < -0.1 stopped the embedding.
  if (found.first_failure <= south_pole) {
    const int f = found.first_failure;
    for (int i = 2; i < f; ++i) {
      y[i] = m[i] >= 0 ? sm[i] : 0;
      x[i] = running_x[i];
    }
    if (!(m[f] < -0.1)) {
      y[f] = m[f] >= 0 ? sm[f] : 0;
    }
    return 0;
  }

  // NOTE: centred on the axis: x runs from -L/2 at the pole k = 1 to +L/2 at k = 799.
  const double length = running_x[south_pole];
  const v2 half_length = broadcast(length / 2);
  const v2 zero = broadcast(0.0);
  {
    // Raw pointers: a vector store may alias anything, the arrays' own pointers included.
    double* __restrict xp = x.data();
    double* __restrict yp = y.data();
    const double* __restrict rp = running_x.data();
    const double* __restrict mp = m.data();
    const double* __restrict smp = sm.data();
    for (int j = 1; j + 1 < south_pole; j += 2) {
      store(xp + j, load(rp + j) - half_length);
      const v2 m_j = load(mp + j);
      store(yp + j, m_j >= zero ? load(smp + j) : zero);
    }
  }
  y[1] = 0;
  x[south_pole] = length / 2;
  y[south_pole] = m[south_pole] >= 0 ? sm[south_pole] : 0;
  y[0] = y[1];
  y[last] = y[south_pole];
  x[0] = x[1];
  x[last] = x[south_pole];
  return s.still_ok != 0 ? 1 : 0;
}

}  // namespace qf
