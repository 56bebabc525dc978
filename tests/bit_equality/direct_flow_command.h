// Helpers shared by the equality tests and the benchmarks of the table-driven solver: a copy of
// the whole program-wide solver state, and the flow command run with the direct-call forms.
#pragma once

#include "solver/flow_command.h"
#include "solver/metric_state.h"
#include "solver/reference/direct.h"

namespace qf::speed {

// Every program-wide array and scalar of the solver.
struct solver_state {
  grid_vector h, m, sm, nh, nm, tmp, sh, oh, om, osm, x, y;
  parallel_array para_i, para_l, para_io, para_lo;
  double c3, c5, dt, tm;
  int still_ok, do_deriv_adj, n_fft;
};

inline solver_state capture() {
  return {qf::h,  qf::m,   qf::sm, qf::nh, qf::nm,       qf::tmp,          qf::sh,      qf::oh,
          qf::om, qf::osm, qf::x,  qf::y,  qf::para_i,   qf::para_l,       qf::para_io, qf::para_lo,
          qf::c3, qf::c5,  qf::dt, qf::tm, qf::still_ok, qf::do_deriv_adj, qf::n_fft};
}

inline void apply(const solver_state& s) {
  qf::h = s.h;
  qf::m = s.m;
  qf::sm = s.sm;
  qf::nh = s.nh;
  qf::nm = s.nm;
  qf::tmp = s.tmp;
  qf::sh = s.sh;
  qf::oh = s.oh;
  qf::om = s.om;
  qf::osm = s.osm;
  qf::x = s.x;
  qf::y = s.y;
  qf::para_i = s.para_i;
  qf::para_l = s.para_l;
  qf::para_io = s.para_io;
  qf::para_lo = s.para_lo;
  qf::c3 = s.c3;
  qf::c5 = s.c5;
  qf::dt = s.dt;
  qf::tm = s.tm;
  qf::still_ok = s.still_ok;
  qf::do_deriv_adj = s.do_deriv_adj;
  qf::n_fft = s.n_fft;
}

// The flow command with step_direct() and filter_direct() in place of step() and filter(): the
// reference the production command is measured and checked against.
inline flow_outcome flow_command_direct(flow_direction direction) {
  return flow_command_with(direction, step_direct, filter_direct);
}

}  // namespace qf::speed
