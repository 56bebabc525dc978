// The area-normalized flow and its clocks: off it leaves the metric as the plain flow does, on it
// keeps the area to rounding and changes only the size, never the shape; the clocks agree with
// the exact solutions on the round sphere and with Gauss-Bonnet on the family; a fallback leaves
// everything alone; a new shape starts everything anew.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "solver/flow_command.h"
#include "solver/metric_state.h"
#include "solver/normalize.h"
#include "solver/vector_path.h"
#include "tests/solver/solver_fixture.h"
#include "tests/support/array_checks.h"
#include "tests/support/flow_checks.h"

namespace qf {
namespace {

using testing_support::accepted_state_is_sound;
using testing_support::metric_copy;
using testing_support::start_from;

// The program's start with the family member (c3_, c5_), as the window and the batch tool make
// it: the shape, its profile, the clocks started; the normalized flow on or off.
void start_member(double c3_, double c5_, bool normalized) {
  ASSERT_EQ(start_from(c3_, c5_), 1);
  normalized_flow = normalized ? 1 : 0;
  start_normalization();
}

// Everything the normalization owns, for the bit-for-bit comparison after a fallback.
struct clocks {
  double area_target_, log_scale_, t_real_, tau_, clock_area_;
  int normalized_flow_;
  static clocks take() {
    return {area_target, log_scale, t_real, tau, clock_area, normalized_flow};
  }
  bool operator==(const clocks&) const = default;
};

TEST(NormalizedFlow, StartsOffAndSetSolverParametersSwitchesItOff) {
  normalized_flow = 1;
  area_target = 3;
  log_scale = 2;
  t_real = 1;
  tau = 1;
  set_solver_parameters();
  EXPECT_EQ(normalized_flow, 0);
  EXPECT_EQ(clocks::take(), (clocks{0, 0, 0, 0, 0, 0}));
}

// Off, a command does to h, m, sm, x, y exactly what its own step and make_xy do: the clocks
// are only read beside it.
TEST(NormalizedFlow, OffTheCommandLeavesTheMetricOfThePlainStep) {
  start_member(0.3, 0.1, false);
  for (int command = 0; command < 5; ++command) {
    ASSERT_EQ(flow_command(flow_direction::forward), flow_outcome::accepted);
  }
  save_metric();
  const double saved_dt = dt;
  step();
  ASSERT_EQ(make_xy(), 1);
  const grid_vector h_plain = h, m_plain = m, sm_plain = sm, x_plain = x, y_plain = y;
  restore_metric();
  dt = saved_dt;
  ASSERT_EQ(flow_command(flow_direction::forward), flow_outcome::accepted);
  EXPECT_TRUE(arrays_identical("h", h, h_plain));
  EXPECT_TRUE(arrays_identical("m", m, m_plain));
  EXPECT_TRUE(arrays_identical("sm", sm, sm_plain));
  EXPECT_TRUE(arrays_identical("x", x, x_plain));
  EXPECT_TRUE(arrays_identical("y", y, y_plain));
  EXPECT_EQ(log_scale, 0);
}

// On, the command is the plain one followed by g -> c g with c = area_target / A: the same
// shape, another size. Tolerance: h is multiplied by c, sm and the profile by sqrt(c) and m
// rebuilt as sm^2, so they agree with the plain values times the factor to a few ulps (1e-14
// relative).
TEST(NormalizedFlow, OnTheCommandIsThePlainOneRescaledToTheTargetArea) {
  start_member(0.6, -0.1, true);
  const double target = area_target;
  for (int command = 0; command < 300; ++command) {
    ASSERT_NE(flow_command(flow_direction::forward), flow_outcome::fallback);
  }
  const double log_before = log_scale;
  save_metric();
  const double saved_dt = dt;
  normalized_flow = 0;
  ASSERT_EQ(flow_command(flow_direction::forward), flow_outcome::accepted);
  const grid_vector h_plain = h, m_plain = m, sm_plain = sm, x_plain = x, y_plain = y;
  const double c = target / metric_area();
  ASSERT_GT(c, 1.001);  // the plain step shrank the surface noticeably
  restore_metric();
  dt = saved_dt;
  normalized_flow = 1;
  log_scale = log_before;
  ASSERT_EQ(flow_command(flow_direction::forward), flow_outcome::accepted);

  grid_vector want_h{}, want_m{}, want_sm{}, want_x{}, want_y{};
  for (int k = 0; k < grid_size; ++k) {
    want_h[k] = h_plain[k] * c;
    want_m[k] = m_plain[k] * c;
    want_sm[k] = sm_plain[k] * std::sqrt(c);
    want_x[k] = x_plain[k] * std::sqrt(c);
    want_y[k] = y_plain[k] * std::sqrt(c);
  }
  // The command measures the area after its step with the arc-length form's shortcut, equal to
  // metric_area() to about 1e-16, so c agrees to that and h to a few ulps.
  EXPECT_TRUE(arrays_near("h", h, want_h, 1e-14 * want_h[0]));
  const double scale = std::sqrt(target);
  EXPECT_TRUE(arrays_near("m", m, want_m, 1e-14 * target));
  EXPECT_TRUE(arrays_near("sm", sm, want_sm, 1e-14 * scale));
  EXPECT_TRUE(arrays_near("x", x, want_x, 1e-14 * scale));
  EXPECT_TRUE(arrays_near("y", y, want_y, 1e-14 * scale));
  EXPECT_NEAR(log_scale - log_before, std::log(c), 1e-14);
  EXPECT_TRUE(accepted_state_is_sound());
}

// The rescaling runs two or four grid points at a time, like the step; every path the processor
// has must leave the same bits after a long normalized run.
TEST(NormalizedFlow, EveryVectorPathGivesTheSameBits) {
  const vector_path machine = solver_vector_path;
  struct result {
    grid_vector h_, m_, sm_, x_, y_;
    double log_scale_;
  };
  std::vector<result> results;
  for (vector_path path : {vector_path::baseline, vector_path::avx2}) {
    if (!vector_path_supported(path)) {
      continue;
    }
    solver_vector_path = path;
    start_member(0.3, 0.1, true);
    for (int command = 0; command < 400; ++command) {
      ASSERT_NE(flow_command(flow_direction::forward), flow_outcome::fallback) << to_string(path);
    }
    results.push_back({h, m, sm, x, y, log_scale});
  }
  solver_vector_path = machine;
  for (std::size_t r = 1; r < results.size(); ++r) {
    EXPECT_TRUE(arrays_identical("h", results[r].h_, results[0].h_));
    EXPECT_TRUE(arrays_identical("m", results[r].m_, results[0].m_));
    EXPECT_TRUE(arrays_identical("sm", results[r].sm_, results[0].sm_));
    EXPECT_TRUE(arrays_identical("x", results[r].x_, results[0].x_));
    EXPECT_TRUE(arrays_identical("y", results[r].y_, results[0].y_));
    EXPECT_TRUE(same_bits(results[r].log_scale_, results[0].log_scale_));
  }
  if (results.size() < 2) {
    GTEST_SKIP() << "this processor has only the baseline path";
  }
}

struct shape {
  double c3_;
  double c5_;
  // Tolerance of the Gauss-Bonnet check, relative to area(0): 1e-3, and 1e-2 for the shape with
  // the sharpest start (6.5e-3 seen), whose first commands lose area faster than 8 pi while the
  // filter smooths its tips; the plain flow's test of the area's rate makes the same exception.
  double gauss_bonnet = 1e-3;
};

std::string shape_name(const testing::TestParamInfo<shape>& info) {
  std::string name =
      "c3_" + std::to_string(info.param.c3_) + "_c5_" + std::to_string(info.param.c5_);
  for (char& ch : name) {
    if (ch == '.' || ch == '-') {
      ch = ch == '.' ? 'p' : 'm';
    }
  }
  return name;
}

class NormalizedFlowOfShape : public testing::TestWithParam<shape> {};

// After every accepted command the area is the target to 1e-12 relative (it is rounding only:
// one product per point and a sum of 800 terms), the state keeps the flow's rules, and the state
// stands for a surface that Gauss-Bonnet shrinks at 8 pi per unit of t_real: the real area
// A_target e^{-log_scale} against area(0) - 8 pi t_real, within 1e-3 of area(0) as the plain flow
// keeps it (see shape::gauss_bonnet). The run goes well past the point where the plain flow falls
// back (3,000 commands reach none of these shapes' extinction, 6,000 all of them).
TEST_P(NormalizedFlowOfShape, KeepsTheAreaAndStandsForTheShrinkingSurface) {
  start_member(GetParam().c3_, GetParam().c5_, true);
  const double area0 = area_target;
  double worst_area = 0;
  double worst_gauss_bonnet = 0;
  for (int command = 1; command <= 6000; ++command) {
    const flow_outcome outcome = flow_command(flow_direction::forward);
    ASSERT_NE(outcome, flow_outcome::fallback) << "command " << command;
    const testing::AssertionResult sound = accepted_state_is_sound();
    ASSERT_TRUE(sound) << "command " << command;
    worst_area = std::fmax(worst_area, std::fabs(metric_area() / area0 - 1));
    const double real_area = area0 * std::exp(-log_scale);
    worst_gauss_bonnet =
        std::fmax(worst_gauss_bonnet, std::fabs(real_area - (area0 - 8 * pi * t_real)) / area0);
  }
  EXPECT_LT(worst_area, 1e-12);
  EXPECT_LT(worst_gauss_bonnet, GetParam().gauss_bonnet);
  // By then the real surface is nearly gone: t_real close to its extinction time.
  EXPECT_GT(log_scale, 3);
  EXPECT_NEAR(t_real, area0 / (8 * pi), 0.02 * area0 / (8 * pi));
}

INSTANTIATE_TEST_SUITE_P(Family, NormalizedFlowOfShape,
                         testing::Values(shape{0.3, 0.1}, shape{0.8, 0}, shape{-0.1, 0.2},
                                         shape{0.2, 0.5, 1e-2}),
                         shape_name);

// The round unit sphere has exact solutions for every clock. Plain: A = 4 pi (1 - 2t), so
// tau = integral of 4 pi / A dt = -ln(1 - 2t) / 2, and t_real = t. Normalized: tau = t 4 pi /
// A_target (the area stays A_target, 4 pi to the trapezoid rule's 1.3e-6), the real sphere has
// shrunk by 1 - 2 t_real = e^{-log_scale}, and log_scale = 2 tau. Tolerances: 2e-4 absolute for
// the clocks against the exact solution (the scheme's time error at dt = 1e-4); for log_scale
// against 2 tau 1e-3 relative, because each command's four explicit substeps take h from 1 to
// 1 - 8 dt, whose -ln(1 - 8 dt) exceeds 8 dt by the factor 1 + 4 dt.
TEST(NormalizedFlow, ClocksOnTheRoundSphereFollowTheExactSolutions) {
  start_member(0, 0, false);
  double t = 0;
  for (int command = 0; command < 500; ++command) {
    ASSERT_EQ(flow_command(flow_direction::forward), flow_outcome::accepted);
    t += 4 * dt;
  }
  EXPECT_TRUE(same_bits(t_real, t));
  EXPECT_EQ(log_scale, 0);
  EXPECT_NEAR(tau, -0.5 * std::log(1 - 2 * t), 2e-4);

  start_member(0, 0, true);
  t = 0;
  for (int command = 0; command < 3000; ++command) {
    ASSERT_EQ(flow_command(flow_direction::forward), flow_outcome::accepted);
    t += 4 * dt;
  }
  EXPECT_NEAR(area_target, 4 * pi, 2e-5);
  EXPECT_NEAR(tau, t * 4 * pi / area_target, 1e-12);
  EXPECT_NEAR(log_scale, 2 * tau, 1e-3 * log_scale);
  EXPECT_NEAR(1 - 2 * t_real, std::exp(-log_scale), 2e-4);
  // Backward, every clock runs back by the same rules.
  const double tau_forward = tau;
  const double t_real_forward = t_real;
  for (int command = 0; command < 10; ++command) {
    ASSERT_EQ(flow_command(flow_direction::backward), flow_outcome::accepted);
  }
  EXPECT_NEAR(tau, tau_forward - 40 * std::fabs(dt) * 4 * pi / area_target, 1e-12);
  EXPECT_LT(t_real, t_real_forward);
}

// A fallback restores the metric and leaves every clock, the factor and the target alone.
TEST(NormalizedFlow, FallbackLeavesMetricClocksAndFactorAsTheyWere) {
  start_member(0.3, 0.1, true);
  for (int command = 0; command < 4000; ++command) {
    ASSERT_NE(flow_command(flow_direction::forward), flow_outcome::fallback);
  }
  still_ok = 0;  // a command that starts unhealthy fails in both attempts
  const metric_copy before = metric_copy::take();
  const clocks clocks_before = clocks::take();
  const double tm_before = tm;
  EXPECT_EQ(flow_command(flow_direction::forward), flow_outcome::fallback);
  EXPECT_TRUE(before.is_current());
  EXPECT_EQ(clocks::take(), clocks_before);
  EXPECT_EQ(tm, tm_before);
}

// The second attempt is an accepted command like the first: it too is rescaled and counted.
int step_calls = 0;
void step_failing_once() {
  step();
  if (++step_calls == 1) {
    h[400] = NAN;  // the first attempt cannot embed
  }
}

TEST(NormalizedFlow, ASecondAttemptIsRescaledAndCountedToo) {
  start_member(0.8, 0, true);
  for (int command = 0; command < 50; ++command) {
    ASSERT_NE(flow_command(flow_direction::forward), flow_outcome::fallback);
  }
  const double target = area_target;
  const double t_real_before = t_real;
  const double tau_before = tau;
  const double log_before = log_scale;
  step_calls = 0;
  ASSERT_EQ(flow_command_with(flow_direction::forward, step_failing_once, filter),
            flow_outcome::retried);
  EXPECT_NEAR(metric_area(), target, 1e-12 * target);
  EXPECT_TRUE(accepted_state_is_sound());
  EXPECT_NEAR(t_real - t_real_before, 4 * dt * std::exp(-log_before), 1e-15 * t_real_before);
  EXPECT_NEAR(tau - tau_before, 4 * dt * 4 * pi / target, 1e-15);
  EXPECT_GT(log_scale, log_before);
}

// A new shape captures its own area and starts the clocks and the factor at 0; switching the
// normalization on keeps the size the surface has and lets the clocks run on.
TEST(NormalizedFlow, NewShapeRestartsSwitchingOnKeepsTheCurrentSize) {
  start_member(0.3, 0.1, false);
  for (int command = 0; command < 100; ++command) {
    ASSERT_NE(flow_command(flow_direction::forward), flow_outcome::fallback);
  }
  const double shrunk = metric_area();
  const double t_real_before = t_real;
  const double tau_before = tau;
  set_normalized_flow(true);
  EXPECT_EQ(normalized_flow, 1);
  EXPECT_TRUE(same_bits(area_target, shrunk));
  EXPECT_EQ(t_real, t_real_before);
  EXPECT_EQ(tau, tau_before);
  for (int command = 0; command < 100; ++command) {
    ASSERT_NE(flow_command(flow_direction::forward), flow_outcome::fallback);
  }
  EXPECT_NEAR(metric_area(), shrunk, 1e-12 * shrunk);
  EXPECT_GT(t_real, t_real_before);
  EXPECT_GT(log_scale, 0);
  set_normalized_flow(false);
  EXPECT_EQ(normalized_flow, 0);
  ASSERT_NE(flow_command(flow_direction::forward), flow_outcome::fallback);
  EXPECT_LT(metric_area(), shrunk * (1 - 1e-4));  // plain again: the area falls

  // A new shape: c3, c5 changed, init, make_xy, start_normalization, as the window does on "n".
  c3 = 0.5;
  c5 = -0.1;
  init();
  ASSERT_EQ(make_xy(), 1);
  start_normalization();
  EXPECT_TRUE(same_bits(area_target, metric_area()));
  EXPECT_EQ(t_real, 0);
  EXPECT_EQ(tau, 0);
  EXPECT_EQ(log_scale, 0);
  EXPECT_EQ(normalized_flow, 0);  // the switch is the user's, not the shape's
}

}  // namespace
}  // namespace qf
