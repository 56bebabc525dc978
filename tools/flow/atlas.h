// The atlas of the starting family: every member of a grid of (c3, c5), whether it embeds and how
// far its forward flow gets before the first fallback.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/flow/options.h"

namespace qf::flow {

// What one member of the atlas gives.
struct atlas_result {
  std::int64_t index = 0;            // position in the grid, see atlas_member()
  std::int32_t embeds = 0;           // 1: the starting shape embeds
  std::int32_t failed = 0;           // 1: a fallback happened within the commands allowed
  std::int64_t commands = 0;         // commands run: up to the first fallback (included) or N
  std::int64_t first_fallback = 0;   // number of the first command that fell back, if failed
  double area0 = 0;                  // area of the starting shape
  double t_extinct0 = 0;             // area0 / (8 pi), the extinction time Gauss-Bonnet predicts
  double t_fail = 0;                 // flow time t when the first fallback came, if failed
  std::int32_t pictures_failed = 0;  // 1: a thumbnail of this member could not be written
  char picture_error[256] = {};      // then why, as a one-line message ending in '\0' (cut short)
  // Only with the normalized flow (atlas_member_run::normalized):
  std::int64_t commands_to_round = -1;  // first command (0: the start) with roundness < R; -1 none
  double tau_round = 0;                 // tau at that command
  double t_real_round = 0;              // t_real at that command
};

// Grid position `index` (0 .. N3 * N5 - 1): c3 is the outer index, c5 the inner,
// index = i3 * N5 + i5. The values include both end points: MIN and MAX exactly, and in between
// ((N - 1 - i) * MIN + i * MAX) / (N - 1) rounded to 15 significant digits (so 0:0.6:4 gives
// 0.2 and 0.4, the numbers one would type).
struct grid_point {
  double c3;
  double c5;
};
grid_point atlas_member(const options& opts, std::int64_t index);
double axis_value(const grid_axis& axis, int i);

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

// Runs one member on the program-wide solver state (in this process): starts as the window
// program does with c3, c5 (and start_normalization()), then forward flow commands until the
// first fallback or run.steps. `at_start`, when given, is called once the starting shape is known
// to embed, before the first command (the thumbnails draw it there).
atlas_result run_atlas_member(double c3_value, double c5_value, const atlas_member_run& run,
                              const std::function<void()>& at_start = {});
atlas_result run_atlas_member(double c3_value, double c5_value, long long steps);

// The header line and one row of the atlas table (without line ends). Fields that do not apply
// are empty: area0, t_extinct0 and commands when the member does not embed; first_fallback,
// t_fail and ratio when no fallback came. With `normalized` three columns follow:
// commands_to_round, tau_round, t_real_round, empty when the roundness did not fall below R
// within the commands run.
std::string atlas_header(bool normalized = false);
std::string atlas_row(const grid_point& point, const atlas_result& result, bool normalized = false);

// The first line of every atlas table: a comment saying what made it, so that tables of
// different runs are not mixed up. It is the tool's command line of the run, shard left out (the
// shards of one run carry the same line, and so the joined table is the whole run's table):
//   # quellform-flow VERSION --atlas C3MIN:C3MAX:N3,C5MIN:C5MAX:N5 --steps N
//     [--normalized --round-below R [--until-round]]
// with the numbers as read (the shortest text of each), on one line. Spreadsheets show it as one
// cell above the header; pandas.read_csv(path, comment="#") skips it.
std::string atlas_made_by(const options& opts);

// What an atlas_made_by() line says about the flow of the members, read back.
struct atlas_origin {
  long long steps = 0;
  bool normalized = false;
  double round_below = 0;
  bool until_round = false;
};
// The line read back; nullopt when it is not such a line.
std::optional<atlas_origin> read_atlas_made_by(const std::string& line);

// t_fail / t_extinct0, or NaN when it does not apply.
double atlas_ratio(const atlas_result& result);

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
