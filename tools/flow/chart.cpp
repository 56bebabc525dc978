#include "tools/flow/chart.h"

#include <string>
#include <utility>
#include <vector>

#include "tools/flow/atlas_table.h"
#include "tools/flow/csv.h"
#include "tools/flow/exit_codes.h"
#include "tools/flow/flow_chart.h"
#include "tools/flow/flow_table.h"
#include "tools/flow/heat_map.h"

namespace qf::flow {

int run_chart(const options& opts, std::FILE* err) {
  // Atlas tables (for example the shards of a job array, joined) give the heat map.
  if (const std::string header = first_line(opts.chart_inputs.front());
      header == atlas_header(false) || header == atlas_header(true) ||
      read_atlas_made_by(header)) {
    atlas_grid grid;
    if (const std::string error = read_atlas_tables(opts.chart_inputs, grid); !error.empty()) {
      std::fprintf(err, "quellform-flow: %s\n", error.c_str());
      return exit_bad_usage;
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
      std::fprintf(err, "quellform-flow: --chart: '%s' and '%s' are tables of the %s flow\n",
                   opts.chart_inputs.front().c_str(), input.c_str(),
                   series.front().normalized ? "normalized and the plain"
                                             : "plain and the normalized");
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
