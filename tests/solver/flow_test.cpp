// Properties of the whole flow command, over a table of starting shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "solver/flow_command.h"
#include "solver/metric_state.h"
#include "solver/normalize.h"
#include "solver/start_shape.h"
#include "tests/solver/solver_fixture.h"
#include "tests/support/array_checks.h"
#include "tests/support/flow_checks.h"

namespace qf {
namespace {

using testing_support::start_from;
using testing_support::surface_area;

using testing_support::accepted_state_is_sound;
using Snapshot = testing_support::metric_copy;
using testing_support::solver_state;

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


// A flow command run the long way, both attempts made whatever the health flag says: what every
// command did before a command that starts unhealthy learnt to skip its futile attempts.
flow_outcome command_the_long_way(flow_direction direction) {
  const int health_at_start = still_ok;
  save_metric();
  dt = direction == flow_direction::forward ? std::fabs(dt) : -std::fabs(dt);
  step();
  if (make_xy() == 1) {
    still_ok = 1;
    if (direction == flow_direction::forward) {
      tm = tm + dt;
    }
    after_accepted_command();
    return flow_outcome::accepted;
  }
  restore_metric();
  still_ok = health_at_start;
  rescale();
  filter();
  step();
  if (make_xy() == 1) {
    still_ok = 1;
    if (direction == flow_direction::forward) {
      tm = tm + dt;
    }
    after_accepted_command();
    return flow_outcome::retried;
  }
  restore_metric();
  make_xy();
  still_ok = 0;
  return flow_outcome::fallback;
}

struct Unhealthy {
  const char* name;
  double c3, c5;
  bool normalized;
  // true: flow forward until the first fallback; false: the starting shape does not embed, and
  // the health flag is cleared by hand.
  bool flow_to_breakdown;
};

class CommandAfterBreakdown : public testing::TestWithParam<Unhealthy> {
 protected:
  // The state the commands start from.
  solver_state start() {
    const Unhealthy& u = GetParam();
    const bool embeds = start_shape(u.c3, u.c5);
    EXPECT_EQ(embeds, u.flow_to_breakdown);
    if (u.flow_to_breakdown) {
      int command = 0;
      while (flow_command(flow_direction::forward) != flow_outcome::fallback) {
        EXPECT_LT(++command, 3000) << "no fallback within 3000 commands";
        if (command >= 3000) {
          break;
        }
      }
    } else {
      still_ok = 0;
    }
    // Switched on after the breakdown: the normalized flow keeps the area and so runs far longer
    // before it breaks down; what matters here is that its clocks and target are kept too.
    set_normalized_flow(u.normalized);
    return solver_state::take();
  }
};

// Forward and backward commands, after the flow broke down: the command as built and the long way
// end in the same state after every command, and a new shape flows on the same afterwards (the
// scratch arrays the short way leaves alone hide nothing a later command reads).
TEST_P(CommandAfterBreakdown, EndsWhereTheLongWayEnds) {
  const solver_state from = start();
  const flow_direction sequence[] = {flow_direction::forward,  flow_direction::forward,
                                     flow_direction::backward, flow_direction::forward,
                                     flow_direction::backward, flow_direction::backward};
  std::vector<solver_state> built;
  std::vector<solver_state> long_way;
  for (int pass = 0; pass < 2; ++pass) {
    from.put();
    std::vector<solver_state>& into = pass == 0 ? built : long_way;
    for (const flow_direction direction : sequence) {
      const flow_outcome outcome =
          pass == 0 ? flow_command(direction) : command_the_long_way(direction);
      EXPECT_EQ(outcome, flow_outcome::fallback);
      into.push_back(solver_state::take());
    }
    ASSERT_TRUE(start_shape(0.3, 0.1));
    set_normalized_flow(GetParam().normalized);
    for (int command = 0; command < 5; ++command) {
      flow_command(flow_direction::forward);
      into.push_back(solver_state::take());
    }
  }
  ASSERT_EQ(built.size(), long_way.size());
  for (std::size_t i = 0; i < built.size(); ++i) {
    ASSERT_TRUE(built[i].matches(long_way[i])) << GetParam().name << ", command " << i + 1;
  }
}

int step_calls = 0;
int filter_calls = 0;
void counted_step() {
  ++step_calls;
  step();
}
void counted_filter() {
  ++filter_calls;
  filter();
}

// Once the flow has broken down on a profile that embeds, a command knows its result without
// trying: neither the step nor the filter runs. A profile that does not embed keeps the attempts.
TEST_P(CommandAfterBreakdown, SkipsTheAttemptsOnlyWhenTheProfileEmbeds) {
  start();
  step_calls = 0;
  filter_calls = 0;
  for (const flow_direction direction : {flow_direction::forward, flow_direction::backward}) {
    EXPECT_EQ(flow_command_with(direction, counted_step, counted_filter), flow_outcome::fallback);
  }
  if (GetParam().flow_to_breakdown) {
    EXPECT_EQ(step_calls, 0) << GetParam().name;
    EXPECT_EQ(filter_calls, 0) << GetParam().name;
  } else {
    EXPECT_EQ(step_calls, 4) << GetParam().name;
    EXPECT_GT(filter_calls, 0) << GetParam().name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, CommandAfterBreakdown,
    testing::Values(Unhealthy{"peanut", 0.3, 0.1, false, true},
                    Unhealthy{"peanut_normalized", 0.3, 0.1, true, true},
                    Unhealthy{"sharp_neck", 0.2, 0.5, false, true},
                    Unhealthy{"long_body_normalized", 0.8, 0, true, true},
                    Unhealthy{"cut_off", 1, 0, false, false}),
    [](const testing::TestParamInfo<Unhealthy>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qf
