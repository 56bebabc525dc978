// The spectral filter, table-driven. It computes exactly the numbers of the direct-call form
// (solver/reference/direct.cpp) bit for bit; only where the numbers come from changes:
//
//  - Every value the direct form obtains from the math library or from the angle-addition
//    recurrence depends on the mode and the sample index alone, never on the metric. They are
//    computed once, by the same calls with the same arguments and the same recurrence, into fixed
//    tables (filter_tables below), so one filter call makes no trigonometric call at all.
//  - The 25 + 25 coefficient sums are independent of one another; each is still accumulated
//    sample by sample in the order i = 2, 3, ..., 399, but several modes advance side by side in
//    the lanes of a vector, so the table of recurrence values is laid out sample-major.
//  - The synthesis tmp[k] = tmp[k] + w_j * cos((k - 1) j dphi) runs over the modes in their order
//    for every k, with several k side by side in vector lanes; the cosine and sine tables are laid
//    out block by block so that one block of k streams through memory contiguously.
//
// Vector lanes are GCC vector extensions (also understood by clang): element-wise IEEE
// arithmetic, each lane rounded exactly as the scalar operation would be. -ffp-contract=off keeps
// the compiler from fusing a multiply and an add. Every sum keeps the order of the direct form.
// The two loops over the tables exist twice, for two doubles per vector (every x86-64 processor)
// and for four (AVX2, taken where the processor has it, see solver/vector_path.h).
#include <cmath>

#include "solver/exact_math.h"
#include "solver/general_path.h"
#include "solver/metric_state.h"
#include "solver/reference/direct.h"
#include "solver/vector_lanes.h"
#include "solver/vector_path.h"

#pragma GCC diagnostic ignored "-Wpsabi"  // see solver/vector_lanes.h: no v4 crosses a call

