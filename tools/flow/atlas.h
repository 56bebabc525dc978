// The atlas of the starting family: every member of a grid of (c3, c5), whether it embeds and how
// far its forward flow gets before the first fallback.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tools/flow/atlas_table.h"
#include "tools/flow/options.h"

namespace qf::flow {

// How each member is flowed: `steps` commands at most; with `normalized` the area-normalized flow
// (solver/normalize.h), watching for the first command at which the roundness (measures.h)
// falls below `round_below`. With `until_round` (only read when `normalized`) the member ends at
// that command: its `commands` is then commands_to_round, and no fallback is looked for beyond.
struct atlas_member_run {
  long long steps = 0;
  bool normalized = false;
  double round_below = 1e-4;
  bool until_round = false;
};

// Runs one member on the program-wide solver state (in this process): the shape started from c3,
// c5 by start_shape() (the whole solver state rebuilt, so nothing of an earlier member in the
// process leaks into this one; start_normalization() included), then forward flow commands until
// the first fallback or run.steps. `at_start`, when given, is called once the starting shape is
// known to embed, before the first command (the thumbnails draw it there).
atlas_result run_atlas_member(double c3_value, double c5_value, const atlas_member_run& run,
                              const std::function<void()>& at_start = {});

// What a member of the atlas starts from: a shape of the family with all its modes (the grid's
// c3 and c5, the base's higher ones), or, when `curve` is set, that curve as --profile starts it.
struct atlas_start {
  family_modes modes{};
  const atlas_file_member* curve = nullptr;
};
// The start of member `index` of the run `opts`: the file of that line of --atlas-files, or the
// grid point with the base's higher modes (opts.shape) when it has them.
atlas_start atlas_member_start(const options& opts, std::int64_t index);
// run_atlas_member() from any start (start_family() or start_profile() in place of
// start_shape(); for a shape without higher modes the same bits).
atlas_result run_atlas_member(const atlas_start& start, const atlas_member_run& run,
                              const std::function<void()>& at_start = {});

// Whether the grid of the run resolves the start of the member at `point` of a base shape
// (opts.shape with modes above c5) as it resolves a single run's (solver/start_check.h): "" when
// it does, when there is no base, and when the start does not embed or its first commands fall
// back (outcomes its row shows); else the refusal of the whole run, naming the member and the
// grid that resolves it. Works on states of its own.
std::string unresolved_member(const options& opts, const grid_point& point);

// Number of worker processes when --jobs is not given: the CPUs of this process's affinity mask
// (a batch scheduler's CPU set), and no more than SLURM_CPUS_PER_TASK when that is set.
int available_cores();

// The rule of available_cores() on given inputs: `affinity_cpus` (taken as 1 when below 1), and
// no more than `slurm_cpus_per_task` when that is a whole number from 1 up (nullptr: not set;
// anything else is ignored).
int cores_allowed(int affinity_cpus, const char* slurm_cpus_per_task);

// Runs every member of the shard (index % shard_count == shard_index) on `jobs` worker processes
// (each with its own copy of the solver state), calls `emit` with each result in grid order, and
// returns "" or a one-line message if a worker could not be started or died, a member's thumbnail
// could not be written (its picture_error: the first one to arrive ends the run), or `emit`
// returned false (the output is gone: the rest is not computed). When `watched` is given and
// becomes a pipe with no reader (reader_has_gone), the run ends at once as after a failed `emit`,
// without waiting for the next row: the message is then "cannot write standard output".
std::string run_atlas_members(const options& opts, int jobs,
                              const std::function<bool(const atlas_result&)>& emit,
                              std::FILE* progress_stream, std::FILE* watched = nullptr);

// The whole atlas mode: table on `out` (unless quiet), --plot, progress on `err`.
int run_atlas(const options& opts, std::FILE* out, std::FILE* err);

}  // namespace qf::flow
