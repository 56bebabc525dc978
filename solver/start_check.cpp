/*
 * Measures how far a start's smoothing and first commands stray from the shape asked for, then
 * looks for a grid that keeps them within tolerance. Each measure builds one state holding the
 * unsmoothed shape and another holding the start, and compare() sets them side by side before
 * flowing the second one on. resolve() repeats such a measure on finer grids, and its result feeds
 * both the decision to refuse and the text of the refusal.
 */
#include "solver/start_check.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "solver/flow_command.h"
#include "solver/normalize.h"
#include "solver/stability.h"
#include "solver/start_profile.h"

namespace qf {

namespace {

// The measures of a start from the state `given` (the shape before smoothing) and `started`
// (after it, as the run starts), flowing `started` on for the rate.
start_fidelity compare(const solver_state& given, solver_state& started, bool embeds) {
  start_fidelity f;
  const double area_given = metric_area(given);
  f.area_change = std::fabs(metric_area(started) - area_given) / area_given;
  double r_max = 0;
  double change = 0;
  for (int k = 1; k <= given.south_pole; ++k) {
    r_max = std::fmax(r_max, std::fabs(given.sm[k]));
    change = std::fmax(change, std::fabs(started.sm[k] - given.sm[k]));
  }
  f.radius_change = r_max > 0 ? change / r_max : INFINITY;
  // Taken before the loop below, because the commands change the metric of `started`.
  f.largest_dt = largest_stable_dt(started);
  f.embeds = embeds;
  f.start_embeds = embeds;
  // Without an embedding nothing is flowed and rate_change keeps its 0, so that 0 means something
  // only while embeds is true.
  if (!embeds) {
    return f;
  }
  const double a0 = metric_area(started);
  for (int c = 0; c < start_rate_commands; ++c) {
    if (flow_command(started, flow_direction::forward) != flow_outcome::accepted) {
      // start_embeds stays true here, which lets refused_for_resolution() tell a failed command
      // from a shape that never embedded.
      f.embeds = false;
      return f;
    }
  }
  // Each command advances the flow by 4 dt: ten commands at 1e-4 cover 4e-3, and an area loss of 8
  // pi times that gives a rate_change of 0.
  const double t = 4 * std::fabs(started.dt) * start_rate_commands;
  f.rate_change = (a0 - metric_area(started)) / t / (8 * pi) - 1;
  return f;
}

// The step of a grid: dt, or the largest stable one rounded down to 1, 2 or 5 times a power of
// ten where dt is above it.
double step_for(double dt, double largest) {
  // A largest step of 0 marks an unusable metric and has no logarithm, so dt is kept.
  if (dt <= largest || !(largest > 0)) {
    return dt;
  }
  // For 3.7e-4 the decade is 1e-4; 5e-4 is too large, so 2e-4 is returned.
  const double decade = std::pow(10.0, std::floor(std::log10(largest)));
  for (const double mantissa : {5.0, 2.0, 1.0}) {
    if (mantissa * decade <= largest) {
      return mantissa * decade;
    }
  }
  // Reached only when rounding in log10 or pow puts the decade just above `largest`.
  return decade;
}

template <typename Measure>
start_resolution resolve(int points, double dt, Measure measure) {
  start_resolution r;
  r.measured = measure(points, dt);
  // 2 n - 1 is odd for every n, as the pairwise loops of rescale() need.
  for (int n = points; n <= grid_points_max; n = 2 * n - 1) {
    // The step is the one the grid allows this start (its metric at this grid).
    const double largest = n == points ? r.measured.largest_dt : measure(n, dt).largest_dt;
    const double step = step_for(dt, largest);
    // The first measure is reused when neither grid nor step changed; with a smaller step the same
    // grid is measured again and may pass.
    const start_fidelity f = n == points && step == dt ? r.measured : measure(n, step);
    if (within_tolerance(f)) {
      r.found = true;
      r.points = n;
      r.dt = step;
      return r;
    }
  }
  return r;
}

std::string percent(double fraction) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2g %%", 100 * fraction);
  return text;
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

}  // namespace

start_fidelity measure_family_start(int points, double dt, const family_modes& c) {
  solver_state given(points, dt);
  set_solver_parameters(given);
  given.c3 = c[0];
  given.c5 = c[1];
  for (int i = 0; i < n_higher_modes; ++i) {
    given.higher_modes[i] = c[2 + i];
  }
  init(given);
  solver_state started(points, dt);
  const bool embeds = start_family(started, c);
  // The pole smoothing and one filter pass: what the first substep's filter makes of the shape.
  solver_state filtered = started;
  // `filtered` supplies the area, the radius and the stable step, while the flow runs from the
  // unfiltered `started`, whose first substep applies that filter itself.
  filter(filtered);
  start_fidelity f = compare(given, filtered, false);
  const start_fidelity flowed = compare(given, started, embeds);
  f.embeds = flowed.embeds;
  f.start_embeds = flowed.start_embeds;
  f.rate_change = flowed.rate_change;
  return f;
}

start_fidelity measure_profile_start(int points, double dt, std::span<const double> r,
                                     std::span<const double> z) {
  solver_state given(points, dt);
  if (check_profile(r, z) != profile_problem::none) {
    // The default result has both embedding flags false and a largest step of 0, so resolve()
    // keeps dt, finds no grid, and the start is not refused for resolution.
    return {};
  }
  set_solver_parameters(given);
  given.lopsided = 1;
  resample_profile(given, r, z);
  solver_state started(points, dt);
  const bool embeds = start_profile(started, r, z) == profile_problem::none;
  return compare(given, started, embeds);
}

bool within_tolerance(const start_fidelity& f) {
  // The radius change is reported but not tested; a NaN in either measure fails its comparison.
  return f.embeds && f.area_change <= start_area_tolerance &&
         std::fabs(f.rate_change) <= start_rate_tolerance;
}

bool refused_for_resolution(const start_resolution& r) {
  return !within_tolerance(r.measured) && (r.found || r.measured.start_embeds);
}

start_resolution resolve_family_start(int points, double dt, const family_modes& c) {
  return resolve(points, dt, [&](int n, double step) { return measure_family_start(n, step, c); });
}

start_resolution resolve_profile_start(int points, double dt, std::span<const double> r,
                                       std::span<const double> z) {
  return resolve(points, dt,
                 [&](int n, double step) { return measure_profile_start(n, step, r, z); });
}

std::string start_refusal(const start_resolution& r, double dt) {
  const start_fidelity& f = r.measured;
  std::string what;
  if (!f.embeds) {
    what = "its first commands do not all succeed";
  } else {
    // A rate_change of -0.03 reads as 0.97 times 8 pi.
    what = "its smoothing changes its area by " + percent(f.area_change) + " and its radius by " +
           percent(f.radius_change) + " of the largest, and its first commands lose area at " +
           number(1 + f.rate_change) + " times 8 pi";
  }
  what += " (the grid resolves a start within " + percent(start_area_tolerance) + " of area and " +
          percent(start_rate_tolerance) + " of the rate); ";
  if (!r.found) {
    return "the grid does not resolve this start: " + what + "no grid up to " +
           std::to_string(grid_points_max) + " points does";
  }
  std::string use = "use --grid " + std::to_string(r.points);
  // An unchanged step is a copy of dt, so exact comparison works; a changed one has a single
  // significant digit, which number() prints in full.
  if (r.dt != dt) {
    use += " --dt " + number(r.dt);
  }
  return "the grid does not resolve this start: " + what + use;
}

}  // namespace qf
