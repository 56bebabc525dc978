// The single run of quellform-flow: the shape started, N flow commands run, each reported on the
// way.
#pragma once

#include <cstdio>

#include "tools/flow/exit_codes.h"
#include "tools/flow/options.h"

namespace qf::flow {

// Runs opts (mode run) on the program-wide solver state: set_solver_parameters(), c3 and c5 from
// the options, init(), make_xy(), the normalized flow switched as opts.normalized says and its
// clocks started (start_normalization()), then opts.steps flow commands. Writes the CSV table to
// `out` (unless quiet), the state and meshes to their files, messages (and progress, when `err` is
// a terminal) to `err`. Returns one of the exit statuses of exit_codes.h. The paths must have been
// checked with check_paths() already.
int run_single(const options& opts, std::FILE* out, std::FILE* err);

}  // namespace qf::flow
