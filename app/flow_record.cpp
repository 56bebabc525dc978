#include "app/flow_record.h"

#include "app/window_state.h"
#include "render/zoom.h"
#include "solver/metric_state.h"

namespace qf {

flow_record shape_record;
double chosen_radius = 0;

flow_outcome record_flow_command(flow_direction direction) {
  const bool healthy = still_ok == 1;
  const flow_outcome outcome = run_recorded_command(shape_record, direction);
  if (outcome == flow_outcome::fallback && healthy) {
    // The command that broke the flow down: explained as a forward or a backward breakdown. The
    // commands after it fall back whichever way they go and leave that as it is.
    breakdown_direction = direction;
  }
  return outcome;
}

void note_shape_chosen() {
  shape_record.start();
  chosen_radius = profile_radius(x, y);
}

}  // namespace qf
