// Outputs of quellform-flow whose other end stops: an ffmpeg that dies, a reader that stops
// reading. Each must end the run promptly, with a message (or, for a reader that left, quietly)
// and status 1, and leave no movie and no temporary behind.
#include <cairo.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/output_checks.h"
#include "tests/tools/tool_runner.h"

namespace qf {
namespace {

using test::joined;
using test::message_lines;
using test::run_tool;
using test::scratch_dir;
using test::split_lines;
using test::tool_result;

// ---- ffmpeg killed ----------------------------------------------------------------------------

// A stand-in ffmpeg on PATH: `body` runs with $out set to the file it was asked to write.
class fake_ffmpeg {
 public:
  explicit fake_ffmpeg(const std::string& body) {
    std::filesystem::create_directory(bin_.file("bin"));
    const std::string path = bin_.file("bin/ffmpeg");
    FILE* script = std::fopen(path.c_str(), "w");
    std::fprintf(script, "#!/bin/sh\nfor a; do out=$a; done\nout=${out#file:}\n%s\n", body.c_str());
    std::fclose(script);
    ::chmod(path.c_str(), 0755);
    const char* old = std::getenv("PATH");
    old_path_ = old != nullptr ? old : "";
    ::setenv("PATH", (bin_.file("bin") + ":" + old_path_).c_str(), 1);
  }
  ~fake_ffmpeg() { ::setenv("PATH", old_path_.c_str(), 1); }
  fake_ffmpeg(const fake_ffmpeg&) = delete;
  fake_ffmpeg& operator=(const fake_ffmpeg&) = delete;
  std::string file(const std::string& name) const { return bin_.file(name); }

