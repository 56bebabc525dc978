// The single run of quellform-flow: start as the window program does, run N flow commands, and
// report each on the way.
#pragma once

#include <cstdio>

#include "tools/flow/options.h"

namespace qf::flow {

// Exit statuses of the tool.
inline constexpr int exit_ok = 0;
inline constexpr int exit_failed = 1;     // the start does not embed, or an output failed
inline constexpr int exit_bad_usage = 2;  // bad command line; nothing was run or written

// Runs opts (mode run) on the program-wide solver state: set_solver_parameters(), c3 and c5 from
// the options, init(), make_xy(), the normalized flow switched as opts.normalized says and its
// clocks started (start_normalization()), then opts.steps flow commands. Writes the CSV table to
// `out` (unless quiet), the state and meshes to their files, messages (and progress, when `err` is
// a terminal) to `err`. Returns one of the exit statuses above. The paths must have been checked
// with check_paths() already.
int run_single(const options& opts, std::FILE* out, std::FILE* err);

// Runs the mode opts.mode (run, atlas or chart) and returns the exit status.
int run_tool(const options& opts, std::FILE* out, std::FILE* err);

}  // namespace qf::flow
