#include "tools/flow/atlas.h"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <thread>

#include "solver/flow_command.h"
#include "solver/measures.h"
#include "solver/metric_state.h"
#include "solver/normalize.h"
#include "solver/start_shape.h"
#include "tools/flow/files.h"
#include "tools/flow/numbers.h"
#include "tools/flow/picture.h"
#include "tools/flow/picture_run.h"
#include "tools/flow/plot.h"
#include "tools/flow/progress.h"
#include "tools/flow/run.h"
#include "tools/flow/stop.h"

namespace qf::flow {

double axis_value(const grid_axis& axis, int i) {
  if (axis.count == 1) {
    return axis.min;
  }
  if (i == 0) {
    return axis.min;
  }
  if (i == axis.count - 1) {
    return axis.max;
  }
  // NOTE: the weighted mean of the two ends, not MIN + i * step accumulated, so that no error
  // builds up along the axis. It is then rounded to 15 significant digits: the bounds a user
  // types are decimals (0:0.6:4), and 0.6 / 3 is 0.19999999999999998 in binary, while the user
  // means 0.2 and will type 0.2 to rerun that member alone. The rounding moves a value by less
  // than 1e-15 of itself, far below any effect on the flow's outcome.
  const int n = axis.count - 1;
  const double value = ((n - i) * axis.min + i * axis.max) / n;
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", value);
  const double rounded = std::strtod(text, nullptr);
  // NOTE: a point that the user's decimals put at 0 (the middle of -0.3:0.9:5) comes out of the
  // mean as a rounding error of the ends, 2.8e-17, which the relative rounding above keeps. At 15
  // digits of the axis's own scale it is 0, the value the user will type to rerun it.
  const double scale = std::fmax(std::fabs(axis.min), std::fabs(axis.max));
  return std::fabs(rounded) < 1e-15 * scale ? 0.0 : rounded;
}

grid_point atlas_member(const options& opts, std::int64_t index) {
  const auto i3 = static_cast<int>(index / opts.c5_axis.count);
  const auto i5 = static_cast<int>(index % opts.c5_axis.count);
  return {axis_value(opts.c3_axis, i3), axis_value(opts.c5_axis, i5)};
}

atlas_result run_atlas_member(double c3_value, double c5_value, const atlas_member_run& run,
                              const std::function<void()>& at_start) {
  atlas_result result;
  // Exactly the start of a single run: the whole solver state is rebuilt from the parameters
  // and the shape, so nothing of an earlier member in the same process can leak into this one.
  result.embeds = start_shape(c3_value, c5_value) ? 1 : 0;
  if (result.embeds == 0) {
    return result;
  }
  normalized_flow = run.normalized ? 1 : 0;
  result.area0 = metric_area();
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
  double t = 0;
  for (long long command = 1; command <= run.steps; ++command) {
    if (flow_command(flow_direction::forward) == flow_outcome::fallback) {
      result.failed = 1;
      result.first_fallback = command;
      result.commands = command;
      result.t_fail = t;
      return result;
    }
    t += 4 * dt;
    watch_roundness(command);
    if (stop_when_round && result.commands_to_round == command) {
      result.commands = command;
      return result;
    }
  }
  result.commands = run.steps;
  return result;
}

atlas_result run_atlas_member(double c3_value, double c5_value, long long steps) {
  return run_atlas_member(c3_value, c5_value, atlas_member_run{steps, false, 1e-4, false});
}

std::string atlas_header(bool normalized) {
  std::string header = "c3,c5,embeds,area0,t_extinct0,commands,first_fallback,t_fail,ratio";
  if (normalized) {
    header += ",commands_to_round,tau_round,t_real_round";
  }
  return header;
}

std::string atlas_made_by(const options& opts) {
  auto axis = [](const grid_axis& a) {
    return format_short(a.min) + ":" + format_short(a.max) + ":" + std::to_string(a.count);
  };
  std::string line = std::string("# quellform-flow ") + QUELLFORM_VERSION + " --atlas " +
                     axis(opts.c3_axis) + "," + axis(opts.c5_axis) +
                     " --steps " + std::to_string(opts.steps);
  if (opts.normalized) {
    line += " --normalized --round-below " + format_short(opts.round_below);
    if (opts.until_round) {
      line += " --until-round";
    }
  }
  return line;
}

std::optional<atlas_origin> read_atlas_made_by(const std::string& line) {
  std::istringstream words(line);
  std::string hash;
  std::string tool;
  std::string version;
  std::string word;
  if (!(words >> hash >> tool >> version) || hash != "#" || tool != "quellform-flow") {
    return std::nullopt;
  }
  atlas_origin origin;
  bool atlas = false;
  while (words >> word) {
    std::string value;
    if (word == "--atlas") {
      atlas = static_cast<bool>(words >> value);
    } else if (word == "--steps") {
      const auto steps = words >> value ? parse_integer(value) : std::nullopt;
      if (!steps) {
        return std::nullopt;
      }
      origin.steps = *steps;
    } else if (word == "--round-below") {
      const auto r = words >> value ? parse_double(value) : std::nullopt;
      if (!r) {
        return std::nullopt;
      }
      origin.round_below = *r;
    } else if (word == "--normalized") {
      origin.normalized = true;
    } else if (word == "--until-round") {
      origin.until_round = true;
    } else {
      return std::nullopt;
    }
  }
  if (!atlas) {
    return std::nullopt;
  }
  return origin;
}

double atlas_ratio(const atlas_result& result) {
  return result.embeds != 0 && result.failed != 0 ? result.t_fail / result.t_extinct0 : NAN;
}

std::string atlas_row(const grid_point& point, const atlas_result& result, bool normalized) {
  std::string row = format_double(point.c3) + ',' + format_double(point.c5) + ',' +
                    std::to_string(result.embeds) + ',';
  if (result.embeds != 0) {
    row += format_double(result.area0) + ',' + format_double(result.t_extinct0) + ',' +
           std::to_string(result.commands);
  } else {
    row += ",,";
  }
  row += ',';
  if (result.embeds != 0 && result.failed != 0) {
    row += std::to_string(result.first_fallback) + ',' + format_double(result.t_fail) + ',' +
           format_double(atlas_ratio(result));
  } else {
    row += ",,";
  }
  if (normalized) {
    row += ',';
    if (result.embeds != 0 && result.commands_to_round >= 0) {
      row += std::to_string(result.commands_to_round) + ',' + format_double(result.tau_round) +
             ',' + format_double(result.t_real_round);
    } else {
      row += ",,";
    }
  }
  return row;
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

namespace {

bool read_full(int fd, void* data, std::size_t size) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool write_full(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

struct worker {
  pid_t pid = -1;
  int task_fd = -1;    // parent writes member indices here
  int result_fd = -1;  // parent reads atlas_result records here
  int outstanding = 0;
};

// The worker's life: read a member index, run it on this process's own copy of the solver state,
// send the result back; end when the task pipe closes.
[[noreturn]] void worker_main(int task_fd, int result_fd, const options& opts) {
  std::int64_t index = 0;
  bool pictures_ok = true;
  while (read_full(task_fd, &index, sizeof index)) {
    const grid_point point = atlas_member(opts, index);
    // The thumbnails are drawn here, in the worker: its offscreen context is made in this
    // process on first use, never inherited through the fork. A worker reports its first failed
    // picture and draws no more.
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
    atlas_result result = run_atlas_member(
        point.c3, point.c5,
        atlas_member_run{opts.steps, opts.normalized, opts.round_below, opts.until_round},
        [&] { start_failed = opts.thumbnails_dir && !thumbnail(true, 0); });
    if (opts.thumbnails_dir && result.embeds != 0) {
      const long long accepted = result.failed != 0 ? result.first_fallback - 1 : result.commands;
      result.pictures_failed = start_failed || !thumbnail(false, accepted) ? 1 : 0;
    }
    // NOTE: the message travels back with the result rather than being printed here, so that a
    // full disk met by every worker at once is reported once, by the parent.
    picture_error.copy(result.picture_error, sizeof result.picture_error - 1);
    result.index = index;
    if (!write_full(result_fd, &result, sizeof result)) {
      ::_exit(1);
    }
  }
  ::_exit(0);
}

// Records are small enough for the pipe to carry each in one piece.
static_assert(sizeof(atlas_result) <= PIPE_BUF);

// Tasks kept in flight per worker: one running, one waiting, so a worker never idles while the
// parent is busy writing rows.
constexpr int depth = 2;

}  // namespace

std::string run_atlas_members(const options& opts, int jobs,
                              const std::function<bool(const atlas_result&)>& emit,
                              std::FILE* progress_stream, std::FILE* watched) {
  const std::int64_t total = static_cast<std::int64_t>(opts.c3_axis.count) * opts.c5_axis.count;
  // Members of this shard, in grid order: the k-th is shard_index + k * shard_count.
  const std::int64_t count =
      opts.shard_index < total
          ? (total - opts.shard_index + opts.shard_count - 1) / opts.shard_count
          : 0;
  auto member = [&](std::int64_t k) { return opts.shard_index + k * opts.shard_count; };
  if (count == 0) {
    return {};
  }
  jobs = static_cast<int>(std::min<std::int64_t>(jobs, count));

  // NOTE: the solver's state is program-wide and its routines are not reentrant, by design. Each
  // worker is therefore a separate process with its own copy of that state: the code that runs a
  // member is the single-threaded code of a single run, untouched. Results travel back as fixed
  // records and are put back into grid order here, so the table does not depend on how many
  // workers there are or which finishes first.
  std::fflush(nullptr);  // nothing buffered may be written twice by a child
  // A worker that dies must show up as a failed read, not kill us through SIGPIPE on a write.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);

  std::vector<worker> workers(static_cast<std::size_t>(jobs));
  std::string error;
  const pid_t parent = ::getpid();
  for (auto& w : workers) {
    int task[2];
    int result[2];
    if (::pipe(task) != 0) {
      error = std::string("cannot start a worker: ") + std::strerror(errno);
      break;
    }
    if (::pipe(result) != 0) {
      error = std::string("cannot start a worker: ") + std::strerror(errno);
      ::close(task[0]);
      ::close(task[1]);
      break;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
      error = std::string("cannot start a worker: ") + std::strerror(errno);
      for (const int fd : {task[0], task[1], result[0], result[1]}) {
        ::close(fd);
      }
      break;
    }
    if (pid == 0) {
      // The child keeps only its own two pipe ends: holding another worker's task pipe open
      // would keep that worker from ever seeing the end of its tasks.
      for (const auto& other : workers) {
        if (other.pid > 0) {
          ::close(other.task_fd);
          ::close(other.result_fd);
        }
      }
      ::close(task[1]);
      ::close(result[0]);
      ::sigaction(SIGPIPE, &previous, nullptr);
      // NOTE: however the parent ends (a signal it handles, SIGKILL, a crash), its workers end
      // with it rather than run on at full speed for nobody.
      if (!follow_parent(parent)) {
        ::_exit(1);
      }
      worker_main(task[0], result[1], opts);
    }
    ::close(task[0]);
    ::close(result[1]);
    w = {pid, task[1], result[0], 0};
  }

  std::int64_t next_task = 0;
  std::int64_t next_emit = 0;  // shard position of the next row to emit
  std::map<std::int64_t, atlas_result> waiting;
  progress_line progress(progress_stream, "members", static_cast<long long>(count));

  auto dispatch = [&](worker& w) {
    while (error.empty() && w.outstanding < depth && next_task < count) {
      const std::int64_t index = member(next_task);
      if (!write_full(w.task_fd, &index, sizeof index)) {
        error = "a worker process stopped unexpectedly";
        return;
      }
      ++next_task;
      ++w.outstanding;
    }
    if (next_task == count && w.task_fd >= 0) {
      ::close(w.task_fd);  // no more work: the worker ends once it has answered
      w.task_fd = -1;
    }
  };

  std::size_t live = 0;
  for (auto& w : workers) {
    if (w.pid > 0) {
      ++live;
    }
  }
  if (live == 0 && error.empty()) {
    error = "cannot start a worker";
  }
  for (auto& w : workers) {
    if (w.pid > 0) {
      dispatch(w);
    }
  }

  std::vector<pollfd> fds;
  while (error.empty() && next_emit < count) {
    fds.clear();
    for (const auto& w : workers) {
      if (w.pid > 0 && w.result_fd >= 0) {
        fds.push_back({w.result_fd, POLLIN, 0});
      }
    }
    if (fds.empty()) {
      error = "a worker process stopped unexpectedly";
      break;
    }
    // NOTE: the output is watched beside the workers: a reader that leaves while long members
    // are running ends the run now, not after the next row (which could be minutes away).
    const int watched_fd = watched != nullptr ? ::fileno(watched) : -1;
    if (watched_fd >= 0) {
      fds.push_back({watched_fd, 0, 0});
    }
    if (stop_signal != 0) {
      error = stopped_message();
      break;
    }
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) {
        continue;  // a stop request is seen at the top of the loop
      }
      error = std::string("poll failed: ") + std::strerror(errno);
      break;
    }
    for (const auto& p : fds) {
      if (p.revents == 0 || !error.empty()) {
        continue;
      }
      if (p.fd == watched_fd) {
        if (reader_has_gone(watched)) {
          error = "cannot write standard output";
        }
        continue;
      }
      worker* w = nullptr;
      for (auto& candidate : workers) {
        if (candidate.result_fd == p.fd) {
          w = &candidate;
        }
      }
      atlas_result result;
      if (!read_full(w->result_fd, &result, sizeof result)) {
        ::close(w->result_fd);
        w->result_fd = -1;
        if (w->outstanding > 0) {
          error = "a worker process stopped unexpectedly";
        }
        continue;
      }
      --w->outstanding;
      if (result.pictures_failed != 0 && result.picture_error[0] != '\0') {
        error = std::string(result.picture_error,
                            ::strnlen(result.picture_error, sizeof result.picture_error));
        break;
      }
      waiting.emplace(result.index, result);
      dispatch(*w);
    }
    // Emit every row whose turn has come.
    while (error.empty() && next_emit < count) {
      const auto found = waiting.find(member(next_emit));
      if (found == waiting.end()) {
        break;
      }
      if (!emit(found->second)) {
        error = "cannot write standard output";
        break;
      }
      waiting.erase(found);
      ++next_emit;
      progress.update(static_cast<long long>(next_emit));
    }
  }

  // Shut down: closing the task pipes ends the workers; on an error they are stopped outright.
  for (auto& w : workers) {
    if (w.task_fd >= 0) {
      ::close(w.task_fd);
    }
    if (w.result_fd >= 0) {
      ::close(w.result_fd);
    }
    if (w.pid > 0) {
      if (!error.empty()) {
        ::kill(w.pid, SIGTERM);
      }
      int status = 0;
      while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
      }
      if (error.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        error = "a worker process failed";
      }
    }
  }
  ::sigaction(SIGPIPE, &previous, nullptr);
  return error;
}

