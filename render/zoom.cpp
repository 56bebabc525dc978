#include "render/zoom.h"

#include <algorithm>
#include <cmath>

#include "render/frame.h"
#include "render/surface_mesh.h"

namespace qf {

double profile_radius(const grid_vector& x, const grid_vector& y) {
  double largest = 0;
  const int last = grid_south_pole(static_cast<int>(x.size()));
  for (int k = north_pole; k <= last; ++k) {
    const double r = std::hypot(x[k], y[k]);
    if (r > largest) {  // false for NaN
      largest = r;
    }
  }
  return largest;
}

double zoom_factor(double chosen_radius, double radius_now) {
  const double d = camera_distance;
  const double chosen = surface_scale * chosen_radius;
  const double now = surface_scale * radius_now;
  if (!(chosen > 0) || !(now > 0) || !(chosen < d) || !std::isfinite(now)) {
    return 1;
  }
  // NOTE: the silhouette of a sphere of radius R seen from distance d is the cone of half-angle
  // asin(R / d); on the image plane its radius is the focal length times tan of that angle.
  const double factor =
      std::tan(std::asin(chosen / d)) / std::tan(std::asin(std::min(now / d, 1.0)));
  return std::isfinite(factor) ? std::min(factor, 1000.0) : 1;
}

double pinched_zoom(double zoom_before, double spread_before, double spread_now) {
  if (std::isnan(zoom_before)) {
    return 1;
  }
  double zoom = zoom_before;
  const bool spreads = spread_before > 0 && spread_now > 0 && std::isfinite(spread_before) &&
                       std::isfinite(spread_now);
  if (spreads) {
    zoom = zoom_before * (spread_now / spread_before);
  }
  return std::clamp(zoom, least_pinch_zoom, most_pinch_zoom);
}

}  // namespace qf
