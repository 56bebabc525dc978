#include <gtest/gtest.h>

#include <cmath>

#include "solver/metric_state.h"
#include "tests/solver/solver_fixture.h"
#include "tests/support/array_checks.h"

namespace qf {
namespace {

using testing_support::SolverTest;

struct CutCase {
  double c3, c5;
  int first_cut, last_cut;  // range of points with m = -1; first_cut = 0 when nothing is cut
};

class InitFamily : public ::testing::TestWithParam<CutCase> {};

// A pinched waist or a negative radius is marked point by point; everything else is r^2.
TEST_P(InitFamily, MarksExactlyThePinchedOrNegativePoints) {
  const CutCase c = GetParam();
  set_solver_parameters();
  c3 = c.c3;
  c5 = c.c5;
  init();
  for (int k = 1; k <= 799; ++k) {
    const bool cut = c.first_cut != 0 && k >= c.first_cut && k <= c.last_cut;
    if (cut) {
      EXPECT_EQ(m[k], -1.0) << "k = " << k;
      EXPECT_TRUE(std::isnan(sm[k])) << "k = " << k;
    } else {
      EXPECT_GE(m[k], 0.0) << "k = " << k;
      EXPECT_EQ(sm[k], std::sqrt(m[k])) << "k = " << k;
    }
  }
  // Poles and ghosts are replaced after the loop, whatever the sign test said outside [0, pi].
  EXPECT_EQ(m[1], 0.0);
  EXPECT_EQ(m[799], 0.0);
  EXPECT_TRUE(same_bits(m[0], m[2]));
  EXPECT_TRUE(same_bits(m[800], m[798]));
  for (int j = 0; j < n_parallels; ++j) {
    EXPECT_EQ(para_i[j], 25.0 + 50.0 * j) << "j = " << j;
    EXPECT_EQ(para_l[j], -1.0) << "j = " << j;
  }
  EXPECT_EQ(make_xy(), c.first_cut == 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Members, InitFamily,
                         ::testing::Values(CutCase{0, 0, 0, 0},        // the round sphere
                                           CutCase{0.8, 0, 0, 0},      // waist 0.2/3.4 > 0.05
                                           CutCase{0.9, 0, 361, 439},  // waist 0.1/3.7 < 0.05
                                           CutCase{-0.5, 0, 127, 673}  // denominator -0.5
                                           ));

TEST_F(SolverTest, RoundSphereIsSinSquaredWithReflectedGhosts) {
  for (int k = 2; k <= 798; ++k) {
    const double s = std::sin((k - 1) * pi / 798);
    ASSERT_NEAR(m[k], s * s, 1e-15) << "k = " << k;
    ASSERT_EQ(h[k], 1.0);
  }
  const double s1 = std::sin(pi / 798);
  EXPECT_NEAR(m[0], s1 * s1, 1e-18);
  EXPECT_EQ(h[0], 1.0);
  EXPECT_EQ(h[800], 1.0);
}

TEST_F(SolverTest, ReplacesEverythingAFlowLeftBehind) {
  rescale();
  para_i[3] = 123.456;
  para_l[3] = 7;
  h[17] = 9;
  init();
  EXPECT_EQ(para_i[3], 175.0);
  EXPECT_EQ(para_l[3], -1.0);
  EXPECT_EQ(h[17], 1.0);
}

}  // namespace
}  // namespace qf
