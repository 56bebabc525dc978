#include "tools/flow/chart.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/flow/atlas_bars.h"
#include "tools/flow/atlas_table.h"
#include "tools/flow/csv.h"
#include "tools/flow/exit_codes.h"
#include "tools/flow/flow_chart.h"
#include "tools/flow/flow_table.h"
#include "tools/flow/heat_map.h"
#include "tools/flow/numbers.h"
#include "util/quoted_word.h"

namespace qf::flow {

int run_chart(const options& opts, std::FILE* err) {
  // NOTE: the heat map lays its members out on the c3 x c5 plane; the rows of an atlas over
  // curve files are files in the order of a list, with no plane to lay them on, and a picture
  // that invented one would show an order that is not there: they are drawn as a bar per file.
  if (read_atlas_files_made_by(first_line(opts.chart_inputs.front()))) {
    atlas_bars bars;
    if (const std::string error = read_atlas_file_tables(opts.chart_inputs, bars); !error.empty()) {
      std::fprintf(err, "quellform-flow: %s\n", error.c_str());
      return exit_bad_usage;
    }
    if (const auto missing = std::count(bars.present.begin(), bars.present.end(), false);
        missing > 0) {
      std::fprintf(
          err,
          "quellform-flow: --chart: %td of the members 0 to %zu are in none of the "
          "tables (the first: member %td); they are drawn as missing\n",
          missing, bars.present.size() - 1,
          std::find(bars.present.begin(), bars.present.end(), false) - bars.present.begin());
    }
    if (const std::string error = write_atlas_bars(opts.chart_path, bars); !error.empty()) {
      std::fprintf(err, "quellform-flow: %s\n", error.c_str());
      return exit_failed;
    }
    return exit_ok;
  }
  for (const std::string& input : opts.chart_inputs) {
    if (read_atlas_files_made_by(first_line(input))) {
      std::fprintf(err,
                   "quellform-flow: --chart: %s and %s: an atlas over curve files is drawn as "
                   "bars by file, and cannot be drawn with other tables\n",
                   quoted_word(opts.chart_inputs.front(), '\'').c_str(),
                   quoted_word(input, '\'').c_str());
      return exit_bad_usage;
    }
  }
  // Atlas tables (for example the shards of a job array, joined) give the heat map.
  if (const std::string header = first_line(opts.chart_inputs.front());
      header == atlas_header(false) || header == atlas_header(true) || read_atlas_made_by(header)) {
    atlas_grid grid;
    if (const std::string error = read_atlas_tables(opts.chart_inputs, grid); !error.empty()) {
      std::fprintf(err, "quellform-flow: %s\n", error.c_str());
      return exit_bad_usage;
    }
    // Members no table holds (a shard not given, or cut short) are drawn as missing and counted
    // here, so that a grid with gaps is not taken for a complete one.
    const auto missing = static_cast<std::size_t>(
        std::count(grid.kind.begin(), grid.kind.end(), cell_kind::missing));
    if (missing > 0) {
      const auto first = static_cast<std::int64_t>(
          std::find(grid.kind.begin(), grid.kind.end(), cell_kind::missing) - grid.kind.begin());
      const grid_point point{
          axis_value(grid.c3_axis, static_cast<int>(first / grid.c5_axis.count)),
          axis_value(grid.c5_axis, static_cast<int>(first % grid.c5_axis.count))};
      std::fprintf(err,
                   "quellform-flow: --chart: %zu of %zu members of the grid are in none of the "
                   "tables (the first: c3=%s, c5=%s); they are drawn as missing\n",
                   missing, grid.kind.size(), format_short(point.c3).c_str(),
                   format_short(point.c5).c_str());
    }
    if (const std::string error = write_atlas_plot(opts.chart_path, grid); !error.empty()) {
      std::fprintf(err, "quellform-flow: %s\n", error.c_str());
      return exit_failed;
    }
    return exit_ok;
  }
  std::vector<flow_series> series;
  for (const auto& input : opts.chart_inputs) {
    flow_series s;
    std::string label = input.substr(input.find_last_of('/') + 1);
    if (label.size() > 4 && label.ends_with(".csv")) {
      label.resize(label.size() - 4);
    }
    s.label = label;
    if (const std::string error = read_flow_series(input, s); !error.empty()) {
      std::fprintf(err, "quellform-flow: %s\n", error.c_str());
      return exit_bad_usage;
    }
    // NOTE: the normalized flow keeps the area and is drawn against tau, the plain flow against
    // t: one set of axes cannot hold both.
    if (!series.empty() && s.normalized != series.front().normalized) {
      std::fprintf(
          err, "quellform-flow: --chart: %s and %s are tables of the %s flow\n",
          quoted_word(opts.chart_inputs.front(), '\'').c_str(), quoted_word(input, '\'').c_str(),
          series.front().normalized ? "normalized and the plain" : "plain and the normalized");
      return exit_bad_usage;
    }
    series.push_back(std::move(s));
  }
  if (const std::string error = write_flow_chart(opts.chart_path, series); !error.empty()) {
    std::fprintf(err, "quellform-flow: %s\n", error.c_str());
    return exit_failed;
  }
  return exit_ok;
}

}  // namespace qf::flow
