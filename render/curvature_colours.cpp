/*
 * Turns a curvature into a colour in two steps, division by the scale's mean and then a linear
 * blend between fixed neighbouring colours, with grey for input that has no place on the scale.
 */
#include "render/curvature_colours.h"

#include <cmath>

namespace qf {

namespace {

constexpr std::array<float, 3> violet{0.55f, 0.15f, 0.7f};
constexpr std::array<float, 3> blue{0.15f, 0.3f, 1.0f};
constexpr std::array<float, 3> white{1.0f, 1.0f, 1.0f};
constexpr std::array<float, 3> red{1.0f, 0.15f, 0.1f};
constexpr std::array<float, 3> grey{0.5f, 0.5f, 0.5f};

// (1 - s) from + s to, so that s = 1 gives `to` exactly.
std::array<float, 3> between(const std::array<float, 3>& from, const std::array<float, 3>& to,
                             double s) {
  std::array<float, 3> c{};
  for (int j = 0; j < 3; ++j) {
    c[j] = static_cast<float>((1 - s) * from[j] + s * to[j]);
  }
  return c;
}

}  // namespace

double curvature_units(double k, double mean) {
  return k / mean;
}

std::array<float, 3> curvature_colour_of_units(double u) {
  // NaN fails every comparison below and would otherwise reach the last blend and give NaN
  // channels.
  if (std::isnan(u)) {
    return grey;
  }
  if (u >= colour_u_round) {
    // NOTE: white exactly at 1, so the round sphere's rounding errors about 1 stay white.
    return u >= colour_u_high
               ? red
               : between(white, red, (u - colour_u_round) / (colour_u_high - colour_u_round));
  }
  // For u = 0.25 the weight is (1 - 0.25) / (1 - 0) = 0.75, three quarters of the way to blue.
  if (u >= colour_u_flat) {
    return between(white, blue, (colour_u_round - u) / (colour_u_round - colour_u_flat));
  }
  return u <= colour_u_low
             ? violet
             : between(blue, violet, (colour_u_flat - u) / (colour_u_flat - colour_u_low));
}

std::array<float, 3> curvature_colour(double k, const curvature_scale& scale) {
  // Tested before dividing: an infinite mean would turn every finite k into u = 0, plain blue.
  if (!(scale.mean > 0) || !std::isfinite(scale.mean)) {
    return grey;
  }
  return curvature_colour_of_units(curvature_units(k, scale.mean));
}

}  // namespace qf
