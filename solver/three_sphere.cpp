#include "solver/three_sphere.h"

#include "solver/start_shape.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace qf {

namespace {

constexpr double fibre_dimension = 2;  // n: the S^2 fibres of S^3

// f at any index j of samples f[0 .. M-1] that vanish at both ends, continued oddly beyond
// each end (the continuation of psi through a pole).
double odd_sample(std::span<const double> f, long j) {
  const long last = static_cast<long>(f.size()) - 1;
  double sign = 1;
  // One reflection at each end suffices for the stencils and the interpolation here (they reach
  // at most two samples beyond a pole).
  if (j < 0) {
    j = -j;
    sign = -sign;
  }
  if (j > last) {
    j = 2 * last - j;
    sign = -sign;
  }
  return sign * f[static_cast<std::size_t>(std::clamp(j, 0L, last))];
}

// The cubic through the four samples around x (in units of the sample spacing).
double cubic_at(std::span<const double> f, double x) {
  const long last = static_cast<long>(f.size()) - 1;
  long j = static_cast<long>(std::floor(x));
  j = std::clamp(j, 0L, last - 1);
  const double u = x - static_cast<double>(j);
  const double a = odd_sample(f, j - 1);
  const double b = odd_sample(f, j);
  const double c = odd_sample(f, j + 1);
  const double d = odd_sample(f, j + 2);
  // Lagrange weights on the nodes -1, 0, 1, 2.
  return a * (-u * (u - 1) * (u - 2) / 6) + b * ((u + 1) * (u - 1) * (u - 2) / 2) +
         c * (-(u + 1) * u * (u - 2) / 2) + d * ((u + 1) * u * (u - 1) / 6);
}

// psi at the node next to a pole from the two beyond it, through psi = s + b s^3 + c s^5 (s from
// the pole, `ds` the spacing): fitted exactly at 2 ds and 3 ds, which gives
// psi(ds) = ds + (9 r2 - r3) / 45 with r_j = psi(j ds) - j ds.
double regular_next_to_pole(double psi2, double psi3, double ds) {
  const double r2 = psi2 - 2 * ds;
  const double r3 = psi3 - 3 * ds;
  return ds + (9 * r2 - r3) / 45;
}

}  // namespace

bool three_sphere_grid_accepted(const three_sphere_grid& grid) {
  return grid.points >= three_sphere_min_points && grid.points <= three_sphere_max_points &&
         grid.step_fraction > 0 && grid.step_fraction < three_sphere_max_step_fraction &&
         grid.neck_step_fraction > 0 && grid.neck_step_fraction <= 0.5;
}

three_sphere::three_sphere(std::vector<double> psi, double length, const three_sphere_grid& grid)
    : grid_(grid),
      psi_(std::move(psi)),
      next_(psi_.size(), 0.0),
      ratio_(psi_.size(), 0.0),
      drift_(psi_.size(), 0.0),
      length_(length) {
  impose_poles();
}

std::optional<three_sphere> three_sphere::from_radius(std::span<const double> radius, double length,
                                                      const three_sphere_grid& grid) {
  if (!three_sphere_grid_accepted(grid) || radius.size() < 5 ||
      !(length > 0 && std::isfinite(length)) || radius.front() != 0 || radius.back() != 0) {
    return std::nullopt;
  }
  for (std::size_t j = 1; j + 1 < radius.size(); ++j) {
    if (!(radius[j] > 0 && std::isfinite(radius[j]))) {
      return std::nullopt;
    }
  }
  const auto n = static_cast<std::size_t>(grid.points);
  std::vector<double> psi(n, 0.0);
  if (radius.size() == n) {
    std::copy(radius.begin(), radius.end(), psi.begin());
  } else {
    const double scale = static_cast<double>(radius.size() - 1) / static_cast<double>(n - 1);
    for (std::size_t k = 1; k + 1 < n; ++k) {
      psi[k] = cubic_at(radius, scale * static_cast<double>(k));
      if (!(psi[k] > 0)) {
        return std::nullopt;
      }
    }
  }
  return three_sphere(std::move(psi), length, grid);
}

std::optional<three_sphere> three_sphere::family(std::span<const double> modes,
                                                 const three_sphere_grid& grid) {
  if (!three_sphere_grid_accepted(grid) || modes.size() > n_family_modes) {
    return std::nullopt;
  }
  double norm = 1;
  for (std::size_t i = 0; i < modes.size(); ++i) {
    norm += static_cast<double>(3 + 2 * i) * modes[i];
  }
  const auto n = static_cast<std::size_t>(grid.points);
  std::vector<double> psi(n, 0.0);
  for (std::size_t k = 1; k + 1 < n; ++k) {
    const double phi = std::numbers::pi * static_cast<double>(k) / static_cast<double>(n - 1);
    double r = std::sin(phi);
    for (std::size_t i = 0; i < modes.size(); ++i) {
      r += modes[i] * std::sin(static_cast<double>(3 + 2 * i) * phi);
    }
    psi[k] = r / norm;
    if (!(psi[k] > 0)) {
      return std::nullopt;
    }
  }
  return from_radius(psi, std::numbers::pi, grid);
}

