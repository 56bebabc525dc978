#include "solver/flow_command.h"

#include <cmath>

#include "solver/metric_state.h"
#include "solver/normalize.h"

namespace qf {

namespace {

// An attempt whose surface embeds: the flag raised again, the flow time moved on by dt for a
// forward command only (tm counts forward time; a backward command leaves it), and the
// normalized flow's clocks and rescaling told.
flow_outcome accept(flow_direction direction, flow_outcome outcome) {
  still_ok = 1;
  if (direction == flow_direction::forward) {
    tm = tm + dt;
  }
  after_accepted_command();
  return outcome;
}

}  // namespace

flow_outcome flow_command(flow_direction direction) {
  return flow_command_with(direction, step, filter);
}

flow_outcome flow_command_with(flow_direction direction, void (*step_routine)(),
                               void (*filter_routine)()) {
  const int health_at_start = still_ok;
  save_metric();
  dt = direction == flow_direction::forward ? std::fabs(dt) : -std::fabs(dt);

  // A command that starts unhealthy cannot succeed: make_xy() reports failure while still_ok is 0,
  // nothing in either attempt sets the flag, so both attempts fail and the command ends with the
  // metric restored to what it is now and x, y rebuilt from it. When that rebuild covers the whole
  // profile it overwrites whatever the futile attempts left in x, y, so the end state is known
  // without running them: the metric as it is, x, y of it, still_ok = 0. Whether the profile is
  // built whole is what make_xy() says with the flag raised; its writes do not depend on the flag.
  // Only the scratch arrays nh, nm, tmp, sh differ from the long way, and every routine writes
  // those before it reads them. A profile that does not embed (a cut-off starting shape) leaves
  // part of x, y to the attempts, so it takes the long way.
  if (health_at_start == 0) {
    still_ok = 1;
    const bool whole_profile = make_xy() == 1;
    still_ok = 0;
    if (whole_profile) {
      return flow_outcome::fallback;
    }
  }

  step_routine();
  if (make_xy() == 1) {
    return accept(direction, flow_outcome::accepted);
  }

  // Second attempt from the saved metric, reparametrised and smoothed first. The health flag goes
  // back to its value at the start of the command: a trip of the filter's health test during the
  // first attempt must not doom the retry, while a command that started unhealthy still fails.
  restore_metric();
  still_ok = health_at_start;
  rescale();
  filter_routine();
  step_routine();
  if (make_xy() == 1) {
    return accept(direction, flow_outcome::retried);
  }

  restore_metric();
  make_xy();  // rebuilds x, y of the restored metric; its verdict is already known
  still_ok = 0;
  return flow_outcome::fallback;
}

const char* to_string(flow_outcome outcome) {
  switch (outcome) {
    case flow_outcome::accepted:
      return "accepted";
    case flow_outcome::retried:
      return "retried";
    case flow_outcome::fallback:
      return "fallback";
  }
  return "?";
}

const char* to_string(flow_direction direction) {
  return direction == flow_direction::forward ? "forward" : "backward";
}

}  // namespace qf
