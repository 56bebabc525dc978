// The two text forms of the batch tool's results: the CSV table of a single run (one row per
// flow command) and the JSON object of the whole solver state.
#pragma once

#include <string>

namespace qf {
struct solver_state;
}

namespace qf::flow {

// Header line of the single-run table, without the line end: the names of run_columns
// (tools/flow/run_columns.h) in their order.
std::string csv_header();

// One row (without the line end) describing the current solver state after a command, one field
// per column of run_columns:
// `command` its number (0 for the start), `direction` "none", "forward" or "backward",
// `outcome` "start", "accepted", "retried" or "fallback", `t` the flow time of the run.
// Reads tm, still_ok, h, m, sm, t_real, tau, log_scale, normalized_flow; t_extinct is
// state_extinction_time(t, area) (solver/measures.h), the unnormalized surface's extinction time.
std::string csv_row(long long command, const char* direction, const char* outcome, double t);

// The whole state `s` as one JSON object with the keys c3, c5, higher_modes (the coefficients of
// sin 7phi .. sin 21phi), lopsided (1 for a start from a curve), grid (its points), dt, tm, t,
// still_ok, t_real, tau, log_scale, total_curvature, entropy (null unless K > 0 everywhere), h, m,
// sm, x, y, para_i, para_l (grid arrays with s.points entries, parallels with 16), numbers with 17
// significant
// digits, non-finite numbers as null (JSON has no NaN or infinity). Ends with a line end.
// `more_keys` goes first, as it stands: further "  \"key\": value,\n" lines (the provenance of
// tools/flow/provenance.h), so that the lines of the keys above stay as they are.
// `t` is the run's flow time (solver/flow_record.h), which the state does not hold. Reads s only.
std::string state_json(const solver_state& s, double t, const std::string& more_keys = {});
// The same of the window's state, window_state().
std::string state_json(double t, const std::string& more_keys = {});

}  // namespace qf::flow
