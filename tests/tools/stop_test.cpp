// Runs stopped by real signals sent to the real tool: an atlas and a movie asked to stop by
// SIGINT, SIGTERM or SIGHUP end at once with the shell's status for the signal and one line,
// leave no temporary, no ffmpeg and no worker behind; an atlas killed outright (SIGKILL, which no
// program can handle) still leaves no worker running.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "output/temporary_file.h"
#include "tests/tools/tool_runner.h"

extern char** environ;

namespace qf {
namespace {

using test::scratch_dir;

// The tool started with `args`, standard output and standard error into files, and every signal
// at its default (whatever the test runner ignores).
pid_t start_tool(const std::vector<std::string>& args, const std::string& out,
                 const std::string& err, bool own_group = false) {
  std::vector<std::string> text{test::tool_path()};
  text.insert(text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(text.size() + 1);
  for (auto& t : text) {
    argv.push_back(t.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all;
  sigfillset(&all);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (own_group) {
    // A process group of its own, as a shell gives a command: Ctrl-C signals the whole group.
    posix_spawnattr_setpgroup(&attributes, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attributes, flags);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, argv[0], &files, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  return failed == 0 ? pid : -1;
}

// The children of `pid` (its workers, its ffmpeg), as the kernel lists them.
std::vector<pid_t> children_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> found;
  pid_t child = 0;
  while (in >> child) {
    found.push_back(child);
  }
  return found;
}

// A process that still runs: it exists and is not a zombie waiting to be reaped.
bool running(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) {
    return false;
  }
  const auto after_name = stat.rfind(')');
  return after_name != std::string::npos && after_name + 2 < stat.size() &&
         stat[after_name + 2] != 'Z' && stat[after_name + 2] != 'X';
}

// Waits up to `seconds` for `condition`.
template <typename Condition>
bool within(double seconds, Condition condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

// Waits up to `seconds` for `pid` to end; its wait status, or -1 if it is still running (then it
// is killed).
int wait_for(pid_t pid, double seconds) {
  int status = 0;
  if (within(seconds, [&] { return ::waitpid(pid, &status, WNOHANG) == pid; })) {
    return status;
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

std::size_t file_size(const std::string& path) {
  return test::read_file(path).size();
}

// An atlas on three workers whose members each run for seconds (the normalized flow does not
// break down, so every member runs its 100,000 commands): a worker that outlives its parent is
// seen running.
const std::vector<std::string> long_atlas = {"--atlas",      "0:0.5:6,0:0.2:3", "--steps", "100000",
                                             "--normalized", "--jobs",          "3"};

// How the signal is sent: to the tool alone (kill PID), or to its whole process group, workers
// and ffmpeg included, as Ctrl-C in a terminal sends SIGINT.
struct sent_case {
  int signal_number;
  const char* name;
  bool to_group;
};
const sent_case sent_cases[] = {{SIGINT, "SIGINT", false},
                                {SIGTERM, "SIGTERM", false},
                                {SIGHUP, "SIGHUP", false},
                                {SIGINT, "SIGINT", true},
                                {SIGTERM, "SIGTERM", true}};

void send(pid_t tool, const sent_case& c) {
  ::kill(c.to_group ? -tool : tool, c.signal_number);
}

// A long atlas on three workers, stopped while its members run.
TEST(StopSignals, AnAtlasStopsAtOnceWithItsWorkers) {
  for (const auto& c : sent_cases) {
    SCOPED_TRACE(std::string(c.name) + (c.to_group ? " to the process group" : " to the tool"));
    scratch_dir dir;
    const pid_t tool =
        start_tool(long_atlas, dir.file("atlas.csv"), dir.file("err.txt"), c.to_group);
    ASSERT_GT(tool, 0);
    std::vector<pid_t> workers;
    ASSERT_TRUE(within(10, [&] {
      workers = children_of(tool);
      return workers.size() == 3 && file_size(dir.file("atlas.csv")) > 0;
    })) << "the atlas did not start its three workers and its table";
    send(tool, c);
    const int status = wait_for(tool, 5);
    ASSERT_NE(status, -1) << "still running 5 s after " << c.name;
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal_number);
    EXPECT_EQ(test::read_file(dir.file("err.txt")),
              std::string("quellform-flow: stopped by ") + c.name + "\n");
    for (const pid_t w : workers) {
      EXPECT_FALSE(running(w)) << "worker " << w << " runs on after its atlas stopped";
    }
    // What was written is whole rows.
    const std::string table = test::read_file(dir.file("atlas.csv"));
    EXPECT_TRUE(table.ends_with("\n")) << "a row was cut short";
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"atlas.csv", "err.txt"}));
  }
}

// Ctrl-C while the workers draw thumbnails: the signal reaches every worker of the process group,
// and none may die in the middle of a picture and leave its temporary. The workers leave the
// stop to the parent, which stops them with SIGTERM, held off while a picture is written.
TEST(StopSignals, AnAtlasStoppedWhileDrawingLeavesOnlyWholePictures) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    scratch_dir dir;
    const std::string pictures = dir.file("thumbnails");
    const pid_t tool = start_tool({"--atlas", "0:0.5:41,0:0.2:21", "--steps", "1", "--jobs", "3",
                                   "--thumbnails", pictures, "--size", "2000x2000"},
                                  dir.file("atlas.csv"), dir.file("err.txt"), true);
    ASSERT_GT(tool, 0);
    ASSERT_TRUE(within(20, [&] {
      std::error_code ignored;
      return std::filesystem::exists(pictures) &&
             std::distance(std::filesystem::directory_iterator(pictures, ignored),
                           std::filesystem::directory_iterator()) > 4 + 3 * attempt;
    })) << "the atlas drew no thumbnails";
    const std::vector<pid_t> workers = children_of(tool);
    ::kill(-tool, SIGINT);
    const int status = wait_for(tool, 10);
    ASSERT_NE(status, -1) << "still running 10 s after SIGINT";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_EQ(test::read_file(dir.file("err.txt")), "quellform-flow: stopped by SIGINT\n");
    for (const pid_t w : workers) {
      EXPECT_TRUE(within(2, [&] { return !running(w); })) << "worker " << w << " runs on";
    }
    for (const auto& entry : std::filesystem::directory_iterator(pictures)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name.starts_with("member-") &&
                  (name.ends_with("-start.png") || name.ends_with("-end.png")))
          << "left behind: " << name;
    }
  }
}

