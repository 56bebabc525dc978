// The general spectral filter: the filter of a metric without the equator's symmetry. The
// symmetric filter keeps the even cosine modes of h and the odd sine modes of sm, the only ones a
// metric symmetric about the equator has, and sums over the northern half; here every mode is
// kept and the sums run over the whole meridian. Mode by mode the damping and the health test are
// those of filter(), so a symmetric metric filtered here comes out as filter() leaves it, to
// rounding.
#include <algorithm>
#include <array>
#include <cmath>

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

constexpr int n_modes = max_general_modes;
// Modes padded to whole vectors of four (the padding's table entries stay 0).
constexpr int mode_pad = (n_modes + 3) / 4 * 4;
// Synthesis points k = 0 .. 800 in blocks of synth_block (a whole number of vectors of two and
// of four), padded to whole blocks.
constexpr int synth_block = 24;
constexpr int n_synth_blocks = (grid_size + synth_block - 1) / synth_block;
constexpr int synth_pad = n_synth_blocks * synth_block;

using sample_table = std::array<std::array<double, mode_pad>, grid_size>;
using mode_table = std::array<std::array<double, synth_pad>, n_modes>;

// The cosines and sines of (k - 1) j dphi for k = 0 .. 800 and j = 0 .. n_modes - 1, in two
// layouts: sample-major for the coefficient sums, where all modes advance together at one sample,
// and mode-major for the synthesis, where a block of samples advances together for one mode.
struct general_tables {
  alignas(32) sample_table sample_cos;
  alignas(32) sample_table sample_sin;
  alignas(32) mode_table mode_cos;
  alignas(32) mode_table mode_sin;
};

// Static storage, zero at program start (so the padding stays 0), filled on first use.
general_tables table_storage;
bool tables_filled = false;

// The one home of every cosine and sine of the general filter: cos and sin of (k - 1) j dphi,
// the integer product formed first, as the symmetric filter's tables form it.
double grid_cos(int j, int k) {
  return exact_cos((k - 1) * j * dphi);
}
double grid_sin(int j, int k) {
  return exact_sin((k - 1) * j * dphi);
}

const general_tables& tables() {
  if (!tables_filled) {
    for (int k = 0; k < grid_size; ++k) {
      for (int j = 0; j < n_modes; ++j) {
        const double c = grid_cos(j, k);
        const double s = grid_sin(j, k);
        table_storage.sample_cos[k][j] = c;
        table_storage.sample_sin[k][j] = s;
        table_storage.mode_cos[j][k] = c;
        table_storage.mode_sin[j][k] = s;
      }
    }
    tables_filled = true;
  }
  return table_storage;
}

// The weights of the pole blend, 1 / (e_i + 1) with e_i = i (i / 500) / n for i = 0 .. 800, for
// the n they were last filled for: about 1 next to a pole, falling off over some sqrt(500 n)
// points from it.
struct pole_weights {
  int n = 0;
  grid_array w{};
};

const pole_weights& weights_for(int n) {
  static pole_weights p;
  if (p.n != n) {
    for (int i = 0; i < grid_size; ++i) {
      p.w[i] = 1 / (i * (i / 500.0) / n + 1);
    }
    p.n = n;
  }
  return p;
}

// The damping of the upper modes shared with filter(): two signed factors of 0.1.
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
[[gnu::always_inline]] inline void trapezoid_sums_lanes(const grid_array& f, const sample_table& t,
                                                        std::array<double, mode_pad>& sums) {
  constexpr int w = width<V>;
  // NOTE: 13 vectors of accumulators at a time, which the sixteen vector registers hold; the
  // two-lane path takes the modes in two groups, each in a walk of its own over the samples.
  constexpr int group = 13;
  static_assert(mode_pad % (group * w) == 0);
  for (int g = 0; g < mode_pad; g += group * w) {
    V acc[group];
#pragma GCC unroll 16
    for (int q = 0; q < group; ++q) {
      acc[q] = broadcast<V>(0.0);
    }
    for (int k = north_pole; k <= south_pole; ++k) {
      const V fk = broadcast<V>(k == north_pole || k == south_pole ? 0.5 * f[k] : f[k]);
      const double* row = t[k].data() + g;
#pragma GCC unroll 16
      for (int q = 0; q < group; ++q) {
        acc[q] = acc[q] + fk * load<V>(row + w * q);
      }
    }
#pragma GCC unroll 16
    for (int q = 0; q < group; ++q) {
      store(sums.data() + g + w * q, acc[q]);
    }
  }
}

