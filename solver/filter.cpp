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
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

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

// On the default grid the tables serve every n_fft from 1 to max_n_fft, any other value takes the
// direct form; on another grid of N points they serve 1 .. max(max_n_fft, grid_n_fft(N)) and a
// value beyond is taken as the nearest end.
constexpr int max_n_fft = 50;
// Cosine modes j = 0, 2, ..., 48 and sine modes l = 1, 3, ..., 49 of one chunk, padded to whole
// vectors of four; more modes take more chunks.
constexpr int n_modes = max_n_fft / 2;
constexpr int mode_pad = (n_modes + 3) / 4 * 4;
// The number of vectors of V that hold every mode of a chunk.
template <typename V>
constexpr int mode_vecs = (n_modes + width<V> - 1) / width<V>;
// Coefficient samples i = 2 .. equator - 1 (the two end samples of the trapezoid rule are
// separate).
constexpr int first_sample = 2;
// Synthesis points k = 0 .. equator in blocks of synth_block (a whole number of vectors of two and
// of four), padded to whole blocks.
constexpr int synth_block = 24;

}  // namespace

struct filter_tables {
  int modes = 0;           // modes of each parity the tables hold: chunks * n_modes
  int chunks = 0;          // chunks of n_modes
  int n_samples = 0;       // equator - first_sample
  int n_synth_blocks = 0;  // ceil((equator + 1) / synth_block)
  // recurrence_cos[c][i - 2][j / 2 - c n_modes]: the value u of the angle-addition recurrence for
  // a = j dphi at sample i, that is the weight of h[i] in the coefficient of mode j (0 in the
  // padding); chunk c holds the modes c n_modes .. (c + 1) n_modes - 1 of each parity.
  aligned_doubles recurrence_cos;
  // recurrence_sin: the value v of the same recurrence for a = l dphi, laid out alike.
  aligned_doubles recurrence_sin;
  // cos((equator - 1) j dphi) and sin((equator - 1) l dphi): the weights of the equator sample.
  aligned_doubles end_cos;
  aligned_doubles end_sin;
  // sin(0), the weight of the pole sample of the sine series.
  double sin_zero = 0;
  // synth_cos[b][j / 2][q] = cos((k - 1) j dphi) and synth_sin[b][(l - 1) / 2][q] =
  // sin((k - 1) l dphi) for k = 24 b + q (0 beyond the equator).
  aligned_doubles synth_cos;
  aligned_doubles synth_sin;

  [[nodiscard]] const double* recurrence(const aligned_doubles& t, int chunk) const {
    return t.data() + static_cast<std::size_t>(chunk) * n_samples * mode_pad;
  }
  [[nodiscard]] const double* synth(const aligned_doubles& t, int block, int mode) const {
    return t.data() + (static_cast<std::size_t>(block) * modes + mode) * synth_block;
  }
};

