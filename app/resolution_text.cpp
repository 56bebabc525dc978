/*
 * Turns the texts of a requested grid and time step into a window state of that resolution. The
 * two readers report refusals as sentence endings and write their target only on success, so a
 * caller's defaults survive a bad value. The stability check reads the window state itself, so it
 * means something only after that state has been resized and reset.
 */
#include "app/resolution_text.h"

#include <charconv>

#include "app/program_state.h"
#include "base/number_reading.h"
#include "solver/metric_state.h"
#include "solver/stability.h"
#include "util/number_text.h"
#include "util/quoted_word.h"

namespace qf {

std::string grid_text_problem(std::string_view text, int& grid) {
  std::string_view digits = text;
  // std::from_chars takes a minus but no plus, so one leading plus is dropped here: "+801" reads
  // as 801, while "+-801" keeps its plus and is refused.
  if (digits.starts_with('+') && !digits.starts_with("+-") && !digits.starts_with("++")) {
    digits.remove_prefix(1);
  }
  long long n = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // The end check refuses trailing characters, as in "801x"; the range check also makes the
  // narrowing to int below lossless.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
      n < grid_points_min || n > grid_points_max) {
    return "is not a whole number from " + std::to_string(grid_points_min) + " to " +
           std::to_string(grid_points_max);
  }
  if (!valid_grid_points(static_cast<int>(n))) {
    return "is even (the equator must be a grid point)";
  }
  grid = static_cast<int>(n);
  return {};
}

std::string dt_text_problem(std::string_view text, double& dt) {
  double parsed = 0;
  if (const number_problem problem = read_finite_number(text, parsed);
      problem != number_problem::none) {
    return std::string(number_refusal(problem));
  }
  if (!(parsed > 0)) {
    return "is not a positive number";
  }
  dt = parsed;
  return {};
}

std::string step_above_stable(double step, const std::string& grid_name) {
  const double largest = largest_stable_dt(window_state());
  if (!(step > largest)) {
    return {};
  }
  return "is above " + shortest_number(largest) + ", the largest stable step of this start at " +
         grid_name + std::to_string(window_state().points);
}

std::vector<std::string> apply_link_resolution(const char* grid_text, const char* dt_text) {
  std::vector<std::string> warnings;
  int grid = default_grid_points;
  double step = default_dt;
  if (grid_text != nullptr) {
    if (const std::string why = grid_text_problem(grid_text, grid); !why.empty()) {
      warnings.push_back("quellform: grid=" + one_line(grid_text) + " " + why + "; ignoring it");
    }
  }
  if (dt_text != nullptr) {
    if (const std::string why = dt_text_problem(dt_text, step); !why.empty()) {
      warnings.push_back("quellform: dt=" + one_line(dt_text) + " " + why + "; ignoring it");
    }
  }
  // Refused values have left their defaults in place, so one good value still counts. The reset
  // must follow the resize, since it builds the start shape that the stability check measures.
  window_state().resize(grid, step);
  reset_program_state();
  if (const std::string why = step_above_stable(step, "grid="); !why.empty()) {
    warnings.push_back("quellform: dt=" + shortest_number(step) + " " + why +
                       "; ignoring grid and dt");
    window_state().resize(default_grid_points, default_dt);
    reset_program_state();
  }
  return warnings;
}

}  // namespace qf
