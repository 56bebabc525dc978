// The flow record: the count, the summed flow time with its sign and the breakdown time, over the
// three outcomes a command can have.
#include <gtest/gtest.h>

#include "solver/flow_record.h"
#include "solver/metric_state.h"
#include "solver/normalize.h"
#include "tests/solver/solver_fixture.h"

namespace qf {
namespace {

using testing_support::start_from;

TEST(FlowRecord, CountsEveryCommandAndSumsTimeOnlyForThoseThatDidNotFallBack) {
  start_from(0, 0);
  flow_record rec;
  rec.breakdown_t = -7;  // a new shape leaves the last breakdown alone
  rec.start();
  EXPECT_EQ(rec.commands, 0);
  EXPECT_EQ(rec.t, 0.0);
  EXPECT_EQ(rec.start_area, metric_area());
  EXPECT_EQ(rec.breakdown_t, -7.0);

  dt = 0.0001;
  rec.record(flow_outcome::accepted);
  rec.record(flow_outcome::retried);
  const double two = (0 + 4 * 0.0001) + 4 * 0.0001;  // the same sum, term by term
  EXPECT_EQ(rec.commands, 2);
  EXPECT_EQ(rec.t, two);

  rec.record(flow_outcome::fallback);
  EXPECT_EQ(rec.commands, 3);
  EXPECT_EQ(rec.t, two);
  EXPECT_EQ(rec.breakdown_t, two);

  dt = -0.0001;  // backward commands count down
  rec.record(flow_outcome::accepted);
  EXPECT_EQ(rec.t, two - 4 * 0.0001);
}

TEST(FlowRecord, RecordedCommandsOnTheRoundSphereMatchTheSolverAndTheSum) {
  start_from(0, 0);
  flow_record rec;
  rec.start();
  double t = 0;
  for (int command = 1; command <= 100; ++command) {
    ASSERT_EQ(run_recorded_command(rec, flow_direction::forward), flow_outcome::accepted)
        << command;
    t += 4 * dt;
  }
  EXPECT_EQ(rec.commands, 100);
  EXPECT_EQ(rec.t, t);
  EXPECT_NEAR(h[400], 1 - 2 * rec.t, 2e-6);  // h = 1 - 2t on the round sphere
}

}  // namespace
}  // namespace qf
