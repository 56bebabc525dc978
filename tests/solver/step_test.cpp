#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "solver/metric_state.h"
#include "solver/reference/direct.h"
#include "tests/solver/solver_fixture.h"
#include "tests/support/array_checks.h"

namespace qf {
namespace {

using testing_support::SolverTest;

// The round sphere of radius r has K = 1/r^2 and shrinks as g(t) = (1 - 2t) g(0): one step of
// 4 dt multiplies h and m by 1 - 8 dt, forwards or backwards.
TEST_F(SolverTest, RoundSphereShrinksOrGrowsUniformly) {
  for (double step_dt : {0.0001, -0.0001}) {
    testing_support::start_from(0, 0);
    const grid_vector m0 = m;
    dt = step_dt;
    step();
    const double factor = 1 - 8 * step_dt;
    // Discretisation error of the curvature estimate, O(dphi^2) per substep times 2 dt.
    constexpr double tolerance = 1e-8;
    for (int k = 0; k < grid_size; ++k) {
      ASSERT_NEAR(h[k], factor, tolerance) << "dt = " << step_dt << ", k = " << k;
      ASSERT_NEAR(m[k], factor * m0[k], tolerance) << "dt = " << step_dt << ", k = " << k;
    }
  }
}

TEST_F(SolverTest, LeavesTheArraysAsTheReparametrisationDoes) {
  testing_support::start_from(0.3, 0.1);
  step();
  for (int k = 0; k < grid_size; ++k) {
    ASSERT_TRUE(same_bits(h[k], h[400])) << "k = " << k;
    ASSERT_EQ(m[k], sm[k] * sm[k]) << "k = " << k;
  }
  EXPECT_TRUE(same_bits(m[1], 0.0));
  EXPECT_TRUE(same_bits(m[799], 0.0));
  EXPECT_TRUE(same_bits(sm[0], sm[2]));
  EXPECT_TRUE(same_bits(sm[800], sm[798]));
}

TEST_F(SolverTest, NegativeMBecomesNanWithoutComplaint) {
  m[300] = -0.01;
  sm[300] = std::sqrt(0.01);  // as stored; the substep reads sm, not sqrt(m)
  step();
  EXPECT_EQ(make_xy(), 0);
}

// The derivative choice: the candidate of least magnitude among A - Q, W - Q, A and W.
TEST(DerivativeChoice, LeastMagnitudeWithItsTieAndNanRules) {
  constexpr double s = inv_dphi;
  const double nan_value = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    double a, w, q, expected;
  };
  const Case cases[] = {
      // An isolated spike f[l+1] = 1: A = S/2, W = 0, Q = -S/6. W - Q = S/6 beats A - Q = 2S/3,
      // A does not replace it, W = 0 does.
      {"spike", 0.5 * s, 0.0, -s / 6, 0.0},
      // |A - Q| = |W - Q| = 1, both below |A| and |W|: W - Q wins the tie.
      {"tie", 3.0, 1.0 + 4.0, 4.0, 1.0},
      {"tie, other sign", 5.0, 3.0, 4.0, -1.0},
      {"A smallest", 0.1, 5.0, 2.0, 0.1},
      {"W smallest", 5.0, 0.1, 2.0, 0.1},
      {"A - Q smallest", 2.1, 5.0, 2.0, 2.1 - 2.0},
      {"equal |A| keeps current", 1.0, 5.0, 2.0, -1.0},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(same_bits(least_estimate(c.a, c.w, c.q), c.expected)) << c.what;
  }
  // A NaN in A - Q or W - Q makes W - Q current, and a NaN current stays.
  EXPECT_EQ(least_estimate(nan_value, 1.0, 0.5), 0.5);  // W - Q; neither NaN A nor W beats it
  EXPECT_TRUE(std::isnan(least_estimate(1.0, nan_value, 0.5)));
}

}  // namespace
}  // namespace qf
