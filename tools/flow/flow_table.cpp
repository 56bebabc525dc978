#include "tools/flow/flow_table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>

#include "tools/flow/csv.h"
#include "tools/flow/numbers.h"
#include "tools/flow/options.h"
#include "tools/flow/run_columns.h"

namespace qf::flow {

std::string read_flow_series(const std::string& path, flow_series& series) {
  std::ifstream in(path);
  std::string line;
  if (!in) {
    return "--chart: cannot read '" + path + "'";
  }
  const table_line first = read_table_line(in, line);
  if (first == table_line::end) {
    return "--chart: '" + path + "' is empty";
  }
  if (first == table_line::too_long) {
    return "--chart: '" + path +
           "' is not a table written by a single run of quellform-flow (its "
           "first line is longer than " +
           std::to_string(max_table_line_bytes) + " bytes)";
  }
  const auto header = split_csv(line);
  auto column = [&](const char* name) {
    const auto found = std::find(header.begin(), header.end(), name);
    return found == header.end() ? -1 : static_cast<int>(found - header.begin());
  };
  const int outcome = column(run_column_name(run_column_index::outcome));
  const int t = column(run_column_name(run_column_index::t));
  const int a = column(run_column_name(run_column_index::area));
  const int r = column(run_column_name(run_column_index::roundness));
  const int e = column(run_column_name(run_column_index::t_extinct));
  if (outcome < 0 || t < 0 || a < 0 || r < 0 || e < 0) {
    return "--chart: '" + path + "' is not a table written by a single run of quellform-flow";
  }
  // The normalized flow's scale: 0 in every row of a plain run, moving after the first command
  // of a normalized one (a table without the column is of the plain flow).
  const int scale = column(run_column_name(run_column_index::log_scale));
  const auto needed = static_cast<std::size_t>(std::max({outcome, t, a, r, e, scale}));
  long long line_number = 1;
  for (table_line got; (got = read_table_line(in, line)) != table_line::end;) {
    ++line_number;
    if (got == table_line::too_long) {
      return "--chart: line " + std::to_string(line_number) + " of '" + path + "' is longer than " +
             std::to_string(max_table_line_bytes) + " bytes, which no row of the tool's is";
    }
    // The header, the start and one row a command: the longest run's table.
    if (line_number > max_steps + 2) {
      return "--chart: '" + path + "' has more than " + std::to_string(max_steps + 1) +
             " rows, more than any run of quellform-flow writes";
    }
    const auto fields = split_csv(line);
    if (fields.size() <= needed) {
      return "--chart: line " + std::to_string(line_number) + " of '" + path + "' is too short";
    }
    if (scale >= 0) {
      const auto value = parse_double(fields[static_cast<std::size_t>(scale)]);
      series.normalized = series.normalized || !value || *value != 0;
    }
    if (fields[outcome] == "fallback") {
      continue;
    }
    std::array<double, 4> values{};
    const std::array<int, 4> columns{t, a, r, e};
    for (std::size_t k = 0; k < columns.size(); ++k) {
      const std::string& field = fields[static_cast<std::size_t>(columns[k])];
      const auto parsed = parse_double(field);
      values[k] = parsed ? *parsed : NAN;  // "nan" and "inf" are left out of the curves
    }
    series.t.push_back(values[0]);
    series.area.push_back(values[1]);
    series.roundness.push_back(values[2]);
    series.t_extinct.push_back(values[3]);
  }
  return {};
}

}  // namespace qf::flow
