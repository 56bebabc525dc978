// The table of a single run read back: the columns the flow chart draws.
#pragma once

#include <string>
#include <vector>

namespace qf::flow {

// One curve of the chart: a label and the columns read from a single-run table.
struct flow_series {
  std::string label;
  std::vector<double> t;
  std::vector<double> area;
  std::vector<double> roundness;
  std::vector<double> t_extinct;
  // The table is of the normalized flow (its log_scale column is not 0 throughout).
  bool normalized = false;
};

// Reads a CSV table written by a single run (header with at least command, direction, outcome, t,
// area, roundness and t_extinct). Every row must be as the tool writes it: the header's number of
// fields, the commands 0, 1, 2, ... in order (one run), words in direction and outcome, and in
// every other column a number of 17 significant digits, nan, inf, -inf or nothing; and the last
// row must end with a line end. Rows of fallbacks repeat the state before them and are left out.
// Returns "" or a one-line message naming the line, the file's text in it escaped (quoted_word).
// The --chart mode refuses tables of the plain and the normalized flow together.
std::string read_flow_series(const std::string& path, flow_series& series);

}  // namespace qf::flow
