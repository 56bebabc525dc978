#include "solver/flow_record.h"

#include "solver/metric_state.h"
#include "solver/normalize.h"

namespace qf {

void flow_record::start() {
  start(window_state());
}
void flow_record::start(const solver_state& s) {
  commands = 0;
  failed = 0;
  t = 0;
  start_area = metric_area(s);
  fallen = false;
}

void flow_record::record(flow_outcome outcome) {
  record(window_state(), outcome);
}
void flow_record::record(const solver_state& s, flow_outcome outcome) {
  ++commands;
  if (outcome != flow_outcome::fallback) {
    // NOTE: summed command by command. 4 dt added n times is not 4 n dt in floating point, and
    // every reader of t (table, overlay, state file) must see the same double after the same
    // commands, so there is this one sum and no closed form.
    t += 4 * s.dt;
  } else {
    ++failed;
    breakdown_t = t;
  }
}

flow_outcome run_recorded_command(flow_record& rec, flow_direction direction) {
  return run_recorded_command(window_state(), rec, direction);
}
flow_outcome run_recorded_command(solver_state& s, flow_record& rec, flow_direction direction) {
  if (rec.fallen && rec.fallen_direction == direction && s.still_ok == 0) {
    rec.record(s, flow_outcome::fallback);
    return flow_outcome::fallback;
  }
  const flow_outcome outcome = flow_command(s, direction);
  rec.record(s, outcome);
  rec.fallen = outcome == flow_outcome::fallback;
  rec.fallen_direction = direction;
  return outcome;
}

}  // namespace qf
