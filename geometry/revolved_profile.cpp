/*
 * Turns the points of a profile into float vertices, one call per vertex, keeping no state between
 * calls. Both vertex functions look up a normal from the neighbouring points and pass it with the
 * radius and height to one shared step that lifts, scales and rotates. Indices are used unchecked,
 * except for the fractional one, which is clamped first.
 */
#include "geometry/revolved_profile.h"

#include <algorithm>
#include <cmath>

namespace qf {

profile_direction<double> revolved_normal(const revolved_profile& p, int j) {
  const int last = static_cast<int>(p.height.size()) - 1;
  const auto at = [](const std::vector<double>& v, int k) {
    return v[static_cast<std::size_t>(k)];
  };
  // The clamps keep both reads inside the arrays at the ends, since the differences are formed
  // before the pole case returns.
  const int before = std::max(j - 1, 0);
  const int after = std::min(j + 1, last);
  const double t_distance = at(p.distance, after) - at(p.distance, before);
  const double t_height = at(p.height, after) - at(p.height, before);
  if (j == 0 || j == last) {
    // On the axis the surface closes as a pole: its normal is the axis, on the side away from
    // the body (the side the profile leaves the axis from).
    const double rise = at(p.height, last) - at(p.height, 0);
    const double b = (j == 0) == (rise >= 0) ? -1.0 : 1.0;
    return {0.0, b};
  }
  const double length = std::hypot(t_distance, t_height);
  // Written as a negation so that a NaN length lands here as well as a zero one.
  if (!(length > 0) || !std::isfinite(length)) {
    return {1.0, 0.0};
  }
  return {t_height / length, -t_distance / length};
}

namespace {

surface_point<float> turned(double r, double h, profile_direction<double> n, double c, double s,
                            lift kind) {
  // The lift is added before scaling, so it is in profile units.
  if (kind == lift::line) {
    r += line_lift * n.a;
    h += line_lift * n.b;
  }
  surface_point<float> v{};
  v.normal = {static_cast<float>(n.a * c), static_cast<float>(n.b), static_cast<float>(n.a * s)};
  v.position = {static_cast<float>(surface_scale * (r * c)), static_cast<float>(surface_scale * h),
                static_cast<float>(surface_scale * (r * s))};
  return v;
}

}  // namespace

surface_point<float> revolved_point(const revolved_profile& p, int j, double c, double s,
                                    lift kind) {
  const auto k = static_cast<std::size_t>(j);
  return turned(p.distance[k], p.height[k], revolved_normal(p, j), c, s, kind);
}

surface_point<float> revolved_between(const revolved_profile& p, double q, double c, double s,
                                      lift kind) {
  const int last = static_cast<int>(p.height.size()) - 1;
  const double clamped = std::isnan(q) ? 0.0 : std::clamp(q, 0.0, static_cast<double>(last));
  // Stopping at last - 1 leaves a point above j: with 5 points, q = 4 gives j = 3 and t = 1, the
  // last point's place with point 3's normal.
  const int j = std::min(static_cast<int>(std::floor(clamped)), std::max(last - 1, 0));
  const double t = clamped - j;
  const auto k = static_cast<std::size_t>(j);
  const std::size_t k1 = std::min(k + 1, static_cast<std::size_t>(last));
  const double r = p.distance[k] + t * (p.distance[k1] - p.distance[k]);
  const double h = p.height[k] + t * (p.height[k1] - p.height[k]);
  return turned(r, h, revolved_normal(p, j), c, s, kind);
}

double revolved_radius(const std::vector<revolved_profile>& pieces) {
  double radius = 0;
  for (const revolved_profile& p : pieces) {
    for (std::size_t k = 0; k < p.height.size(); ++k) {
      const double r = std::hypot(p.height[k], p.distance[k]);
      if (r > radius) {
        radius = r;
      }
    }
  }
  return radius;
}

}  // namespace qf
