// Temporary: the production filter forwards to the direct-call form until the table-driven
// version lands.
#include "solver/metric_state.h"
#include "solver/reference/direct.h"

namespace qf {

void filter() { filter_direct(); }

}  // namespace qf
