// The rules that the program state obeys after every event, whatever the events were, as the
// fuzzer checks them. Each check returns the empty string when the rule holds and a one-line
// description of the first breach otherwise.
#pragma once

#include <string>

#include "solver/metric_state.h"

namespace qf::fuzz {

// The metric as it was before a flow command, for the bit-for-bit comparison after a fallback.
struct metric_copy {
  grid_array h_, m_, sm_;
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
//    (with still_ok taken as 1) succeeds and rebuilds x and y bit for bit.
std::string state_rules_broken();

// After a flow command (up or down arrow) that was accepted (still_ok == 1 afterwards): h, m, sm
// finite at all 801 points, h one positive constant (the same bits everywhere), m == sm * sm
// exactly. After one that fell back (still_ok == 0): h, m, sm, para_i, para_l bit for bit as in
// `before`.
std::string flow_rules_broken(const metric_copy& before);

}  // namespace qf::fuzz
