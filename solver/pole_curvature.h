// The curvature of the metric at a pole of the grid, where m = 0 and the interior difference
// formula divides by zero.
#pragma once

#include "solver/metric_state.h"

namespace qf {

// K h at `pole` of the state `st` (north_pole = 1 or its south pole N - 2, 799 by default): the
// coefficient in dh/dt = -2 K h there; the Gaussian curvature is this divided by h[pole]. Reads h
// at pole - 1 .. pole + 1 (the ghost included) and m at the two points inward of the pole (2, 3 or
// 798, 797). Writes nothing.
inline double pole_curvature_h(const solver_state& st, int pole) {
  // NOTE: at the pole m = 0, so K h = -sm''/sm + m' h' / (4 m h) is a limit: the second term
  // tends to h''/(2h) (the second difference across the pole, through the ghost point) and the
  // first to the one-sided (8 m_1 - 2 m_2) / (8 m_1 dphi^2), m_1 and m_2 one and two points in
  // from the pole, which rests on m growing like phi^2 away from it.
  const double s2 = st.inv_dphi * st.inv_dphi;
  const grid_vector& h = st.h;
  const grid_vector& m = st.m;
  const int in = pole == north_pole ? 1 : -1;  // the step from the pole into the grid
  const double h_out = h[pole - in];
  const double h_pole = h[pole];
  const double h_in = h[pole + in];
  const double m_in = m[pole + in];
  const double m_in2 = m[pole + 2 * in];
  return s2 * (h_out - 2 * h_pole + h_in) / (2 * h_pole) -
         0.25 * s2 * (2 * m_in2 - 8 * m_in) / (2 * m_in);
}

}  // namespace qf
