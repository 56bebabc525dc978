#include "tools/flow/atlas.h"

#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "solver/flow_command.h"
#include "solver/flow_record.h"
#include "solver/measures.h"
#include "solver/metric_state.h"
#include "solver/normalize.h"
#include "solver/start_check.h"
#include "solver/start_profile.h"
#include "solver/start_shape.h"
#include "tools/flow/atlas_bars.h"
#include "tools/flow/exit_codes.h"
#include "tools/flow/files.h"
#include "tools/flow/heat_map.h"
#include "tools/flow/numbers.h"
#include "tools/flow/output_names.h"
#include "tools/flow/picture.h"
#include "tools/flow/picture_run.h"
#include "tools/flow/progress.h"
#include "tools/flow/stop.h"
#include "tools/flow/worker_pool.h"

namespace qf::flow {

namespace {

// The member's flow from the start `started` (true: it embeds) on the program-wide state.
atlas_result flow_member(bool started, const atlas_member_run& run,
                         const std::function<void()>& at_start) {
  atlas_result result;
  result.embeds = started ? 1 : 0;
  if (result.embeds == 0) {
    return result;
  }
  normalized_flow = run.normalized ? 1 : 0;
  // The member's record: its commands, its flow time and its starting area.
  flow_record rec;
  rec.start();
  result.area0 = rec.start_area;
  result.t_extinct0 = extinction_time(0, result.area0);
  // The roundness is measured only when asked for: it costs a few per cent of a command.
  auto watch_roundness = [&](long long command) {
    if (run.normalized && result.commands_to_round < 0 &&
        roundness(curvature_extremes(), metric_area()) < run.round_below) {
      result.commands_to_round = command;
      result.tau_round = tau;
      result.t_real_round = t_real;
    }
  };
  watch_roundness(0);
  if (at_start) {
    at_start();
  }
  // NOTE: once round, the normalized flow only holds the shape at the round sphere; the commands
  // after that one change nothing the row reports except `commands` (and a fallback that might
  // still come there), so a run that asks only how long the way to round is may stop there.
  const bool stop_when_round = run.normalized && run.until_round;
  if (stop_when_round && result.commands_to_round == 0) {
    result.commands = 0;
    return result;
  }
  for (long long command = 1; command <= run.steps; ++command) {
    if (run_recorded_command(rec, flow_direction::forward) == flow_outcome::fallback) {
      result.failed = 1;
      result.first_fallback = command;
      result.commands = rec.commands;
      result.t_fail = rec.breakdown_t;
      return result;
    }
    watch_roundness(command);
    if (stop_when_round && result.commands_to_round == command) {
      result.commands = rec.commands;
      return result;
    }
  }
  result.commands = rec.commands;
  return result;
}

}  // namespace

atlas_result run_atlas_member(double c3_value, double c5_value, const atlas_member_run& run,
                              const std::function<void()>& at_start) {
  // Exactly the start of a single run: the whole solver state is rebuilt from the parameters
  // and the shape, so nothing of an earlier member in the same process can leak into this one.
  return flow_member(start_shape(c3_value, c5_value), run, at_start);
}

atlas_result run_atlas_member(const atlas_start& start, const atlas_member_run& run,
                              const std::function<void()>& at_start) {
  // The start of a single run from the same shape or curve (start_family(), start_profile():
  // the whole solver state rebuilt, normalization included).
  const bool started = start.curve != nullptr
                           ? start_profile(start.curve->r, start.curve->z) == profile_problem::none
                           : start_family(start.modes);
  return flow_member(started, run, at_start);
}

atlas_start atlas_member_start(const options& opts, std::int64_t index) {
  atlas_start start;
  if (opts.atlas_files_path) {
    start.curve = &opts.atlas_files[static_cast<std::size_t>(index)];
    return start;
  }
  if (opts.shape) {
    start.modes = *opts.shape;
  }
  const grid_point point = atlas_member(opts, index);
  start.modes[0] = point.c3;
  start.modes[1] = point.c5;
  return start;
}

std::string unresolved_member(const options& opts, const grid_point& point) {
  if (!has_base_modes(opts)) {
    return {};  // the grid was made for the family's members: they are never measured
  }
  family_modes modes = *opts.shape;
  modes[0] = point.c3;
  modes[1] = point.c5;
  // NOTE: a start that does not embed, or whose first commands fall back, is what the atlas maps
  // (its row says so, as a member of the family's says it); what it must not do is report the
  // flow of a start the grid has smoothed into another shape as that member's.
  const start_fidelity measured = measure_family_start(opts.grid, opts.dt, modes);
  if (!measured.embeds || within_tolerance(measured)) {
    return {};
  }
  return "--shape: the member c3=" + format_short(point.c3) + ", c5=" + format_short(point.c5) +
         " of the atlas: " +
         start_refusal(resolve_family_start(opts.grid, opts.dt, modes), opts.dt);
}

int cores_allowed(int affinity_cpus, const char* slurm_cpus_per_task) {
  int cores = affinity_cpus > 0 ? affinity_cpus : 1;
  // NOTE: a cluster that does not bind tasks to CPUs leaves the affinity mask at the whole node,
  // while the job was granted only SLURM_CPUS_PER_TASK of them; starting one worker per CPU of
  // the node would then crowd the other jobs on it. A value that is not a whole number from 1 up
  // is not Slurm's and is ignored.
  if (slurm_cpus_per_task != nullptr) {
    if (const auto granted = parse_integer(slurm_cpus_per_task); granted && *granted >= 1) {
      cores = static_cast<int>(std::min<long long>(cores, *granted));
    }
  }
  return cores;
}

int available_cores() {
  // The cores this process may use (a batch scheduler's CPU set), not all cores of the machine.
  int affinity = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    affinity = CPU_COUNT(&set);
  }
  if (affinity <= 0) {
    const unsigned hw = std::thread::hardware_concurrency();
    affinity = hw > 0 ? static_cast<int>(hw) : 1;
  }
  return cores_allowed(affinity, std::getenv("SLURM_CPUS_PER_TASK"));
}

