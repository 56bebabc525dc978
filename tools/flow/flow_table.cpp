#include "tools/flow/flow_table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <string_view>

#include "tools/flow/csv.h"
#include "tools/flow/numbers.h"
#include "tools/flow/options.h"

namespace qf::flow {

namespace {
constexpr std::string_view curve_flag = " --profile ";
}  // namespace

std::string curve_run_made_by(const options& opts) {
  std::string line = std::string("# quellform-flow ") + QUELLFORM_VERSION + " --steps " +
                     std::to_string(opts.steps) + (opts.backward ? " --backward" : "") +
                     (opts.normalized ? " --normalized" : "");
  if (opts.given_resolution) {
    line += " --grid " + std::to_string(opts.grid) + " --dt " + format_short(opts.dt);
  }
  line += curve_flag;
  for (const char c : opts.profile_path.value_or("")) {
    line += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
  }
  return line;
}

std::optional<std::string> read_curve_run_made_by(const std::string& line) {
  if (!line.starts_with("# quellform-flow ")) {
    return std::nullopt;
  }
  const std::size_t at = line.find(curve_flag);
  if (at == std::string::npos) {
    return std::nullopt;
  }
  return line.substr(at + curve_flag.size());
}

std::string read_flow_series(const std::string& path, flow_series& series) {
  std::ifstream in(path);
  std::string line;
  if (!in) {
    return "--chart: cannot read '" + path + "'";
  }
  table_line first = read_table_line(in, line);
  // A run from a curve names it on a line before the header.
  long long line_number = 1;
  if (first == table_line::read) {
    if (const auto curve = read_curve_run_made_by(line)) {
      series.curve = *curve;
      first = read_table_line(in, line);
      ++line_number;
    }
  }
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
  const int outcome = column("outcome");
  const int t = column("t");
  const int a = column("area");
  const int r = column("roundness");
  const int e = column("t_extinct");
  if (outcome < 0 || t < 0 || a < 0 || r < 0 || e < 0) {
    return "--chart: '" + path + "' is not a table written by a single run of quellform-flow";
  }
  // The normalized flow's scale: 0 in every row of a plain run, moving after the first command
  // of a normalized one (a table without the column is of the plain flow).
  const int scale = column("log_scale");
  const int normal_time = column("tau");
  const int s = column("entropy");
  const auto needed =
      static_cast<std::size_t>(std::max({outcome, t, a, r, e, scale, normal_time, s}));
  const long long header_line = line_number;
  for (table_line got; (got = read_table_line(in, line)) != table_line::end;) {
    ++line_number;
    if (got == table_line::too_long) {
      return "--chart: line " + std::to_string(line_number) + " of '" + path + "' is longer than " +
             std::to_string(max_table_line_bytes) + " bytes, which no row of the tool's is";
    }
    // The header, the start and one row a command: the longest run's table.
    if (line_number - header_line > max_steps + 1) {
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
    std::array<double, 6> values{};
    const std::array<int, 6> columns{t, a, r, e, normal_time, s};
    for (std::size_t k = 0; k < columns.size(); ++k) {
      if (columns[k] < 0) {
        values[k] = NAN;  // an older table without the column
        continue;
      }
      const std::string& field = fields[static_cast<std::size_t>(columns[k])];
      const auto parsed = parse_double(field);
      values[k] = parsed ? *parsed : NAN;  // "nan", "inf" and "" are left out of the curves
    }
    series.t.push_back(values[0]);
    series.area.push_back(values[1]);
    series.roundness.push_back(values[2]);
    series.t_extinct.push_back(values[3]);
    series.tau.push_back(values[4]);
    series.entropy.push_back(values[5]);
  }
  return {};
}

}  // namespace qf::flow
