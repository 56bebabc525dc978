// Reparametrisation by arc length. The numbers are those of the direct form
// (solver/reference/embedding_direct.cpp) bit for bit; what differs is how the work is laid out:
//
//  - the coefficients of every cell (A_i, B_i, A_i^2, 2 B_i, 4 B_i, the step of sm) and the
//    arc length at every cell start are computed once, in one pass, by the same expressions, where
//    the direct form computes them again in each of its two walks over the cells;
//  - each parallel goes straight to the cell it lies in, where the direct form asks every cell
//    about every parallel;
//  - independent quantities (the square roots of h, the coefficients, the uniform arc lengths)
//    are computed two at a time in vector lanes.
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
// the pole to the start of the cell.
struct cell_table {
  grid_array a, b, a_squared, two_b, four_b, sm_step, start;
};
cell_table cells{};
// The uniform arc lengths total (j - 1) / 798 at which sm is resampled, j = 2 .. 798.
grid_array targets{};

void fill_cells() {
  constexpr int last_cell = south_pole;
  const v2 d = broadcast(dphi);
  const v2 half = broadcast(0.5);
  int i = 1;
  for (; i + 1 <= last_cell; i += 2) {
    const v2 sh_0 = load(&sh[i]);
    const v2 a = sh_0 * d;
    const v2 b = half * (load(&sh[i + 1]) - sh_0) * d;
    store(&cells.a[i], a);
    store(&cells.b[i], b);
    store(&cells.a_squared[i], a * a);
    store(&cells.two_b[i], 2 * b);
    store(&cells.four_b[i], 4 * b);
    store(&cells.sm_step[i], load(&sm[i + 1]) - load(&sm[i]));
  }
  for (; i <= last_cell; ++i) {
    const double a = sh[i] * dphi;
    const double b = 0.5 * (sh[i + 1] - sh[i]) * dphi;
    cells.a[i] = a;
    cells.b[i] = b;
    cells.a_squared[i] = a * a;
    cells.two_b[i] = 2 * b;
    cells.four_b[i] = 4 * b;
    cells.sm_step[i] = sm[i + 1] - sm[i];
  }
  // NOTE: L_{i+1} = L_i + A_i + B_i, summed in this order from the pole on.
  double cell_start = 0;
  for (i = 1; i <= last_cell; ++i) {
    cells.start[i] = cell_start;
    cell_start = cell_start + cells.a[i] + cells.b[i];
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
  // metric is kept symmetric about the equator.
  for (int i = 0; i + 1 <= equator; i += 2) {
    store(&sh[i], root(load(&h[i])));
  }
  sh[equator] = std::sqrt(h[equator]);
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
  fill_cells();
  for (int g = 0; g < n_parallels; ++g) {
    para_l[g] = parallel_length(para_i[g]);
  }
  for (int g = 0; g < n_parallels; ++g) {
    para_i[g] = para_l[g] * 798 / total + 1;
  }

  // The uniform arc lengths, total * (j - 1) / 798 for j = 2 .. 798.
  {
    const v2 total2 = broadcast(total);
    const v2 parts = broadcast(798.0);
    int j = 2;
    for (; j + 1 <= 798; j += 2) {
      const v2 steps = {static_cast<double>(j - 1), static_cast<double>(j)};
      store(&targets[j], total2 * steps / parts);
    }
    for (; j <= 798; ++j) {
      targets[j] = total * (j - 1) / 798;
    }
  }

  // Resample sm at the uniform arc lengths, in one forward walk over the cells. The last target
  // lies a whole uniform cell before the end of cell 798, so with finite values every target is
  // placed by then; with non-finite ones the walk ends after the last cell and the unplaced
  // targets become NaN, which the embedding rejects.
  tmp[1] = 0;
  int target = 2;
  for (int i = 1; i <= south_pole && target <= 798; ++i) {
    const double a = cells.a[i];
    const double cell_start = cells.start[i];
    while (target <= 798) {
      const double d = cell_start - targets[target];
      // Solve a t + b t^2 = s - L_i. Near b = 0 the quadratic formula loses all precision (and is
      // undefined at b = 0), so the linear root is taken; otherwise the root that tends to it.
      double t;
      if (std::fabs(cells.two_b[i] * d / cells.a_squared[i]) < 1e-8) {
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
  }
  for (; target <= 798; ++target) {
    tmp[target] = std::numeric_limits<double>::quiet_NaN();
  }

  tmp[0] = tmp[2];
  tmp[799] = 0;
  tmp[800] = tmp[798];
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
