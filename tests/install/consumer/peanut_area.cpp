// A shared library built on the installed solver and geometry: their static libraries are
// position-independent, so that they can be linked into it.
#include "peanut_area.h"

#include "geometry/surface_of_revolution.h"
#include "solver/flow_command.h"
#include "solver/metric_state.h"
#include "solver/normalize.h"
#include "solver/start_shape.h"

#include <cmath>

peanut_figures peanut_after(int commands) {
  qf::start_shape(0.3, 0.1);
  int accepted = 0;
  for (int k = 0; k < commands; ++k) {
    accepted += qf::flow_command(qf::flow_direction::forward) == qf::flow_outcome::accepted;
  }
  const auto equator =
      qf::revolve_grid_point<double>(qf::x, qf::y, 400, 1.0, 0.0, qf::lift::on_surface);
  return {qf::metric_area(), std::hypot(equator.position[0], equator.position[2]), accepted};
}
