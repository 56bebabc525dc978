#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "solver/metric_state.h"
#include "tests/solver/solver_fixture.h"
#include "tests/support/array_checks.h"

namespace qf {
namespace {

using testing_support::set_metric;
using testing_support::SolverTest;

void expect_reparametrised_state() {
  for (int k = 0; k < grid_size; ++k) {
    ASSERT_TRUE(same_bits(h[k], h[0])) << "h is not one constant, k = " << k;
    ASSERT_TRUE(same_bits(sm[k], tmp[k])) << "sm and tmp differ, k = " << k;
    ASSERT_EQ(m[k], sm[k] * sm[k]) << "k = " << k;
  }
  EXPECT_TRUE(same_bits(sm[1], 0.0));
  EXPECT_TRUE(same_bits(sm[799], 0.0));
  EXPECT_TRUE(same_bits(sm[0], sm[2]));
  EXPECT_TRUE(same_bits(sm[800], sm[798]));
}

// h = 4 is already arc length (speed 2): the walk takes the linear root everywhere and gives back
// what it was given.
TEST_F(SolverTest, ConstantHComesBackUnchanged) {
  set_metric([](double) { return 4.0; }, [](double p) { return 2 * std::sin(p); });
  sm[1] = 0;
  sm[799] = 0;
  const grid_vector sm0 = sm;
  EXPECT_NEAR(rescale(), 4.0, 1e-12);
  expect_reparametrised_state();
  EXPECT_NEAR(h[0], 4.0, 1e-12);
  grid_vector expected = sm0;
  expected[0] = sm0[2];
  expected[800] = sm0[798];
  EXPECT_TRUE(arrays_near("sm", sm, expected, 1e-12));
  for (int j = 0; j < n_parallels; ++j) {
    EXPECT_NEAR(para_i[j], 25.0 + 50 * j, 1e-9) << "parallel " << j;
    EXPECT_NEAR(para_l[j], 2 * (24.0 + 50 * j) * dphi, 1e-9) << "parallel " << j;
  }
}

// h = 1 + cos(2 phi) / 2 moves fast near the poles (sqrt(1.5)) and slowly at the equator
// (sqrt(0.5)), so the uniform samples, and the parallels, move away from the poles.
TEST_F(SolverTest, NonUniformSpeedMovesSamplesAwayFromThePoles) {
  set_metric([](double p) { return 1 + 0.5 * std::cos(2 * p); },
             [](double p) { return std::sin(p); });
  const double length_by_quadrature = [] {
    double s = 0;
    const int n = 100000;
    for (int i = 0; i < n; ++i) {
      const double p = (i + 0.5) * pi / n;
      s += std::sqrt(1 + 0.5 * std::cos(2 * p));
    }
    return s * pi / n;
  }();
  const double result = rescale();
  expect_reparametrised_state();
  const double expected = std::pow(length_by_quadrature / pi, 2);
  EXPECT_NEAR(result, expected, 1e-5);  // trapezoid rule over 798 cells
  EXPECT_NEAR(result, 0.97, 0.005);
  EXPECT_NEAR(para_i[0], 30.9, 0.1);
  EXPECT_NEAR(para_i[15], 800 - 30.9, 0.1);
  EXPECT_NEAR(para_i[0] + para_i[15], 800.0, 1e-6);  // symmetric about the equator
}

TEST_F(SolverTest, IgnoresTheSouthernHalfOfH) {
  set_metric([](double p) { return 1 + 0.5 * std::cos(2 * p); },
             [](double p) { return std::sin(p); });
  const grid_vector h0 = h, sm0 = sm;
  const parallel_array p0 = para_i;
  const double result = rescale();
  const grid_vector sm1 = sm;
  const parallel_array p1 = para_i;
  h = h0;
  sm = sm0;
  para_i = p0;
  for (int k = 401; k <= 800; ++k) {
    h[k] = 50.0;
  }
  EXPECT_TRUE(same_bits(rescale(), result));
  EXPECT_TRUE(arrays_identical("sm", sm, sm1));
  EXPECT_TRUE(arrays_identical("para_i", para_i, p1));
}

// A parallel exactly on a grid index p is placed at L_p; the one at the south pole at L_799.
TEST_F(SolverTest, ParallelsOnGridPointsAndAtThePole) {
  set_metric([](double p) { return 1 + 0.5 * std::cos(2 * p); },
             [](double p) { return std::sin(p); });
  para_i[0] = 1;
  para_i[1] = 400;
  para_i[15] = 799;
  rescale();
  EXPECT_EQ(para_l[0], 0.0);
  EXPECT_EQ(para_i[0], 1.0);
  EXPECT_NEAR(para_i[1], 400.0, 1e-9);  // the equator stays the equator
  EXPECT_NEAR(para_i[15], 799.0, 1e-9);
}

// With an infinite h the length is infinite and no target can be placed: the new sm is NaN
// there, so the embedding rejects the metric, and nothing is read or written out of range.
TEST_F(SolverTest, NonFiniteLengthLeavesNanForTheEmbeddingToReject) {
  h[100] = std::numeric_limits<double>::infinity();
  rescale();
  for (int k = 2; k <= 798; ++k) {
    ASSERT_TRUE(std::isnan(sm[k])) << "k = " << k;
  }
  EXPECT_EQ(sm[1], 0.0);
  EXPECT_EQ(sm[799], 0.0);
  EXPECT_EQ(make_xy(), 0);

  testing_support::start_from(0, 0);
  para_i[4] = std::numeric_limits<double>::quiet_NaN();  // never placed; must not crash
  sm[300] = std::numeric_limits<double>::quiet_NaN();
  rescale();
  EXPECT_EQ(make_xy(), 0);
}

}  // namespace
}  // namespace qf
