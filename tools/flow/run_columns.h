// The columns of a single run's table, one row each: the name in the header, what it means and
// how its field is written from the state after a command. The header, every row, --help's list
// of the columns and the chart's reader all come from this table; the manual page and
// docs/batch-tool.md are checked against it (tests/docs/check_vocabulary.py).
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "solver/measures.h"

namespace qf::flow {

// What a row's fields are written from: the command, what it did, and the measures of the state
// after it, worked out once per row.
struct row_facts {
  long long command = 0;           // 0 for the start
  const char* direction = "none";  // "none", "forward" or "backward"
  const char* outcome = "start";   // "start", "accepted", "retried" or "fallback"
  double t = 0;                    // the flow time of the run
  double area = 0;                 // metric_area()
  curvature_summary curvature{};   // curvature_measures(area)
};

// One column: `write` appends its field (without the comma) to `row`, reading `facts` and the
// solver's state (tm, still_ok, h, t_real, tau, log_scale, the grid for meridian()).
struct run_column {
  const char* name;
  const char* meaning;
  void (*write)(const row_facts& facts, std::string& row);
};

// The columns in their order. The first nine are fixed for good; columns added later only ever
// follow the others.
extern const std::span<const run_column> run_columns;

// The columns the chart reads, by position in run_columns.
enum class run_column_index : std::size_t {
  command = 0,
  direction = 1,
  outcome = 2,
  t = 4,
  area = 7,
  roundness = 11,
  t_extinct = 12,
  log_scale = 15,
};
const char* run_column_name(run_column_index column);

}  // namespace qf::flow
