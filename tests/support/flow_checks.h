// The rules every flow command must keep, as checks the solver, hardening and fuzz tests share:
// after an accepted command (first or second attempt) a sound reparametrised metric, after a
// fallback the metric bit for bit as the command found it.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "solver/flow_command.h"
#include "solver/metric_state.h"
#include "tests/support/array_checks.h"

namespace qf::testing_support {

// The metric as a command found it, for the bit-for-bit comparison after a fallback.
struct metric_copy {
  grid_array h_, m_, sm_;
  parallel_array para_i_, para_l_;
  static metric_copy take() { return {h, m, sm, para_i, para_l}; }
  testing::AssertionResult is_current() const {
    for (const auto& r :
         {arrays_identical("h", h, h_), arrays_identical("m", m, m_),
          arrays_identical("sm", sm, sm_), arrays_identical("para_i", para_i, para_i_),
          arrays_identical("para_l", para_l, para_l_)}) {
      if (!r) {
        return r;
      }
    }
    return testing::AssertionSuccess();
  }
};

// What every accepted command must leave.
inline testing::AssertionResult accepted_state_is_sound() {
  if (still_ok != 1) {
    return testing::AssertionFailure() << "still_ok = " << still_ok << " after an accepted command";
  }
  if (!(h[0] > 0) || !std::isfinite(h[0])) {
    return testing::AssertionFailure() << "h[0] = " << h[0] << " is not a positive number";
  }
  for (int k = 0; k < grid_size; ++k) {
    if (!std::isfinite(m[k]) || !std::isfinite(sm[k])) {
      return testing::AssertionFailure()
             << "m[" << k << "] = " << m[k] << ", sm[" << k << "] = " << sm[k] << " not finite";
    }
    if (!same_bits(h[k], h[0])) {
      std::ostringstream out;
      out.precision(17);
      out << "h[" << k << "] = " << h[k] << " differs from h[0] = " << h[0];
      return testing::AssertionFailure() << out.str();
    }
    if (m[k] != sm[k] * sm[k]) {
      std::ostringstream out;
      out.precision(17);
      out << "m[" << k << "] = " << m[k] << " is not sm^2 = " << sm[k] * sm[k];
      return testing::AssertionFailure() << out.str();
    }
  }
  for (int j = 0; j < n_parallels; ++j) {
    if (!(para_i[j] >= 1 && para_i[j] <= 799)) {
      return testing::AssertionFailure()
             << "para_i[" << j << "] = " << para_i[j] << " outside 1 ... 799";
    }
  }
  return testing::AssertionSuccess();
}

// One command and the check of what it left.
inline testing::AssertionResult command_keeps_the_rules(flow_direction direction,
                                                        flow_outcome& outcome) {
  const metric_copy before = metric_copy::take();
  outcome = flow_command(direction);
  if (outcome == flow_outcome::fallback) {
    if (still_ok != 0) {
      return testing::AssertionFailure() << "still_ok = " << still_ok << " after a fallback";
    }
    return before.is_current();
  }
  return accepted_state_is_sound();
}

}  // namespace qf::testing_support
