#include "solver/flow_command.h"

#include <cmath>

#include "solver/metric_state.h"
#include "solver/normalize.h"

namespace qf {

namespace {

flow_outcome accept(solver_state& s, flow_direction direction, flow_outcome outcome) {
  s.still_ok = 1;
  if (direction == flow_direction::forward) {
    s.tm = s.tm + s.dt;
  }
  after_accepted_command(s);
  return outcome;
}

template <typename Step, typename Filter>
flow_outcome run_command(solver_state& s, flow_direction direction, Step step_routine,
                         Filter filter_routine) {
  const int health_at_start = s.still_ok;
  save_metric(s);
  s.dt = direction == flow_direction::forward ? std::fabs(s.dt) : -std::fabs(s.dt);

  // A command that starts unhealthy cannot succeed: make_xy(s) reports failure while s.still_ok is
  // 0, nothing in either attempt sets the flag, so both attempts fail and the command ends with the
  // metric restored to what it is now and x, y rebuilt from it. When that rebuild covers the whole
  // profile it overwrites whatever the futile attempts left in x, y, so the end state is known
  // without running them: the metric as it is, x, y of it, s.still_ok = 0. Whether the profile is
  // built whole is what make_xy(s) says with the flag raised; its writes do not depend on the flag.
  // Only the scratch arrays nh, nm, tmp, sh differ from the long way, and every routine writes
  // those before it reads them. A profile that does not embed (a cut-off starting shape) leaves
  // part of x, y to the attempts, so it takes the long way.
  if (health_at_start == 0) {
    s.still_ok = 1;
    const bool whole_profile = make_xy(s) == 1;
    s.still_ok = 0;
    if (whole_profile) {
      return flow_outcome::fallback;
    }
  }

  step_routine(s);
  if (make_xy(s) == 1) {
    return accept(s, direction, flow_outcome::accepted);
  }

  // Second attempt from the saved metric, reparametrised and smoothed first. The health flag goes
  // back to its value at the start of the command: a trip of the filter's health test during the
  // first attempt must not doom the retry, while a command that started unhealthy still fails.
  restore_metric(s);
  s.still_ok = health_at_start;
  rescale(s);
  filter_routine(s);
  step_routine(s);
  if (make_xy(s) == 1) {
    return accept(s, direction, flow_outcome::retried);
  }

  restore_metric(s);
  make_xy(s);  // rebuilds x, y of the restored metric; its verdict is already known
  s.still_ok = 0;
  return flow_outcome::fallback;
}

}  // namespace

flow_outcome flow_command(solver_state& s, flow_direction direction) {
  return run_command(
      s, direction, [](solver_state& st) { step(st); }, [](solver_state& st) { filter(st); });
}

flow_outcome flow_command(flow_direction direction) {
  return flow_command(window_state(), direction);
}

flow_outcome flow_command_with(flow_direction direction, void (*step_routine)(),
                               void (*filter_routine)()) {
  return run_command(
      window_state(), direction, [step_routine](solver_state&) { step_routine(); },
      [filter_routine](solver_state&) { filter_routine(); });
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