std::string run_atlas_members(const options& opts, int jobs,
                              const std::function<bool(const atlas_result&)>& emit,
                              std::FILE* progress_stream, std::FILE* watched) {
  const std::int64_t total = atlas_member_count(opts);
  // Members of this shard, in grid order: the k-th is shard_index + k * shard_count.
  pool_tasks tasks;
  tasks.count = opts.shard_index < total
                    ? (total - opts.shard_index + opts.shard_count - 1) / opts.shard_count
                    : 0;
  tasks.index_of = [&opts](std::int64_t k) { return opts.shard_index + k * opts.shard_count; };

  // In each worker process: a worker reports its first failed picture and draws no more.
  bool pictures_ok = true;
  const member_work work = [&](std::int64_t index) {
    // The thumbnails are drawn here, in the worker: its offscreen context is made in this
    // process on first use, never inherited through the fork.
    bool start_failed = false;
    std::string picture_error;
    const auto thumbnail = [&](bool at_start, long long accepted) {
      if (!pictures_ok) {
        return false;
      }
      // NOTE: SIGTERM (the parent stopping the atlas) waits until the picture is either in
      // place or its temporary removed, so that a stopped worker leaves no temporary behind.
      sigset_t term;
      sigemptyset(&term);
      sigaddset(&term, SIGTERM);
      sigset_t before;
      ::sigprocmask(SIG_BLOCK, &term, &before);
      const std::string error = write_thumbnail(opts, index, at_start, accepted);
      ::sigprocmask(SIG_SETMASK, &before, nullptr);
      if (!error.empty()) {
        picture_error = error;
        pictures_ok = false;
      }
      return error.empty();
    };
    // A member of a base shape whose start the grid does not resolve ends the run, as such a
    // start ends a single run before it begins; its message travels back as a picture's does.
    if (!opts.atlas_files_path) {
      if (const std::string refusal = unresolved_member(opts, atlas_member(opts, index));
          !refusal.empty()) {
        atlas_result refused;
        refused.pictures_failed = 1;
        refusal.copy(refused.picture_error, sizeof refused.picture_error - 1);
        return refused;
      }
    }
    atlas_result result = run_atlas_member(
        atlas_member_start(opts, index),
        atlas_member_run{opts.steps, opts.normalized, opts.round_below, opts.until_round},
        [&] { start_failed = opts.thumbnails_dir && !thumbnail(true, 0); });
    if (opts.thumbnails_dir && result.embeds != 0) {
      const long long accepted = result.failed != 0 ? result.first_fallback - 1 : result.commands;
      result.pictures_failed = start_failed || !thumbnail(false, accepted) ? 1 : 0;
    }
    // NOTE: the message travels back with the result rather than being printed here, so that a
    // full disk met by every worker at once is reported once, by the parent.
    picture_error.copy(result.picture_error, sizeof result.picture_error - 1);
    return result;
  };
  return run_worker_pool(tasks, jobs, work, emit, progress_stream, watched);
}

