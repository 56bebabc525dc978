// The rules every flow command must keep, as checks the solver, hardening and fuzz tests share:
// after an accepted command (first or second attempt) a sound reparametrised metric, after a
// fallback the metric bit for bit as the command found it.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>

#include "solver/flow_command.h"
#include "solver/metric_state.h"
#include "solver/normalize.h"
#include "tests/support/array_checks.h"

namespace qf::testing_support {

// The metric as a command found it, for the bit-for-bit comparison after a fallback.
struct metric_copy {
  grid_vector h_, m_, sm_;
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

// The whole solver state a flow command can touch, scratch arrays apart, for comparing two ways of
// running the same commands bit for bit; put() sets it back, scratch included.
struct solver_state {
  grid_vector h_, m_, sm_, x_, y_, oh_, om_, osm_, nh_, nm_, tmp_, sh_;
  parallel_array para_i_, para_l_, para_io_, para_lo_;
  double dt_, tm_, t_real_, tau_, log_scale_, area_target_, clock_area_;
  int still_ok_, normalized_flow_;

  static solver_state take() {
    return {h,         m,           sm,         x,        y,
            oh,        om,          osm,        nh,       nm,
            tmp,       sh,          para_i,     para_l,   para_io,
            para_lo,   dt,          tm,         t_real,   tau,
            log_scale, area_target, clock_area, still_ok, normalized_flow};
  }
  void put() const {
    h = h_, m = m_, sm = sm_, x = x_, y = y_, oh = oh_, om = om_, osm = osm_;
    nh = nh_, nm = nm_, tmp = tmp_, sh = sh_;
    para_i = para_i_, para_l = para_l_, para_io = para_io_, para_lo = para_lo_;
    dt = dt_, tm = tm_, t_real = t_real_, tau = tau_, log_scale = log_scale_;
    area_target = area_target_, clock_area = clock_area_;
    still_ok = still_ok_, normalized_flow = normalized_flow_;
  }
  // Everything but the scratch arrays nh, nm, tmp, sh, bit for bit.
  testing::AssertionResult matches(const solver_state& o) const {
    for (const auto& r : {arrays_identical("h", h_, o.h_), arrays_identical("m", m_, o.m_),
                          arrays_identical("sm", sm_, o.sm_), arrays_identical("x", x_, o.x_),
                          arrays_identical("y", y_, o.y_), arrays_identical("oh", oh_, o.oh_),
                          arrays_identical("om", om_, o.om_), arrays_identical("osm", osm_, o.osm_),
                          arrays_identical("para_i", para_i_, o.para_i_),
                          arrays_identical("para_l", para_l_, o.para_l_),
                          arrays_identical("para_io", para_io_, o.para_io_),
                          arrays_identical("para_lo", para_lo_, o.para_lo_)}) {
      if (!r) {
        return r;
      }
    }
    const std::array<double, 7> a{dt_, tm_, t_real_, tau_, log_scale_, area_target_, clock_area_};
    const std::array<double, 7> b{o.dt_,        o.tm_,          o.t_real_,    o.tau_,
                                  o.log_scale_, o.area_target_, o.clock_area_};
    if (auto r = arrays_identical("dt, tm, t_real, tau, log_scale, area_target, clock_area", a, b);
        !r) {
      return r;
    }
    if (still_ok_ != o.still_ok_) {
      return testing::AssertionFailure() << "still_ok " << still_ok_ << " vs " << o.still_ok_;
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
