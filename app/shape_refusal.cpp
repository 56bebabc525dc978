#include "app/shape_refusal.h"

#include <cmath>

#include "solver/metric_state.h"

namespace qf {

namespace {

// The family's radius at grid index k, as init() forms it (in the library's sin; only its sign
// and size are used here, far from the rounding of init()'s own sines).
double family_radius(int k) {
  const double phi = (k - 1) * pi / window_state().intervals;
  double numerator = std::sin(phi) + c5 * std::sin(5 * phi) + c3 * std::sin(3 * phi);
  double slope = 1 + 3 * c3 + 5 * c5;
  for (int i = 0; i < n_higher_modes; ++i) {
    const double c = higher_modes[static_cast<std::size_t>(i)];
    const int mode = 7 + 2 * i;
    numerator += c * std::sin(mode * phi);
    slope += mode * c;
  }
  return numerator / slope;
}

// A pinch counts only inside init()'s cut-off band, grid_band_first ... grid_band_last of the
// window state's grid (21 ... 779 at 801).
constexpr double least_waist = 0.05;

}  // namespace

shape_refusal shape_refusal_now() {
  bool cut_off = false;
  bool negative = false;
  bool nan_seen = false;
  const int points = window_state().points;
  const int first_waist_index = grid_band_first(points);
  const int last_waist_index = grid_band_last(points);
  for (int k = 0; k < points; ++k) {
    const auto i = static_cast<std::size_t>(k);
    if (m[i] == -1) {
      cut_off = true;
      const double r = family_radius(k);
      const bool in_band = k >= first_waist_index && k <= last_waist_index;
      if (r <= -least_waist || (r < 0 && !in_band)) {
        negative = true;
      }
    } else if (std::isnan(h[i]) || std::isnan(m[i]) || std::isnan(sm[i])) {
      nan_seen = true;
    }
  }
  if (cut_off) {
    return negative ? shape_refusal::negative_radius : shape_refusal::pinched_waist;
  }
  if (nan_seen) {
    return shape_refusal::not_a_number;
  }
  return make_xy() == 1 ? shape_refusal::none : shape_refusal::too_steep;
}

std::string refused_shape_words(shape_refusal why) {
  const char* reason = "";
  switch (why) {
    case shape_refusal::none:
      return "";
    case shape_refusal::pinched_waist:
      reason = "the waist's radius falls below 0.05";
      break;
    case shape_refusal::negative_radius:
      reason = "the radius turns negative";
      break;
    case shape_refusal::too_steep:
      reason = "the profile is too steep to draw (it climbs faster than its length)";
      break;
    case shape_refusal::not_a_number:
      reason = "its numbers are not numbers (NaN)";
      break;
  }
  return std::string("refused: ") + reason + "; the last shape that can be drawn stays";
}

}  // namespace qf
