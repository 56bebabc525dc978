// Reparametrisation by arc length. The numbers are those of the direct form
// (solver/reference/embedding_direct.cpp) bit for bit; what differs is how the work is laid out:
//
//  - the direct form walks over the cells twice, once for the parallels and once to resample sm,
//    computing the coefficients of each cell in both walks. Here one walk computes them, by the
//    same expressions, and keeps the arc length at each cell start; each parallel then goes
//    straight to the cell it lies in, where the direct form asks every cell about every parallel;
//  - the sum of sqrt(h) runs alongside the square roots it adds up, two at a time in vector lanes;
//  - the walk skips a division whose outcome is already certain (see place_targets()).
#include <cmath>
#include <limits>

#include "solver/general_path.h"
#include "solver/metric_state.h"
#include "solver/vector_lanes.h"

namespace qf {

namespace {

using lanes::broadcast;
using lanes::load;
using lanes::root;
using lanes::store;
using lanes::v2;

// The state's scratch: cell_start_length[i], the arc length L_i from the pole to the start of
// cell i (grid indices i .. i+1), i = 1 .. N - 2 (0 unused); targets[j], the uniform arc lengths
// total (j - 1) / (N - 3) at which sm is resampled, j = 2 .. N - 3.

// The coefficients of cell i: A_i = sh[i] dphi, B_i = (sh[i+1] - sh[i]) dphi / 2.
struct cells {
  const double* sh;
  double dphi;
  [[nodiscard]] double a(int i) const { return sh[i] * dphi; }
  [[nodiscard]] double b(int i) const { return 0.5 * (sh[i + 1] - sh[i]) * dphi; }
};

// v where 1e-290 <= v <= 1e290, NaN elsewhere: the part of the range of doubles in which the
// product of v with 1e-8 or 1.000001 is a normal number, rounded to within half a unit in the
// last place.
double within_safe_range(double v) {
  return v >= 1e-290 && v <= 1e290 ? v : std::numeric_limits<double>::quiet_NaN();
}

// Resamples sm at the uniform arc lengths into tmp[2 .. 798], in one forward walk over the cells,
// and sums the arc lengths L_i of the cell starts into cell_start_length[1 .. 799] on the way. The
// last target lies a whole uniform cell before the end of cell 798, so with finite values every
// target is placed by then; with non-finite ones the walk ends after the last cell and the unplaced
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
void place_targets(solver_state& s) {
  const cells cell{s.sh.data(), s.dphi};
  double* const tmp = s.tmp.data();
  const double* const sm = s.sm.data();
  const double* const targets = s.targets.data();
  double* const cell_start_length = s.cell_start_length.data();
  const int south_pole = s.south_pole;
  const int last_target = s.intervals;
  tmp[1] = 0;
  int target = 2;
  double cell_start = 0;
  int i = 1;
  for (; i <= south_pole && target <= last_target; ++i) {
    const double a = cell.a(i);
    const double b = cell.b(i);
    const double a_squared = a * a;
    const double safe_a_squared = within_safe_range(a_squared);
    const double linear_surely = 0.5e-8 * safe_a_squared;
    const double quadratic_surely = 2e-8 * safe_a_squared;
    const double beyond_surely = 1.000001 * within_safe_range(a);
    cell_start_length[i] = cell_start;
    while (target <= last_target) {
      const double d = cell_start - targets[target];
      // Solve a t + b t^2 = s - L_i. Near b = 0 the quadratic formula loses all precision (and is
      // undefined at b = 0), so the linear root is taken; otherwise the root that tends to it.
      const double p = 2 * b * d;
      bool linear;
      if (std::fabs(p) <= linear_surely) {
        linear = true;
      } else if (std::fabs(p) >= quadratic_surely) {
        linear = false;
      } else {
        linear = std::fabs(p / a_squared) < 1e-8;
      }
      double t;
      if (linear) {
        if (-d >= beyond_surely) {
          break;
        }
        t = -d / a;
      } else {
        const double disc = a_squared - 4 * b * d;
        t = disc < 0 ? 2 : (std::sqrt(disc) - a) / (2 * b);  // disc < 0: beyond this cell
      }
      if (!(t <= 1)) {
        break;
      }
      tmp[target] = sm[i] + t * (sm[i + 1] - sm[i]);
      ++target;
    }
    // NOTE: L_{i+1} = L_i + A_i + B_i, summed in this order from the pole on.
    cell_start = cell_start + a + b;
  }
  for (; i <= south_pole; ++i) {
    cell_start_length[i] = cell_start;
    cell_start = cell_start + cell.a(i) + cell.b(i);
  }
  for (; target <= last_target; ++target) {
    tmp[target] = std::numeric_limits<double>::quiet_NaN();
  }
}

// The arc length of parallel g from the pole. The direct form asks the cells in turn and lets the
// first cell i with i > para_i[g] - 1 answer, that is the cell holding the parallel (or the first
// cell, for a parallel before it); a cell whose answer is exactly -1, the mark of "not found",
// passes the question on to the next one. A NaN index, or one beyond the last cell, finds none.
double parallel_length(const solver_state& s, double index) {
  const cells cell{s.sh.data(), s.dphi};
  const int south_pole = s.south_pole;
  const double* const cell_start_length = s.cell_start_length.data();
  const double before = index - 1;
  if (!(before < south_pole)) {
    return -1;
  }
  int i = before < 1 ? 1 : static_cast<int>(std::floor(before)) + 1;  // smallest i > before
  for (; i <= south_pole; ++i) {
    const double t = index - i;
    const double length = cell_start_length[i] + cell.a(i) * t + cell.b(i) * t * t;
    if (length != -1) {
      return length;
    }
  }
  return -1;
}

}  // namespace

double general_meridian_length(solver_state& s) {
  grid_vector& sh = s.sh;
  const grid_vector& h = s.h;
  const int grid_size = s.points;
  const int south_pole = s.south_pole;
  // NOTE: without the mirror image the trapezoid integral of sqrt(h) runs from pole to pole.
  for (int k = 0; k < grid_size; ++k) {
    sh[k] = std::sqrt(h[k]);
  }
  double sum = 0.5 * sh[north_pole];
  for (int k = north_pole + 1; k < south_pole; ++k) {
    sum += sh[k];
  }
  sum += 0.5 * sh[south_pole];
  return s.dphi * sum;
}
double general_meridian_length() {
  return general_meridian_length(window_state());
}

namespace {

// The length of the meridian of a metric symmetric about the equator, with sh = sqrt(h) at
// 0..800, the southern half mirrored from the northern one.
double symmetric_meridian_length(solver_state& s) {
  grid_vector& sh = s.sh;
  const grid_vector& h = s.h;
  const int equator = s.equator;
  // Speed along the meridian, sqrt(h); the southern half mirrors the northern one because the
  // metric is kept symmetric about the equator. Length of the meridian: twice the trapezoid
  // integral of sqrt(h) dphi over the northern half, summed from the pole on as the roots come.
  store(&sh[0], root(load(&h[0])));
  double half_sum = 0.5 * sh[1];
  int i = 2;
  for (; i + 1 < equator; i += 2) {  // the pairs (2, 3) .. (398, 399)
    const v2 r = root(load(&h[i]));
    store(&sh[i], r);
    half_sum += r[0];
    half_sum += r[1];
  }
  if (i < equator) {  // an odd equator leaves one point before it
    sh[i] = std::sqrt(h[i]);
    half_sum += sh[i];
  }
  sh[equator] = std::sqrt(h[equator]);
  half_sum += 0.5 * sh[equator];
  const double total = (pi / (equator - 1)) * half_sum;
  for (int q = 0; q < equator; ++q) {
    sh[equator + 1 + q] = sh[equator - 1 - q];
  }
  return total;
}

}  // namespace

double rescale(solver_state& s) {
  grid_vector& h = s.h;
  grid_vector& m = s.m;
  grid_vector& sm = s.sm;
  grid_vector& tmp = s.tmp;
  grid_vector& targets = s.targets;
  const int grid_size = s.points;
  const int w = s.intervals;  // N - 3, 798 on the default grid
  const double total = s.lopsided != 0 ? general_meridian_length(s) : symmetric_meridian_length(s);

  // The uniform arc lengths, total * (j - 1) / (N - 3) for j = 2 .. N - 3.
  const v2 total2 = broadcast(total);
  const v2 parts = broadcast(static_cast<double>(w));
  // N - 3 is even (N is odd): the pairs (2, 3) .. (N - 5, N - 4), then N - 3.
  for (int j = 2; j + 1 <= w; j += 2) {
    const v2 steps = {static_cast<double>(j - 1), static_cast<double>(j)};
    store(&targets[j], total2 * steps / parts);
  }
  targets[w] = total * (w - 1) / w;

  // NOTE: within cell i (grid indices i .. i+1) sqrt(h) is linear in the index, so the arc length
  // from the pole to the fractional index i + t is L_i + A_i t + B_i t^2 with A_i = sh[i] dphi,
  // B_i = (sh[i+1] - sh[i]) dphi / 2, and L_{i+1} = L_i + A_i + B_i (the trapezoid rule).
  place_targets(s);
  tmp[0] = tmp[2];
  tmp[s.south_pole] = 0;
  tmp[grid_size - 1] = tmp[grid_size - 3];

  for (int g = 0; g < n_parallels; ++g) {
    s.para_l[g] = parallel_length(s, s.para_i[g]);
  }
  for (int g = 0; g < n_parallels; ++g) {
    s.para_i[g] = s.para_l[g] * w / total + 1;
  }

  const double speed = total / pi;
  const double new_h = speed * speed;
  const v2 new_h2 = broadcast(new_h);
  for (int k = 0; k + 1 < grid_size; k += 2) {
    const v2 r = load(&tmp[k]);
    store(&sm[k], r);
    store(&m[k], r * r);
    store(&h[k], new_h2);
  }
  const int last = grid_size - 1;
  sm[last] = tmp[last];
  m[last] = tmp[last] * tmp[last];
  h[last] = new_h;
  return new_h;
}

}  // namespace qf
