// The table of a single run read back: the columns the flow chart draws.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qf::flow {

struct options;

// The line that tables of runs started from a curve (opts.profile_path set) begin with, before
// the header (without the line end): "# quellform-flow VERSION --steps N [--backward]
// [--normalized] [--grid N --dt DT] --profile PATH", the resolution when one was given, PATH
// as given but for control characters (a line break among them), which become '?'. The path
// comes last so that it may hold spaces. Runs of the family and of --shape write no such line,
// so their tables are what they always were.
std::string curve_run_made_by(const options& opts);

// The curve's path of a curve_run_made_by() line, or nothing when `line` is not one.
std::optional<std::string> read_curve_run_made_by(const std::string& line);

// One curve of the chart: a label and the columns read from a single-run table.
struct flow_series {
  std::string label;
  std::vector<double> t;
  std::vector<double> area;
  std::vector<double> roundness;
  std::vector<double> t_extinct;
  // The normalized time and the entropy, NaN where the table has no value (an empty entropy
  // field, or a table written before the column existed).
  std::vector<double> tau;
  std::vector<double> entropy;
  // The table is of the normalized flow (its log_scale column is not 0 throughout).
  bool normalized = false;
  // The curve the run started from, as the table's first line names it (report.h); "" for a
  // start from the family.
  std::string curve;
};

// Reads a CSV table written by a single run (header with at least command, direction, outcome, t,
// area, roundness and t_extinct, after the line that names the curve of a run from one). Every row must be as the tool writes it: the header's number of
// fields, the commands 0, 1, 2, ... in order (one run), words in direction and outcome, and in
// every other column a number of 17 significant digits, nan, inf, -inf or nothing; and the last
// row must end with a line end. Rows of fallbacks repeat the state before them and are left out.
// Returns "" or a one-line message naming the line, the file's text in it escaped (quoted_word).
// The --chart mode refuses tables of the plain and the normalized flow together.
std::string read_flow_series(const std::string& path, flow_series& series);

}  // namespace qf::flow
