// The atlas drawn as a heat map over (c3, c5).
#pragma once

#include <string>

#include "tools/flow/atlas_table.h"

namespace qf::flow {

// Draws the heat map over (c3, c5), with axes, ticks, labels, a colour bar and a key for the grey
// and white cells, and writes it as PNG (1000 x 720 pixels). The colour shows ratio, or for a
// normalized grid tau_round; white is a member where that event never came (no fallback, or not
// round within the commands run). Returns "" or a one-line message.
std::string write_atlas_plot(const std::string& path, const atlas_grid& grid);

// Where write_atlas_plot() draws member (i3, i5) of `grid`: the pixel (column, row) at the centre
// of its cell, for 0 <= i3 < N3 and 0 <= i5 < N5.
struct pixel_position {
  int column;
  int row;
};
pixel_position atlas_cell_centre(const atlas_grid& grid, int i3, int i5);

}  // namespace qf::flow