int run_atlas(const options& opts, std::FILE* out, std::FILE* err) {
  const bool table = !opts.quiet;
  // Whether the workers will be able to draw, asked in a child of its own: this process must not
  // hold a context when it forks them.
  if (opts.thumbnails_dir) {
    if (const std::string error = probe_canvas_in_child(); !error.empty()) {
      remove_created_directories();  // the run never began: no thumbnails directory of its making
      std::fprintf(err, "quellform-flow: %s\n", error.c_str());
      return exit_failed;
    }
  }
  // The thumbnails of an earlier run (of this shard's members only) go once the workers can draw.
  if (const std::string error = remove_stale_series_files(opts); !error.empty()) {
    std::fprintf(err, "quellform-flow: %s\n", error.c_str());
    return exit_failed;
  }
  bool pictures_failed = false;
  if (table) {
    const std::string header =
        opts.atlas_files_path ? atlas_files_header(opts.normalized) : atlas_header(opts.normalized);
    std::fputs((atlas_made_by(opts) + "\n" + header + "\n").c_str(), out);
    std::fflush(out);
  }
  atlas_grid grid;
  atlas_bars bars;
  if (opts.plot_path && opts.atlas_files_path) {
    bars = atlas_bars_of(opts);
  } else if (opts.plot_path) {
    grid = atlas_grid(opts.c3_axis, opts.c5_axis, opts.steps, opts.normalized, opts.round_below);
    grid.until_round = opts.normalized && opts.until_round;
    if (has_base_modes(opts)) {
      grid.base = base_modes_text(*opts.shape);
    }
  }
  const int jobs = opts.jobs > 0 ? opts.jobs : available_cores();
  int output_errno = 0;  // why a row could not be written
  const std::string error = run_atlas_members(
      opts, jobs,
      [&](const atlas_result& result) {
        if (opts.plot_path && opts.atlas_files_path) {
          set_bar(bars, result);
        } else if (opts.plot_path) {
          grid.set(result);
        }
        pictures_failed = pictures_failed || result.pictures_failed != 0;
        if (table) {
          const std::string row =
              (opts.atlas_files_path
                   ? atlas_file_row(result.index,
                                    opts.atlas_files[static_cast<std::size_t>(result.index)],
                                    result, opts.normalized)
                   : atlas_row(atlas_member(opts, result.index), result, opts.normalized)) +
              "\n";
          // A reader that went away (a closed pipe, a full disk) ends the run: with SIGPIPE
          // ignored while the workers run, the failed write is the only sign of it.
          // Each row is sent as it is known: a row costs a whole member's run, so the flush is
          // nothing beside it, and a reader sees the atlas grow (and can stop it) as it goes.
          const bool written = std::fwrite(row.data(), 1, row.size(), out) == row.size() &&
                               std::fflush(out) == 0 && std::ferror(out) == 0;
          output_errno = written ? 0 : errno;
          return written;
        }
        return true;
      },
      err, table ? out : nullptr);
  if (stop_signal != 0) {
    std::fprintf(err, "quellform-flow: %s\n", stopped_message().c_str());
    return stopped_status();
  }
  int status = exit_ok;
  const bool reader_left = reader_has_gone(out);
  if (!error.empty()) {
    // A reader that stopped reading (`| head`) asked for no more rows: no message for that.
    if (error != "cannot write standard output") {
      std::fprintf(err, "quellform-flow: %s\n", error.c_str());
    } else if (!reader_left) {
      std::fprintf(err, "quellform-flow: %s\n", standard_output_message(output_errno).c_str());
    }
    status = exit_failed;
  } else if (opts.plot_path) {
    if (const std::string plot_error = opts.atlas_files_path
                                           ? write_atlas_bars(*opts.plot_path, bars)
                                           : write_atlas_plot(*opts.plot_path, grid);
        !plot_error.empty()) {
      std::fprintf(err, "quellform-flow: %s\n", plot_error.c_str());
      status = exit_failed;
    }
  }
  if (pictures_failed) {
    status = exit_failed;  // the worker that failed has said why
  }
  if ((std::fflush(out) != 0 || std::ferror(out) != 0) && status == exit_ok) {
    const int error_number = errno;
    if (!reader_has_gone(out)) {
      std::fprintf(err, "quellform-flow: %s\n", standard_output_message(error_number).c_str());
    }
    status = exit_failed;
  }
  return status;
}

}  // namespace qf::flow
