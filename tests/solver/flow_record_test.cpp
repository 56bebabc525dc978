// The flow record: the count, the summed flow time with its sign and the breakdown time, over the
// three outcomes a command can have.
#include <gtest/gtest.h>

#include <vector>

#include "solver/flow_record.h"
#include "solver/metric_state.h"
#include "solver/normalize.h"
#include "tests/solver/solver_fixture.h"
#include "tests/support/flow_checks.h"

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

// A recorded run past its breakdown ends every command where flow_command() run each time ends, and
// its record counts the same, the commands it no longer runs included; a change of direction
// runs the command again.
TEST(FlowRecord, CommandsAfterAFallbackAreRecordedAsRunningThemWould) {
  const flow_direction sequence[] = {flow_direction::forward,  flow_direction::forward,
                                     flow_direction::forward,  flow_direction::backward,
                                     flow_direction::backward, flow_direction::forward};
  std::vector<testing_support::solver_state> states[2];
  flow_record recs[2];
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(start_from(0.3, 0.1), 1);
    flow_record& rec = recs[pass];
    rec.start();
    int command = 0;
    while (run_recorded_command(rec, flow_direction::forward) != flow_outcome::fallback) {
      ASSERT_LT(++command, 3000) << "no fallback within 3000 commands";
    }
    for (const flow_direction direction : sequence) {
      for (int repeat = 0; repeat < 3; ++repeat) {
        if (pass == 0) {
          EXPECT_EQ(run_recorded_command(rec, direction), flow_outcome::fallback);
        } else {
          rec.record(flow_command(direction));
        }
        states[pass].push_back(testing_support::solver_state::take());
      }
    }
  }
  ASSERT_EQ(states[0].size(), states[1].size());
  for (std::size_t i = 0; i < states[0].size(); ++i) {
    ASSERT_TRUE(states[0][i].matches(states[1][i])) << "command " << i + 1 << " after the fallback";
  }
  EXPECT_EQ(recs[0].commands, recs[1].commands);
  EXPECT_EQ(recs[0].t, recs[1].t);
  EXPECT_EQ(recs[0].breakdown_t, recs[1].breakdown_t);
}

}  // namespace
}  // namespace qf
