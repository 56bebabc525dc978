// Shared set-up of the solver tests: the program's start state, and the properties of a metric
// that the tests compute again and again.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "solver/metric_state.h"
#include "solver/start_shape.h"

namespace qf::testing_support {

// The state the program starts in: the parameters, then the family member (c3_, c5_) and its
// profile. Returns what make_xy() said.
inline int start_from(double c3_, double c5_) {
  return start_shape(c3_, c5_) ? 1 : 0;
}

// Area of the surface of revolution, 2 pi * integral of sqrt(h) sm dphi (trapezoid rule).
inline double surface_area() {
  double s = 0.5 * std::sqrt(h[1]) * sm[1];
  for (int k = 2; k <= 798; ++k) {
    s += std::sqrt(h[k]) * sm[k];
  }
  s += 0.5 * std::sqrt(h[799]) * sm[799];
  return 2 * pi * dphi * s;
}

// Sets h = f(phi) and sm = g(phi), m = sm^2 at all 801 points (ghosts included, at their phi).
template <typename F, typename G>
void set_metric(F f, G g) {
  for (int k = 0; k < grid_size; ++k) {
    const double phi = (k - 1) * dphi;
    h[k] = f(phi);
    sm[k] = g(phi);
    m[k] = sm[k] * sm[k];
  }
}

class SolverTest : public ::testing::Test {
 protected:
  void SetUp() override { start_from(0, 0); }
};

}  // namespace qf::testing_support
