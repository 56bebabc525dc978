// Properties of the whole flow command, over a table of starting shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "solver/flow_command.h"
#include "solver/metric_state.h"
#include "tests/solver/solver_fixture.h"
#include "tests/support/array_checks.h"
#include "tests/support/flow_checks.h"

namespace qf {
namespace {

using testing_support::start_from;
using testing_support::surface_area;

using testing_support::accepted_state_is_sound;
using Snapshot = testing_support::metric_copy;

// The round sphere shrinks as h = 1 - 2t, t = 4 dt per command (and grows as 1 + 2t backwards).
TEST(Flow, RoundSphereFollowsTheExactSolution) {
  start_from(0, 0);
  double t = 0;
  double worst = 0;
  for (int command = 1; command <= 300; ++command) {
    ASSERT_EQ(flow_command(flow_direction::forward), flow_outcome::accepted) << command;
    t += 4 * 0.0001;
    worst = std::max(worst, std::fabs(h[400] - (1 - 2 * t)));
  }
  // Measured: 1.2e-6 at t = 0.12, growing linearly with t from the curvature's discretisation.
  EXPECT_LT(worst, 2e-6);
  EXPECT_NEAR(tm, 300 * 0.0001, 1e-15);  // tm counts dt per accepted forward command, not 4 dt

  start_from(0, 0);
  for (int command = 1; command <= 50; ++command) {
    ASSERT_EQ(flow_command(flow_direction::backward), flow_outcome::accepted) << command;
  }
  EXPECT_NEAR(h[400], 1 + 2 * 50 * 4 * 0.0001, 1e-6);
  EXPECT_EQ(tm, 0.0);  // backward commands never advance tm
  EXPECT_EQ(dt, -0.0001);
  flow_command(flow_direction::forward);
  EXPECT_EQ(dt, 0.0001);
}

struct Shape {
  double c3, c5;
  // Tolerance on the relative error of the area's rate of fall over the first 300 commands.
  double area_rate_tolerance = 2e-3;
};

std::string shape_name(const testing::TestParamInfo<Shape>& info) {
  auto part = [](double v) {
    std::string s = std::to_string(static_cast<int>(std::lround(v * 100)));
    return s[0] == '-' ? "m" + s.substr(1) : s;
  };
  return "c3_" + part(info.param.c3) + "_c5_" + part(info.param.c5);
}

class FlowOfShape : public testing::TestWithParam<Shape> {};

// Gauss-Bonnet: the total curvature of a sphere is 4 pi, so under dg/dt = -2Kg the area falls at
// dA/dt = -2 * 4 pi = -8 pi, whatever the shape.
TEST_P(FlowOfShape, AreaFallsAtEightPiPerUnitTime) {
  ASSERT_EQ(start_from(GetParam().c3, GetParam().c5), 1);
  const double area0 = surface_area();
  double t = 0;
  double worst = 0;
  for (int command = 1; command <= 300; ++command) {
    const flow_outcome outcome = flow_command(flow_direction::forward);
    if (outcome == flow_outcome::fallback) {
      break;
    }
    ASSERT_TRUE(accepted_state_is_sound()) << "command " << command;
    t += 4 * dt;
    worst = std::max(worst, std::fabs((area0 - surface_area()) / t / (8 * pi) - 1));
  }
  ASSERT_GT(t, 0.05) << "the flow should run a while before it fails";
  // Measured: within 0.1 % for the gently curved members and 0.95 % for c3 = 0.2, c5 = 0.5,
  // whose neck is sharpest (the trapezoid area and the discretised curvature carry errors that
  // grow with the curvature). A wrong factor anywhere in K is off by far more.
  EXPECT_LT(worst, GetParam().area_rate_tolerance);
}

// A fallback restores the metric bit for bit and leaves tm alone; every further command fails
// too until a new shape is chosen.
TEST_P(FlowOfShape, FallbackRestoresTheMetricExactly) {
  ASSERT_EQ(start_from(GetParam().c3, GetParam().c5), 1);
  flow_outcome outcome = flow_outcome::accepted;
  int command = 0;
  Snapshot before = Snapshot::take();
  double tm_before = tm;
  while (command < 3000) {
    before = Snapshot::take();
    tm_before = tm;
    outcome = flow_command(flow_direction::forward);
    ++command;
    if (outcome == flow_outcome::fallback) {
      break;
    }
  }
  ASSERT_EQ(outcome, flow_outcome::fallback) << "no fallback within 3000 commands";
  EXPECT_TRUE(before.is_current());
  EXPECT_EQ(tm, tm_before);
  EXPECT_EQ(still_ok, 0);
  EXPECT_EQ(make_xy(), 0);  // the restored profile is rebuilt but the flag reports the failure

  for (flow_direction direction : {flow_direction::forward, flow_direction::backward}) {
    EXPECT_EQ(flow_command(direction), flow_outcome::fallback);
    EXPECT_TRUE(before.is_current());
    EXPECT_EQ(tm, tm_before);
  }
}

// Backwards the flow is ill-posed: small scales grow. It still must never corrupt the state:
// every command is either accepted soundly or falls back exactly.
TEST_P(FlowOfShape, BackwardFlowStaysSoundOrFallsBackExactly) {
  ASSERT_EQ(start_from(GetParam().c3, GetParam().c5), 1);
  for (int command = 1; command <= 50; ++command) {
    const Snapshot before = Snapshot::take();
    const flow_outcome outcome = flow_command(flow_direction::backward);
    EXPECT_EQ(tm, 0.0);
    if (outcome == flow_outcome::fallback) {
      ASSERT_TRUE(before.is_current()) << "command " << command;
    } else {
      ASSERT_TRUE(accepted_state_is_sound()) << "command " << command;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Family, FlowOfShape,
                         testing::Values(Shape{0, 0}, Shape{0.3, 0.1}, Shape{0.8, 0},
                                         Shape{-0.1, 0.2}, Shape{0.5, -0.1},
                                         Shape{0.2, 0.5, 1.2e-2}),
                         shape_name);

TEST(Flow, CommandThatStartsUnhealthyFallsBack) {
  start_from(0.3, 0.1);
  flow_command(flow_direction::forward);
  still_ok = 0;
  const Snapshot before = Snapshot::take();
  const double tm_before = tm;
  EXPECT_EQ(flow_command(flow_direction::forward), flow_outcome::fallback);
  EXPECT_TRUE(before.is_current());
  EXPECT_EQ(tm, tm_before);
  EXPECT_EQ(still_ok, 0);
}

}  // namespace
}  // namespace qf