double three_sphere::at(int j) const {
  return odd_sample(psi_, j);
}

double three_sphere::slope(int k) const {
  return (at(k - 2) - 8 * at(k - 1) + 8 * at(k + 1) - at(k + 2)) / (12 * spacing());
}

double three_sphere::bend(int k) const {
  const double ds = spacing();
  return (at(k - 1) - 2 * at(k) + at(k + 1)) / (ds * ds);
}

double three_sphere::pole_bend_ratio(bool north) const {
  // psi_ss / psi is even about the pole: from its values q1, q2 at the two nodes next to it,
  // q(0) = (4 q1 - q2) / 3 to O(ds^4).
  const int n = points();
  const int k1 = north ? 1 : n - 2;
  const int k2 = north ? 2 : n - 3;
  const double q1 = bend(k1) / psi_[static_cast<std::size_t>(k1)];
  const double q2 = bend(k2) / psi_[static_cast<std::size_t>(k2)];
  return (4 * q1 - q2) / 3;
}

double three_sphere::radial_curvature(int k) const {
  if (k == 0 || k == points() - 1) {
    return -pole_bend_ratio(k == 0);
  }
  return -bend(k) / psi_[static_cast<std::size_t>(k)];
}

double three_sphere::tangential_curvature(int k) const {
  if (k == 0 || k == points() - 1) {
    return -pole_bend_ratio(k == 0);
  }
  const double p = psi_[static_cast<std::size_t>(k)];
  const double ps = slope(k);
  return (1 - ps * ps) / (p * p);
}

void three_sphere::impose_poles() {
  const std::size_t n = psi_.size();
  const double ds = spacing();
  psi_[0] = 0;
  psi_[n - 1] = 0;
  psi_[1] = regular_next_to_pole(psi_[2], psi_[3], ds);
  psi_[n - 2] = regular_next_to_pole(psi_[n - 3], psi_[n - 4], ds);
}

double three_sphere::next_step() const {
  const double ds = spacing();
  double dt = grid_.step_fraction * ds * ds;
  if (const int k = neck_node(); k >= 0) {
    const double neck = psi_[static_cast<std::size_t>(k)];
    dt = std::min(dt, grid_.neck_step_fraction * neck * neck);
  }
  return dt;
}

void three_sphere::step() {
  const double dt = next_step();
  const int n = points();
  const double ds = spacing();
  const double inv_ds2 = 1 / (ds * ds);
  // psi_ss / psi at every node (its limit at the poles), then V by the trapezoid rule.
  ratio_[0] = pole_bend_ratio(true);
  ratio_[static_cast<std::size_t>(n - 1)] = pole_bend_ratio(false);
  for (int k = 1; k < n - 1; ++k) {
    const auto i = static_cast<std::size_t>(k);
    ratio_[i] = (psi_[i - 1] - 2 * psi_[i] + psi_[i + 1]) * inv_ds2 / psi_[i];
  }
  drift_[0] = 0;
  for (std::size_t i = 1; i < psi_.size(); ++i) {
    drift_[i] = drift_[i - 1] + fibre_dimension * ds * 0.5 * (ratio_[i - 1] + ratio_[i]);
  }
  const double growth = drift_[psi_.size() - 1];  // L_t = V(L)
  const double inv_12ds = 1 / (12 * ds);
  const double inv_last = 1.0 / (n - 1);
  // The interior nodes 2 .. N-3: their five-point stencils stay on the grid.
  for (int k = 2; k < n - 2; ++k) {
    const auto i = static_cast<std::size_t>(k);
    const double p = psi_[i];
    const double ps = (psi_[i - 2] - 8 * psi_[i - 1] + 8 * psi_[i + 1] - psi_[i + 2]) * inv_12ds;
    const double pss = ratio_[i] * p;
    const double shift = static_cast<double>(k) * inv_last * growth - drift_[i];
    const double rate = pss - (fibre_dimension - 1) * (1 - ps * ps) / p + ps * shift;
    next_[i] = p + dt * rate;
  }
  for (int k = 2; k < n - 2; ++k) {
    psi_[static_cast<std::size_t>(k)] = next_[static_cast<std::size_t>(k)];
  }
  length_ += dt * growth;
  t_ += dt;
  t_real_ += dt * inverse_scale_;
  impose_poles();
}

