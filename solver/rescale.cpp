// Reparametrisation by arc length. The numbers are those of the direct form
// (solver/reference/embedding_direct.cpp) bit for bit; what differs is how the work is laid out:
//
//  - the coefficients of every cell (A_i, B_i, A_i^2, 2 B_i, 4 B_i, the step of sm) are computed
//    once, two cells at a time in vector lanes, by the same expressions, where the direct form
//    computes them again in each of its two walks over the cells; the arc length at each cell
//    start is summed once, in the walk that resamples sm, and kept for the parallels;
//  - each parallel goes straight to the cell it lies in, where the direct form asks every cell
//    about every parallel;
//  - the sum of sqrt(h) runs alongside the square roots it adds up;
//  - the walk skips a division whose outcome is already certain (see place_targets()).
#include <cmath>
#include <limits>

#include "solver/metric_state.h"
#include "solver/vector_lanes.h"

namespace qf {

namespace {

using lanes::broadcast;
using lanes::load;
using lanes::root;
using lanes::store;
using lanes::v2;

// Per cell i (grid indices i .. i+1), i = 1 .. 799 (0 unused): A_i = sh[i] dphi, B_i =
// (sh[i+1] - sh[i]) dphi / 2, A_i^2, 2 B_i, 4 B_i, sm[i+1] - sm[i], and the arc length L_i from
// the pole to the start of the cell. Then three bounds that only steer the walk (see
// place_targets()): 0.5e-8 A_i^2, 2e-8 A_i^2 and 1.000001 A_i, each NaN where A_i^2 or A_i lies
// outside [1e-290, 1e290].
struct cell_table {
  grid_array a, b, a_squared, two_b, four_b, sm_step, start;
  grid_array linear_surely, quadratic_surely, beyond_surely;
};
cell_table cells{};
// The uniform arc lengths total (j - 1) / 798 at which sm is resampled, j = 2 .. 798.
grid_array targets{};

// The part of the range of doubles in which a product of a bound with 1e-8 or 1.000001 is a
// normal number, rounded to within half a unit in the last place.
v2 within_safe_range(v2 v) {
  const v2 nan = broadcast(std::numeric_limits<double>::quiet_NaN());
  return (v >= broadcast(1e-290)) & (v <= broadcast(1e290)) ? v : nan;
}

void fill_cells() {
  const v2 d = broadcast(dphi);
  const v2 half = broadcast(0.5);
  static_assert(south_pole % 2 == 1, "cells 1 .. 799 in pairs (1, 2) .. (797, 798), then 799");
  for (int i = 1; i + 1 <= south_pole; i += 2) {
    const v2 sh_0 = load(&sh[i]);
    const v2 a = sh_0 * d;
    const v2 b = half * (load(&sh[i + 1]) - sh_0) * d;
    const v2 a_squared = a * a;
    store(&cells.a[i], a);
    store(&cells.b[i], b);
    store(&cells.a_squared[i], a_squared);
    store(&cells.two_b[i], 2 * b);
    store(&cells.four_b[i], 4 * b);
    store(&cells.sm_step[i], load(&sm[i + 1]) - load(&sm[i]));
    const v2 safe_a_squared = within_safe_range(a_squared);
    store(&cells.linear_surely[i], 0.5e-8 * safe_a_squared);
    store(&cells.quadratic_surely[i], 2e-8 * safe_a_squared);
    store(&cells.beyond_surely[i], 1.000001 * within_safe_range(a));
  }
  constexpr int i = south_pole;
  const double a = sh[i] * dphi;
  const double b = 0.5 * (sh[i + 1] - sh[i]) * dphi;
  cells.a[i] = a;
  cells.b[i] = b;
  cells.a_squared[i] = a * a;
  cells.two_b[i] = 2 * b;
  cells.four_b[i] = 4 * b;
  cells.sm_step[i] = sm[i + 1] - sm[i];
  const v2 safe = within_safe_range(v2{a * a, a});
  cells.linear_surely[i] = 0.5e-8 * safe[0];
  cells.quadratic_surely[i] = 2e-8 * safe[0];
  cells.beyond_surely[i] = 1.000001 * safe[1];
}

// Resamples sm at the uniform arc lengths into tmp[2 .. 798], in one forward walk over the cells,
// and sums the arc lengths L_i of the cell starts into cells.start[1 .. 799] on the way. The last
// target lies a whole uniform cell before the end of cell 798, so with finite values every target
// is placed by then; with non-finite ones the walk ends after the last cell and the unplaced
// targets become NaN, which the embedding rejects.
//
// NOTE: two divisions of the direct form decide a branch and nothing else, and where the
// outcome is certain they are skipped. Rounding to nearest is monotone, so with P = 2 B_i d and
// A = A_i^2 normal:
//   |P| <= fl(0.5e-8 A)  implies  |P| / A < 0.51e-8, so fl(|P / A|) < 1e-8: the linear root;
//   |P| >= fl(2e-8 A)    implies  |P| / A > 1.99e-8, so fl(|P / A|) >= 1e-8: the quadratic one;
// and in the linear case, with A_i normal,
//   -d >= fl(1.000001 A_i)  implies  -d / A_i > 1 + 2^-52, so fl(-d / A_i) > 1: beyond this cell.
// Between the bounds, and wherever a bound is NaN (a comparison with it is false), the division
// is made as in the direct form. Every value that is stored still comes from the direct form's
// own expression.
void place_targets() {
  tmp[1] = 0;
  int target = 2;
  double cell_start = 0;
  int i = 1;
  for (; i <= south_pole && target <= 798; ++i) {
    const double a = cells.a[i];
    cells.start[i] = cell_start;
    while (target <= 798) {
      const double d = cell_start - targets[target];
      // Solve a t + b t^2 = s - L_i. Near b = 0 the quadratic formula loses all precision (and is
      // undefined at b = 0), so the linear root is taken; otherwise the root that tends to it.
      const double p = cells.two_b[i] * d;
      bool linear;
      if (std::fabs(p) <= cells.linear_surely[i]) {
        linear = true;
      } else if (std::fabs(p) >= cells.quadratic_surely[i]) {
        linear = false;
      } else {
        linear = std::fabs(p / cells.a_squared[i]) < 1e-8;
      }
      double t;
      if (linear) {
        if (-d >= cells.beyond_surely[i]) {
          break;
        }
        t = -d / a;
      } else {
        const double disc = cells.a_squared[i] - cells.four_b[i] * d;
        t = disc < 0 ? 2 : (std::sqrt(disc) - a) / cells.two_b[i];  // disc < 0: beyond this cell
      }
      if (!(t <= 1)) {
        break;
      }
      tmp[target] = sm[i] + t * cells.sm_step[i];
      ++target;
    }
    // NOTE: L_{i+1} = L_i + A_i + B_i, summed in this order from the pole on.
    cell_start = cell_start + a + cells.b[i];
  }
  for (; i <= south_pole; ++i) {
    cells.start[i] = cell_start;
    cell_start = cell_start + cells.a[i] + cells.b[i];
  }
  for (; target <= 798; ++target) {
    tmp[target] = std::numeric_limits<double>::quiet_NaN();
  }
}

// The arc length of parallel g from the pole. The direct form asks the cells in turn and lets the
// first cell i with i > para_i[g] - 1 answer, that is the cell holding the parallel (or the first
// cell, for a parallel before it); a cell whose answer is exactly -1, the mark of "not found",
// passes the question on to the next one. A NaN index, or one beyond the last cell, finds none.
double parallel_length(double index) {
  const double before = index - 1;
  if (!(before < south_pole)) {
    return -1;
  }
  int i = before < 1 ? 1 : static_cast<int>(std::floor(before)) + 1;  // smallest i > before
  for (; i <= south_pole; ++i) {
    const double t = index - i;
    const double length = cells.start[i] + cells.a[i] * t + cells.b[i] * t * t;
    if (length != -1) {
      return length;
    }
  }
  return -1;
}

}  // namespace

double rescale() {
  // Speed along the meridian, sqrt(h); the southern half mirrors the northern one because the
  // metric is kept symmetric about the equator. Length of the meridian: twice the trapezoid
  // integral of sqrt(h) dphi over the northern half, summed from the pole on as the roots come.
  store(&sh[0], root(load(&h[0])));
  double half_sum = 0.5 * sh[1];
  for (int i = 2; i + 1 < equator; i += 2) {  // the pairs (2, 3) .. (398, 399)
    const v2 r = root(load(&h[i]));
    store(&sh[i], r);
    half_sum += r[0];
    half_sum += r[1];
  }
  sh[equator] = std::sqrt(h[equator]);
  half_sum += 0.5 * sh[equator];
  const double total = (pi / 399) * half_sum;
  for (int q = 0; q < 400; ++q) {
    sh[401 + q] = sh[399 - q];
  }

  // NOTE: within cell i (grid indices i .. i+1) sqrt(h) is linear in the index, so the arc length
  // from the pole to the fractional index i + t is L_i + A_i t + B_i t^2 with A_i = sh[i] dphi,
  // B_i = (sh[i+1] - sh[i]) dphi / 2, and L_{i+1} = L_i + A_i + B_i (the trapezoid rule).
  fill_cells();

  // The uniform arc lengths, total * (j - 1) / 798 for j = 2 .. 798.
  const v2 total2 = broadcast(total);
  const v2 parts = broadcast(798.0);
  static_assert(798 % 2 == 0, "targets 2 .. 798 in pairs (2, 3) .. (796, 797), then 798");
  for (int j = 2; j + 1 <= 798; j += 2) {
    const v2 steps = {static_cast<double>(j - 1), static_cast<double>(j)};
    store(&targets[j], total2 * steps / parts);
  }
  targets[798] = total * (798 - 1) / 798;

  place_targets();
  tmp[0] = tmp[2];
  tmp[799] = 0;
  tmp[800] = tmp[798];

  for (int g = 0; g < n_parallels; ++g) {
    para_l[g] = parallel_length(para_i[g]);
  }
  for (int g = 0; g < n_parallels; ++g) {
    para_i[g] = para_l[g] * 798 / total + 1;
  }

  const double speed = total / pi;
  const double new_h = speed * speed;
  for (int k = 0; k < grid_size; ++k) {
    sm[k] = tmp[k];
    m[k] = tmp[k] * tmp[k];
    h[k] = new_h;
  }
  return new_h;
}

}  // namespace qf
