// The table-driven filter() and step() and the single-pass rescale() and make_xy() against their
// direct-call forms, bit for bit, over a table of states: the round sphere, members of the
// starting family (embeddable ones and cut-off ones with NaN in sm), states reached by long flows,
// metrics with NaN, infinities and negative values planted in them, profiles that cannot be
// embedded from some point on, a flow time at which the health test is armed, the pole adjustment
// switched off, and mode counts other than 50 (inside the tables and beyond them). Any differing
// bit in any solver array or scalar, or in a returned value, fails, except that a NaN need only
// meet a NaN (see nans_made_alike). Every test runs once on each vector path this processor has
// (solver/vector_path.h) and is skipped on the others.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "solver/flow_command.h"
#include "solver/metric_state.h"
#include "solver/reference/direct.h"
#include "solver/start_shape.h"
#include "solver/vector_path.h"
#include "tests/bit_equality/direct_flow_command.h"
#include "tests/support/array_checks.h"

namespace qf {

// Names the vector path in the messages of a failing test.
void PrintTo(vector_path path, std::ostream* out) {
  *out << to_string(path);
}

}  // namespace qf

namespace qf::speed {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// NOTE: IEEE 754 leaves open which operand's NaN an operation on two NaNs passes on, and on x86
// it is whichever the compiler put in the destination register: the direct form itself, built
// once optimised and once with the sanitizers, gives NaNs of different signs in the same places.
// So a NaN is compared as "NaN here too"; every other value (zeros and infinities with their
// signs included) must agree bit for bit.
solver_state nans_made_alike(solver_state s) {
  const auto canonical = [](double& v) {
    if (std::isnan(v)) {
      v = nan;
    }
  };
  for (grid_vector* a :
       {&s.h, &s.m, &s.sm, &s.nh, &s.nm, &s.tmp, &s.sh, &s.oh, &s.om, &s.osm, &s.x, &s.y}) {
    std::for_each(a->begin(), a->end(), canonical);
  }
  for (parallel_array* a : {&s.para_i, &s.para_l, &s.para_io, &s.para_lo}) {
    std::for_each(a->begin(), a->end(), canonical);
  }
  for (double* v : {&s.c3, &s.c5, &s.dt, &s.tm}) {
    canonical(*v);
  }
  return s;
}

// Every array and scalar of the solver bit for bit (a NaN only as a NaN, see above); names the
// first differing entry.
testing::AssertionResult states_identical(const solver_state& actual_state,
                                          const solver_state& expected_state) {
  const solver_state actual = nans_made_alike(actual_state);
  const solver_state expected = nans_made_alike(expected_state);
  const std::pair<const char*, const grid_vector solver_state::*> grids[] = {
      {"h", &solver_state::h},     {"m", &solver_state::m},   {"sm", &solver_state::sm},
      {"nh", &solver_state::nh},   {"nm", &solver_state::nm}, {"tmp", &solver_state::tmp},
      {"sh", &solver_state::sh},   {"oh", &solver_state::oh}, {"om", &solver_state::om},
      {"osm", &solver_state::osm}, {"x", &solver_state::x},   {"y", &solver_state::y}};
  for (const auto& [name, field] : grids) {
    const testing::AssertionResult r = arrays_identical(name, actual.*field, expected.*field);
    if (!r) {
      return r;
    }
  }
  const std::pair<const char*, const parallel_array solver_state::*> parallels[] = {
      {"para_i", &solver_state::para_i},
      {"para_l", &solver_state::para_l},
      {"para_io", &solver_state::para_io},
      {"para_lo", &solver_state::para_lo}};
  for (const auto& [name, field] : parallels) {
    const testing::AssertionResult r = arrays_identical(name, actual.*field, expected.*field);
    if (!r) {
      return r;
    }
  }
  const std::pair<const char*, const double solver_state::*> reals[] = {{"c3", &solver_state::c3},
                                                                        {"c5", &solver_state::c5},
                                                                        {"dt", &solver_state::dt},
                                                                        {"tm", &solver_state::tm}};
  for (const auto& [name, field] : reals) {
    if (!same_bits(actual.*field, expected.*field)) {
      return testing::AssertionFailure()
             << name << " = " << actual.*field << " is not bit for bit " << expected.*field;
    }
  }
  if (actual.still_ok != expected.still_ok) {
    return testing::AssertionFailure()
           << "still_ok = " << actual.still_ok << ", expected " << expected.still_ok;
  }
  if (actual.do_deriv_adj != expected.do_deriv_adj || actual.n_fft != expected.n_fft) {
    return testing::AssertionFailure() << "do_deriv_adj or n_fft changed";
  }
  return testing::AssertionSuccess();
}

void family(double c3_value, double c5_value) {
  start_shape(c3_value, c5_value);
}

// `count` forward commands from a family member, with the direct form.
void flowed(double c3_value, double c5_value, int count) {
  family(c3_value, c5_value);
  for (int n = 0; n < count; ++n) {
    flow_command_direct(flow_direction::forward);
  }
}

// A state the filter or the time step starts from, and what the case must exercise.
struct start_case {
  std::string name;
  std::function<void()> setup;
  bool health_trips = false;  // the direct filter clears still_ok from this state
};

std::vector<start_case> start_cases() {
  std::vector<start_case> cases = {
      {"round sphere", [] { family(0, 0); }},
      {"c3=0.3 c5=0.1", [] { family(0.3, 0.1); }},
      {"c3=0.8 c5=0", [] { family(0.8, 0); }},
      {"c3=0.5 c5=0.2", [] { family(0.5, 0.2); }},
      // These two pinch or turn negative: m = -1 and sm = NaN at the cut-off points.
      {"c3=-0.2 c5=0.1 (cut off)", [] { family(-0.2, 0.1); }},
      {"c3=1.2 c5=-0.3 (cut off)", [] { family(1.2, -0.3); }},
      {"round sphere after 400 commands", [] { flowed(0, 0, 400); }},
      {"c3=0.3 c5=0.1 after 300 commands", [] { flowed(0.3, 0.1, 300); }},
      {"c3=0.8 c5=0 after 420 commands (near the fallback)", [] { flowed(0.8, 0, 420); }},
      {"NaN of both signs in h and sm",
       [] {
         family(0.3, 0.1);
         h[37] = nan;
         h[205] = -nan;
         sm[120] = -nan;
         sm[121] = nan;
         m[300] = nan;
       }},
      {"NaN at the poles and the equator",
       [] {
         family(0, 0);
         h[1] = nan;
         sm[1] = -nan;
         h[400] = -nan;
         sm[400] = nan;
       }},
      {"infinities",
       [] {
         family(0.3, 0);
         h[50] = inf;
         h[51] = -inf;
         sm[77] = inf;
         m[77] = inf;
       }},
      {"negative h, m and sm",
       [] {
         family(0.5, 0.2);
         for (int k = 180; k < 190; ++k) {
           h[k] = -0.5;
           m[k] = -0.01;
           sm[k] = -0.1;
         }
       }},
      {"ghost and southern values that must not matter",
       [] {
         family(0.3, 0.1);
         h[0] = nan;
         sm[0] = 7;
         for (int k = 401; k < grid_size; ++k) {
           h[k] = -nan;
           sm[k] = -3;
         }
       }},
      {"zero slope at the pole (kappa infinite)",
       [] {
         family(0, 0);
         for (double& v : sm) {
           v = 0;
         }
         for (double& v : m) {
           v = 0;
         }
       }},
      // Exact ties in the choice of the time step's derivative estimate of h': h at l - 2 .. l + 2
      // such that |A| = |A - Q| with A = -(A - Q) (at l = 100), and such that |W| equals the
      // magnitude of the value chosen before it, of the other sign (at l = 200). The value already
      // chosen must stay in both cases. (Ties planted in m or sm would make NaNs, after which the
      // floor of the filter hides every difference.)
      {"ties among the derivative candidates",
       [] {
         family(0.3, 0.1);
         const double a_ties[] = {8, 8, 8.5, 9, 22};
         const double w_ties[] = {8, 13, 10, 8, 10};
         for (int q = 0; q < 5; ++q) {
           h[98 + q] = a_ties[q];
           h[198 + q] = w_ties[q];
         }
       }},
      // Profiles that cannot be embedded from some point on, with no NaN anywhere: m below -0.1,
      // and a stretch where the meridian is shorter than the step of the radius (all three arc
      // estimates vanish), each at an even and at an odd point. The embedding stops there and
      // leaves x and y written up to that point.
      // sqrt(h) = 1 + 5e-11 k^2, growing by a relative 1e-10 k per grid step: in the resampling
      // walk of rescale() the ratio 2 B d / A^2 that chooses between the linear and the quadratic
      // root then sweeps from 0 to 4e-8 through its threshold 1e-8, on both sides and in the band
      // where only the division itself can tell.
      {"sqrt(h) with the root choice of rescale at its threshold",
       [] {
         family(0.3, 0.1);
         for (int k = 0; k < grid_size; ++k) {
           const double r = 1 + 5e-11 * k * k;
           h[k] = r * r;
         }
       }},
      {"m below -0.1 at an even point",
       [] {
         family(0.3, 0.1);
         m[250] = -0.2;
       }},
      {"m below -0.1 at an odd point",
       [] {
         family(0.3, 0.1);
         m[251] = -0.2;
       }},
      {"no arc length from an even point on",
       [] {
         family(0.5, 0.2);
         for (int k = 299; k <= 301; ++k) {
           h[k] = -1;
         }
       }},
      {"no arc length from an odd point on",
       [] {
         family(0.5, 0.2);
         for (int k = 300; k <= 302; ++k) {
           h[k] = -1;
         }
       }},
      {"m below -0.1 at the last interior point",
       [] {
         family(0, 0);
         m[799] = -0.2;
       }},
      {"pole adjustment off",
       [] {
         family(0.3, 0.1);
         do_deriv_adj = 0;
       }},
      {"pole adjustment set to 2",
       [] {
         flowed(0.5, 0.2, 50);
         do_deriv_adj = 2;
       }},
      {"negative time step",
       [] {
         family(0.3, 0.1);
         dt = -0.0001;
       }},
      {"health test armed, strong upper modes",
       [] {
         family(0.3, 0.1);
         tm = 0.002;
         for (int k = 0; k < grid_size; ++k) {
           h[k] = 1 + 0.4 * std::cos(40 * (k - 1) * dphi) + 0.3 * std::cos(46 * (k - 1) * dphi);
         }
       },
       true},
      {"health test armed, smooth flow",
       [] {
         flowed(0.3, 0.1, 30);
         tm = 0.5;
       }},
  };
  for (const int modes : {49, 40, 31, 2, 1, 51, 64, 0, -3}) {
    cases.push_back({"n_fft = " + std::to_string(modes), [modes] {
                       flowed(0.3, 0.1, 20);
                       n_fft = modes;
                     }});
  }
  return cases;
}

// A routine under test: runs on the program-wide state and returns what the routine returns (0
// for one that returns nothing).
using routine = std::function<double()>;

// The returned values bit for bit (a NaN only as a NaN).
testing::AssertionResult same_result(double actual, double expected) {
  if (same_bits(actual, expected) || (std::isnan(actual) && std::isnan(expected))) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "returned " << actual << ", expected " << expected;
}

// Runs `production` and `reference` from the same state and compares everything they leave and
// what they return.
void expect_same_as_reference(const routine& production, const routine& reference,
                              bool check_health_trip) {
  for (const start_case& c : start_cases()) {
    SCOPED_TRACE(c.name);
    c.setup();
    const solver_state start = capture();
    const double expected_result = reference();
    const solver_state expected = capture();
    if (check_health_trip && c.health_trips) {
      EXPECT_EQ(expected.still_ok, 0) << "the case does not trip the health test";
    }
    apply(start);
    EXPECT_TRUE(same_result(production(), expected_result));
    EXPECT_TRUE(states_identical(capture(), expected));
    // Called again on its own output (tables already built, state no longer a family member).
    const double expected_again_result = reference();
    const solver_state expected_again = capture();
    apply(expected);
    EXPECT_TRUE(same_result(production(), expected_again_result)) << "second call";
    EXPECT_TRUE(states_identical(capture(), expected_again)) << "second call";
  }
}

// Every test below runs on one vector path, set for its duration; a path this processor lacks is
// skipped.
class TableSolver : public testing::TestWithParam<vector_path> {
 protected:
  void SetUp() override {
    if (!vector_path_supported(GetParam())) {
      GTEST_SKIP() << "this processor has no " << to_string(GetParam());
    }
    solver_vector_path = GetParam();
  }
  void TearDown() override { solver_vector_path = path_at_start_; }

