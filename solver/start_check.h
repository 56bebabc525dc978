// Whether the grid resolves a start: what the start's smoothing changed against the shape given,
// and whether the first commands lose area at the rate Gauss-Bonnet gives, dA/dt = -2 int K dA
// = -8 pi.
//
// A member of the two-mode family (c3, c5) is never measured: the grid was made for it. A shape
// with higher modes, or a meridian curve, may have detail the grid's filter cannot keep (a sharp
// mode, the tip of a long spheroid); its start then is not the shape asked for, and its flow not
// the Ricci flow of that shape. Each measure works on states of its own and changes nothing else.
#pragma once

#include <span>
#include <string>

#include "solver/metric_state.h"
#include "solver/start_shape.h"

namespace qf {

// Tolerances: the relative change of the area by the start's smoothing, and the relative
// deviation of the first commands' rate of area loss from 8 pi.
inline constexpr double start_area_tolerance = 1e-3;
inline constexpr double start_rate_tolerance = 0.02;
// The commands over which the rate is measured.
inline constexpr int start_rate_commands = 10;

struct start_fidelity {
  bool embeds = false;        // the start embeds and its first commands are accepted
  bool start_embeds = false;  // the start alone embeds (smoothed, before any command)
  double area_change = 0;     // |A_started - A_given| / A_given
  double radius_change = 0;   // max_k |r_started - r_given| / max_k r_given, k = 1 .. N - 2
  double rate_change = 0;     // (A_0 - A_n) / (4 dt n) / (8 pi) - 1 over the first n commands
  double largest_dt = 0;      // largest_stable_dt() of the started metric
};

// The shape given is the metric the start writes before any smoothing: the family's radius at the
// grid points (init()), or the curve resampled at uniform arc length (resample_profile()); the
// started one is it after the pole smoothing and one filter pass (filter(), for a curve with the
// reparametrisation of start_profile()). The rate comes from start_rate_commands plain forward
// commands of step dt from the start.
start_fidelity measure_family_start(int points, double dt, const family_modes& c);
start_fidelity measure_profile_start(int points, double dt, std::span<const double> r,
                                     std::span<const double> z);

// Within both tolerances (and embedding).
bool within_tolerance(const start_fidelity& f);

// The resolution a start asks for: the first grid of `points`, 2 points - 1, ... (801, 1601, 3201,
// 6401, 12801 from the default) at which it is within tolerance, with dt the given step or, where
// that is above the grid's largest stable step (solver/stability.h), that step rounded down to
// 1, 2 or 5 times a power of ten; found = false when no grid up to grid_points_max resolves it.
// `measured` is the measure at (points, dt) itself.
struct start_resolution {
  bool found = false;
  int points = 0;
  double dt = 0;
  start_fidelity measured;
};
start_resolution resolve_family_start(int points, double dt, const family_modes& c);
start_resolution resolve_profile_start(int points, double dt, std::span<const double> r,
                                       std::span<const double> z);

// Whether the start is refused for its resolution: not within tolerance at (points, dt), and
// either some grid resolves it or it does embed there. A start that does not embed at its grid
// and that no grid resolves is not a matter of resolution: it is refused as every shape that
// cannot be embedded is, in those words.
bool refused_for_resolution(const start_resolution& r);

// The refusal of a start that is not within tolerance at (points, dt), one line without the
// option's name: what the start changed, then "use --grid N" (and "--dt DT" when the step must
// change), or that no grid up to the cap resolves it. Both programs use it.
std::string start_refusal(const start_resolution& r, double dt);

}  // namespace qf
