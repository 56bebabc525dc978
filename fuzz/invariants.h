// The rules that the program state obeys after every event, whatever the events were, as the
// fuzzer checks them. Each check returns the empty string when the rule holds and a one-line
// description of the first breach otherwise.
#pragma once

#include <string>

#include "fuzz/checking_gl.h"
#include "solver/metric_state.h"

namespace qf::fuzz {

// The metric as it was before a flow command, for the bit-for-bit comparison after a fallback.
struct metric_copy {
  grid_vector h_, m_, sm_;
  parallel_array para_i_, para_l_;
};
metric_copy take_metric();

// After every event:
//  - the mode flags choose_surface, rotate, movelight, metric, spotlight each 0 or 1, and
//    rotate and choose_surface never both 1;
//  - still_ok 0 or 1;
//  - every para_i within 1 ... 799;
//  - spinxlight, spinylight within -719 ... 719;
//  - rmat orthonormal: every entry of rmat * rmat^T within 1e-9 of the identity's;
//  - the profile x, y is the complete embedding of the metric now held: make_xy() run again
//    (with still_ok taken as 1) succeeds and rebuilds x and y bit for bit, or, once the
//    area-keeping flow has rescaled this shape (log_scale != 0), to 1e-12 of the profile's
//    largest coordinate (x and y are left as they were shown);
//  - play: playing 0 or 1, and 1 exactly while the play tick is registered; play_pace
//    a power of two within 1/8 ... 1024; play_direction forward or backward; never playing while
//    still_ok is 0 (a fallback ends play, and play does not start after one);
//  - the area-keeping flow: normalized_flow 0 or 1; while it is 1, metric_area() equal to
//    area_target to 1e-12 relative and log_scale finite (every accepted command ends rescaled to
//    the target, a fallback restores an accepted metric, and switching it on or choosing a shape
//    takes the area then as the target);
//  - the info overlay's text (overlay_lines) comes out, with at least one line, for the facts
//    now and for those facts with every number made NaN, +infinity and -infinity.
std::string state_rules_broken();

// What the view-only keys must leave alone: the metric and its profile, the solver's scalars and
// health, the clocks of the area-keeping flow, the window's record of the flow and play.
struct solver_state {
  grid_vector h_, m_, sm_, x_, y_;
  parallel_array para_i_, para_l_;
  double c3_, c5_, dt_, tm_;
  int still_ok_;
  int normalized_flow_;
  double area_target_, log_scale_, t_real_, tau_, clock_area_;
  long long commands_since_shape_;
  double flow_t_, start_area_, chosen_radius_, breakdown_t_;
  int playing_, play_forward_;
  double play_pace_;
};
solver_state take_solver_state();

// The first field in which `now` and `then` differ (arrays: the first index), bit for bit, or
// the empty string.
std::string first_state_difference(const solver_state& now, const solver_state& then);

// After a frame, for the surface's bands as it drew them (`bands`, empty when it drew none):
// every strip is a run of whole quads of one band (its first vertex an even one of the band's
// strip, an even count of at least 4, within the band); and every quad of bands 0 ... 76 left
// out is hidden: both its triangles turn away from the eye, the point the model-view matrix
// the bands were drawn with takes to the origin (cosine between the outer normal and the
// direction to the eye below 0; the outer side is the one the vertex normals point to).
// Triangles of no area, and any frame whose projection has no centre at the eye's origin, are
// not judged.
std::string hidden_quads_rules_broken(const surface_draw& bands);

// After a flow command (up or down arrow) that was accepted (still_ok == 1 afterwards): h, m, sm
// finite at all 801 points, h one positive constant (the same bits everywhere), m == sm * sm
// exactly. After one that fell back (still_ok == 0): h, m, sm, para_i, para_l bit for bit as in
// `before`.
std::string flow_rules_broken(const metric_copy& before);

}  // namespace qf::fuzz
