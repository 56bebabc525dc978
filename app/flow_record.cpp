/*
 * Defines the window's flow record and chosen radius; note_shape_chosen() renews both together, so
 * they describe the same shape.
 */
#include "app/flow_record.h"

#include "render/zoom.h"
#include "solver/metric_state.h"

namespace qf {

flow_record shape_record;
double chosen_radius = 0;

flow_outcome record_flow_command(flow_direction direction) {
  return run_recorded_command(shape_record, direction);
}

void note_shape_chosen() {
  shape_record.start();
  chosen_radius = profile_radius(x, y);
}

}  // namespace qf
