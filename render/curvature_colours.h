// Colours of the surface by its Gaussian curvature K, on one fixed scale: K in units of the mean
// curvature 4 pi / area (by Gauss-Bonnet the integral of K over the sphere is 4 pi, so this is
// the curvature of the round sphere of the same area), u = K area / (4 pi). The unit makes u
// independent of the surface's size, and the map from u to colour never changes, so a colour
// means the same in every frame of a run, of a movie and of the window: 1, the round sphere's
// value, is white; below it the colours go to blue at u = 0 (flat) and on to violet at u = -2
// (saddle-shaped, negative curvature); above it to red at u = 3. A sphere round to 1e-3 is
// white to within a fraction of one colour level. Plain arithmetic, no OpenGL.
#pragma once

#include <array>

namespace qf {

// The values of u at which the colours reach violet, blue, white and red; beyond the ends they
// stay at the end colours. The colour bar spans colour_u_low ... colour_u_high.
inline constexpr double colour_u_low = -2;
inline constexpr double colour_u_flat = 0;
inline constexpr double colour_u_round = 1;
inline constexpr double colour_u_high = 3;

// What the colour bar's caption calls the coloured quantity in its unit: the Gaussian curvature
// of the 2-sphere in units of the mean.
inline constexpr const char* gaussian_curvature_units_name = "K area/4π";

// The unit of the colours for the surface now and the range of its curvature, which the colour
// bar marks: mean = 4 pi / area (> 0), k_min <= k_max the least and greatest K. A surface
// coloured by another curvature on the same map (a 3-sphere's scalar curvature,
// geometry/three_sphere_profile.h) gives its own unit, range and name.
struct curvature_scale {
  double mean;
  double k_min;
  double k_max;
  // The caption's name of u = k / mean.
  const char* units_name = gaussian_curvature_units_name;
};

// u = k / mean: the curvature in units of the mean.
double curvature_units(double k, double mean);

// RGB in [0, 1] of the curvature in units `u`: violet (0.55, 0.15, 0.7) at and below
// colour_u_low, blue (0.15, 0.3, 1) at colour_u_flat, white at colour_u_round, red
// (1, 0.15, 0.1) at and above colour_u_high, linear between them. NaN is mid grey.
std::array<float, 3> curvature_colour_of_units(double u);

// The colour of the curvature `k` on `scale`: curvature_colour_of_units(k / scale.mean); mid
// grey where either is not a number or the mean is not positive and finite.
std::array<float, 3> curvature_colour(double k, const curvature_scale& scale);

}  // namespace qf
