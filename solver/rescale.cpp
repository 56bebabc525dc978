#include <cmath>
#include <limits>

#include "solver/metric_state.h"

namespace qf {

double rescale() {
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

}  // namespace qf