 private:
  scratch_dir bin_;
  std::string old_path_;
};

TEST(StoppedOutput, FfmpegKilledIsStatusOneWithItsMessageAndNoMovie) {
  struct kill_case {
    const char* name;
    const char* body;
    bool killed_by_test;  // the body writes its pid to PIDFILE and waits to be killed
  };
  const std::vector<kill_case> cases = {
      {"while the frames arrive", "head -c 30000 >\"$out\"\nkill -KILL $$", false},
      {"after the last frame", "cat >\"$out\"\nkill -KILL $$", false},
      {"from outside",
       "echo $$ >\"$PIDFILE.part\" && mv \"$PIDFILE.part\" \"$PIDFILE\"\n"
       "cat >\"$out\"\nsleep 600",
       true},
  };
  for (const kill_case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_ffmpeg ffmpeg(c.body);
    const std::string pidfile = ffmpeg.file("pid");
    ::setenv("PIDFILE", pidfile.c_str(), 1);
    std::thread killer;
    if (c.killed_by_test) {
      // Kills the stand-in once it runs; it never ends by itself, so the kill is what ends it.
      killer = std::thread([&] {
        for (int tries = 0; tries < 60000 && !test::file_exists(pidfile); ++tries) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const std::string pid = test::read_file(pidfile);
        if (!pid.empty()) {
          ::kill(static_cast<pid_t>(std::stol(pid)), SIGKILL);
        }
      });
    }
    scratch_dir dir;
    const tool_result result =
        run_tool({"--steps", "400", "--quiet", "--size", "64x64", "--movie", dir.file("m.mp4")});
    if (killer.joinable()) {
      killer.join();
    }
    ::unsetenv("PIDFILE");
    EXPECT_EQ(result.status, 1) << result.err;
    const auto lines = message_lines(result);
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_NE(lines[0].find("'" + dir.file("m.mp4") + "'"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("ffmpeg was ended by signal 9"), std::string::npos) << lines[0];
    EXPECT_TRUE(dir.entries().empty()) << "no movie, no temporary: " << joined(dir.entries());
  }
}

// ---- ffmpeg watched ---------------------------------------------------------------------------

// The stall limit of the run, shortened for a test through the tool's environment variable.
class stall_limit {
 public:
  explicit stall_limit(const char* seconds) {
    ::setenv("QUELLFORM_FFMPEG_STALL_SECONDS", seconds, 1);
  }
  ~stall_limit() { ::unsetenv("QUELLFORM_FFMPEG_STALL_SECONDS"); }
  stall_limit(const stall_limit&) = delete;
  stall_limit& operator=(const stall_limit&) = delete;
};

TEST(StoppedOutput, AnFfmpegThatWritesNothingOrStallsFailsTheRunAndIsStopped) {
  const stall_limit limit("2");
  struct stall_case {
    const char* name;
    const char* body;
    const char* reason;  // part of the one message
  };
  const std::vector<stall_case> cases = {
      {"reads everything, writes nothing, exits 0", "cat >/dev/null\nexit 0",
       "ffmpeg ended without writing the movie"},
      {"never reads", "echo $$ >\"$PIDFILE\"\nexec sleep 600", "took no frame for 2 s"},
      {"reads everything, never ends", "echo $$ >\"$PIDFILE\"\ncat >\"$out\"\nexec sleep 600",
       "did not end within 2 s"},
  };
  for (const stall_case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_ffmpeg ffmpeg(c.body);
    const std::string pidfile = ffmpeg.file("pid");
    ::setenv("PIDFILE", pidfile.c_str(), 1);
    scratch_dir dir;
    // Large frames, so that one never reading fills the pipe at once.
    const tool_result result =
        run_tool({"--steps", "200", "--quiet", "--size", "320x240", "--movie", dir.file("m.mp4")});
    ::unsetenv("PIDFILE");
    EXPECT_EQ(result.status, 1) << result.err;
    const auto lines = message_lines(result);
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
    EXPECT_TRUE(dir.entries().empty()) << "no movie, no temporary: " << joined(dir.entries());
    const std::string pid = test::read_file(pidfile);
    if (!pid.empty()) {
      EXPECT_NE(::kill(static_cast<pid_t>(std::stol(pid)), 0), 0) << "the stand-in still runs";
    }
  }
  // The variable itself is checked before anything runs.
  const stall_limit bad("0");
  const tool_result refused = run_tool({"--steps", "1"});
  EXPECT_EQ(refused.status, 2) << refused.err;
  EXPECT_EQ(refused.out, "");
}

TEST(StoppedOutput, FfmpegNeverOutlivesAToolThatWasKilled) {
  fake_ffmpeg ffmpeg(
      "echo $$ >\"$PIDFILE.part\" && mv \"$PIDFILE.part\" \"$PIDFILE\"\n"
      "exec sleep 600");
  const std::string pidfile = ffmpeg.file("pid");
  scratch_dir dir;
  // The tool killed outright (no chance to stop its child), then: is the stand-in gone?
  const char* script =
      "pidfile=$1; shift\n"
      "\"$@\" & tool=$!\n"
      "i=0; while [ ! -s \"$pidfile\" ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done\n"
      "kill -KILL $tool; wait $tool\n"
      "i=0; while kill -0 \"$(cat \"$pidfile\")\" 2>/dev/null; do\n"
      "  [ $i -ge 500 ] && { kill -KILL \"$(cat \"$pidfile\")\"; exit 3; }; sleep 0.01; "
      "i=$((i+1))\n"
      "done\n"
      "exit 0\n";
  ::setenv("PIDFILE", pidfile.c_str(), 1);
  const tool_result result =
      test::run_command({"sh", "-c", script, "sh", pidfile, test::tool_path(), "--steps", "100000",
                         "--quiet", "--size", "320x240", "--movie", dir.file("m.mp4")});
  ::unsetenv("PIDFILE");
  ASSERT_TRUE(test::file_exists(pidfile)) << "the stand-in never started";
  EXPECT_EQ(result.status, 0) << "the stand-in outlived the tool by 5 s: " << result.err;
}

TEST(StoppedOutput, AMovieIntoANamedPipeThatNobodyReadsIsRefusedAtOnce) {
  fake_ffmpeg ffmpeg("cat >/dev/null");
  scratch_dir dir;
  const std::string fifo = dir.file("m.mp4");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const tool_result result =
      run_tool({"--steps", "5", "--quiet", "--size", "64x64", "--movie", fifo});
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_NE(result.err.find("no process reads the named pipe"), std::string::npos) << result.err;
}

TEST(StoppedOutput, AFailedMovieLeavesAnEarlierPictureAsItWas) {
  scratch_dir dir;
  const std::string picture = dir.file("p.png");
  ASSERT_EQ(run_tool({"--steps", "1", "--quiet", "--size", "64x64", "--picture", picture}).status,
            0);
  const std::string before = test::read_file(picture);
  fake_ffmpeg ffmpeg("cat >/dev/null\necho 'the encoder failed' >&2\nexit 1");
  const tool_result result = run_tool({"--steps", "30", "--quiet", "--size", "64x64", "--picture",
                                       picture, "--movie", dir.file("m.mp4")});
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_NE(result.err.find("the encoder failed"), std::string::npos) << result.err;
  EXPECT_EQ(test::read_file(picture), before) << "the picture of a failed run replaced it";
}

// ---- A reader that stops reading --------------------------------------------------------------

TEST(StoppedOutput, ReaderThatStopsEndsTheRunQuietlyWithStatusOne) {
  struct reader_case {
    const char* name;
    std::vector<std::string> args;  // "@" stands for a scratch directory
  };
  const std::vector<reader_case> cases = {
      {"table", {"--steps", "2000"}},
      {"state", {"--steps", "20", "--state", "-"}},
      {"table with a movie", {"--steps", "2000", "--size", "64x64", "--movie", "@/m.mp4"}},
      {"atlas", {"--atlas", "0:0.3:8,0:0.1:8", "--steps", "200", "--jobs", "2"}},
  };
  for (const reader_case& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    std::vector<std::string> args = c.args;
    for (auto& arg : args) {
      if (arg.starts_with("@")) {
        arg = dir.path() + arg.substr(1);
      }
    }
    const tool_result result = test::run_tool_closing_after(args, 3);
    EXPECT_EQ(split_lines(result.out).size(), 3u) << result.out;
    EXPECT_EQ(result.status, 1) << "ended by a signal, or as a success:\n" << result.err;
    EXPECT_LE(message_lines(result).size(), 1u) << "no storm of messages:\n" << result.err;
    // A movie cut short must not stay behind, nor its temporary (nor a still running ffmpeg's).
    EXPECT_TRUE(dir.entries().empty()) << joined(dir.entries());
  }
}

TEST(StoppedOutput, ReaderThatStopsEndsTheRunPromptly) {
  // How far each run got after its reader left, counted in the files it kept making: meshes of a
  // single run every 10 commands, end thumbnails of atlas members. What a pipe and the output's
  // buffer hold is a few hundred rows at most, far below the whole run.
  {
    scratch_dir dir;
    const tool_result result =
        test::run_tool_closing_after({"--steps", "2000", "--mesh-every", "10", dir.path()}, 3);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_LT(dir.entries().size(), 100u) << "of 201 meshes, after 2 rows were read";
  }
  {
    scratch_dir dir;
    const tool_result result = test::run_tool_closing_after(
        {"--atlas", "0:0.1:2,0:0.1:30", "--normalized", "--steps", "300", "--jobs", "2",
         "--thumbnails", dir.path(), "--size", "32x32"},
        3);
    EXPECT_EQ(result.status, 1) << result.err;
    long long ends = 0;
    for (const std::string& name : dir.entries()) {
      ends += name.ends_with("-end.png") ? 1 : 0;
    }
    EXPECT_LT(ends, 30) << "of 60 members, after 2 rows were read";
  }
}

}  // namespace
}  // namespace qf
