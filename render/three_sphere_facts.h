// What a picture of a 3-sphere of revolution (solver/three_sphere.h) says of itself: its text
// chunks, with the neck's figures, for the batch tool's pictures and the window's alike. Plain
// text from the states, no OpenGL.
#pragma once

#include <span>
#include <string>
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

// The lines of the info overlay over a picture of `pieces` (as above), top to bottom: "the Ricci
// flow of a 3-sphere" (", volume kept" under the volume-keeping flow); `start` when not empty
// (the start as the caller names it: "c3 = 0.400, c5 = 0.000"); "t = T, the end in L" (L the
// time left the first piece predicts, T its clock t_real); then for one 3-sphere "neck N at F
// of the length" (or "no neck: it rounds"), "bulbs B north, S south", "|Rm| up to M, volume V";
// for pieces, north first, "north: volume V, end in L" and, where it has a neck, "north: neck N
// at F" ("south", and "piece 3" on beyond two). Numbers as screen_number (util/number_text.h)
// writes them.
std::vector<std::string> three_sphere_overlay_lines(std::span<const three_sphere* const> pieces,
                                                    bool volume_keeping, const std::string& start);

}  // namespace qf
