// Meridian curves the shape tests start from: points (r, z) from one pole to the other.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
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

// Writes `c` as a curve file, as people give one to --profile: the header r,z and a line "r,z"
// per point, each number in 17 significant digits (read back exactly). False when the file cannot
// be written.
inline bool write_curve_file(const std::string& path, const curve& c) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) {
    return false;
  }
  std::fputs("r,z\n", f);
  for (std::size_t i = 0; i < c.r.size(); ++i) {
    std::fprintf(f, "%.17g,%.17g\n", c.r[i], c.z[i]);
  }
  return std::fclose(f) == 0;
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

// Meridians that turn back: smooth embedded surfaces whose height along the axis is not monotone.
//
// The red blood cell in the Evans-Fung form, in micrometres: radius R0 = 3.91, thickness
// sqrt(1 - rho^2) (C0 + C1 rho^2 + C2 rho^4), rho = r / R0, C0 = 0.81, C1 = 7.83, C2 = -4.39;
// sampled at r = R0 sin u, u = 0 .. pi, so that the rim (u = pi / 2) is as fine as the rest.
// Its height falls from the dimple at the bottom pole to the lowest ring and rises again.
inline curve red_blood_cell_curve(int n) {
  const double r0 = 3.91;
  curve c;
  for (int i = 0; i <= n; ++i) {
    const double u = pi * i / n;
    const double s = std::sin(u);
    c.r.push_back(i == 0 || i == n ? 0.0 : r0 * s);
    c.z.push_back(-0.5 * std::cos(u) * (0.81 + 7.83 * s * s - 4.39 * s * s * s * s));
  }
  return c;
}

// The unit ball with a bump of height 0.6 around the polar angle 2.3 (from the bottom): its
// underside overhangs, the meridian running down there before it turns up again.
inline curve overhanging_bump_curve(int n) {
  return polar_curve(
      [](double u) {
        const double w = (u - 2.3) / 0.28;
        return 1 + 0.6 * std::exp(-w * w);
      },
      n);
}

// A meander: from the pole (0, -1) out to r = 1, then `strokes` (odd) strokes up and down between
// z = -1 and z = 1, each of `points_per_stroke` points, side by side at r = 1 .. 2, and back over
// the top at z = 2 to the other pole (0, 2). Every stroke spans the same heights, which a check
// that only compares pieces of overlapping heights finds no way to skip. With `dip`, the way
// back passes through (1.5, 0), across the strokes.
inline curve meander_curve(int strokes, int points_per_stroke, bool dip = false) {
  curve c;
  const auto add = [&c](double r, double z) {
    c.r.push_back(r);
    c.z.push_back(z);
  };
  add(0, -1);
  for (int k = 0; k < strokes; ++k) {
    const double r = 1 + static_cast<double>(k) / (strokes - 1);
    for (int j = 0; j < points_per_stroke; ++j) {
      const double up = -1 + 2.0 * j / (points_per_stroke - 1);
      add(r, k % 2 == 0 ? up : -up);
    }
  }
  add(2, 2);
  if (dip) {
    add(1.5, 0);
  }
  add(0, 2);
  return c;
}

}  // namespace qf::testing_support