void three_sphere::normalized_step(double target_volume) {
  const double volume = measure_volume();
  const double dt = next_step();
  step();
  tau_ += dt * std::pow(2 * std::numbers::pi * std::numbers::pi / volume, 2.0 / 3.0);
  const double factor = std::cbrt(target_volume / measure_volume());
  for (double& p : psi_) {
    p *= factor;
  }
  length_ *= factor;
  log_scale_ += 2 * std::log(factor);
  inverse_scale_ = std::exp(-log_scale_);
}

double three_sphere::measure_volume() const {
  double sum = 0;
  for (const double p : psi_) {
    sum += p * p;  // the ends are 0: the trapezoid rule is the plain sum
  }
  return 4 * std::numbers::pi * sum * spacing();
}

double three_sphere::neck_radius() const {
  const int k = neck_node();
  return k < 0 ? std::numeric_limits<double>::infinity() : psi_[static_cast<std::size_t>(k)];
}

int three_sphere::neck_node() const {
  // The thinnest interior local minimum. It must lie below the largest radius on each side of it
  // by more than rounding, so that a flat stretch is not taken for a neck.
  const int n = points();
  int best = -1;
  for (int k = 2; k < n - 2; ++k) {
    const auto i = static_cast<std::size_t>(k);
    if (psi_[i] <= psi_[i - 1] && psi_[i] < psi_[i + 1] &&
        (best < 0 || psi_[i] < psi_[static_cast<std::size_t>(best)])) {
      best = k;
    }
  }
  if (best < 0) {
    return -1;
  }
  const auto i = static_cast<std::size_t>(best);
  const double north = *std::max_element(psi_.begin(), psi_.begin() + static_cast<long>(i) + 1);
  const double south = *std::max_element(psi_.begin() + static_cast<long>(i), psi_.end());
  const double hair = 1e-9 * std::max(north, south);
  return north - psi_[i] > hair && south - psi_[i] > hair ? best : -1;
}

three_sphere_measures three_sphere::measure() const {
  three_sphere_measures m;
  const int n = points();
  m.volume = measure_volume();
  m.largest = *std::max_element(psi_.begin(), psi_.end());
  m.k_min = radial_curvature(0);
  m.k_max = m.k_min;
  for (int k = 0; k < n; ++k) {
    const double a = radial_curvature(k);
    const double b = tangential_curvature(k);
    m.k_min = std::min({m.k_min, a, b});
    m.k_max = std::max({m.k_max, a, b});
  }
  m.rm_max = std::max(std::fabs(m.k_min), std::fabs(m.k_max));
  m.neck_index = neck_node();
  if (m.neck_index >= 0) {
    const auto i = static_cast<std::size_t>(m.neck_index);
    m.neck = psi_[i];
    m.bulb_north = *std::max_element(psi_.begin(), psi_.begin() + static_cast<long>(i) + 1);
    m.bulb_south = *std::max_element(psi_.begin() + static_cast<long>(i), psi_.end());
  }
  if (m.neck) {
    // The parabola through the minimum and its neighbours places the neck between nodes.
    const auto i = static_cast<std::size_t>(m.neck_index);
    const double a = psi_[i - 1];
    const double b = psi_[i];
    const double c = psi_[i + 1];
    const double curve = a - 2 * b + c;
    const double offset = curve > 0 ? 0.5 * (a - c) / curve : 0.0;
    m.neck_at = (m.neck_index + offset) / (n - 1);
    const double square = *m.neck * *m.neck;
    const double log_term = std::fabs(std::log(0.5 * square));
    const double rate = log_term > 1 ? 2 - 1 / log_term : 2.0;
    m.t_end_estimate = t_real_ + square / rate * inverse_scale_;
  } else {
    m.bulb_north = m.largest;
    m.bulb_south = m.largest;
    const double r = std::cbrt(m.volume / (2 * std::numbers::pi * std::numbers::pi));
    m.t_end_estimate = t_real_ + r * r / 4 * inverse_scale_;
  }
  const double r_volume = std::cbrt(m.volume / (2 * std::numbers::pi * std::numbers::pi));
  m.roundness = (m.k_max - m.k_min) * r_volume * r_volume;
  return m;
}

