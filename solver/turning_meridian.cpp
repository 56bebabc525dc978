#include "solver/turning_meridian.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "solver/start_profile.h"

namespace qf {

namespace {

using sign_array = std::vector<signed char>;

// The three estimates of |dz| at a point, each already weighted (1/4, 1/2, 1/4): the numbers of
// the family embedding (solver/make_xy.cpp), formed the same way.
struct growth {
  double quarter_a1;
  double half_a2;
  double quarter_a3;
  bool vanishes() const { return quarter_a1 == 0 && half_a2 == 0 && quarter_a3 == 0; }
  double size() const { return quarter_a1 + half_a2 + quarter_a3; }
  // How much steeper than its length the metric is here, relative to h: the least of the three
  // estimates' shortfalls (sm'^2 - h) / h; <= 0 where any estimate is real.
  double excess;
};

double arc_sample(double v, double inv_dphi) {
  return v >= 0 ? std::sqrt(v) / inv_dphi : 0;
}

growth growth_at(const solver_state& st, int i) {
  const grid_vector& h = st.h;
  const grid_vector& sm = st.sm;
  const double inv_dphi = st.inv_dphi;
  const double d1 = (sm[i] - sm[i - 1]) * inv_dphi;
  const double d3 = 0.5 * (sm[i + 1] - sm[i - 1]) * inv_dphi;
  const double v1 = h[i - 1] - d1 * d1;
  const double v2 = 0.5 * (h[i - 1] + h[i]) - d1 * d1;
  const double v3 = h[i] - d3 * d3;
  return {0.25 * arc_sample(v1, inv_dphi), 0.5 * arc_sample(v2, inv_dphi),
          0.25 * arc_sample(v3, inv_dphi), -std::max({v1, v2, v3}) / h[i]};
}

// The signs of the new embedding: the guide's, with each change of sign moved to the smallest
// |dz| within snap_cells cells (the first such cell where several tie). A change is at cell t
// when the sign of t differs from that of t - 1; it counts by its parity, so two changes moved to
// one cell cancel, one moved to the first cell, 2, flips the first cell's sign (it has left
// through the bottom pole), and one moved to the last cell, 799, is dropped (it has left through
// the top pole).
sign_array snapped_signs(const sign_array& guide, const std::vector<double>& size, int south_pole) {
  std::vector<int> changes;
  for (int t = north_pole + 2; t <= south_pole; ++t) {
    if (guide[t] != guide[t - 1]) {
      const int low = std::max(north_pole + 1, t - snap_cells);
      const int high = std::min(south_pole, t + snap_cells);
      int best = t;
      for (int c = low; c <= high; ++c) {
        if (size[c] < size[best] || (size[c] == size[best] && c < best)) {
          best = c;
        }
      }
      if (best != south_pole) {
        changes.push_back(best);
      }
    }
  }
  std::sort(changes.begin(), changes.end());
  sign_array out(guide.size(), 1);
  signed char sign = guide[north_pole + 1];
  std::size_t next = 0;
  for (int i = north_pole + 1; i <= south_pole; ++i) {
    while (next < changes.size() && changes[next] == i) {
      sign = static_cast<signed char>(-sign);
      ++next;
    }
    out[i] = sign;
  }
  return out;
}

// Whether the vanishing cell i belongs to a turning point: a change of `signs` lies within the
// run of vanishing cells around i or within two cells of its ends.
bool at_turning_point(const sign_array& signs, const std::vector<bool>& vanishes, int i,
                      int south_pole) {
  int first = i;
  while (first - 1 > north_pole && vanishes[first - 1]) {
    --first;
  }
  int last = i;
  while (last + 1 <= south_pole && vanishes[last + 1]) {
    ++last;
  }
  for (int t = std::max(north_pole + 2, first - 2); t <= std::min(south_pole, last + 3); ++t) {
    if (signs[t] != signs[t - 1]) {
      return true;
    }
  }
  return false;
}

bool is_nan(double v) {
  return v != v;
}

}  // namespace

int make_xy_turning() {
  return make_xy_turning(window_state());
}
int make_xy_signed() {
  return make_xy_signed(window_state());
}

int make_xy_turning(solver_state& st) {
  st.last_turning_embedding = {};
  const std::vector<signed char>& meridian_sign = st.meridian_sign;
  const int south_pole = st.south_pole;
  // NOTE: while the guide rises everywhere the walk below gives the family's numbers, which the
  // vector lanes find faster; only a failure (which may be a turning point) needs the walk.
  const bool rising =
      std::all_of(meridian_sign.begin() + north_pole + 1, meridian_sign.begin() + south_pole + 1,
                  [](signed char s) { return s > 0; });
  if (rising && st.still_ok != 0 && make_xy_rising(st) == 1) {
    return 1;
  }
  return make_xy_signed(st);
}

int make_xy_signed(solver_state& st) {
  embedding_report& last_turning_embedding = st.last_turning_embedding;
  last_turning_embedding = {};
  grid_vector& x = st.x;
  grid_vector& y = st.y;
  const grid_vector& h = st.h;
  const grid_vector& m = st.m;
  const grid_vector& sm = st.sm;
  const int grid_size = st.points;
  const int south_pole = st.south_pole;
  y[1] = 0;
  x[1] = 0;
  for (int k = 0; k < grid_size; ++k) {
    if (is_nan(m[k]) || is_nan(h[k]) || is_nan(sm[k])) {
      last_turning_embedding.failure = embedding_failure::not_a_number;
      return 0;
    }
  }
  std::vector<growth> parts(static_cast<std::size_t>(grid_size));
  std::vector<double> size(static_cast<std::size_t>(grid_size));
  std::vector<bool> vanishes(static_cast<std::size_t>(grid_size));
  for (int i = north_pole + 1; i <= south_pole; ++i) {
    parts[i] = growth_at(st, i);
    size[i] = parts[i].size();
    vanishes[i] = parts[i].vanishes();
  }
  const sign_array signs = snapped_signs(st.meridian_sign, size, south_pole);
  // NOTE: the walk as the family's: x[i] = ((x[i-1] + a1/4) + a2/2) + a3/4, each term with the
  // cell's sign; a sign of +1 leaves every bit as it was.
  double sum = 0;
  for (int i = north_pole + 1; i <= south_pole; ++i) {
    if (m[i] < -0.1) {
      last_turning_embedding = {embedding_failure::negative_m, y[i - 1], x[i - 1]};
      return 0;
    }
    y[i] = m[i] >= 0 ? sm[i] : 0;
    if (vanishes[i] &&
        (parts[i].excess > fold_tolerance || !at_turning_point(signs, vanishes, i, south_pole))) {
      last_turning_embedding = {embedding_failure::folds, y[i], sum};
      return 0;
    }
    const growth g = parts[i];
    if (signs[i] > 0) {
      sum = sum + g.quarter_a1 + g.half_a2 + g.quarter_a3;
    } else {
      sum = sum - g.quarter_a1 - g.half_a2 - g.quarter_a3;
    }
    x[i] = sum;
  }
  // A meridian that turns back may meet itself; one whose height only rises cannot.
  if (std::any_of(signs.begin() + north_pole + 1, signs.begin() + south_pole + 1,
                  [](signed char s) { return s < 0; })) {
    const crossing_place place =
        find_crossing(std::span<const double>(y.data() + north_pole, south_pole),
                      std::span<const double>(x.data() + north_pole, south_pole));
    if (place.found) {
      last_turning_embedding = {embedding_failure::crosses_itself, place.r, place.z};
      return 0;
    }
  }
  st.meridian_sign = signs;
  // NOTE: centred on the axis as the family's: x runs from -L/2 at the pole k = 1 to +L/2 at
  // k = 799, L the height of the one pole above the other.
  const double length = x[south_pole];
  for (int j = north_pole; j < south_pole; ++j) {
    x[j] = x[j] - length / 2;
  }
  y[1] = 0;
  x[south_pole] = length / 2;
  y[0] = y[1];
  y[grid_size - 1] = y[south_pole];
  x[0] = x[1];
  x[grid_size - 1] = x[south_pole];
  return st.still_ok != 0 ? 1 : 0;
}

}  // namespace qf
