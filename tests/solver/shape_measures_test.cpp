// The widened family and the measures the theory speaks of: total curvature and entropy.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "solver/flow_command.h"
#include "solver/measures.h"
#include "solver/metric_state.h"
#include "solver/normalize.h"
#include "solver/start_profile.h"
#include "solver/start_shape.h"
#include "tests/solver/shape_curves.h"
#include "tests/support/array_checks.h"
#include "tests/support/flow_checks.h"

namespace qf {
namespace {

// With the higher modes all 0 the widened family is the two-mode one bit for bit, in the metric,
// the profile and the verdict, cut-off shapes included.
TEST(WidenedFamily, TwoModesAreTheFamilyBitForBit) {
  for (const auto& [c3_value, c5_value] :
       {std::pair{0.0, 0.0}, std::pair{0.3, 0.1}, std::pair{-0.1, 0.2}, std::pair{2.0, 0.0},
        std::pair{0.9, 0.0}, std::pair{-0.5, 0.0}}) {
    SCOPED_TRACE(std::to_string(c3_value) + ", " + std::to_string(c5_value));
    const bool two = start_shape(c3_value, c5_value);
    const grid_vector h2 = h;
    const grid_vector m2 = m;
    const grid_vector sm2 = sm;
    const grid_vector x2 = x;
    const grid_vector y2 = y;
    higher_modes.fill(0.5);  // start_family() must set every mode, not keep these
    EXPECT_EQ(start_family({c3_value, c5_value}), two);
    EXPECT_TRUE(arrays_identical("h", h, h2));
    EXPECT_TRUE(arrays_identical("m", m, m2));
    EXPECT_TRUE(arrays_identical("sm", sm, sm2));
    EXPECT_TRUE(arrays_identical("x", x, x2));
    EXPECT_TRUE(arrays_identical("y", y, y2));
  }
}

// The mode list of --shape: any order, blanks allowed, the modes not named 0; every refusal one
// line that leaves the modes as they were.
TEST(WidenedFamily, ModeListsAreReadStrictly) {
  family_modes c{};
  ASSERT_EQ(family_modes_from_text(" c7 = 0.05, c3=0.2 ,c21=-1e-3,c5=+0.1", c), "");
  EXPECT_EQ(c, (family_modes{0.2, 0.1, 0.05, 0, 0, 0, 0, 0, 0, -1e-3}));
  const family_modes before = c;
  const std::pair<const char*, const char*> bad[] = {
      {"", "no mode given (for example c3=0.2,c7=0.05)"},
      {"c4=0.1", "unknown mode \"c4\" (the modes are c3, c5, ..., c21)"},
      {"c1=0.1", "unknown mode \"c1\" (the modes are c3, c5, ..., c21)"},
      {"c23=0.1", "unknown mode \"c23\" (the modes are c3, c5, ..., c21)"},
      {"c03=0.1", "unknown mode \"c03\" (the modes are c3, c5, ..., c21)"},
      {"C3=0.1", "unknown mode \"C3\" (the modes are c3, c5, ..., c21)"},
      {"c3=0.1,c5=0.2,c3=0.3", "c3 given twice"},
      {"c3=x", "c3=x is not a finite number"},
      {"c3=", "c3= is not a finite number"},
      {"c3=0.1x", "c3=0.1x is not a finite number"},
      {"c3=nan", "c3=nan is not a finite number"},
      {"c3=inf", "c3=inf is not a finite number"},
      {"c3=1e999", "c3=1e999 is out of the range of numbers (beyond ±1.8e308)"},
      {"c5=1e-400", "c5=1e-400 is too small for a number: it would be 0 (below 4.9e-324)"},
      {"c3=0.1,", "\"\" is not of the form cK=VALUE"},
      {"c3", "\"c3\" is not of the form cK=VALUE"},
  };
  for (const auto& [text, message] : bad) {
    SCOPED_TRACE(text);
    EXPECT_EQ(family_modes_from_text(text, c), message);
    EXPECT_EQ(c, before);
  }
}

// A higher mode enters the radius as c_k sin k phi over 1 + sum k c_k, so that the slope at
// both poles stays 1 = sqrt(h) (tolerance 1e-15: the same expression summed in another order).
TEST(WidenedFamily, HigherModesEnterTheRadiusWithTheirSlope) {
  family_modes c{};
  c[0] = 0.1;    // c3
  c[2] = 0.05;   // c7
  c[5] = -0.02;  // c13
  c[9] = 0.01;   // c21
  ASSERT_TRUE(start_family(c));
  EXPECT_EQ(higher_modes[0], 0.05);
  EXPECT_EQ(higher_modes[3], -0.02);
  EXPECT_EQ(higher_modes[7], 0.01);
  grid_vector expected{};
  for (int k = 2; k <= 798; ++k) {
    const double phi = (k - 1) * dphi;
    expected[k] = (std::sin(phi) + 0.1 * std::sin(3 * phi) + 0.05 * std::sin(7 * phi) -
                   0.02 * std::sin(13 * phi) + 0.01 * std::sin(21 * phi)) /
                  (1 + 0.3 + 0.35 - 0.26 + 0.21);
  }
  expected[0] = expected[2];
  expected[800] = expected[798];
  EXPECT_TRUE(arrays_near("sm", sm, expected, 1e-15));
  EXPECT_EQ(lopsided, 0);
}

// Gauss-Bonnet and the area loss of 8 pi per unit of flow time, for many-mode family members
// and for curves: total curvature within 1e-3 relative of 4 pi at every command (the pole
// differences' error is largest while the shape is far from round), and the area, after the
// flow has run for three quarters of the time to extinction A(0) / (8 pi), within 1e-3 relative
// of A(1) - 8 pi t for the curves and within 5e-3 for the many-mode members (measured 2.0e-3 and
// 2.2e-3: the filter's damping of the upper modes, which these shapes fill, takes a little area
// at every substep), A(1) the area after the first command and t counted from there.
TEST(GaussBonnet, HoldsForManyModeShapesAndCurves) {
  struct start {
    std::string name;
    bool (*begin)();
    double area_tolerance;
  };
  const start starts[] = {
      {"ThreeLobes",
       [] {
         return start_family({0.1, 0.3, 0.05, 0.02});
       },
       5e-3},
      {"HighModes",
       [] {
         return start_family({0, 0, 0, 0, 0, 0.01, 0, 0, 0, 0.004});
       },
       5e-3},
      {"Egg",
       [] {
         const auto c = testing_support::egg_curve(500);
         return start_profile(c.r, c.z) == profile_problem::none;
       },
       1e-3},
      {"Pear",
       [] {
         const auto c = testing_support::polar_curve(
             [](double u) { return 1 + 0.2 * std::cos(u) + 0.15 * std::cos(2 * u); }, 700);
         return start_profile(c.r, c.z) == profile_problem::none;
       },
       1e-3},
  };
  for (const start& s : starts) {
    SCOPED_TRACE(s.name);
    ASSERT_TRUE(s.begin());
    const double area0 = metric_area();
    ASSERT_NEAR(total_curvature(), 4 * pi, 4e-3 * pi);
    double t = 0;
    const int commands = static_cast<int>(0.75 * area0 / (8 * pi) / (4 * dt));
    ASSERT_EQ(flow_command(flow_direction::forward), flow_outcome::accepted);
    const double area1 = metric_area();
    for (int command = 2; command <= commands; ++command) {
      ASSERT_EQ(flow_command(flow_direction::forward), flow_outcome::accepted) << command;
      t += 4 * dt;
      ASSERT_NEAR(total_curvature(), 4 * pi, 4e-3 * pi) << "command " << command;
    }
    EXPECT_NEAR(metric_area(), area1 - 8 * pi * t, s.area_tolerance * area0);
  }
}

// The entropy of the round sphere is 8 pi log(8 pi) (R A = 8 pi everywhere; 1e-4 relative for
// the grid's curvature), a rescaling of the metric changes neither measure (1e-12 relative), and
// where K <= 0 somewhere the entropy has no value.
TEST(Entropy, RoundValueScaleInvarianceAndNoValueWhereCurvatureIsNotPositive) {
  ASSERT_TRUE(start_shape(0, 0));
  EXPECT_NEAR(entropy(metric_area()), 8 * pi * std::log(8 * pi), 1e-4 * 8 * pi * std::log(8 * pi));
  ASSERT_TRUE(start_family({0.05, 0.02, 0.01}));
  const double S = entropy(metric_area());
  const double total = total_curvature();
  ASSERT_TRUE(std::isfinite(S));
  for (int k = 0; k < grid_size; ++k) {
    h[k] *= 9;
    sm[k] *= 3;
    m[k] = sm[k] * sm[k];
  }
  EXPECT_NEAR(entropy(metric_area()), S, 1e-12 * S);
  EXPECT_NEAR(total_curvature(), total, 1e-12 * total);
  // The dumbbell's waist has negative curvature.
  ASSERT_TRUE(start_shape(0.5, 0));
  EXPECT_LT(curvature_extremes().k_min, 0);
  EXPECT_TRUE(std::isnan(entropy(metric_area())));
}

// The measures of one pass are those of the separate functions bit for bit, on shapes with and
// without an entropy, and on a cut-off start (NaN).
TEST(CurvatureMeasures, OnePassGivesTheBitsOfTheSeparateFunctions) {
  for (const family_modes& c : {family_modes{0, 0}, family_modes{0.5, 0},
                                family_modes{0.1, 0.4, 0, 0.05}, family_modes{0.9, 0}}) {
    start_family(c);
    for (int command = 0; command < 3; ++command) {
      flow_command(flow_direction::forward);
      const double area = metric_area();
      const curvature_summary s = curvature_measures(area);
      const curvature_range r = curvature_extremes();
      EXPECT_TRUE(same_bits(s.range.k_min, r.k_min));
      EXPECT_TRUE(same_bits(s.range.k_max, r.k_max));
      EXPECT_TRUE(same_bits(s.total, total_curvature()));
      EXPECT_TRUE(same_bits(s.entropy, entropy(area)));
    }
  }
}

// A state's measures read that state alone: with the window's state on another shape, the
// separate functions on a state of their own give that state's one-pass measures bit for bit.
TEST(CurvatureMeasures, AStateOfItsOwnIsMeasuredNotTheWindows) {
  start_family(family_modes{0.9, 0});
  solver_state own;
  start_family(own, family_modes{0.1, 0.4, 0, 0.05});
  const double area = metric_area(own);
  const curvature_summary s = curvature_measures(own, area);
  ASSERT_FALSE(same_bits(s.total, total_curvature())) << "the two shapes must differ";
  EXPECT_TRUE(same_bits(s.total, total_curvature(own)));
  EXPECT_TRUE(same_bits(s.entropy, entropy(own, area)));
  EXPECT_TRUE(same_bits(s.range.k_max, curvature_extremes(own).k_max));
}

}  // namespace
}  // namespace qf
