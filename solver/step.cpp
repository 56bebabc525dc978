// Temporary: the production step forwards to the direct-call form until the table-driven
// version lands.
#include "solver/metric_state.h"
#include "solver/reference/direct.h"

namespace qf {

void step() { step_direct(); }

}  // namespace qf