// out[k] = ((0 + c[0] t[0][k]) + c[1] t[1][k]) + ... + c[count-1] t[count-1][k] for k = 0 ..
// 800, the modes added in their order at every k, a block of k at a time.
template <typename V>
[[gnu::always_inline]] inline void synthesis_lanes(const mode_table& t,
                                                   const std::array<double, mode_pad>& c,
                                                   int count, grid_array& out) {
  constexpr int w = width<V>;
  constexpr int vecs = synth_block / w;
  for (int b = 0; b < n_synth_blocks; ++b) {
    const int k0 = b * synth_block;
    V acc[vecs];
#pragma GCC unroll 16
    for (int q = 0; q < vecs; ++q) {
      acc[q] = broadcast<V>(0.0);
    }
    for (int j = 0; j < count; ++j) {
      const V cj = broadcast<V>(c[j]);
      const double* row = t[j].data() + k0;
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
    for (int k = k0; k < k0 + synth_block && k < grid_size; ++k) {
      out[k] = block[k - k0];
    }
  }
}

void trapezoid_sums_baseline(const grid_array& f, const sample_table& t,
                             std::array<double, mode_pad>& sums) {
  trapezoid_sums_lanes<v2>(f, t, sums);
}
QF_AVX2_KERNEL void trapezoid_sums_avx2(const grid_array& f, const sample_table& t,
                                        std::array<double, mode_pad>& sums) {
  trapezoid_sums_lanes<v4>(f, t, sums);
}
void synthesis_baseline(const mode_table& t, const std::array<double, mode_pad>& c, int count,
                        grid_array& out) {
  synthesis_lanes<v2>(t, c, count, out);
}
QF_AVX2_KERNEL void synthesis_avx2(const mode_table& t, const std::array<double, mode_pad>& c,
                                   int count, grid_array& out) {
  synthesis_lanes<v4>(t, c, count, out);
}

// Every lane holds its own sum in its own order, so both paths give the same bits.
void trapezoid_sums(const grid_array& f, const sample_table& t,
                    std::array<double, mode_pad>& sums) {
  if (solver_vector_path == vector_path::avx2) {
    trapezoid_sums_avx2(f, t, sums);
  } else {
    trapezoid_sums_baseline(f, t, sums);
  }
}
void synthesis(const mode_table& t, const std::array<double, mode_pad>& c, int count,
               grid_array& out) {
  if (solver_vector_path == vector_path::avx2) {
    synthesis_avx2(t, c, count, out);
  } else {
    synthesis_baseline(t, c, count, out);
  }
}

}  // namespace

void filter_general() {
  const general_tables& t = tables();
  const int n = std::clamp(n_fft, 1, n_modes);
  const int half = n / 2;
  const double h_pole = h[north_pole];

  // Cosine series of h over [0, pi]: a_0 = (1 / 798) S_0, a_j = (2 / 798) S_j.
  std::array<double, mode_pad> sums{};
  std::array<double, mode_pad> coeffs{};
  trapezoid_sums(h, t.sample_cos, sums);
  double total = 0;
  for (int j = 0; j < n; ++j) {
    double coeff = j == 0 ? sums[j] / 798 : sums[j] * 2 / 798;
    total += std::fabs(coeff * j);
    if (j > half) {
      // NOTE: the health test of filter(): an upper mode that carries a tenth of the running
      // sum of |a_j j|, relative to h at the pole, is the first sign of a blow-up.
      if ((coeff * j / total) / h_pole > 0.1 && j > n - 20 && tm > 0.001) {
        still_ok = 0;
      }
      coeff = coeff * (1 - std::sqrt((j - half) / (0.5 * n + 0.1)));
      coeff = tenfold_damping(coeff);
    }
    coeffs[j] = coeff;
  }
  synthesis(t.mode_cos, coeffs, n, h);
  for (int k = 0; k < grid_size; ++k) {
    h[k] = h[k] > h_floor ? h[k] : h_floor;  // NaN included
  }

  // Sine series of sm over [0, pi], l = 1 .. n - 1 (the sine of mode 0 vanishes).
  trapezoid_sums(sm, t.sample_sin, sums);
  double slope_north = 0;
  double slope_south = 0;
  coeffs[0] = 0;
  for (int l = 1; l < n; ++l) {
    double coeff = sums[l] * 2 / 798;
    if (l > half) {
      coeff = coeff * (1 - (l - half) / (0.5 * n + 0.1));
      coeff = tenfold_damping(coeff);
    }
    // d/dphi sin(l phi) is l at phi = 0 and l cos(l pi) = l (-1)^l at phi = pi.
    slope_north += coeff * l;
    slope_south += l % 2 == 0 ? coeff * l : -(coeff * l);
    coeffs[l] = coeff;
  }
  synthesis(t.mode_sin, coeffs, n, tmp);

  // NOTE: the metric closes smoothly at a pole only if |d sm / d phi| = sqrt(h) there. The
  // series has slopes slope_north and slope_south; the factor f = 1 + a w_N + b w_S, with w_N and
  // w_S the pole weights counted from either pole, is made to equal kappa_N = sqrt(h[1]) /
  // slope_north at the north pole and kappa_S = -sqrt(h[799]) / slope_south at the south pole,
  // each pole meeting its own condition whatever the other one needs. The two conditions are a
  // 2 x 2 linear system in a, b; by the symmetry of the weights its matrix is [[p, q], [q, p]].
  const grid_array& weight = weights_for(n).w;
  double a = 0;
  double b = 0;
  if (do_deriv_adj == 1) {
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

}  // namespace qf
