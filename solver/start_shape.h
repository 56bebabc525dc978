// Starting a shape of the family from its coefficients, as the window program does at start.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace qf {

// The odd modes of the family, k = 3, 5, ..., 21: family_modes[i] is the coefficient of
// sin (3 + 2 i) phi.
inline constexpr int n_family_modes = 10;
using family_modes = std::array<double, n_family_modes>;

// The program's start with the family member (c3_value, c5_value): set_solver_parameters()
// (n_fft, do_deriv_adj, still_ok, dt, tm to their starting values), then c3 = c3_value,
// c5 = c5_value, init() (h, m, sm at 0..800, para_i, para_l), make_xy() (x, y) and
// start_normalization() (solver/normalize.h: the normalized flow off, its target area and clocks
// those of this shape).
// Returns true when the shape embeds (make_xy() == 1). A shape that does not embed still leaves
// its metric in h, m, sm (with m = -1 and sm = NaN where it is cut off) for inspection.
// Touches no other array: the scratch arrays and the snapshot keep what they held.
bool start_shape(double c3_value, double c5_value);

// start_shape() for the widened family r = (sin phi + sum c_k sin k phi) / (1 + sum k c_k):
// c3 = c[0], c5 = c[1], higher_modes = c[2 ..]. With c[2 ..] all 0 it is start_shape(c[0], c[1])
// bit for bit.
bool start_family(const family_modes& c);
// The same on the state `s`, at its grid.
struct solver_state;
bool start_family(solver_state& s, const family_modes& c);

// Reads a list of modes "c3=A,c5=B,c7=C,..." (any order, each odd mode 3 .. 21 at most once,
// each value a finite decimal number, blanks around names and values allowed) into `c`, the modes
// not named 0. Returns "" on success, else one line without the option's name, e.g.
// "unknown mode c4 (the modes are c3, c5, ..., c21)", "c5 given twice", "c3=x is not a number";
// `c` is then left as it was.
std::string family_modes_from_text(std::string_view text, family_modes& c);

}  // namespace qf
