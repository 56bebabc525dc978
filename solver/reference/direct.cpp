/*
 * Advances h and m by explicit curvature-flow substeps and cuts the result back to a short Fourier
 * series. substep_direct() builds the new metric in nh and nm from h, m and sm, then refreshes sm
 * and the ghost points. filter_direct() takes h and sm from the northern half, rebuilds them
 * through the scratch array tmp, and mirrors them southwards, so sm must already match m when it
 * runs.
 */
#include "solver/reference/direct.h"

#include <cmath>

#include "solver/exact_math.h"
#include "solver/metric_state.h"

namespace qf {

namespace {

// The damping shared by both series: two signed factors of 0.1. A positive coefficient up to
// 0.001 stays, one up to about 0.1 is divided by 10, a larger one by 100; a negative one is never
// reduced.
double tenfold_damping(double w) {
  if (w > 0.001) {
    w = 0.1 * w;
  }
  if (w > 0.01) {
    w = 0.1 * w;
  }
  return w;
}

void substep_direct() {
  constexpr double s = inv_dphi;
  constexpr double s2 = s * s;
  const double v = 2 * dt;

  nm[1] = 0;
  nm[799] = 0;
  // Same limit as pole_curvature_h(), written out for each pole; the interior formula would divide
  // by m = 0 here.
  const double p1 =
      s2 * (h[0] - 2 * h[1] + h[2]) / (2 * h[1]) - 0.25 * s2 * (2 * m[3] - 8 * m[2]) / (2 * m[2]);
  const double p799 = s2 * (h[800] - 2 * h[799] + h[798]) / (2 * h[799]) -
                      0.25 * s2 * (2 * m[797] - 8 * m[798]) / (2 * m[798]);
  nh[1] = h[1] - v * p1;
  nh[799] = h[799] - v * p799;

  for (int l = 2; l <= 798; ++l) {
    double hp = 0.5 * s * (h[l + 1] - h[l - 1]);
    double mp = 0.5 * s * (m[l + 1] - m[l - 1]);
    double smpp = s2 * (sm[l + 1] - 2 * sm[l] + sm[l - 1]);
    // At 2 and 798 the wide stencil would reach a ghost point, so the plain estimates stand there.
    if (l >= 3 && l <= 797) {
      const double hw = 0.25 * s * (h[l + 2] - h[l - 2]);
      // hq is a third of hw - hp, which cancels the leading error of hp: for cubic samples -8, -1,
      // 0, 1, 8 at unit spacing, hp = 1, hw = 4, hq = 1, and hp - hq = 0 is exact.
      const double hq = (h[l + 2] - 2 * h[l + 1] + 2 * h[l - 1] - h[l - 2]) * s * 0.5 / 6.0;
      hp = least_estimate(hp, hw, hq);
      const double mw = 0.25 * s * (m[l + 2] - m[l - 2]);
      const double mq = (m[l + 2] - 2 * m[l + 1] + 2 * m[l - 1] - m[l - 2]) * s * 0.5 / 6.0;
      mp = least_estimate(mp, mw, mq);
      const double smw = 0.25 * s2 * (sm[l + 2] - 2 * sm[l] + sm[l - 2]);
      const double smq =
          0.125 * s2 * (sm[l + 2] - 4 * sm[l + 1] + 6 * sm[l] - 4 * sm[l - 1] + sm[l - 2]);
      smpp = least_estimate(smpp, smw, smq);
    }
    const double e = v * (-smpp / sm[l] + ((mp / m[l]) * 0.25 * hp) / h[l]);
    nh[l] = h[l] - e;
    // m shrinks by the same relative amount as h, so the substep keeps m / h up to rounding.
    nm[l] = m[l] - e * m[l] / h[l];
  }

  // Copied back only now, because the stencils above need the old values of their neighbours.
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

double least_estimate(double a, double w, double q) {
  // With a = 0.1, w = 0.2, q = 0.5 the corrected pair is -0.4 and -0.3; -0.3 is kept, then 0.1
  // replaces it.
  double current = std::fabs(a - q) < std::fabs(w - q) ? a - q : w - q;
  if (std::fabs(a) < std::fabs(current)) {
    current = a;
  }
  if (std::fabs(w) < std::fabs(current)) {
    current = w;
  }
  return current;
}

void filter_direct() {
  const int half = n_fft / 2;
  const double h_pole = h[1];
  for (double& t : tmp) {
    t = 0;
  }

  // Cosine series of h over [0, pi/2]: coefficients by the trapezoid rule, the interior samples
  // weighted by the angle-addition recurrence.
  double total = 0;
  // Even modes are symmetric about the equator, so half the meridian determines them.
  for (int j = 0; j < n_fft; j += 2) {
    const double a = j * dphi;
    const double ca = exact_cos(a);
    const double sa = exact_sin(a);
    double u = ca;
    double w = sa;
    double sum = 0.5 * h[1];
    for (int i = 2; i < equator; ++i) {
      sum += h[i] * u;
      const double un = u * ca - w * sa;
      const double wn = u * sa + w * ca;
      u = un;
      w = wn;
    }
    sum += 0.5 * h[400] * exact_cos(399 * j * dphi);
    double coeff = j == 0 ? sum / 399 : sum * 4 / 798;
    total += std::fabs(coeff * j);
    if (j > half) {
      // Tested before the taper shrinks coeff; a cleared still_ok makes make_xy_direct() return 0.
      if ((coeff * j / total) / h_pole > 0.1 && j > n_fft - 20 && tm > 0.001) {
        still_ok = 0;
      }
      // The added 0.1 keeps the factor positive: for n_fft = 50 it falls from about 0.80 at j = 26
      // to 0.04 at j = 48.
      coeff = coeff * (1 - std::sqrt((j - half) / (0.5 * n_fft + 0.1)));
      coeff = tenfold_damping(coeff);
    }
    for (int k = 0; k <= equator; ++k) {
      tmp[k] = tmp[k] + coeff * exact_cos((k - 1) * j * dphi);
    }
  }
  for (int q = 0; q < 400; ++q) {
    tmp[401 + q] = tmp[399 - q];
  }
  for (int k = 0; k < grid_size; ++k) {
    // A NaN fails the comparison and also becomes 1e-6.
    h[k] = tmp[k] > 1e-6 ? tmp[k] : 1e-6;
  }

  // Sine series of sm, odd modes only.
  for (double& t : tmp) {
    t = 0;
  }
  double slope = 0;
  for (int l = 1; l < n_fft; l += 2) {
    const double a = l * dphi;
    const double ca = exact_cos(a);
    const double sa = exact_sin(a);
    double u = ca;
    double w = sa;
    double sum = 0.5 * sm[1] * exact_sin(0.0);
    for (int i = 2; i < equator; ++i) {
      sum += sm[i] * w;
      const double un = u * ca - w * sa;
      const double wn = u * sa + w * ca;
      u = un;
      w = wn;
    }
    sum += 0.5 * sm[400] * exact_sin(399 * l * dphi);
    double coeff = sum * 4 / 798;
    if (l > half) {
      coeff = coeff * (1 - (l - half) / (0.5 * n_fft + 0.1));
      coeff = tenfold_damping(coeff);
    }
    // The sum of coeff * l is the derivative of the filtered series at the pole.
    slope = slope + coeff * l;
    for (int k = 0; k <= equator; ++k) {
      tmp[k] = tmp[k] + coeff * exact_sin((k - 1) * l * dphi);
    }
  }

  // NOTE: the metric closes smoothly at the pole only if dsm/dphi = sqrt(h) there. The factor
  // (kappa + e_i) / (e_i + 1) is about kappa next to the pole and tends to 1 towards the equator.
  const double kappa = do_deriv_adj == 1 ? std::sqrt(h[1]) / slope : 1;
  for (int i = 1; i <= equator; ++i) {
    const double e = i * (i / 500.0) / n_fft;
    sm[i] = std::fabs(tmp[i]) * (kappa + e) / (e + 1);
    m[i] = sm[i] * sm[i];
  }
  // The sine series is negative at the ghost point, so the positive mirror value is stored
  // instead.
  sm[0] = sm[2];
  m[0] = m[2];
  for (int q = 0; q < 400; ++q) {
    sm[401 + q] = sm[399 - q];
    m[401 + q] = m[399 - q];
  }
}

// Rescaling waits until all four filtered substeps are done, since it makes h uniform.
void step_direct() {
  for (int n = 0; n < 4; ++n) {
    substep_direct();
    filter_direct();
  }
  rescale_direct();
}

}  // namespace qf
