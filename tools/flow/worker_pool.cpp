#include "tools/flow/worker_pool.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "output/posix.h"
#include "tools/flow/files.h"
#include "tools/flow/progress.h"
#include "tools/flow/stop.h"

namespace qf::flow {

namespace {

// Records are small enough for the pipe to carry each in one piece.
static_assert(sizeof(atlas_result) <= PIPE_BUF);

// Tasks kept in flight per worker: one running, one waiting, so a worker never idles while the
// parent is busy handing on results.
constexpr int depth = 2;

const char* const worker_stopped = "a worker process stopped unexpectedly";
const char* const worker_out_of_memory = "a worker process ran out of memory";
// The exit status of a worker whose member could not get the memory it needed.
constexpr int out_of_memory_status = 3;
// What a worker stopped after an error is given to end on SIGTERM before it is killed: one that
// blocks or ignores the signal for good must not keep the run from ending, while one that holds
// it off to finish the picture it is writing (stop.h) gets time for the largest picture.
constexpr int grace_milliseconds = 30'000;

// One worker process and its pipes, as the parent sees them.
struct worker {
  pid_t pid = -1;
  int task_fd = -1;    // the parent writes grid indices here
  int result_fd = -1;  // the parent reads atlas_result records here
  int outstanding = 0;
  bool lost = false;  // it went away with tasks in flight: its end is the run's error
};

// A run of the pool: the workers, the tasks handed out, the results waiting for their turn.
struct pool_run {
  pool_run(const pool_tasks& all, int jobs) : tasks(all), workers(static_cast<std::size_t>(jobs)) {}
  const pool_tasks& tasks;
  std::vector<worker> workers;
  std::string error;
  std::int64_t next_task = 0;                    // the next task to hand out
  std::int64_t next_emit = 0;                    // the task whose result is handed on next
  std::map<std::int64_t, atlas_result> waiting;  // by grid index
  struct sigaction sigpipe_before {};
};

// The worker's life: read a grid index, run it, send the result back; end when the task pipe
// closes.
[[noreturn]] void worker_main(int task_fd, int result_fd, const member_work& work) {
  std::int64_t index = 0;
  while (output::read_all(task_fd, &index, sizeof index) == 0) {
    atlas_result result;
    // NOTE: the exception must not escape: past the fork it would unwind into the parent's own
    // frames (and std::terminate's abort would say nothing useful). The status tells the parent.
    try {
      result = work(index);
    } catch (const std::bad_alloc&) {
      ::_exit(out_of_memory_status);
    } catch (...) {
      ::_exit(1);
    }
    result.index = index;
    if (output::write_all(result_fd, &result, sizeof result) != 0) {
      ::_exit(1);
    }
  }
  ::_exit(0);
}

// Forks one worker into `w`; false (run.error set) when it could not be started.
bool start_worker(pool_run& run, worker& w, const member_work& work) {
  int task[2];
  int result[2];
  if (::pipe(task) != 0) {
    run.error = std::string("cannot start a worker: ") + std::strerror(errno);
    return false;
  }
  if (::pipe(result) != 0) {
    run.error = std::string("cannot start a worker: ") + std::strerror(errno);
    ::close(task[0]);
    ::close(task[1]);
    return false;
  }
  const pid_t parent = ::getpid();
  // NOTE: a child starts with its parent's handlers, which only note a stop: a SIGTERM from the
  // parent stopping the run (or the parent-death signal) that reached the new worker before it
  // took its own dispositions would be noted and forgotten, and the worker would run its member
  // to the end (seen: a stop waited for a whole member). So the stop signals are held back
  // across the fork; the child takes its dispositions, then lets in what came meanwhile.
  const sigset_t before = hold_stop_signals();
  const pid_t pid = ::fork();
  if (pid != 0) {
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
  }
  if (pid < 0) {
    run.error = std::string("cannot start a worker: ") + std::strerror(errno);
    for (const int fd : {task[0], task[1], result[0], result[1]}) {
      ::close(fd);
    }
    return false;
  }
  if (pid == 0) {
    // The child keeps only its own two pipe ends: holding another worker's task pipe open would
    // keep that worker from ever seeing the end of its tasks.
    for (const auto& other : run.workers) {
      if (other.pid > 0) {
        ::close(other.task_fd);
        ::close(other.result_fd);
      }
    }
    ::close(task[1]);
    ::close(result[0]);
    ::sigaction(SIGPIPE, &run.sigpipe_before, nullptr);
    // NOTE: however the parent ends (a signal it handles, SIGKILL, a crash), its workers end
    // with it rather than run on at full speed for nobody.
    const bool parent_alive = follow_parent(parent);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    if (!parent_alive) {
      ::_exit(1);
    }
    worker_main(task[0], result[1], work);
  }
  ::close(task[0]);
  ::close(result[1]);
  w = {pid, task[1], result[0], 0};
  return true;
}

// Hands `w` tasks until it has `depth` in flight; closes its task pipe when none are left (the
// worker then ends once it has answered).
void dispatch(pool_run& run, worker& w) {
  while (run.error.empty() && w.outstanding < depth && run.next_task < run.tasks.count) {
    const std::int64_t index = run.tasks.index_of(run.next_task);
    if (output::write_all(w.task_fd, &index, sizeof index) != 0) {
      run.error = worker_stopped;
      w.lost = true;
      return;
    }
    ++run.next_task;
    ++w.outstanding;
  }
  if (run.next_task == run.tasks.count && w.task_fd >= 0) {
    ::close(w.task_fd);
    w.task_fd = -1;
  }
}

// Takes the result `w` has ready, or notes that it closed its end.
void receive(pool_run& run, worker& w) {
  atlas_result result;
  if (output::read_all(w.result_fd, &result, sizeof result) != 0) {
    ::close(w.result_fd);
    w.result_fd = -1;
    if (w.outstanding > 0) {
      run.error = worker_stopped;
      w.lost = true;
    }
    return;
  }
  --w.outstanding;
  if (result.pictures_failed != 0 && result.picture_error[0] != '\0') {
    run.error = std::string(result.picture_error,
                            ::strnlen(result.picture_error, sizeof result.picture_error));
    return;
  }
  run.waiting.emplace(result.index, result);
  dispatch(run, w);
}

// Waits until a worker has a result (or the watched output's reader leaves) and takes what came.
void poll_once(pool_run& run, std::FILE* watched) {
  std::vector<pollfd> fds;
  for (const auto& w : run.workers) {
    if (w.pid > 0 && w.result_fd >= 0) {
      fds.push_back({w.result_fd, POLLIN, 0});
    }
  }
  if (fds.empty()) {
    run.error = worker_stopped;
    return;
  }
  // NOTE: the output is watched beside the workers: a reader that leaves while long members are
  // running ends the run now, not after the next result (which could be minutes away).
  const int watched_fd = watched != nullptr ? ::fileno(watched) : -1;
  if (watched_fd >= 0) {
    fds.push_back({watched_fd, 0, 0});
  }
  // NOTE: a stop signal that came between the caller's look at stop_signal and the wait would
  // leave the wait to end with the next result, seconds or minutes later. So the stop signals are
  // held back from the look until the wait begins: ppoll lets them in atomically as it starts, and
  // one that was already held ends it at once.
  const sigset_t before = hold_stop_signals();
  const int polled = stop_signal != 0 ? 0 : ::ppoll(fds.data(), fds.size(), nullptr, &before);
  const int poll_errno = errno;
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  if (polled <= 0) {
    if (polled < 0 && poll_errno != EINTR) {
      run.error = std::string("poll failed: ") + std::strerror(poll_errno);
    }
    return;  // a stop request that came before or during the wait is seen by the caller's loop
  }
  for (const auto& p : fds) {
    if (p.revents == 0 || !run.error.empty()) {
      continue;
    }
    if (p.fd == watched_fd) {
      if (reader_has_gone(watched)) {
        run.error = "cannot write standard output";
      }
      continue;
    }
    const auto w =
        std::find_if(run.workers.begin(), run.workers.end(),
                     [&](const worker& candidate) { return candidate.result_fd == p.fd; });
    receive(run, *w);
    if (!run.error.empty()) {
      break;
    }
  }
}

// Hands on every result whose turn has come.
void emit_ready(pool_run& run, const std::function<bool(const atlas_result&)>& emit,
                progress_line& progress) {
  while (run.error.empty() && run.next_emit < run.tasks.count) {
    const auto found = run.waiting.find(run.tasks.index_of(run.next_emit));
    if (found == run.waiting.end()) {
      return;
    }
    if (!emit(found->second)) {
      run.error = "cannot write standard output";
      return;
    }
    run.waiting.erase(found);
    ++run.next_emit;
    progress.update(static_cast<long long>(run.next_emit));
  }
}

// How a worker that went away ended, for the message: its signal (a crash, or a kill from outside
// such as the kernel's out-of-memory killer or a cluster's time limit) or its exit status.
std::string how_it_ended(int status) {
  if (WIFSIGNALED(status)) {
    const int signal_number = WTERMSIG(status);
    const char* name = ::sigabbrev_np(signal_number);
    return " (ended by signal " + std::to_string(signal_number) +
           (name != nullptr ? std::string(", SIG") + name : std::string()) + ")";
  }
  if (WIFEXITED(status)) {
    return " (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
  }
  return "";
}

// Closing the task pipes ends the workers; after an error they are stopped outright: SIGTERM to
// all of them, and SIGKILL to those still there when the grace is over. Every worker is waited
// for; one that did not end well is an error of its own.
void stop_workers(pool_run& run) {
  for (auto& w : run.workers) {
    if (w.task_fd >= 0) {
      ::close(w.task_fd);
    }
    if (w.result_fd >= 0) {
      ::close(w.result_fd);
    }
    if (w.pid > 0 && !run.error.empty()) {
      ::kill(w.pid, SIGTERM);
    }
  }
  int waited = 0;
  for (auto& w : run.workers) {
    if (w.pid <= 0) {
      continue;
    }
    int status = 0;
    if (!run.error.empty()) {
      pid_t ended = 0;
      while ((ended = ::waitpid(w.pid, &status, WNOHANG)) == 0 || (ended < 0 && errno == EINTR)) {
        if (waited >= grace_milliseconds) {
          ::kill(w.pid, SIGKILL);
          output::wait_for_child(w.pid, status);
          break;
        }
        ::usleep(10'000);
        waited += 10;
      }
    } else {
      output::wait_for_child(w.pid, status);
    }
    const bool out_of_memory = WIFEXITED(status) && WEXITSTATUS(status) == out_of_memory_status;
    if (out_of_memory && (run.error.empty() || run.error == worker_stopped)) {
      run.error = worker_out_of_memory;
    } else if (w.lost && run.error == worker_stopped) {
      run.error += how_it_ended(status);
    } else if (run.error.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
      run.error = "a worker process failed";
    }
  }
}

}  // namespace

std::string run_worker_pool(const pool_tasks& tasks, int jobs, const member_work& work,
                            const std::function<bool(const atlas_result&)>& emit,
                            std::FILE* progress_stream, std::FILE* watched) {
  if (tasks.count == 0) {
    return {};
  }
  jobs = static_cast<int>(std::min<std::int64_t>(jobs, tasks.count));
  pool_run run(tasks, jobs);
  std::fflush(nullptr);  // nothing buffered may be written twice by a child
  // A worker that dies must show up as a failed read, not kill us through SIGPIPE on a write.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &run.sigpipe_before);

  for (auto& w : run.workers) {
    if (!start_worker(run, w, work)) {
      break;
    }
  }
  progress_line progress(progress_stream, "members", static_cast<long long>(tasks.count));
  const bool any_started = std::any_of(run.workers.begin(), run.workers.end(),
                                       [](const worker& w) { return w.pid > 0; });
  if (!any_started && run.error.empty()) {
    run.error = "cannot start a worker";
  }
  for (auto& w : run.workers) {
    if (w.pid > 0) {
      dispatch(run, w);
    }
  }
  while (run.error.empty() && run.next_emit < tasks.count) {
    if (stop_signal != 0) {
      run.error = stopped_message();
      break;
    }
    poll_once(run, watched);
    emit_ready(run, emit, progress);
  }
  stop_workers(run);
  ::sigaction(SIGPIPE, &run.sigpipe_before, nullptr);
  return run.error;
}

}  // namespace qf::flow
