#include "render/curvature_colours.h"

#include <algorithm>
#include <cmath>

namespace qf {

namespace {

constexpr std::array<float, 3> white{1.0f, 1.0f, 1.0f};
constexpr std::array<float, 3> blue{0.15f, 0.3f, 1.0f};
constexpr std::array<float, 3> red{1.0f, 0.15f, 0.1f};

std::array<float, 3> towards(const std::array<float, 3>& end, double s) {
  std::array<float, 3> c{};
  for (int j = 0; j < 3; ++j) {
    // (1 - s) white + s end, so that s = 1 gives the end colour exactly.
    c[j] = static_cast<float>((1 - s) * white[j] + s * end[j]);
  }
  return c;
}

}  // namespace

curvature_scale scale_for(double k_min, double k_max, double mean) {
  double least = std::max(1e-3 * std::fabs(mean), 1e-12);
  if (!std::isfinite(least)) {
    least = 1;
  }
  const double below = mean - k_min;
  const double above = k_max - mean;
  return {std::isfinite(below) && below > least ? k_min : mean - least, mean,
          std::isfinite(above) && above > least ? k_max : mean + least};
}

std::array<float, 3> curvature_colour(double k, const curvature_scale& scale) {
  if (std::isnan(k) || !std::isfinite(scale.mean)) {
    return {0.5f, 0.5f, 0.5f};
  }
  if (k < scale.mean) {
    return towards(blue, std::min((scale.mean - k) / (scale.mean - scale.low), 1.0));
  }
  return towards(red, std::min((k - scale.mean) / (scale.high - scale.mean), 1.0));
}

}  // namespace qf
