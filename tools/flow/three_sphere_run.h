// The single run of quellform-flow in dimension 3: the start's radius taken as psi(s) of a
// rotationally symmetric 3-sphere (solver/three_sphere.h), flowed until it ends by itself, at the
// pinch of its neck or at its extinction; with --surgery, cut at the neck and each piece flowed on
// to its own end.
#pragma once

#include <cstdio>
#include <string>

#include "solver/three_sphere.h"
#include "tools/flow/options.h"

namespace qf::flow {

// The table's columns in dimension 3: the 2-sphere's (csv_header(), the same names in the same
// places, so that a reader of one reads the other) and then neck, neck_at, rm_max, volume,
// t_end_estimate.
std::string three_sphere_csv_header();

// One row of that table for `state` after `step` steps, with its measures `m`: direction
// "forward", outcome "accepted", tm = t, still_ok 1, h = (L / pi)^2 (the constant h of the
// arc-length gauge), area empty, meridian L, k_min and k_max the extreme sectional curvatures,
// roundness (k_max - k_min) r_V^2 (r_V the radius of the round S^3 of equal volume: 0 on a round
// one and free of scale); t_extinct, total_curvature and entropy empty (the 2-sphere's
// Gauss-Bonnet measures), and t_real, tau, log_scale too unless `normalized` (the volume-keeping
// flow's clocks, three_sphere::t_real); neck and neck_at empty without a neck.
std::string three_sphere_csv_row(long long step, const three_sphere& state,
                                 const three_sphere_measures& m, bool normalized);

// The start of `opts` (the family of --c3, --c5 or --shape, h = 1 and s = phi; or the curve of
// --profile, its arc length s, north its end of smaller z, as for the 2-sphere) on the grid of
// --grid, a curve sampled at the grid's own points; nothing when its radius is not positive
// between the poles.
std::optional<three_sphere> three_sphere_start(const options& opts);

// Runs opts (mode run, dimension 3): the CSV table to `out` (unless quiet), the state to its file,
// messages to `err`. Returns one of the statuses of exit_codes.h (0 at either ending).
int run_three_sphere(const options& opts, std::FILE* out, std::FILE* err);

}  // namespace qf::flow
