// The single-run tables drawn as curves against flow time.
#pragma once

#include <string>
#include <vector>

#include "tools/flow/flow_table.h"

namespace qf::flow {

// Draws area, roundness and t_extinct against t, one panel each, one curve per series, and
// writes the PNG (1000 x 980 pixels). Series of the normalized flow (all or none of them) are
// drawn against tau instead: the roundness on a log scale, the entropy when any series has a
// value of it, and t_extinct (1000 x 980 pixels, or 1000 x 690 without the entropy's panel).
// Returns "" or a one-line message.
// The chart's title: the flow (plain or area-normalized), its starts ("the starting family" for
// series with no curve, the file names of the curves, three at most and the rest counted) and
// its panels' quantities. Series of the family's plain flow alone keep the title they always had.
std::string flow_chart_title(const std::vector<flow_series>& series);

std::string write_flow_chart(const std::string& path, const std::vector<flow_series>& series);

}  // namespace qf::flow
