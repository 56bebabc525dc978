// Starting a shape of the family from its two coefficients, as the window program does at start.
#pragma once

namespace qf {

// The program's start with the family member (c3_value, c5_value): set_solver_parameters()
// (n_fft, do_deriv_adj, still_ok, dt, tm to their starting values), then c3 = c3_value,
// c5 = c5_value, init() (h, m, sm at 0..800, para_i, para_l), make_xy() (x, y) and
// start_normalization() (solver/normalize.h: the normalized flow off, its target area and clocks
// those of this shape).
// Returns true when the shape embeds (make_xy() == 1). A shape that does not embed still leaves
// its metric in h, m, sm (with m = -1 and sm = NaN where it is cut off) for inspection.
// Touches no other array: the scratch arrays and the snapshot keep what they held.
bool start_shape(double c3_value, double c5_value);

}  // namespace qf