namespace qf {

namespace {

using lanes::broadcast;
using lanes::load;
using lanes::magnitude;
using lanes::store;
using lanes::v2;
using lanes::v4;
using lanes::width;

// The tables serve every n_fft from 1 to max_n_fft; any other value takes the direct form.
constexpr int max_n_fft = 50;
// Cosine modes j = 0, 2, ..., 48 and sine modes l = 1, 3, ..., 49, padded to whole vectors of
// four.
constexpr int n_modes = max_n_fft / 2;
constexpr int mode_pad = (n_modes + 3) / 4 * 4;
// The number of vectors of V that hold every mode.
template <typename V>
constexpr int mode_vecs = (n_modes + width<V> - 1) / width<V>;
// Coefficient samples i = 2 .. 399 (the two end samples of the trapezoid rule are separate).
constexpr int first_sample = 2;
constexpr int n_samples = equator - first_sample;
// Synthesis points k = 0 .. 400 in blocks of synth_block (a whole number of vectors of two and of
// four), padded to whole blocks.
constexpr int synth_block = 24;
constexpr int n_synth_blocks = (equator + 1 + synth_block - 1) / synth_block;

struct filter_tables {
  // recurrence_cos[i - 2][j / 2]: the value u of the angle-addition recurrence for a = j dphi at
  // sample i, that is the weight of h[i] in the coefficient of mode j (0 in the padding).
  alignas(32) std::array<std::array<double, mode_pad>, n_samples> recurrence_cos;
  // recurrence_sin[i - 2][(l - 1) / 2]: the value v of the same recurrence for a = l dphi.
  alignas(32) std::array<std::array<double, mode_pad>, n_samples> recurrence_sin;
  // cos(399 j dphi) and sin(399 l dphi): the weights of the equator sample.
  std::array<double, n_modes> end_cos;
  std::array<double, n_modes> end_sin;
  // sin(0), the weight of the pole sample of the sine series.
  double sin_zero;
  // synth_cos[b][j / 2][q] = cos((k - 1) j dphi) and synth_sin[b][(l - 1) / 2][q] =
  // sin((k - 1) l dphi) for k = 12 b + q (0 beyond k = 400).
  alignas(32)
      std::array<std::array<std::array<double, synth_block>, n_modes>, n_synth_blocks> synth_cos;
  alignas(32)
      std::array<std::array<std::array<double, synth_block>, n_modes>, n_synth_blocks> synth_sin;
};

// The pole blend of the sine series, e_i = i (i / 500) / n_fft and e_i + 1 for i = 0 .. 400,
// for the n_fft it was last filled for (it depends on nothing else).
struct pole_blend {
  int n_fft = 0;
  std::array<double, equator + 1> e{};
  std::array<double, equator + 1> e_plus_one{};
};

// Static storage, zero at program start (so the padding stays 0), filled on first use.
filter_tables table_storage;
bool tables_filled = false;

// NOTE: each entry is computed by the very expression of the direct form (integer products
// converted to double before the multiplication by dphi, the recurrence with its two products
// rounded before the difference), so the tables hold the same bits the direct form computes.
void fill_tables(filter_tables& t) {
  for (int n = 0; n < n_modes; ++n) {
    for (int parity = 0; parity < 2; ++parity) {
      const int j = 2 * n + parity;  // even j: cosine mode; odd: sine mode
      const double a = j * dphi;
      const double ca = exact_cos(a);
      const double sa = exact_sin(a);
      double u = ca;
      double w = sa;
      for (int i = first_sample; i < equator; ++i) {
        if (parity == 0) {
          t.recurrence_cos[i - first_sample][n] = u;
        } else {
          t.recurrence_sin[i - first_sample][n] = w;
        }
        const double un = u * ca - w * sa;
        const double wn = u * sa + w * ca;
        u = un;
        w = wn;
      }
      for (int k = 0; k <= equator; ++k) {
        if (parity == 0) {
          t.synth_cos[k / synth_block][n][k % synth_block] = exact_cos((k - 1) * j * dphi);
        } else {
          t.synth_sin[k / synth_block][n][k % synth_block] = exact_sin((k - 1) * j * dphi);
        }
      }
      if (parity == 0) {
        t.end_cos[n] = exact_cos(399 * j * dphi);
      } else {
        t.end_sin[n] = exact_sin(399 * j * dphi);
      }
    }
  }
  t.sin_zero = exact_sin(0.0);
}

const filter_tables& tables() {
  if (!tables_filled) {
    fill_tables(table_storage);
    tables_filled = true;
  }
  return table_storage;
}

const pole_blend& blend_for(int modes) {
  static pole_blend b;
  if (b.n_fft != modes) {
    for (int i = 0; i <= equator; ++i) {
      b.e[i] = i * (i / 500.0) / modes;
      b.e_plus_one[i] = b.e[i] + 1;
    }
    b.n_fft = modes;
  }
  return b;
}

// The damping shared by both series: two signed factors of 0.1 (a negative coefficient is never
// reduced). The same code as the direct form.
double tenfold_damping(double w) {
  if (w > 0.001) {
    w = 0.1 * w;
  }
  if (w > 0.01) {
    w = 0.1 * w;
  }
  return w;
}

// sums[n] = start + f[2] r[0][n] + f[3] r[1][n] + ... + f[399] r[397][n], added in this order
// for every mode n < n_modes (and the padding up to a whole vector); all modes advance together,
// width<V> modes to a vector.
using recurrence_table = std::array<std::array<double, mode_pad>, n_samples>;
template <typename V>
[[gnu::always_inline]] inline void coefficient_sums_lanes(const grid_array& f,
                                                          const recurrence_table& r, double start,
                                                          double (&sums)[mode_pad]) {
  constexpr int w = width<V>;
  V acc[mode_vecs<V>];
#pragma GCC unroll 16
  for (int q = 0; q < mode_vecs<V>; ++q) {
    acc[q] = broadcast<V>(start);
  }
  for (int s = 0; s < n_samples; ++s) {
    const V fs = broadcast<V>(f[s + first_sample]);
    const double* row = r[s].data();
#pragma GCC unroll 16
    for (int q = 0; q < mode_vecs<V>; ++q) {
      acc[q] = acc[q] + fs * load<V>(row + w * q);
    }
  }
#pragma GCC unroll 16
  for (int q = 0; q < mode_vecs<V>; ++q) {
    for (int lane = 0; lane < w; ++lane) {
      sums[w * q + lane] = acc[q][lane];
    }
  }
}

// out[k] = ((0 + w[0] t[0][k]) + w[1] t[1][k]) + ... + w[count-1] t[count-1][k] for k = 0 .. 400,
// the modes added in their order at every k, twelve k at a time. With floor_at_1e6, out[k] gets
// the sum if it is above 1e-6 and 1e-6 otherwise (NaN included), the floor of h.
using synthesis_table =
    std::array<std::array<std::array<double, synth_block>, n_modes>, n_synth_blocks>;
template <typename V, bool floor_at_1e6>
[[gnu::always_inline]] inline void synthesis_lanes(const synthesis_table& t, const double* w,
                                                   int count, grid_array& out) {
  constexpr int lw = width<V>;
  constexpr int synth_vecs = synth_block / lw;
  const V floor = broadcast<V>(1e-6);
  for (int b = 0; b < n_synth_blocks; ++b) {
    V acc[synth_vecs];
#pragma GCC unroll 16
    for (int q = 0; q < synth_vecs; ++q) {
      acc[q] = broadcast<V>(0.0);
    }
    for (int n = 0; n < count; ++n) {
      const V wn = broadcast<V>(w[n]);
      const double* row = t[b][n].data();
#pragma GCC unroll 16
      for (int q = 0; q < synth_vecs; ++q) {
        acc[q] = acc[q] + wn * load<V>(row + lw * q);
      }
    }
    if (floor_at_1e6) {
#pragma GCC unroll 16
      for (int q = 0; q < synth_vecs; ++q) {
        acc[q] = floor < acc[q] ? acc[q] : floor;
      }
    }
    const int k0 = b * synth_block;
    if (k0 + synth_block <= equator + 1) {
#pragma GCC unroll 16
      for (int q = 0; q < synth_vecs; ++q) {
        store(out.data() + k0 + lw * q, acc[q]);
      }
    } else {
      double last[synth_block];
      for (int q = 0; q < synth_vecs; ++q) {
        store(last + lw * q, acc[q]);
      }
      for (int k = k0; k <= equator; ++k) {
        out[k] = last[k - k0];
      }
    }
  }
}

void coefficient_sums_baseline(const grid_array& f, const recurrence_table& r, double start,
                               double (&sums)[mode_pad]) {
  coefficient_sums_lanes<v2>(f, r, start, sums);
}
QF_AVX2_KERNEL void coefficient_sums_avx2(const grid_array& f, const recurrence_table& r,
                                          double start, double (&sums)[mode_pad]) {
  coefficient_sums_lanes<v4>(f, r, start, sums);
}
template <bool floor_at_1e6>
void synthesis_baseline(const synthesis_table& t, const double* w, int count, grid_array& out) {
  synthesis_lanes<v2, floor_at_1e6>(t, w, count, out);
}
template <bool floor_at_1e6>
QF_AVX2_KERNEL void synthesis_avx2(const synthesis_table& t, const double* w, int count,
                                   grid_array& out) {
  synthesis_lanes<v4, floor_at_1e6>(t, w, count, out);
}

void coefficient_sums(const grid_array& f, const recurrence_table& r, double start,
                      double (&sums)[mode_pad]) {
  if (solver_vector_path == vector_path::avx2) {
    coefficient_sums_avx2(f, r, start, sums);
  } else {
    coefficient_sums_baseline(f, r, start, sums);
  }
}
template <bool floor_at_1e6>
void synthesis(const synthesis_table& t, const double* w, int count, grid_array& out) {
  if (solver_vector_path == vector_path::avx2) {
    synthesis_avx2<floor_at_1e6>(t, w, count, out);
  } else {
    synthesis_baseline<floor_at_1e6>(t, w, count, out);
  }
}

}  // namespace

void filter() {
  if (lopsided != 0) {
    filter_general();  // no mirror image to rely on
    return;
  }
  if (n_fft < 1 || n_fft > max_n_fft) {
    filter_direct();  // beyond the tables
    return;
  }
  const filter_tables& t = tables();
  const int half = n_fft / 2;
  const double h_pole = h[1];
  const int n_cos = (n_fft + 1) / 2;  // j = 0, 2, ... < n_fft
  const int n_sin = n_fft / 2;        // l = 1, 3, ... < n_fft

  // Cosine series of h over [0, pi/2]: coefficients by the trapezoid rule.
  double sums[mode_pad];
  coefficient_sums(h, t.recurrence_cos, 0.5 * h[1], sums);
  double coeffs[mode_pad];
  double total = 0;
  for (int n = 0; n < n_cos; ++n) {
    const int j = 2 * n;
    double sum = sums[n];
    sum += 0.5 * h[400] * t.end_cos[n];
    double coeff = j == 0 ? sum / 399 : sum * 4 / 798;
    total += std::fabs(coeff * j);
    if (j > half) {
      // NOTE: the health test sees the undamped coefficient, signed, relative to the running sum
      // of |w_j j| and to h at the pole on entry.
      if ((coeff * j / total) / h_pole > 0.1 && j > n_fft - 20 && tm > 0.001) {
        still_ok = 0;
      }
      coeff = coeff * (1 - std::sqrt((j - half) / (0.5 * n_fft + 0.1)));
      coeff = tenfold_damping(coeff);
    }
    coeffs[n] = coeff;
  }
  // h is the series floored at 1e-6 (NaN included) on the northern half and the north ghost;
  // every mode is symmetric about the equator, so the southern half is its mirror image. (The
  // direct form goes through tmp, which the sine series overwrites below.)
  synthesis<true>(t.synth_cos, coeffs, n_cos, h);
  for (int q = 0; q < 400; ++q) {
    h[401 + q] = h[399 - q];
  }

  // Sine series of sm, odd modes only.
  coefficient_sums(sm, t.recurrence_sin, 0.5 * sm[1] * t.sin_zero, sums);
  double slope = 0;
  for (int n = 0; n < n_sin; ++n) {
    const int l = 2 * n + 1;
    double sum = sums[n];
    sum += 0.5 * sm[400] * t.end_sin[n];
    double coeff = sum * 4 / 798;
    if (l > half) {
      coeff = coeff * (1 - (l - half) / (0.5 * n_fft + 0.1));
      coeff = tenfold_damping(coeff);
    }
    slope = slope + coeff * l;
    coeffs[n] = coeff;
  }
  synthesis<false>(t.synth_sin, coeffs, n_sin, tmp);
  for (int k = equator + 1; k < grid_size; ++k) {
    tmp[k] = 0;  // as the direct form leaves its scratch
  }

  // NOTE: the metric closes smoothly at the pole only if dsm/dphi = sqrt(h) there. The factor
  // (kappa + e_i) / (e_i + 1) is about kappa next to the pole and tends to 1 towards the equator.
  const double kappa = do_deriv_adj == 1 ? std::sqrt(h[1]) / slope : 1;
  const pole_blend& blend = blend_for(n_fft);
  const v2 kappa2 = broadcast(kappa);
  for (int i = 1; i + 1 <= equator; i += 2) {
    const v2 r =
        magnitude(load(&tmp[i])) * (kappa2 + load(&blend.e[i])) / load(&blend.e_plus_one[i]);
    store(&sm[i], r);
    store(&m[i], r * r);
  }
  sm[0] = sm[2];
  m[0] = m[2];
  for (int q = 0; q < 400; ++q) {
    sm[401 + q] = sm[399 - q];
    m[401 + q] = m[399 - q];
  }
}

}  // namespace qf
