/*
 * Builds the meridian curve of a 3-sphere of revolution from its radius function and prepares it
 * for drawing. Heights come from integrating the slope along the arc, and the same pass records
 * whether the slope permits such a curve at all. The result is then thinned to a bounded stride,
 * with colours and parallels carried over to the kept points. Separate pieces are finally spaced
 * along the axis by shifting their heights. psi must not be empty, and slope must be at least as
 * long.
 */
#include "geometry/three_sphere_profile.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qf {

three_sphere_profile profile_of_radius(std::span<const double> psi, std::span<const double> slope,
                                       double spacing) {
  const std::size_t n = psi.size();
  three_sphere_profile p;
  p.distance.assign(psi.begin(), psi.end());
  p.slope.assign(slope.begin(), slope.end());
  p.height.assign(n, 0.0);
  // The rise of the meridian along the axis per unit of arc length. Beyond |psi_s| = 1 there is
  // none; the verdict keeps the steepest slope so that the caller can say where and how far.
  auto rise = [&](std::size_t k) {
    const double ps = slope[k];
    // With the radius changing by ps per unit of arc, Pythagoras leaves sqrt(1 - ps^2) for the
    // axis. A NaN slope gives 0 here, because std::max keeps its first argument, so the heights
    // stay finite.
    return std::sqrt(std::max(0.0, 1 - ps * ps));
  };
  for (std::size_t k = 0; k < n; ++k) {
    const double steep = std::fabs(slope[k]);
    // Once steepest is NaN no ordinary slope compares greater, so the NaN stays and the embedded
    // test below comes out false.
    if (steep > p.steepest || std::isnan(steep)) {
      p.steepest = steep;
      p.steepest_node = static_cast<int>(k);
    }
  }
  p.embedded = p.steepest <= 1 + embedding_slack;
  for (std::size_t k = 1; k < n; ++k) {
    // Trapezoidal rule: slopes 0.6 and 0.8 rise 0.8 and 0.6, so a spacing of 0.1 adds 0.07.
    p.height[k] = p.height[k - 1] + 0.5 * spacing * (rise(k - 1) + rise(k));
  }
  // No step is negative, so the heights run from 0 to the last one, and half of that centres the
  // curve on the origin.
  const double middle = 0.5 * p.height[n - 1];
  for (double& z : p.height) {
    z -= middle;
  }
  return p;
}

three_sphere_profile profile_of(const three_sphere& state) {
  const int n = state.points();
  std::vector<double> slope(static_cast<std::size_t>(n));
  // The end slopes are set to the values of a smooth pole, and the state is asked only for
  // interior nodes.
  slope.front() = 1;
  slope.back() = -1;
  for (int k = 1; k + 1 < n; ++k) {
    slope[static_cast<std::size_t>(k)] = state.slope(k);
  }
  return profile_of_radius(state.radius(), slope, state.spacing());
}

double round_radius_of_volume(double volume) {
  // Inverts the volume 2 pi^2 r^3 of a round 3-sphere.
  return std::cbrt(volume / (2 * std::numbers::pi * std::numbers::pi));
}

double round_scalar_curvature(double volume) {
  const double r = round_radius_of_volume(volume);
  return 6 / (r * r);
}

std::vector<double> scalar_curvature_units(const three_sphere& state) {
  const int n = state.points();
  const double unit = round_scalar_curvature(state.measure().volume);
  std::vector<double> u(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    // A round sphere has both curvatures 1 / r^2, so the sum is 6 / r^2 and the value is 1.
    u[static_cast<std::size_t>(k)] =
        (4 * state.radial_curvature(k) + 2 * state.tangential_curvature(k)) / unit;
  }
  return u;
}

revolved_profile drawn_profile(const three_sphere_profile& p,
                               std::span<const double> colour_units) {
  const int n = static_cast<int>(p.height.size());
  // Division rounded up: were drawn_points_max 101, 251 nodes would give 349 / 100 = 3.
  const int stride = std::max(1, (n - 1 + drawn_points_max - 2) / (drawn_points_max - 1));
  std::vector<int> kept;
  kept.reserve(static_cast<std::size_t>((n - 1) / stride + 2));
  const auto r = [&](int k) { return p.distance[static_cast<std::size_t>(k)]; };
  for (int k = 0; k < n; ++k) {
    // Necks are kept even between strides, or thinning could step over the narrowest point. These
    // come on top of the strided points, so the count can pass drawn_points_max.
    const bool local_minimum = k > 0 && k + 1 < n && r(k) <= r(k - 1) && r(k) <= r(k + 1);
    if (k % stride == 0 || k == n - 1 || (stride > 1 && local_minimum)) {
      kept.push_back(k);
    }
  }
  revolved_profile out;
  const bool coloured = colour_units.size() == p.height.size();
  for (const int k : kept) {
    const auto i = static_cast<std::size_t>(k);
    out.height.push_back(p.height[i]);
    out.distance.push_back(p.distance[i]);
    if (coloured) {
      out.colour_units.push_back(colour_units[i]);
    }
  }
  // Each parallel at its node position, as a fraction of the way between the kept points
  // either side of it.
  for (int i = 0; i < drawn_parallels; ++i) {
    const double node = (i + 0.5) * (n - 1) / drawn_parallels;
    // Finds the first kept node beyond the position. With 0, 3, 6 kept and node 5, j is 1 and the
    // parallel lies at 1 + 2/3.
    const auto after = std::upper_bound(kept.begin(), kept.end(), node);
    const auto j = static_cast<int>(after - kept.begin()) - 1;
    if (j + 1 >= static_cast<int>(kept.size())) {
      out.parallels.push_back(static_cast<double>(kept.size() - 1));
      continue;
    }
    const double a = kept[static_cast<std::size_t>(j)];
    const double b = kept[static_cast<std::size_t>(j + 1)];
    out.parallels.push_back(j + (node - a) / (b - a));
  }
  return out;
}

namespace {

std::pair<double, double> height_range(const revolved_profile& p) {
  const auto [low, high] = std::minmax_element(p.height.begin(), p.height.end());
  return {*low, *high};
}

}  // namespace

std::vector<double> piece_centres(const std::vector<revolved_profile>& pieces) {
  double total = 0;
  for (const revolved_profile& p : pieces) {
    const auto [low, high] = height_range(p);
    total += high - low;
  }
  const double gap = piece_gap_fraction * total;
  const double whole = total + gap * (static_cast<double>(pieces.size()) - 1);
  std::vector<double> centres;
  double bottom = -0.5 * whole;
  for (const revolved_profile& p : pieces) {
    const auto [low, high] = height_range(p);
    // Heights 4 and 2 with a gap of 0.6 span 6.6, so the centres are -1.3 and 2.3.
    centres.push_back(bottom + 0.5 * (high - low));
    bottom += (high - low) + gap;
  }
  return centres;
}

void centre_at(revolved_profile& p, double centre) {
  const auto [low, high] = height_range(p);
  // Uses the middle of the height range, not the mean of the points, which would depend on how
  // they are spread.
  const double shift = centre - 0.5 * (low + high);
  for (double& z : p.height) {
    z += shift;
  }
}

std::vector<revolved_profile> side_by_side(std::vector<revolved_profile> pieces) {
  const std::vector<double> centres = piece_centres(pieces);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    centre_at(pieces[i], centres[i]);
  }
  return pieces;
}

}  // namespace qf
