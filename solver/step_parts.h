// The parts of step() that are not routines of their own, declared so that the benchmarks can
// time them one by one (solver/metric_state.h declares filter() and rescale()).
#pragma once

namespace qf {

// One explicit substep of length dt of the Ricci flow at the north pole and the grid points
// 2 .. last, last = 798 (the whole grid, the south pole included) or last = 400 (up to the
// equator; the points beyond keep their old values). Reads h, m, sm at 0 .. min(last + 2, 800)
// and dt; writes nh, nm at 1 .. last (and 799 for last = 798), h, m at 0 .. last (0 .. 800 for
// last = 798) and sm = sqrt(m) at the same points.
void substep(int last);  // on window_state()
// The same on the state `st`, last = N - 3 (the whole grid) or its equator.
struct solver_state;
void substep(solver_state& st, int last);

}  // namespace qf