namespace {

// One side of a cut: psi of the old state (nodes 0 .. neck of `psi`, spacing `ds`) up to the
// neck, then the quintic that joins it C^2 to the equator of a round cap of radius rho, then the
// cap; sampled at `points` equal steps of its arc length. Returns the samples and the length.
std::pair<std::vector<double>, double> capped_side(std::span<const double> psi, int neck, double ds,
                                                   int points) {
  const auto i = static_cast<std::size_t>(neck);
  const double rho = psi[i];
  const double slope0 = (psi[i - 2] - 8 * psi[i - 1] + 8 * psi[i + 1] - psi[i + 2]) / (12 * ds);
  const double bend0 = (psi[i - 1] - 2 * psi[i] + psi[i + 1]) / (ds * ds);
  const double cut = neck * ds;
  const double join = rho;  // the quintic's length
  const double cap_start = cut + join;
  const double length = cap_start + std::numbers::pi * rho / 2;
  // Quintic Hermite on x in [0, 1]: value, slope and second derivative at both ends; at the far
  // end those of the cap's equator, (rho, 0, -1 / rho).
  auto quintic = [&](double x) {
    const double x2 = x * x;
    const double x3 = x2 * x;
    const double x4 = x3 * x;
    const double x5 = x4 * x;
    const double h0 = 1 - 10 * x3 + 15 * x4 - 6 * x5;
    const double h1 = 10 * x3 - 15 * x4 + 6 * x5;
    const double d0 = x - 6 * x3 + 8 * x4 - 3 * x5;
    const double c0 = 0.5 * (x2 - 3 * x3 + 3 * x4 - x5);
    const double c1 = 0.5 * (x3 - 2 * x4 + x5);
    return rho * h0 + rho * h1 + join * slope0 * d0 + join * join * (bend0 * c0 - c1 / rho);
  };
  std::vector<double> out(static_cast<std::size_t>(points), 0.0);
  const std::span<const double> kept = psi.first(i + 3);  // the stencil past the neck
  for (int k = 1; k + 1 < points; ++k) {
    const double s = length * k / (points - 1);
    double r = 0;
    if (s <= cut) {
      r = cubic_at(kept, s / ds);
    } else if (s <= cap_start) {
      r = quintic((s - cut) / join);
    } else {
      r = rho * std::cos((s - cap_start) / rho);
    }
    out[static_cast<std::size_t>(k)] = r;
  }
  return {std::move(out), length};
}

}  // namespace

std::optional<std::pair<three_sphere, three_sphere>> three_sphere::cut_at_neck(
    const three_sphere& state) {
  const int neck = state.neck_node();
  if (neck < 0) {
    return std::nullopt;
  }
  const int n = state.points();
  std::vector<double> reversed(state.psi_.rbegin(), state.psi_.rend());
  auto north = capped_side(state.psi_, neck, state.spacing(), n);
  auto south = capped_side(reversed, n - 1 - neck, state.spacing(), n);
  std::reverse(south.first.begin(), south.first.end());
  const double rho = state.psi_[static_cast<std::size_t>(neck)];
  const double widest = std::max(north.second, south.second) / (n - 1);
  if (!(rho >= 4 * widest)) {
    return std::nullopt;
  }
  auto a = from_radius(north.first, north.second, state.grid_);
  auto b = from_radius(south.first, south.second, state.grid_);
  if (!a || !b) {
    return std::nullopt;
  }
  for (three_sphere* piece : {&*a, &*b}) {
    piece->t_ = state.t_;
    piece->t_real_ = state.t_real_;
  }
  return std::make_pair(std::move(*a), std::move(*b));
}

const char* to_string(three_sphere_ending ending) {
  switch (ending) {
    case three_sphere_ending::pinched:
      return "pinched";
    case three_sphere_ending::extinct:
      return "extinct";
    default:
      return "failed";
  }
}

std::optional<three_sphere_ending> ending_of(const three_sphere_measures& m,
                                             const three_sphere_end_rule& rule) {
  const double scale = rule.pinch_fraction * rule.start_largest;
  if (!std::isfinite(m.rm_max) || !std::isfinite(m.volume)) {
    return three_sphere_ending::failed;
  }
  if (m.neck && *m.neck < scale) {
    return three_sphere_ending::pinched;
  }
  if (m.rm_max > 1 / (scale * scale) ||
      (rule.keep_volume > 0 && !m.neck && m.roundness < rule.round_below) ||
      carried_round(m, rule)) {
    return three_sphere_ending::extinct;
  }
  return std::nullopt;
}

bool carried_round(const three_sphere_measures& m, const three_sphere_end_rule& rule) {
  return rule.keep_volume == 0 && rule.carry_round_below > 0 && !m.neck && m.k_min > 0 &&
         m.roundness < rule.carry_round_below;
}

three_sphere_end flow_to_end(three_sphere& state, const three_sphere_end_rule& rule,
                             long long max_steps) {
  return flow_to_end(state, rule, max_steps, [](const three_sphere&) { return true; });
}

}  // namespace qf
