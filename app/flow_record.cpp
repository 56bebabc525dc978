#include "app/flow_record.h"

#include "render/zoom.h"
#include "solver/measures.h"
#include "solver/normalize.h"
#include "solver/metric_state.h"

namespace qf {

long long commands_since_shape = 0;
double flow_t = 0;
double start_area = 0;
double chosen_radius = 0;
double breakdown_t = 0;

flow_outcome record_flow_command(flow_direction direction) {
  const flow_outcome outcome = flow_command(direction);
  ++commands_since_shape;
  if (outcome != flow_outcome::fallback) {
    // NOTE: summed command by command, as the batch tool sums it, so that both reach the same
    // double after the same commands (4 dt added n times is not 4 n dt in floating point).
    flow_t += 4 * dt;
  } else {
    breakdown_t = flow_t;
  }
  return outcome;
}

void note_shape_chosen() {
  commands_since_shape = 0;
  flow_t = 0;
  start_area = metric_area();
  chosen_radius = profile_radius(x, y);
}

}  // namespace qf