int run_atlas(const options& opts, std::FILE* out, std::FILE* err) {
  const bool table = !opts.quiet;
  // Whether the workers will be able to draw, asked in a child of its own: this process must not
  // hold a context when it forks them.
  if (opts.thumbnails_dir) {
    if (const std::string error = probe_canvas_in_child(); !error.empty()) {
      std::fprintf(err, "quellform-flow: %s\n", error.c_str());
      return exit_failed;
    }
  }
  bool pictures_failed = false;
  if (table) {
    std::fputs((atlas_made_by(opts) + "\n" + atlas_header(opts.normalized) + "\n").c_str(), out);
    std::fflush(out);
  }
  atlas_grid grid;
  if (opts.plot_path) {
    grid = atlas_grid(opts.c3_axis, opts.c5_axis, opts.steps, opts.normalized, opts.round_below);
    grid.until_round = opts.normalized && opts.until_round;
  }
  const int jobs = opts.jobs > 0 ? opts.jobs : available_cores();
  int output_errno = 0;  // why a row could not be written
  const std::string error = run_atlas_members(
      opts, jobs,
      [&](const atlas_result& result) {
        if (opts.plot_path) {
          grid.set(result);
        }
        pictures_failed = pictures_failed || result.pictures_failed != 0;
        if (table) {
          const std::string row =
              atlas_row(atlas_member(opts, result.index), result, opts.normalized) + "\n";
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
  int status = exit_ok;
  const bool reader_left = reader_has_gone(out);
  if (stop_signal != 0) {
    std::fprintf(err, "quellform-flow: %s\n", stopped_message().c_str());
    return stopped_status();
  }
  if (!error.empty()) {
    // A reader that stopped reading (`| head`) asked for no more rows: no message for that.
    if (error != "cannot write standard output") {
      std::fprintf(err, "quellform-flow: %s\n", error.c_str());
    } else if (!reader_left) {
      std::fprintf(err, "quellform-flow: %s\n", standard_output_message(output_errno).c_str());
    }
    status = exit_failed;
  } else if (opts.plot_path) {
    if (const std::string plot_error = write_atlas_plot(*opts.plot_path, grid);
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
