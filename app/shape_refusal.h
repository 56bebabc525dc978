// Why the embedding refused a starting shape of the family, in the user's words: the shape
// choosing drag says it in the corner (app/pointer.cpp) instead of only stopping.
#pragma once

#include <string>

namespace qf {

// The reasons the embedding of a starting shape has, one for each test it makes.
enum class shape_refusal {
  none,             // the shape embeds
  pinched_waist,    // a radius below 0.05 away from the poles (init() cuts the shape off there)
  negative_radius,  // the radius turns negative (init() cuts it off there too)
  too_steep,        // the profile climbs faster than its length: no curve in space has it
  not_a_number,     // a NaN in the metric (a family with no scale: 1 + 3 c3 + 5 c5 + ... = 0)
};

// The reason for the starting shape of c3, c5 and higher_modes now in h, m, sm, as init() leaves
// it (lopsided = 0): the points init() cut off (m = -1) are told apart by the sign of the
// family's radius there, (sin phi + sum c_k sin k phi) / (1 + sum k c_k) (solver/metric_state.h):
// negative_radius where it is below -0.05 somewhere, or negative within 20 points of a pole, else
// pinched_waist; with nothing cut off, not_a_number for a NaN in h, m or sm, else too_steep when
// make_xy() rejects the profile; none when it accepts it. Calls make_xy() (writes x, y; reads
// still_ok: call it with still_ok = 1).
shape_refusal shape_refusal_now();

// One line for the corner: "refused: " and the reason, then that the last shape that can be
// drawn stays. "" for none.
std::string refused_shape_words(shape_refusal why);

}  // namespace qf
