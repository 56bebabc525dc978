// The general spectral filter: the filter of a metric without the equator's symmetry. The
// symmetric filter keeps the even cosine modes of h and the odd sine modes of sm, the only ones a
// metric symmetric about the equator has, and sums over the northern half; here every mode is
// kept and the sums run over the whole meridian. Mode by mode the damping and the health test are
// those of filter(), so a symmetric metric filtered here comes out as filter() leaves it, to
// rounding.
#include <algorithm>
#include <array>
#include <cmath>

#include "solver/general_path.h"
#include "solver/metric_state.h"

namespace qf {

namespace {

constexpr int n_modes = max_general_modes;

// The cosines and sines of (k - 1) j dphi for k = 0 .. 800 and j = 0 .. n_modes - 1, in two
// layouts: sample-major for the coefficient sums, where all modes advance together at one sample,
// and mode-major for the synthesis, where all samples advance together for one mode.
struct general_tables {
  std::array<std::array<double, n_modes>, grid_size> sample_cos;
  std::array<std::array<double, n_modes>, grid_size> sample_sin;
  std::array<grid_array, n_modes> mode_cos;
  std::array<grid_array, n_modes> mode_sin;
};

general_tables table_storage;
bool tables_filled = false;

// The one home of every cosine and sine of the general filter: cos and sin of (k - 1) j dphi,
// the integer product formed first, as the symmetric filter's tables form it.
double grid_cos(int j, int k) {
  return std::cos((k - 1) * j * dphi);
}
double grid_sin(int j, int k) {
  return std::sin((k - 1) * j * dphi);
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
// j < count: the trapezoid sums over the whole meridian, all modes side by side.
void trapezoid_sums(const grid_array& f, const std::array<std::array<double, n_modes>, grid_size>& t,
                    int count, std::array<double, n_modes>& sums) {
  sums.fill(0);
  for (int k = north_pole; k <= south_pole; ++k) {
    const double w = k == north_pole || k == south_pole ? 0.5 * f[k] : f[k];
    const auto& row = t[k];
    for (int j = 0; j < count; ++j) {
      sums[j] += w * row[j];
    }
  }
}

// out[k] = sum_j w[j] t[j][k] for k = 0 .. 800, the modes added in their order.
void synthesis(const std::array<grid_array, n_modes>& t, const std::array<double, n_modes>& w,
               int count, grid_array& out) {
  out.fill(0);
  for (int j = 0; j < count; ++j) {
    const double wj = w[j];
    const grid_array& row = t[j];
    for (int k = 0; k < grid_size; ++k) {
      out[k] += wj * row[k];
    }
  }
}

// The weight of the pole blend at grid distance i from a pole, 1 / (e_i + 1) with
// e_i = i (i / 500) / n: about 1 next to the pole, falling off over some sqrt(500 n) points.
double pole_weight(int i, int n) {
  return 1 / (i * (i / 500.0) / n + 1);
}

}  // namespace

void filter_general() {
  const general_tables& t = tables();
  const int n = std::clamp(n_fft, 1, n_modes);
  const int half = n / 2;
  const double h_pole = h[north_pole];

  // Cosine series of h over [0, pi]: a_0 = (1 / 798) S_0, a_j = (2 / 798) S_j.
  std::array<double, n_modes> sums{};
  std::array<double, n_modes> coeffs{};
  trapezoid_sums(h, t.sample_cos, n, sums);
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
    h[k] = h[k] > 1e-6 ? h[k] : 1e-6;  // NaN included
  }

  // Sine series of sm over [0, pi], l = 1 .. n - 1 (the sine of mode 0 vanishes).
  trapezoid_sums(sm, t.sample_sin, n, sums);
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
  double a = 0;
  double b = 0;
  if (do_deriv_adj == 1) {
    const double kappa_north = std::sqrt(h[north_pole]) / slope_north;
    const double kappa_south = -std::sqrt(h[south_pole]) / slope_south;
    const double p = pole_weight(north_pole, n);
    const double q = pole_weight(grid_size - 1 - north_pole, n);
    const double det = p * p - q * q;
    a = ((kappa_north - 1) * p - (kappa_south - 1) * q) / det;
    b = ((kappa_south - 1) * p - (kappa_north - 1) * q) / det;
  }
  for (int k = north_pole; k <= south_pole; ++k) {
    const double f = 1 + a * pole_weight(k, n) + b * pole_weight(grid_size - 1 - k, n);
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