// The long atlas started, its table and its errors into atlas.csv and err.txt of `dir`, and
// waited for until its three workers run: the tool's pid, and the workers' in `workers`; -1 if
// they were not all there within 10 s.
pid_t start_long_atlas(const scratch_dir& dir, std::vector<pid_t>& workers) {
  const pid_t tool = start_tool(long_atlas, dir.file("atlas.csv"), dir.file("err.txt"));
  if (tool <= 0) {
    return -1;
  }
  const bool started = within(10, [&] {
    workers = children_of(tool);
    return workers.size() == 3;
  });
  if (!started) {
    ::kill(tool, SIGKILL);
    wait_for(tool, 5);
    return -1;
  }
  return tool;
}

// SIGKILL cannot be handled: the workers learn of their parent's end from the parent-death
// signal and stop on their own.
TEST(StopSignals, AnAtlasKilledOutrightLeavesNoWorkerRunning) {
  scratch_dir dir;
  std::vector<pid_t> workers;
  const pid_t tool = start_long_atlas(dir, workers);
  ASSERT_GT(tool, 0) << "the atlas did not start its three workers";
  ::kill(tool, SIGKILL);
  ASSERT_NE(wait_for(tool, 5), -1);
  for (const pid_t w : workers) {
    EXPECT_TRUE(within(2, [&] { return !running(w); }))
        << "worker " << w << " still runs 2 s after its atlas was killed";
    if (running(w)) {
      ::kill(w, SIGKILL);
    }
  }
}