 private:
  vector_path path_at_start_ = solver_vector_path;
};

TEST_P(TableSolver, FilterIsTheDirectFormBitForBit) {
  expect_same_as_reference([] { return filter(), 0.0; }, [] { return filter_direct(), 0.0; }, true);
}

TEST_P(TableSolver, StepIsTheDirectFormBitForBit) {
  expect_same_as_reference([] { return step(), 0.0; }, [] { return step_direct(), 0.0; }, false);
}

TEST_P(TableSolver, RescaleIsTheDirectFormBitForBit) {
  expect_same_as_reference([] { return rescale(); }, rescale_direct, false);
}

TEST_P(TableSolver, MakeXyIsTheDirectFormBitForBit) {
  expect_same_as_reference([] { return double(make_xy()); },
                           [] { return double(make_xy_direct()); }, false);
}

// The embedding of states it accepts, and of states it rejects at each kind of failure: the
// table above must hold both, or the comparison of make_xy() misses a path.
TEST_P(TableSolver, StartCasesReachEveryOutcomeOfTheEmbedding) {
  bool accepted = false;
  bool rejected_after_writing = false;
  for (const start_case& c : start_cases()) {
    c.setup();
    x.fill(7);
    const int verdict = make_xy_direct();
    accepted = accepted || verdict == 1;
    rejected_after_writing = rejected_after_writing || (verdict == 0 && x[3] != 7);
  }
  EXPECT_TRUE(accepted);
  EXPECT_TRUE(rejected_after_writing) << "no case fails the embedding part way";
}

// Long flows with both forms side by side, compared after every command: the outcome and every
// array and scalar, so the first command that drifts by one bit is named.
TEST_P(TableSolver, FlowCommandsMatchTheDirectFormSideBySide) {
  struct flow_case {
    double c3, c5;
    flow_direction direction;
    int commands;
  };
  const flow_case flows[] = {
      {0, 0, flow_direction::forward, 300},
      {0.3, 0.1, flow_direction::forward, 300},
      {0.8, 0, flow_direction::forward, 440},  // its first fallback comes at command 429
      {0.5, 0.2, flow_direction::forward, 200},
      {0.3, 0.1, flow_direction::backward, 70},  // falls back after about 60 commands
      {0.8, 0, flow_direction::backward, 30},
  };
  int fallbacks = 0;
  for (const flow_case& f : flows) {
    SCOPED_TRACE(testing::Message()
                 << "c3=" << f.c3 << " c5=" << f.c5 << " " << to_string(f.direction));
    family(f.c3, f.c5);
    solver_state fast = capture();
    solver_state direct = fast;
    for (int n = 1; n <= f.commands; ++n) {
      apply(fast);
      const flow_outcome fast_outcome = flow_command(f.direction);
      fast = capture();
      apply(direct);
      const flow_outcome direct_outcome = flow_command_direct(f.direction);
      direct = capture();
      ASSERT_EQ(fast_outcome, direct_outcome) << "command " << n;
      ASSERT_TRUE(states_identical(fast, direct)) << "command " << n;
      fallbacks += direct_outcome == flow_outcome::fallback;
    }
  }
  EXPECT_GT(fallbacks, 0) << "no flow reached the fallback";
}

INSTANTIATE_TEST_SUITE_P(EveryVectorPath, TableSolver,
                         testing::Values(vector_path::baseline, vector_path::avx2),
                         [](const testing::TestParamInfo<vector_path>& info) {
                           return std::string(to_string(info.param));
                         });

}  // namespace

}  // namespace qf::speed
