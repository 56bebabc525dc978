// What a picture of a 3-sphere of revolution (solver/three_sphere.h) says of itself: its text
// chunks, with the neck's figures, for the batch tool's pictures and the window's alike. Plain
// text from the states, no OpenGL.
#pragma once

#include <span>
#include <vector>

#include "output/png.h"
#include "solver/three_sphere.h"

namespace qf {

// The text chunks of a picture of `pieces` (one 3-sphere, or the pieces of a cut, north first;
// at least one): "dimension" "3"; "t", the flow's own clock (three_sphere::t_real) of the first;
// "flow", "plain" or "volume-keeping"; "grid" and "dt" (the next step) of the first; "pieces",
// their number; and for each piece, joined by commas in the same order, the figures of its
// measures (three_sphere::measure): "neck" ("none" without a neck), "neck_at" ("none" likewise),
// "rm_max", "volume", "t_end_estimate" and "bulbs" (north and south, joined by "/"). Numbers
// exact, as full_number (util/number_text.h) writes them.
std::vector<output::png_text> three_sphere_picture_texts(
    std::span<const three_sphere* const> pieces, bool volume_keeping);

}  // namespace qf