// A worker killed from outside (the kernel's out-of-memory killer, a failed assertion) ends the
// atlas with status 1 and a message that says how the worker ended; the other workers do not run
// on.
TEST(StopSignals, AWorkerKilledFromOutsideIsNamedWithItsSignal) {
  for (const auto& [signal_number, name] :
       {std::pair{SIGKILL, "SIGKILL"}, std::pair{SIGABRT, "SIGABRT"}}) {
    SCOPED_TRACE(name);
    scratch_dir dir;
    std::vector<pid_t> workers;
    const pid_t tool = start_long_atlas(dir, workers);
    ASSERT_GT(tool, 0) << "the atlas did not start its three workers";
    ::kill(workers[1], signal_number);
    const int status = wait_for(tool, 10);
    ASSERT_NE(status, -1) << "still running 10 s after a worker was killed";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(test::read_file(dir.file("err.txt")),
              "quellform-flow: a worker process stopped unexpectedly (ended by signal " +
                  std::to_string(signal_number) + ", " + name + ")\n");
    for (const pid_t w : workers) {
      EXPECT_TRUE(within(2, [&] { return !running(w); })) << "worker " << w << " runs on";
    }
  }
}

// A movie of a long run, stopped while ffmpeg encodes it: neither the movie nor its temporary is
// left, ffmpeg is gone, and the state file asked for is not written for a run that did not end.
TEST(StopSignals, AMovieStopsWithoutItsTemporaryOrItsFfmpeg) {
  for (const auto& c : sent_cases) {
    SCOPED_TRACE(std::string(c.name) + (c.to_group ? " to the process group" : " to the tool"));
    scratch_dir dir;
    const pid_t tool =
        start_tool({"--c3", "0.3", "--c5", "0.1", "--steps", "100000", "--quiet", "--size", "64x64",
                    "--movie", dir.file("out.mp4"), "--state", dir.file("state.json")},
                   dir.file("out.txt"), dir.file("err.txt"), c.to_group);
    ASSERT_GT(tool, 0);
    std::vector<pid_t> ffmpeg;
    ASSERT_TRUE(within(10, [&] {
      ffmpeg = children_of(tool);
      bool temporary = false;
      for (const auto& name : dir.entries()) {
        temporary =
            temporary || name.starts_with("out.mp4" + std::string(output::temporary_marker));
      }
      return !ffmpeg.empty() && temporary;
    })) << "the movie did not start";
    send(tool, c);
    const int status = wait_for(tool, 5);
    ASSERT_NE(status, -1) << "still running 5 s after " << c.name;
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal_number);
    EXPECT_EQ(test::read_file(dir.file("err.txt")),
              std::string("quellform-flow: stopped by ") + c.name + "\n");
    for (const pid_t f : ffmpeg) {
      EXPECT_FALSE(running(f)) << "ffmpeg " << f << " runs on after the movie stopped";
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"err.txt", "out.txt"}));
  }
}

// A 3-sphere's run, which ends only by itself, stopped while it flows: the signal's status and
// line, and no state file for the run that did not end.
TEST(StopSignals, AThreeSphereRunStopsAtOnceWithoutAState) {
  for (const auto& c : sent_cases) {
    SCOPED_TRACE(std::string(c.name) + (c.to_group ? " to the process group" : " to the tool"));
    scratch_dir dir;
    // c3 = 0.2 rounds, and at 1,601 points takes half a minute to its end.
    const pid_t tool = start_tool(
        {"--dimension", "3", "--c3", "0.2", "--grid", "1601", "--state", dir.file("state.json")},
        dir.file("table.csv"), dir.file("err.txt"), c.to_group);
    ASSERT_GT(tool, 0);
    ASSERT_TRUE(within(10, [&] { return file_size(dir.file("table.csv")) > 0; }));
    send(tool, c);
    const int status = wait_for(tool, 5);
    ASSERT_NE(status, -1) << "still running 5 s after " << c.name;
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal_number);
    EXPECT_EQ(test::read_file(dir.file("err.txt")),
              std::string("quellform-flow: stopped by ") + c.name + "\n");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"err.txt", "table.csv"}));
  }
}

}  // namespace
}  // namespace qf
