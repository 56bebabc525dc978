#include "tools/flow/flow_table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <string_view>

#include "tools/flow/csv.h"
#include "tools/flow/numbers.h"
#include "tools/flow/options.h"
#include "tools/flow/run_columns.h"
#include "util/quoted_word.h"

namespace qf::flow {

namespace {

// A field of a number column as the tool writes it: 17 significant digits (format_double), "nan",
// "inf" or "-inf" for a value that is not finite, or empty where the value does not apply.
bool written_number(const std::string& text) {
  if (text.empty() || text == "nan" || text == "inf" || text == "-inf") {
    return true;
  }
  const auto value = parse_double(text);
  return value && format_double(*value) == text;
}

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
  const std::string named = quoted_word(path, '\'');
  std::ifstream in(path);
  std::string line;
  if (!in) {
    return "--chart: cannot read " + named;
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
    return "--chart: " + named + " is empty";
  }
  if (first == table_line::too_long) {
    return "--chart: " + named +
           " is not a table written by a single run of quellform-flow (its "
           "first line is longer than " +
           std::to_string(max_table_line_bytes) + " bytes)";
  }
  const std::string header_line = line;
  const auto header = split_csv(line);
  auto column = [&](const char* name) {
    const auto found = std::find(header.begin(), header.end(), name);
    return found == header.end() ? -1 : static_cast<int>(found - header.begin());
  };
  const int command = column(run_column_name(run_column_index::command));
  const int direction = column(run_column_name(run_column_index::direction));
  const int outcome = column(run_column_name(run_column_index::outcome));
  const int t = column(run_column_name(run_column_index::t));
  const int a = column(run_column_name(run_column_index::area));
  const int r = column(run_column_name(run_column_index::roundness));
  const int e = column(run_column_name(run_column_index::t_extinct));
  if (command < 0 || direction < 0 || outcome < 0 || t < 0 || a < 0 || r < 0 || e < 0) {
    return "--chart: " + named + " is not a table written by a single run of quellform-flow";
  }
  // The normalized flow's scale: 0 in every row of a plain run, moving after the first command
  // of a normalized one (a table without the column is of the plain flow).
  const int scale = column(run_column_name(run_column_index::log_scale));
  const int normal_time = column("tau");
  const int s = column("entropy");
  const long long header_number = line_number;
  // NOTE: every row is read as the tool writes it, so that a damaged table is refused rather than
  // drawn: a row of another width (a field too many would be drawn as a spike), commands other
  // than 0, 1, 2, ... in order (rows shuffled or dropped, or a second run after the first), a
  // second header, and a field of a number column that is no number of the tool's.
  for (table_line got; (got = read_table_line(in, line)) != table_line::end;) {
    ++line_number;
    const std::string where = "line " + std::to_string(line_number) + " of " + named;
    if (got == table_line::too_long) {
      return "--chart: " + where + " is longer than " + std::to_string(max_table_line_bytes) +
             " bytes, which no row of the tool's is";
    }
    if (got == table_line::read && in.eof()) {
      return "--chart: " + where + " has no line end: the table was cut short";
    }
    // The header, the start and one row a command: the longest run's table.
    if (line_number - header_number > max_steps + 1) {
      return "--chart: " + named + " has more than " + std::to_string(max_steps + 1) +
             " rows, more than any run of quellform-flow writes";
    }
    if (line == header_line) {
      return "--chart: " + where + " is a second header: the file holds two runs";
    }
    const auto fields = split_csv(line);
    if (fields.size() != header.size()) {
      return "--chart: " + where + " has " + std::to_string(fields.size()) + " fields, not the " +
             std::to_string(header.size()) + " of its header";
    }
    const std::string expected = std::to_string(line_number - header_number - 1);
    const std::string& command_text = fields[static_cast<std::size_t>(command)];
    if (command_text != expected) {
      return "--chart: " + where + " is command " + quoted_word(command_text, '\'') +
             " where command " + expected + " comes" +
             (command_text == "0" ? ": the file holds two runs" : ": rows out of order or lost");
    }
    for (std::size_t k = 0; k < fields.size(); ++k) {
      const auto at = static_cast<int>(k);
      const bool words = at == direction || at == outcome;
      if (words ? fields[k].empty() || !std::all_of(fields[k].begin(), fields[k].end(),
                                                    [](char c) { return c >= 'a' && c <= 'z'; })
                : !written_number(fields[k])) {
        return "--chart: " + where + ": its " + quoted_word(header[k], '\'') + " " +
               quoted_word(fields[k], '\'') + " is not " +
               (words ? "a word of the tool's" : "a number as quellform-flow writes it");
      }
    }
    if (scale >= 0) {
      const auto value = parse_double(fields[static_cast<std::size_t>(scale)]);
      series.normalized = series.normalized || !value || *value != 0;
    }
    if (fields[static_cast<std::size_t>(outcome)] == "fallback") {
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
