// Meridian curves the shape tests start from: points (r, z) from one pole to the other.
#pragma once

#include <cmath>
#include <vector>

#include "solver/metric_state.h"

namespace qf::testing_support {

struct curve {
  std::vector<double> r;
  std::vector<double> z;
};

// The curve rho(u) (sin u, -cos u), u = 0 .. pi in n equal steps, its ends put exactly on the
// axis: the meridian of a star-shaped surface whose distance from the centre is rho at the polar
// angle u.
template <typename F>
curve polar_curve(F rho, int n) {
  curve c;
  for (int i = 0; i <= n; ++i) {
    const double u = pi * i / n;
    c.r.push_back(i == 0 || i == n ? 0.0 : rho(u) * std::sin(u));
    c.z.push_back(-rho(u) * std::cos(u));
  }
  return c;
}

// The round unit sphere, sampled at n + 1 points.
inline curve round_curve(int n) {
  return polar_curve([](double) { return 1.0; }, n);
}

// The egg: distance 1 + 0.3 cos u from its centre, fatter at the bottom than at the top, so it
// has no symmetry about any equator.
inline curve egg_curve(int n) {
  return polar_curve([](double u) { return 1 + 0.3 * std::cos(u); }, n);
}

// The family member (c3, c5) as a curve: its radius against the height that the embedding of
// its metric gives, by the midpoint rule for dz/dphi = sqrt(1 - r'^2) on n steps.
inline curve family_curve(double c3_value, double c5_value, int n) {
  const auto radius = [&](double phi) {
    return (std::sin(phi) + c3_value * std::sin(3 * phi) + c5_value * std::sin(5 * phi)) /
           (1 + 3 * c3_value + 5 * c5_value);
  };
  const auto slope = [&](double phi) {
    return (std::cos(phi) + 3 * c3_value * std::cos(3 * phi) + 5 * c5_value * std::cos(5 * phi)) /
           (1 + 3 * c3_value + 5 * c5_value);
  };
  curve c;
  double z = 0;
  for (int i = 0; i <= n; ++i) {
    const double phi = pi * i / n;
    c.r.push_back(i == 0 || i == n ? 0.0 : radius(phi));
    c.z.push_back(z);
    const double mid = phi + 0.5 * pi / n;
    const double s = slope(mid);
    z += std::sqrt(1 - s * s) * pi / n;
  }
  return c;
}

}  // namespace qf::testing_support
