// The general spectral filter: the filter of a metric without the equator's symmetry. The
// symmetric filter keeps the even cosine modes of h and the odd sine modes of sm, the only ones a
// metric symmetric about the equator has, and sums over the northern half; here every mode is
// kept and the sums run over the whole meridian. Mode by mode the damping and the health test are
// those of filter(), so a symmetric metric filtered here comes out as filter() leaves it, to
// rounding.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "solver/exact_math.h"
#include "solver/general_path.h"
#include "solver/metric_state.h"
#include "solver/vector_lanes.h"
#include "solver/vector_path.h"

#pragma GCC diagnostic ignored "-Wpsabi"  // see solver/vector_lanes.h: no v4 crosses a call

namespace qf {

namespace {

using lanes::broadcast;
using lanes::load;
using lanes::store;
using lanes::v2;
using lanes::v4;
using lanes::width;

// Every mode of the cosine and the sine series, padded to whole groups of the sums below (13
// vectors of four); the sample tables are laid out sample-major, the mode tables mode-major and
// padded to whole synthesis blocks.
constexpr int sum_group = 13 * 4;
constexpr int synth_block = 24;

}  // namespace

struct general_tables {
  int n_modes = 0;   // grid_general_modes(N)
  int mode_pad = 0;  // n_modes padded to whole sum groups
  int points = 0;    // N
  int n_synth_blocks = 0;
  int synth_pad = 0;
  // sample_cos[k][j] = cos((k - 1) j dphi), sample_sin likewise, k = 0 .. N - 1 (row stride
  // mode_pad); mode_cos[j][k], mode_sin[j][k] the same values mode by mode (row stride synth_pad).
  aligned_doubles sample_cos, sample_sin, mode_cos, mode_sin;
  [[nodiscard]] const double* sample_row(const aligned_doubles& t, int k) const {
    return t.data() + static_cast<std::size_t>(k) * mode_pad;
  }
  [[nodiscard]] const double* mode_row(const aligned_doubles& t, int j) const {
    return t.data() + static_cast<std::size_t>(j) * synth_pad;
  }
};

namespace {

const general_tables& tables(solver_state& s) {
  if (s.tables.general != nullptr) {
    return *s.tables.general;
  }
  auto* t = new general_tables;  // NOLINT(cppcoreguidelines-owning-memory)
  s.tables.general = t;
  const int grid = s.points;
  const double d = s.dphi;
  t->points = grid;
  t->n_modes = grid_general_modes(grid);
  t->mode_pad = (t->n_modes + sum_group - 1) / sum_group * sum_group;
  t->n_synth_blocks = (grid + synth_block - 1) / synth_block;
  t->synth_pad = t->n_synth_blocks * synth_block;
  const auto samples = static_cast<std::size_t>(grid) * t->mode_pad;
  const auto modes = static_cast<std::size_t>(t->n_modes) * t->synth_pad;
  t->sample_cos.assign(samples, 0.0);
  t->sample_sin.assign(samples, 0.0);
  t->mode_cos.assign(modes, 0.0);
  t->mode_sin.assign(modes, 0.0);
  for (int k = 0; k < grid; ++k) {
    for (int j = 0; j < t->n_modes; ++j) {
      const double c = exact_cos((k - 1) * j * d);
      const double sn = exact_sin((k - 1) * j * d);
      t->sample_cos[static_cast<std::size_t>(k) * t->mode_pad + j] = c;
      t->sample_sin[static_cast<std::size_t>(k) * t->mode_pad + j] = sn;
      t->mode_cos[static_cast<std::size_t>(j) * t->synth_pad + k] = c;
      t->mode_sin[static_cast<std::size_t>(j) * t->synth_pad + k] = sn;
    }
  }
  return *t;
}

// w_i = 1 / (e_i + 1), e_i = i (i / b) / n with b = grid_blend_width(N), for the n last asked.
const grid_vector& weights_for(solver_state& s, int n) {
  if (s.weights_n != n) {
    const double b = grid_blend_width(s.points);
    for (int i = 0; i < s.points; ++i) {
      s.general_weight[i] = 1 / (i * (i / b) / n + 1);
    }
    s.weights_n = n;
  }
  return s.general_weight;
}

double tenfold_damping(double w) {
  if (w > 0.001) {
    w = 0.1 * w;
  }
  if (w > 0.01) {
    w = 0.1 * w;
  }
  return w;
}

// sums[j] = f[1] t[1][j] / 2 + f[2] t[2][j] + ... + f[798] t[798][j] + f[799] t[799][j] / 2 for
// every j < mode_pad: the trapezoid sums over the whole meridian, the modes side by side in the
// lanes of V, each sum added sample by sample from the north pole on.
template <typename V>
[[gnu::always_inline]] inline void trapezoid_sums_lanes(const general_tables& tab, const double* f,
                                                        const aligned_doubles& t, int south_pole,
                                                        double* sums) {
  constexpr int w = width<V>;
  // NOTE: 13 vectors of accumulators at a time, which the sixteen vector registers hold; the
  // two-lane path takes the modes in two groups, each in a walk of its own over the samples.
  constexpr int group = 13;
  static_assert(sum_group % (group * w) == 0);
  for (int g = 0; g < tab.mode_pad; g += group * w) {
    V acc[group];
#pragma GCC unroll 16
    for (int q = 0; q < group; ++q) {
      acc[q] = broadcast<V>(0.0);
    }
    for (int k = north_pole; k <= south_pole; ++k) {
      const V fk = broadcast<V>(k == north_pole || k == south_pole ? 0.5 * f[k] : f[k]);
      const double* row = tab.sample_row(t, k) + g;
#pragma GCC unroll 16
      for (int q = 0; q < group; ++q) {
        acc[q] = acc[q] + fk * load<V>(row + w * q);
      }
    }
#pragma GCC unroll 16
    for (int q = 0; q < group; ++q) {
      store(sums + g + w * q, acc[q]);
    }
  }
}

// out[k] = sum over j < count of c[j] t[j][k], added in the order of j, for k = 0 .. N - 1.
template <typename V>
[[gnu::always_inline]] inline void synthesis_lanes(const general_tables& tab,
                                                   const aligned_doubles& t, const double* c,
                                                   int count, double* out) {
  constexpr int w = width<V>;
  constexpr int vecs = synth_block / w;
  const int grid = tab.points;
  for (int b = 0; b < tab.n_synth_blocks; ++b) {
    const int k0 = b * synth_block;
    V acc[vecs];
#pragma GCC unroll 16
    for (int q = 0; q < vecs; ++q) {
      acc[q] = broadcast<V>(0.0);
    }
    for (int j = 0; j < count; ++j) {
      const V cj = broadcast<V>(c[j]);
      const double* row = tab.mode_row(t, j) + k0;
#pragma GCC unroll 16
      for (int q = 0; q < vecs; ++q) {
        acc[q] = acc[q] + cj * load<V>(row + w * q);
      }
    }
    double block[synth_block];
#pragma GCC unroll 16
    for (int q = 0; q < vecs; ++q) {
      store(block + w * q, acc[q]);
    }
    for (int k = k0; k < k0 + synth_block && k < grid; ++k) {
      out[k] = block[k - k0];
    }
  }
}

void trapezoid_sums_baseline(const general_tables& tab, const double* f, const aligned_doubles& t,
                             int south_pole, double* sums) {
  trapezoid_sums_lanes<v2>(tab, f, t, south_pole, sums);
}
QF_AVX2_KERNEL void trapezoid_sums_avx2(const general_tables& tab, const double* f,
                                        const aligned_doubles& t, int south_pole, double* sums) {
  trapezoid_sums_lanes<v4>(tab, f, t, south_pole, sums);
}
void synthesis_baseline(const general_tables& tab, const aligned_doubles& t, const double* c,
                        int count, double* out) {
  synthesis_lanes<v2>(tab, t, c, count, out);
}
QF_AVX2_KERNEL void synthesis_avx2(const general_tables& tab, const aligned_doubles& t,
                                   const double* c, int count, double* out) {
  synthesis_lanes<v4>(tab, t, c, count, out);
}

void trapezoid_sums(const general_tables& tab, const double* f, const aligned_doubles& t,
                    int south_pole, double* sums) {
  if (solver_vector_path == vector_path::avx2) {
    trapezoid_sums_avx2(tab, f, t, south_pole, sums);
  } else {
    trapezoid_sums_baseline(tab, f, t, south_pole, sums);
  }
}
void synthesis(const general_tables& tab, const aligned_doubles& t, const double* c, int count,
               double* out) {
  if (solver_vector_path == vector_path::avx2) {
    synthesis_avx2(tab, t, c, count, out);
  } else {
    synthesis_baseline(tab, t, c, count, out);
  }
}

}  // namespace

general_tables* clone_tables(const general_tables* t) {
  return t == nullptr ? nullptr
                      : new general_tables(*t);  // NOLINT(cppcoreguidelines-owning-memory)
}
void destroy_tables(general_tables* t) {
  delete t;  // NOLINT(cppcoreguidelines-owning-memory)
}

void filter_general(solver_state& s) {
  grid_vector& h = s.h;
  grid_vector& m = s.m;
  grid_vector& sm = s.sm;
  grid_vector& tmp = s.tmp;
  const int grid_size = s.points;
  const int south_pole = s.south_pole;
  const int intervals = s.intervals;
  const general_tables& t = tables(s);
  const int n = std::clamp(s.n_fft, 1, t.n_modes);
  const int half = n / 2;
  const double h_pole = h[north_pole];
  const int health_band = filter_health_band(grid_size);

  aligned_doubles& sums = s.general_sums;
  aligned_doubles& coeffs = s.general_coeffs;
  std::fill(coeffs.begin(), coeffs.end(), 0.0);
  // Cosine series of h over [0, pi]: a_0 = S_0 / (N - 3), a_j = 2 S_j / (N - 3).
  trapezoid_sums(t, h.data(), t.sample_cos, south_pole, sums.data());
  double total = 0;
  for (int j = 0; j < n; ++j) {
    double coeff = j == 0 ? sums[j] / intervals : sums[j] * 2 / intervals;
    total += std::fabs(coeff * j);
    if (j > half) {
      // NOTE: the health test of filter(): an upper mode that carries a tenth of the running
      // sum of |a_j j|, relative to h at the pole, is the first sign of a blow-up.
      if ((coeff * j / total) / h_pole > 0.1 && j > n - health_band && s.tm > 0.001) {
        s.still_ok = 0;
      }
      coeff = coeff * (1 - std::sqrt((j - half) / (0.5 * n + 0.1)));
      coeff = tenfold_damping(coeff);
    }
    coeffs[j] = coeff;
  }
  synthesis(t, t.mode_cos, coeffs.data(), n, h.data());
  for (int k = 0; k < grid_size; ++k) {
    h[k] = h[k] > h_floor ? h[k] : h_floor;  // NaN included
  }

  // Sine series of sm over [0, pi], l = 1 .. n - 1 (the sine of mode 0 vanishes).
  trapezoid_sums(t, sm.data(), t.sample_sin, south_pole, sums.data());
  double slope_north = 0;
  double slope_south = 0;
  coeffs[0] = 0;
  for (int l = 1; l < n; ++l) {
    double coeff = sums[l] * 2 / intervals;
    if (l > half) {
      coeff = coeff * (1 - (l - half) / (0.5 * n + 0.1));
      coeff = tenfold_damping(coeff);
    }
    // d/dphi sin(l phi) is l at phi = 0 and l cos(l pi) = l (-1)^l at phi = pi.
    slope_north += coeff * l;
    slope_south += l % 2 == 0 ? coeff * l : -(coeff * l);
    coeffs[l] = coeff;
  }
  synthesis(t, t.mode_sin, coeffs.data(), n, tmp.data());

  // NOTE: the metric closes smoothly at a pole only if |d sm / d phi| = sqrt(h) there. The
  // series has slopes slope_north and slope_south; the factor f = 1 + a w_N + b w_S, with w_N and
  // w_S the pole weights counted from either pole, is made to equal kappa_N = sqrt(h[1]) /
  // slope_north at the north pole and kappa_S = -sqrt(h[S]) / slope_south at the south pole S,
  // each pole meeting its own condition whatever the other one needs. The two conditions are a
  // 2 x 2 linear system in a, b; by the symmetry of the weights its matrix is [[p, q], [q, p]].
  const grid_vector& weight = weights_for(s, n);
  double a = 0;
  double b = 0;
  if (s.do_deriv_adj == 1) {
    const double kappa_north = std::sqrt(h[north_pole]) / slope_north;
    const double kappa_south = -std::sqrt(h[south_pole]) / slope_south;
    const double p = weight[north_pole];
    const double q = weight[grid_size - 1 - north_pole];
    const double det = p * p - q * q;
    a = ((kappa_north - 1) * p - (kappa_south - 1) * q) / det;
    b = ((kappa_south - 1) * p - (kappa_north - 1) * q) / det;
  }
  for (int k = north_pole; k <= south_pole; ++k) {
    const double f = 1 + a * weight[k] + b * weight[grid_size - 1 - k];
    sm[k] = std::fabs(tmp[k]) * f;
  }
  sm[north_pole] = 0;
  sm[south_pole] = 0;
  sm[0] = sm[2];
  sm[grid_size - 1] = sm[grid_size - 3];
  for (int k = 0; k < grid_size; ++k) {
    m[k] = sm[k] * sm[k];
  }
}
void filter_general() {
  filter_general(window_state());
}

}  // namespace qf
