// The single-run tables drawn as curves against flow time.
#pragma once

#include <string>
#include <vector>

#include "tools/flow/flow_table.h"

namespace qf::flow {

// Draws area, roundness and t_extinct against t, one panel each, one curve per series, and
// writes the PNG. Returns "" or a one-line message.
std::string write_flow_chart(const std::string& path, const std::vector<flow_series>& series);

}  // namespace qf::flow
