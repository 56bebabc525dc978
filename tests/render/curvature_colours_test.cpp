// The curvature colour map: arithmetic the drawing relies on.
#include <gtest/gtest.h>

#include <cmath>

#include "render/curvature_colours.h"
#include "render/zoom.h"
#include "solver/metric_state.h"

namespace qf {
namespace {

TEST(CurvatureColours, WhiteAtTheMeanFullBlueAtTheLeastFullRedAtTheGreatest) {
  const curvature_scale s = scale_for(-1.7, 9.0, 1.25);
  EXPECT_EQ(s.low, -1.7);
  EXPECT_EQ(s.mean, 1.25);
  EXPECT_EQ(s.high, 9.0);

  const std::array<float, 3> white{1, 1, 1};
  EXPECT_EQ(curvature_colour(1.25, s), white);
  const std::array<float, 3> at_low = curvature_colour(-1.7, s);
  const std::array<float, 3> at_high = curvature_colour(9.0, s);
  EXPECT_EQ(at_low, (std::array<float, 3>{0.15f, 0.3f, 1.0f}));
  EXPECT_EQ(at_high, (std::array<float, 3>{1.0f, 0.15f, 0.1f}));
  EXPECT_EQ(curvature_colour(-7, s), at_low) << "constant beyond the range";
  EXPECT_EQ(curvature_colour(15, s), at_high);
  // Each side linear in its own fraction of the way to its end.
  for (const double f : {0.1, 0.5, 0.9}) {
    const std::array<float, 3> below = curvature_colour(1.25 - f * 2.95, s);
    const std::array<float, 3> above = curvature_colour(1.25 + f * 7.75, s);
    EXPECT_NEAR(1 - below[0], (1 - 0.15) * f, 1e-6) << f;
    EXPECT_NEAR(below[2], 1, 1e-6) << f;
    EXPECT_NEAR(1 - above[2], (1 - 0.1) * f, 1e-6) << f;
    EXPECT_NEAR(above[0], 1, 1e-6) << f;
  }
  // Monotone: a larger curvature is never bluer.
  float last_blue_minus_red = 2;
  for (double k = s.low - 1; k <= s.high + 1; k += 0.01) {
    const std::array<float, 3> c = curvature_colour(k, s);
    EXPECT_LE(c[2] - c[0], last_blue_minus_red + 1e-6f) << k;
    last_blue_minus_red = c[2] - c[0];
  }
  // A round sphere: its range within rounding of the mean; all but white.
  const curvature_scale round = scale_for(1 - 1e-9, 1 + 1e-9, 1);
  EXPECT_NEAR(round.mean - round.low, 1e-3, 1e-12);
  for (const float v : curvature_colour(1 + 1e-9, round)) EXPECT_GT(v, 0.999f);
}

TEST(CurvatureColours, DegenerateRangesStayFinite) {
  struct case_ {
    double k_min, k_max, mean;
  };
  for (const case_& c : {case_{1, 1, 1}, case_{0, 0, 0}, case_{NAN, NAN, 1},
                         case_{-INFINITY, INFINITY, 1}, case_{1, 1, NAN}}) {
    const curvature_scale s = scale_for(c.k_min, c.k_max, c.mean);
    if (std::isfinite(c.mean)) {
      EXPECT_GT(s.high - s.mean, 0) << c.k_min << " " << c.k_max << " " << c.mean;
    }
    for (const double k : {c.mean, 0.0, 2.0, -3.0}) {
      for (const float v : curvature_colour(k, s)) {
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 1);
      }
    }
  }
  EXPECT_EQ(curvature_colour(NAN, scale_for(0, 2, 1)), (std::array<float, 3>{0.5f, 0.5f, 0.5f}));
}

}  // namespace
}  // namespace qf