namespace {

// NOTE: each entry is computed by the very expression of the direct form (integer products
// converted to double before the multiplication by dphi, the recurrence with its two products
// rounded before the difference), so the tables hold the same bits the direct form computes.
void fill_tables(filter_tables& t, const solver_state& s, int max_modes) {
  const int equator_k = s.equator;
  const double d = s.dphi;
  t.chunks = (max_modes / 2 + n_modes - 1) / n_modes;
  t.modes = t.chunks * n_modes;
  t.n_samples = equator_k - first_sample;
  t.n_synth_blocks = (equator_k + 1 + synth_block - 1) / synth_block;
  const auto rec_size = static_cast<std::size_t>(t.chunks) * t.n_samples * mode_pad;
  const auto synth_size = static_cast<std::size_t>(t.n_synth_blocks) * t.modes * synth_block;
  t.recurrence_cos.assign(rec_size, 0.0);
  t.recurrence_sin.assign(rec_size, 0.0);
  t.synth_cos.assign(synth_size, 0.0);
  t.synth_sin.assign(synth_size, 0.0);
  t.end_cos.assign(static_cast<std::size_t>(t.modes), 0.0);
  t.end_sin.assign(static_cast<std::size_t>(t.modes), 0.0);
  for (int n = 0; n < t.modes; ++n) {
    const int chunk = n / n_modes;
    const int lane = n % n_modes;
    for (int parity = 0; parity < 2; ++parity) {
      const int j = 2 * n + parity;  // even j: cosine mode; odd: sine mode
      const double a = j * d;
      const double ca = exact_cos(a);
      const double sa = exact_sin(a);
      double u = ca;
      double w = sa;
      aligned_doubles& rec = parity == 0 ? t.recurrence_cos : t.recurrence_sin;
      for (int i = first_sample; i < equator_k; ++i) {
        rec[(static_cast<std::size_t>(chunk) * t.n_samples + (i - first_sample)) * mode_pad +
            lane] = parity == 0 ? u : w;
        const double un = u * ca - w * sa;
        const double wn = u * sa + w * ca;
        u = un;
        w = wn;
      }
      aligned_doubles& syn = parity == 0 ? t.synth_cos : t.synth_sin;
      for (int k = 0; k <= equator_k; ++k) {
        syn[(static_cast<std::size_t>(k / synth_block) * t.modes + n) * synth_block +
            k % synth_block] =
            parity == 0 ? exact_cos((k - 1) * j * d) : exact_sin((k - 1) * j * d);
      }
      if (parity == 0) {
        t.end_cos[n] = exact_cos((equator_k - 1) * j * d);
      } else {
        t.end_sin[n] = exact_sin((equator_k - 1) * j * d);
      }
    }
  }
  t.sin_zero = exact_sin(0.0);
}

// The most modes the tables of a state of N points serve.
int table_modes(int points) {
  return std::max(max_n_fft, grid_n_fft(points));
}

const filter_tables& tables(solver_state& s) {
  if (s.tables.symmetric == nullptr) {
    s.tables.symmetric = new filter_tables;  // NOLINT(cppcoreguidelines-owning-memory)
    fill_tables(*s.tables.symmetric, s, table_modes(s.points));
  }
  return *s.tables.symmetric;
}

// The pole blend of the sine series, e_i = i (i / w) / n_fft and e_i + 1 for i = 0 .. equator,
// w = grid_blend_width(N), for the n_fft it was last filled for (it depends on nothing else).
void fill_blend(solver_state& s, int modes) {
  if (s.blend_n_fft != modes) {
    const double width_w = grid_blend_width(s.points);
    for (int i = 0; i <= s.equator; ++i) {
      s.blend_e[i] = i * (i / width_w) / modes;
      s.blend_e_plus_one[i] = s.blend_e[i] + 1;
    }
    s.blend_n_fft = modes;
  }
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

// The counts of the kernels below: for Fixed = 0 those of the state's tables, read at run time;
// for Fixed = N (the default grid) the same values as compile-time constants, so that the loops
// have known trip counts and no count is reloaded. Both give the same numbers: only where the
// count comes from differs.
template <int Fixed>
[[gnu::always_inline]] inline int samples_of(const filter_tables& tab) {
  if constexpr (Fixed > 0) {
    return grid_equator(Fixed) - first_sample;
  } else {
    return tab.n_samples;
  }
}
template <int Fixed>
[[gnu::always_inline]] inline int synth_blocks_of(const filter_tables& tab) {
  if constexpr (Fixed > 0) {
    return (grid_equator(Fixed) + 1 + synth_block - 1) / synth_block;
  } else {
    return tab.n_synth_blocks;
  }
}
template <int Fixed>
[[gnu::always_inline]] inline int equator_of(const solver_state& s) {
  if constexpr (Fixed > 0) {
    return grid_equator(Fixed);
  } else {
    return s.equator;
  }
}

// sums[n] = start + f[2] r[0][n] + f[3] r[1][n] + ... + f[e - 1] r[e - 3][n] (e the equator),
// added in this order for every mode n < n_modes of one chunk (and the padding up to a whole
// vector); all modes advance together, width<V> modes to a vector. r has n_samples rows of
// mode_pad.
template <typename V, int Fixed>
[[gnu::always_inline]] inline void coefficient_sums_lanes(const double* __restrict f,
                                                          const double* __restrict r,
                                                          int n_samples_run, double start,
                                                          double* __restrict sums) {
  constexpr int w = width<V>;
  const int n_samples = Fixed > 0 ? grid_equator(Fixed) - first_sample : n_samples_run;
  V acc[mode_vecs<V>];
#pragma GCC unroll 16
  for (int q = 0; q < mode_vecs<V>; ++q) {
    acc[q] = broadcast<V>(start);
  }
  for (int s = 0; s < n_samples; ++s) {
    const V fs = broadcast<V>(f[s + first_sample]);
    const double* row = r + static_cast<std::ptrdiff_t>(s) * mode_pad;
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

// out[k] = ((0 + w[0] t[0][k]) + w[1] t[1][k]) + ... + w[count-1] t[count-1][k] for
// k = 0 .. equator, the modes added in their order at every k, a block of k at a time; `table`
// holds n_blocks blocks of `modes` rows of synth_block. With floor_at_1e6, out[k] gets the sum if
// it is above 1e-6 and 1e-6 otherwise (NaN included), the floor of h.
template <typename V, bool floor_at_1e6, int Fixed>
[[gnu::always_inline]] inline void synthesis_lanes(const double* __restrict table, int modes,
                                                   int n_blocks_run, const double* __restrict w,
                                                   int count, int equator_run,
                                                   double* __restrict out) {
  constexpr int lw = width<V>;
  constexpr int synth_vecs = synth_block / lw;
  const int n_blocks =
      Fixed > 0 ? (grid_equator(Fixed) + 1 + synth_block - 1) / synth_block : n_blocks_run;
  const int equator_k = Fixed > 0 ? grid_equator(Fixed) : equator_run;
  // On the default grid the tables hold one chunk of modes.
  const int row_modes = Fixed > 0 ? n_modes : modes;
  const V floor = broadcast<V>(1e-6);
  for (int b = 0; b < n_blocks; ++b) {
    V acc[synth_vecs];
#pragma GCC unroll 16
    for (int q = 0; q < synth_vecs; ++q) {
      acc[q] = broadcast<V>(0.0);
    }
    const double* rows = table + static_cast<std::ptrdiff_t>(b) * row_modes * synth_block;
    for (int n = 0; n < count; ++n) {
      const V wn = broadcast<V>(w[n]);
      const double* row = rows + static_cast<std::ptrdiff_t>(n) * synth_block;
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
    if (k0 + synth_block <= equator_k + 1) {
#pragma GCC unroll 16
      for (int q = 0; q < synth_vecs; ++q) {
        store(out + k0 + lw * q, acc[q]);
      }
    } else {
      double last[synth_block];
      for (int q = 0; q < synth_vecs; ++q) {
        store(last + lw * q, acc[q]);
      }
      for (int k = k0; k <= equator_k; ++k) {
        out[k] = last[k - k0];
      }
    }
  }
}

template <int Fixed>
void coefficient_sums_baseline(const double* f, const double* r, int n_samples, double start,
                               double* sums) {
  coefficient_sums_lanes<v2, Fixed>(f, r, n_samples, start, sums);
}
template <int Fixed>
QF_AVX2_KERNEL void coefficient_sums_avx2(const double* f, const double* r, int n_samples,
                                          double start, double* sums) {
  coefficient_sums_lanes<v4, Fixed>(f, r, n_samples, start, sums);
}
template <bool floor_at_1e6, int Fixed>
void synthesis_baseline(const double* table, int modes, int n_blocks, const double* w, int count,
                        int equator_k, double* out) {
  synthesis_lanes<v2, floor_at_1e6, Fixed>(table, modes, n_blocks, w, count, equator_k, out);
}
template <bool floor_at_1e6, int Fixed>
QF_AVX2_KERNEL void synthesis_avx2(const double* table, int modes, int n_blocks, const double* w,
                                   int count, int equator_k, double* out) {
  synthesis_lanes<v4, floor_at_1e6, Fixed>(table, modes, n_blocks, w, count, equator_k, out);
}

// Every chunk's sums, sums[c n_modes + n] for chunk c = 0 .. chunks - 1 (each sum starts at
// `start`; the padding of each chunk beyond n_modes is overwritten by the next chunk).
template <int Fixed>
void coefficient_sums(const filter_tables& tab, const double* f, const aligned_doubles& r,
                      int chunks, double start, double* sums) {
  const int n_samples = samples_of<Fixed>(tab);
  for (int c = 0; c < chunks; ++c) {
    const double* table = tab.recurrence(r, c);
    double* out = sums + static_cast<std::ptrdiff_t>(c) * n_modes;
    if (solver_vector_path == vector_path::avx2) {
      coefficient_sums_avx2<Fixed>(f, table, n_samples, start, out);
    } else {
      coefficient_sums_baseline<Fixed>(f, table, n_samples, start, out);
    }
  }
}
template <bool floor_at_1e6, int Fixed>
void synthesis(const filter_tables& tab, const aligned_doubles& t, const double* w, int count,
               int equator_k, double* out) {
  const double* table = t.data();
  const int n_blocks = synth_blocks_of<Fixed>(tab);
  if (solver_vector_path == vector_path::avx2) {
    synthesis_avx2<floor_at_1e6, Fixed>(table, tab.modes, n_blocks, w, count, equator_k, out);
  } else {
    synthesis_baseline<floor_at_1e6, Fixed>(table, tab.modes, n_blocks, w, count, equator_k, out);
  }
}

}  // namespace

filter_tables* clone_tables(const filter_tables* t) {
  return t == nullptr ? nullptr : new filter_tables(*t);  // NOLINT(cppcoreguidelines-owning-memory)
}
void destroy_tables(filter_tables* t) {
  delete t;  // NOLINT(cppcoreguidelines-owning-memory)
}

namespace {

// The symmetric filter of a state, for an n_fft the tables serve. Fixed = 0 reads every count
// from the state; Fixed = N is the same code for a state of N points with the counts known at
// compile time (the default grid's fast form; the same numbers bit for bit).
template <int Fixed>
void filter_symmetric(solver_state& s, int n_fft) {
  double* __restrict h = s.h.data();
  double* __restrict m = s.m.data();
  double* __restrict sm = s.sm.data();
  double* __restrict tmp = s.tmp.data();
  const int points = Fixed > 0 ? Fixed : s.points;
  const int eq = equator_of<Fixed>(s);
  const int intervals = grid_intervals(points);
  const int health_band = filter_health_band(points);
  const filter_tables& t = tables(s);
  const int half = n_fft / 2;
  const double h_pole = h[1];
  const double tm = s.tm;
  const int n_cos = (n_fft + 1) / 2;  // j = 0, 2, ... < n_fft
  const int n_sin = n_fft / 2;        // l = 1, 3, ... < n_fft
  const int chunks = Fixed > 0 ? 1 : (n_cos + n_modes - 1) / n_modes;
  const double* __restrict end_cos = t.end_cos.data();
  const double* __restrict end_sin = t.end_sin.data();

  // The series' sums and coefficients: on the stack for the default grid (one chunk of modes),
  // else the state's scratch.
  alignas(32) double local_sums[mode_pad];
  alignas(32) double local_coeffs[mode_pad];
  double* __restrict sums = Fixed > 0 ? local_sums : s.filter_sums.data();
  double* __restrict coeffs = Fixed > 0 ? local_coeffs : s.filter_coeffs.data();

  // Cosine series of h over [0, pi/2]: coefficients by the trapezoid rule.
  coefficient_sums<Fixed>(t, h, t.recurrence_cos, chunks, 0.5 * h[1], sums);
  double total = 0;
  int still_ok = s.still_ok;
  for (int n = 0; n < n_cos; ++n) {
    const int j = 2 * n;
    double sum = sums[n];
    sum += 0.5 * h[eq] * end_cos[n];
    double coeff = j == 0 ? sum / (eq - 1) : sum * 4 / intervals;
    total += std::fabs(coeff * j);
    if (j > half) {
      // NOTE: the health test sees the undamped coefficient, signed, relative to the running sum
      // of |w_j j| and to h at the pole on entry.
      if ((coeff * j / total) / h_pole > 0.1 && j > n_fft - health_band && tm > 0.001) {
        still_ok = 0;
      }
      coeff = coeff * (1 - std::sqrt((j - half) / (0.5 * n_fft + 0.1)));
      coeff = tenfold_damping(coeff);
    }
    coeffs[n] = coeff;
  }
  s.still_ok = still_ok;
  // h is the series floored at 1e-6 (NaN included) on the northern half and the north ghost;
  // every mode is symmetric about the equator, so the southern half is its mirror image. (The
  // direct form goes through tmp, which the sine series overwrites below.)
  synthesis<true, Fixed>(t, t.synth_cos, coeffs, n_cos, eq, h);
  for (int q = 0; q < eq; ++q) {
    h[eq + 1 + q] = h[eq - 1 - q];
  }

  // Sine series of sm, odd modes only.
  const int sin_chunks = Fixed > 0 ? 1 : (n_sin + n_modes - 1) / n_modes;
  coefficient_sums<Fixed>(t, sm, t.recurrence_sin, sin_chunks, 0.5 * sm[1] * t.sin_zero, sums);
  double slope = 0;
  for (int n = 0; n < n_sin; ++n) {
    const int l = 2 * n + 1;
    double sum = sums[n];
    sum += 0.5 * sm[eq] * end_sin[n];
    double coeff = sum * 4 / intervals;
    if (l > half) {
      coeff = coeff * (1 - (l - half) / (0.5 * n_fft + 0.1));
      coeff = tenfold_damping(coeff);
    }
    slope = slope + coeff * l;
    coeffs[n] = coeff;
  }
  synthesis<false, Fixed>(t, t.synth_sin, coeffs, n_sin, eq, tmp);
  for (int k = eq + 1; k < points; ++k) {
    tmp[k] = 0;  // as the direct form leaves its scratch
  }

  // NOTE: the metric closes smoothly at the pole only if dsm/dphi = sqrt(h) there. The factor
  // (kappa + e_i) / (e_i + 1) is about kappa next to the pole and tends to 1 towards the equator.
  const double kappa = s.do_deriv_adj == 1 ? std::sqrt(h[1]) / slope : 1;
  fill_blend(s, n_fft);
  const double* __restrict blend_e = s.blend_e.data();
  const double* __restrict blend_e_plus_one = s.blend_e_plus_one.data();
  const v2 kappa2 = broadcast(kappa);
  int i = 1;
  for (; i + 1 <= eq; i += 2) {
    const v2 r =
        magnitude(load(&tmp[i])) * (kappa2 + load(&blend_e[i])) / load(&blend_e_plus_one[i]);
    store(&sm[i], r);
    store(&m[i], r * r);
  }
  if (i == eq) {
    const double r = std::fabs(tmp[i]) * (kappa + blend_e[i]) / blend_e_plus_one[i];
    sm[i] = r;
    m[i] = r * r;
  }
  sm[0] = sm[2];
  m[0] = m[2];
  for (int q = 0; q < eq; ++q) {
    sm[eq + 1 + q] = sm[eq - 1 - q];
    m[eq + 1 + q] = m[eq - 1 - q];
  }
}

}  // namespace

void filter(solver_state& s) {
  if (s.lopsided != 0) {
    filter_general(s);  // no mirror image to rely on
    return;
  }
  const bool default_grid = s.points == default_grid_points;
  int n_fft = s.n_fft;
  if (n_fft < 1 || n_fft > table_modes(s.points)) {
    if (default_grid && &s == &window_state()) {
      filter_direct();  // beyond the tables
      return;
    }
    n_fft = std::clamp(n_fft, 1, table_modes(s.points));
  }
  if (default_grid) {
    filter_symmetric<default_grid_points>(s, n_fft);
  } else {
    filter_symmetric<0>(s, n_fft);
  }
}

}  // namespace qf
