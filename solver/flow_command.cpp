#include "solver/flow_command.h"

#include <cmath>

#include "solver/metric_state.h"
#include "solver/normalize.h"

namespace qf {

flow_outcome flow_command(flow_direction direction) {
  return flow_command_with(direction, step, filter);
}

flow_outcome flow_command_with(flow_direction direction, void (*step_routine)(),
                               void (*filter_routine)()) {
  const int health_at_start = still_ok;
  save_metric();
  dt = direction == flow_direction::forward ? std::fabs(dt) : -std::fabs(dt);

  step_routine();
  if (make_xy() == 1) {
    still_ok = 1;
    if (direction == flow_direction::forward) {
      tm = tm + dt;
    }
    after_accepted_command();
    return flow_outcome::accepted;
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
    still_ok = 1;
    if (direction == flow_direction::forward) {
      tm = tm + dt;
    }
    after_accepted_command();
    return flow_outcome::retried;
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
