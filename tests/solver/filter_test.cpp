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

// The unit sphere is a fixed point of the filter: its h is the mode j = 0 alone, its sm the mode
// l = 1 alone with slope 1 = sqrt(h) at the pole, so kappa = 1.
TEST_F(SolverTest, UnitSphereComesBackUnchanged) {
  const grid_vector h0 = h, sm0 = sm, m0 = m;
  tm = 1;  // the health test is armed and must not trip on rounding noise
  filter();
  EXPECT_TRUE(arrays_near("h", h, h0, 1e-12));
  EXPECT_TRUE(arrays_near("sm", sm, sm0, 1e-12));
  EXPECT_TRUE(arrays_near("m", m, m0, 1e-12));
  EXPECT_EQ(still_ok, 1);
}

TEST_F(SolverTest, OutputIsExactlySymmetricWithZeroPolesAndEvenGhosts) {
  testing_support::start_from(0.3, 0.1);
  filter();
  for (int k = 0; k <= 400; ++k) {
    ASSERT_TRUE(same_bits(h[k], h[800 - k])) << "h, k = " << k;
    ASSERT_TRUE(same_bits(sm[k], sm[800 - k])) << "sm, k = " << k;
    ASSERT_TRUE(same_bits(m[k], m[800 - k])) << "m, k = " << k;
  }
  EXPECT_TRUE(same_bits(sm[1], 0.0));
  EXPECT_TRUE(same_bits(sm[799], 0.0));
  EXPECT_TRUE(same_bits(sm[800], sm[2]));  // the even reflection, not the odd one
  EXPECT_GT(sm[800], 0.0);
  for (int k = 0; k < grid_size; ++k) {
    ASSERT_EQ(m[k], sm[k] * sm[k]) << "k = " << k;
  }
}

TEST_F(SolverTest, ReadsOnlyTheNorthernHalf) {
  testing_support::start_from(0.3, 0.1);
  const grid_vector h0 = h, sm0 = sm;
  filter();
  const grid_vector h1 = h, sm1 = sm;
  h = h0;
  sm = sm0;
  h[0] = 99;
  sm[0] = -3;
  for (int k = 401; k <= 800; ++k) {
    h[k] = 1000.0 + k;
    sm[k] = std::numeric_limits<double>::quiet_NaN();
  }
  filter();
  EXPECT_TRUE(arrays_identical("h", h, h1));
  EXPECT_TRUE(arrays_identical("sm", sm, sm1));
}

// A family member closes smoothly at the pole already: the sine series' slope there is 1.
TEST_F(SolverTest, FamilyMemberNeedsNoPoleAdjustment) {
  testing_support::start_from(0.3, 0);
  const grid_vector sm0 = sm;
  filter();
  // sm[2] = |series(dphi)| (kappa + e_2) / (e_2 + 1); with kappa = 1 it is the series itself.
  // The series of a profile with three modes reproduces it to rounding.
  EXPECT_NEAR(sm[2], sm0[2], 1e-12);
}

// The pole adjustment: sm = 2 sin phi with h = 1 has slope 2 at the pole, kappa = 1/2. Without the
// adjustment the filter returns the series itself.
TEST_F(SolverTest, PoleAdjustmentScalesTheSlopeToSqrtH) {
  for (int adjust : {1, 0, 2}) {
    set_metric([](double) { return 1.0; }, [](double p) { return 2 * std::sin(p); });
    do_deriv_adj = adjust;
    filter();
    const double kappa = adjust == 1 ? 0.5 : 1.0;
    for (int i : {2, 10, 158, 400}) {
      const double e = i * (i / 500.0) / 50;
      const double expected = 2 * std::sin((i - 1) * dphi) * (kappa + e) / (e + 1);
      EXPECT_NEAR(sm[i], expected, 1e-12) << "do_deriv_adj = " << adjust << ", i = " << i;
    }
  }
}

// The damping of the upper modes, seen through a single cosine mode j = 26 of h: the square-root
// factor 1 - sqrt(1/25.1) first, then the two signed factors of 0.1.
TEST_F(SolverTest, DampsUpperModesOfH) {
  struct Case {
    double after_root, expected;
  };
  const Case cases[] = {{0.5, 0.005}, {0.05, 0.005}, {-0.5, -0.5}, {0.0008, 0.0008}};
  const double root_factor = 1 - std::sqrt(1 / 25.1);
  for (const Case c : cases) {
    const double amplitude = c.after_root / root_factor;
    set_metric([&](double p) { return 1 + amplitude * std::cos(26 * p); },
               [](double p) { return std::sin(p); });
    filter();
    // The trapezoid rule on these 400 samples is exactly orthogonal for the kept modes, so h comes
    // back as 1 + damped * cos(26 phi) to rounding.
    for (int k : {1, 50, 200, 400}) {
      const double phi = (k - 1) * dphi;
      EXPECT_NEAR(h[k], 1 + c.expected * std::cos(26 * phi), 1e-12)
          << "coefficient " << c.after_root << ", k = " << k;
    }
  }
}

TEST_F(SolverTest, FloorsHAtOneMillionth) {
  set_metric([](double) { return -0.5; }, [](double p) { return std::sin(p); });
  filter();
  for (int k = 0; k < grid_size; ++k) {
    ASSERT_EQ(h[k], 1e-6) << "k = " << k;
  }
  set_metric([](double) { return std::numeric_limits<double>::quiet_NaN(); },
             [](double p) { return std::sin(p); });
  filter();
  EXPECT_EQ(h[200], 1e-6);  // a NaN compares false and is floored too
}

// The health test watches the upper modes of h once the flow has run a while: a positive
// coefficient of a mode j > n_fft - 20 = 30 clears still_ok when tm > 0.001 and its share
// w_j j / sum_{i <= j} |w_i i|, divided by h at the pole, exceeds 0.1.
TEST_F(SolverTest, HealthTestTripsOnlyForDominantPositiveHighModesAfterTheStart) {
  struct Case {
    int mode;
    double amplitude, time;
    int still_ok_after;
  };
  // h = 1 + 0.3 cos 2phi + amplitude cos(mode phi): the low mode contributes 0.6 to the sum.
  const Case cases[] = {
      {40, 0.02, 0.002, 0},   // share 0.8 / 1.4 / 1.32 = 0.43: trips
      {32, 0.02, 0.002, 0},   // the lowest mode under the test
      {48, 0.02, 0.002, 0},   // the highest mode
      {30, 0.02, 0.002, 1},   // j = 30 is not above n_fft - 20
      {40, -0.02, 0.002, 1},  // a negative coefficient never trips
      {40, 0.02, 0.001, 1},   // not armed yet: tm must exceed 0.001
      {40, 0.001, 0.002, 1},  // share 0.04 / 0.64 / 1.3 = 0.05: healthy
  };
  for (const Case c : cases) {
    set_metric(
        [&](double p) { return 1 + 0.3 * std::cos(2 * p) + c.amplitude * std::cos(c.mode * p); },
        [](double p) { return std::sin(p); });
    still_ok = 1;
    tm = c.time;
    filter();
    EXPECT_EQ(still_ok, c.still_ok_after)
        << "mode " << c.mode << ", amplitude " << c.amplitude << ", tm " << c.time;
  }
}

TEST_F(SolverTest, NeverSetsTheHealthFlag) {
  still_ok = 0;
  filter();
  EXPECT_EQ(still_ok, 0);
}

}  // namespace
}  // namespace qf
