// The direct forms of rescale() and make_xy(): one walk over the cells per quantity, every
// coefficient computed where it is used. The production routines (solver/rescale.cpp,
// solver/make_xy.cpp) must give the same numbers bit for bit, and leave every array they write
// exactly as these do, also when they give up part way.
#include <cmath>
#include <limits>

#include "solver/metric_state.h"
#include "solver/reference/direct.h"

namespace qf {

namespace {

double arc_sample(double v) {
  return v >= 0 ? std::sqrt(v) / inv_dphi : 0;
}

bool is_nan(double v) {
  return v != v;
}

}  // namespace

double rescale_direct() {
  // Speed along the meridian, sqrt(h); the southern half mirrors the northern one because the
  // metric is kept symmetric about the equator.
  for (int i = 0; i <= equator; ++i) {
    sh[i] = std::sqrt(h[i]);
  }
  for (int q = 0; q < 400; ++q) {
    sh[401 + q] = sh[399 - q];
  }

  // Length of the meridian: twice the trapezoid integral of sqrt(h) dphi over the northern half.
  double half_sum = 0.5 * sh[1];
  for (int i = 2; i < equator; ++i) {
    half_sum += sh[i];
  }
  half_sum += 0.5 * sh[equator];
  const double total = (pi / 399) * half_sum;

  // NOTE: within cell i (grid indices i .. i+1) sqrt(h) is linear in the index, so the arc length
  // from the pole to the fractional index i + t is L_i + A_i t + B_i t^2 with A_i = sh[i] dphi,
  // B_i = (sh[i+1] - sh[i]) dphi / 2, and L_{i+1} = L_i + A_i + B_i (the trapezoid rule).
  for (int g = 0; g < n_parallels; ++g) {
    para_l[g] = -1;
  }
  double cell_start = 0;
  for (int i = 1; i <= south_pole; ++i) {
    const double a = sh[i] * dphi;
    const double b = 0.5 * (sh[i + 1] - sh[i]) * dphi;
    for (int g = 0; g < n_parallels; ++g) {
      if (i > para_i[g] - 1 && para_l[g] == -1) {
        const double t = para_i[g] - i;
        para_l[g] = cell_start + a * t + b * t * t;
      }
    }
    cell_start = cell_start + a + b;
  }
  for (int g = 0; g < n_parallels; ++g) {
    para_i[g] = para_l[g] * 798 / total + 1;
  }

  // Resample sm at the uniform arc lengths total * (j - 1) / 798, in one forward walk over the
  // cells. The last target lies a whole uniform cell before the end of cell 798, so with finite
  // values every target is placed by then; with non-finite ones the walk ends after the last cell
  // and the unplaced targets become NaN, which the embedding rejects.
  tmp[1] = 0;
  int target = 2;
  cell_start = 0;
  for (int i = 1; i <= south_pole && target <= 798; ++i) {
    const double a = sh[i] * dphi;
    const double b = 0.5 * (sh[i + 1] - sh[i]) * dphi;
    while (target <= 798) {
      const double s = total * (target - 1) / 798;
      const double d = cell_start - s;
      // Solve a t + b t^2 = s - L_i. Near b = 0 the quadratic formula loses all precision (and is
      // undefined at b = 0), so the linear root is taken; otherwise the root that tends to it.
      double t;
      if (std::fabs(2 * b * d / (a * a)) < 1e-8) {
        t = -d / a;
      } else {
        const double disc = a * a - 4 * b * d;
        t = disc < 0 ? 2 : (std::sqrt(disc) - a) / (2 * b);  // disc < 0: beyond this cell
      }
      if (!(t <= 1)) {
        break;
      }
      tmp[target] = sm[i] + t * (sm[i + 1] - sm[i]);
      ++target;
    }
    cell_start = cell_start + a + b;
  }
  for (; target <= 798; ++target) {
    tmp[target] = std::numeric_limits<double>::quiet_NaN();
  }

  tmp[0] = tmp[2];
  tmp[799] = 0;
  tmp[800] = tmp[798];
  for (int k = 0; k < grid_size; ++k) {
    sm[k] = tmp[k];
    m[k] = tmp[k] * tmp[k];
  }
  const double speed = total / pi;
  const double new_h = speed * speed;
  for (int k = 0; k < grid_size; ++k) {
    h[k] = new_h;
  }
  return new_h;
}

int make_xy_direct() {
  y[1] = 0;
  x[1] = 0;
  for (int i = 0; i < grid_size; ++i) {
    if (is_nan(m[i]) || is_nan(h[i]) || is_nan(sm[i])) {
      return 0;
    }
  }
  // NOTE: moving dphi along the meridian covers sqrt(h) dphi, of which (sm') dphi goes into the
  // radius; the rest, sqrt(h - sm'^2) dphi, is the growth of the axial coordinate. Three estimates
  // of it are blended 1/4, 1/2, 1/4.
  for (int i = 2; i <= south_pole; ++i) {
    if (m[i] < -0.1) {
      return 0;
    }
    y[i] = m[i] >= 0 ? sm[i] : 0;
    const double d1 = (sm[i] - sm[i - 1]) * inv_dphi;
    const double d3 = 0.5 * (sm[i + 1] - sm[i - 1]) * inv_dphi;
    const double a1 = arc_sample(h[i - 1] - d1 * d1);
    const double a2 = arc_sample(0.5 * (h[i - 1] + h[i]) - d1 * d1);
    const double a3 = arc_sample(h[i] - d3 * d3);
    if (a1 == 0 && a2 == 0 && a3 == 0) {
      return 0;
    }
    x[i] = x[i - 1] + 0.25 * a1 + 0.5 * a2 + 0.25 * a3;
  }
  const double length = x[south_pole];
  for (int j = 1; j < south_pole; ++j) {
    x[j] -= length / 2;
  }
  x[south_pole] = length / 2;
  y[0] = y[1];
  y[800] = y[799];
  x[0] = x[1];
  x[800] = x[799];
  return still_ok != 0 ? 1 : 0;
}

}  // namespace qf
