// Reading a meridian curve from a CSV file: what is accepted and every refusal, by its message.
#include "util/profile_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace qf {
namespace {

// A fresh directory of its own for each test program run, removed at the end.
class ProfileFile : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("quellform-profile-file-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string file_with(const std::string& name, const std::string& content) {
    const auto path = dir_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }
  std::filesystem::path dir_;
};

TEST_F(ProfileFile, ReadsPointsWithCrlfBlanksSignsAndAByteOrderMark) {
  const profile_points p = read_profile_file(
      file_with("good.csv", "\xEF\xBB\xBFr,z\r\n0,-1\r\n 0.5 , +0.25e1\r\n1e-3,7\r\n\r\n\r\n"));
  ASSERT_EQ(p.problem, "");
  ASSERT_EQ(p.r.size(), 3U);
  EXPECT_EQ(p.r[1], 0.5);
  EXPECT_EQ(p.z[1], 2.5);
  EXPECT_EQ(p.r[2], 1e-3);
  EXPECT_EQ(p.z[0], -1);
}

TEST_F(ProfileFile, RefusesWithAOneLineMessage) {
  struct bad {
    std::string content;
    std::string problem;
  };
  const bad cases[] = {
      {"", "is empty"},
      {"x,y\n0,0\n", "line 1: the header must be \"r,z\""},
      {"r;z\n0;0\n", "line 1: the header must be \"r,z\""},
      {"0,0\n1,1\n", "line 1: the header must be \"r,z\""},
      {"r,z\n0,0\n1\n", "line 3: not two numbers r,z"},
      {"r,z\n0,0\n1,2,3\n", "line 3: not two numbers r,z"},
      {"r,z\n0,0\n1,two\n", "line 3: not two numbers r,z"},
      {"r,z\n0,0\n,1\n", "line 3: not two numbers r,z"},
      {"r,z\n0,0\n1,nan\n", "line 3: a number that is not finite"},
      {"r,z\n0,0\n1,1e999\n", "line 3: a number too large for a double (overflow)"},
      {"r,z\n0,0\n1e-400,1\n", "line 3: a number too small for a double (underflow)"},
      {"r,z\n0,0\n-inf,1\n", "line 3: a number that is not finite"},
      {"r,z\n0,0\n\n1,1\n", "line 3: an empty line between points"},
      {"r,z\n0,0\n1," + std::string(5000, '1') + "\n", "line 3: longer than 4096 bytes"},
  };
  int n = 0;
  for (const bad& c : cases) {
    SCOPED_TRACE(c.content);
    const profile_points p = read_profile_file(file_with("bad" + std::to_string(n++), c.content));
    EXPECT_EQ(p.problem, c.problem);
    EXPECT_EQ(p.problem.find('\n'), std::string::npos);
  }
  EXPECT_EQ(read_profile_file((dir_ / "missing.csv").string()).problem,
            "cannot be opened: No such file or directory");
  EXPECT_EQ(read_profile_file(dir_.string()).problem, "is a directory, not a file");
  // A device with no end and no line breaks is refused within its first line.
  EXPECT_EQ(read_profile_file("/dev/zero").problem, "line 1: longer than 4096 bytes");
}

// A named pipe is opened without blocking: with no writer the reader waits, says so once after
// the first wait, and refuses the pipe after the second; a writer that comes within the wait, or
// one that is there already (a pipe such as `<(...)` gives), is read as a file is.
TEST_F(ProfileFile, ANamedPipeIsReadWhenItHasAWriterAndRefusedWhenNoneComes) {
  const std::string curve = "r,z\n0,-1\n1,0\n0,1\n";
  struct pipe_case {
    const char* name;
    int writer_after_ms;  // -1: no writer ever
    pipe_wait wait;
    std::string problem;
    int said;  // calls of `waiting`
  };
  const pipe_case cases[] = {
      {"no writer", -1, {50, 300}, "is a named pipe that no program writes to (waited 300 ms)", 1},
      {"no writer, said after the end",
       -1,
       {500, 200},
       "is a named pipe that no program writes to (waited 200 ms)",
       0},
      {"a writer late, after the word", 150, {50, 5000}, "", 1},
      {"a writer at once", 0, {1000, 5000}, "", 0},
  };
  int n = 0;
  for (const pipe_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir_ / ("fifo" + std::to_string(n++))).string();
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    std::thread writer;
    if (c.writer_after_ms >= 0) {
      writer = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(c.writer_after_ms));
        const int fd = ::open(path.c_str(), O_WRONLY);  // blocks until the reader is there
        if (fd >= 0) {
          EXPECT_EQ(::write(fd, curve.data(), curve.size()), static_cast<ssize_t>(curve.size()));
          ::close(fd);
        }
      });
    }
    int said = 0;
    const profile_points p = read_profile_file(
        path, [&] { ++said; }, c.wait);
    if (writer.joinable()) {
      writer.join();
    }
    EXPECT_EQ(p.problem, c.problem);
    EXPECT_EQ(said, c.said);
    if (c.problem.empty()) {
      EXPECT_EQ(p.z, (std::vector<double>{-1, 0, 1}));
    }
  }
  // An anonymous pipe whose writer is there already, named as /dev/fd/N names it.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::thread writer([&] {
    EXPECT_EQ(::write(ends[1], curve.data(), curve.size()), static_cast<ssize_t>(curve.size()));
    ::close(ends[1]);
  });
  int said = 0;
  const profile_points p =
      read_profile_file("/dev/fd/" + std::to_string(ends[0]), [&] { ++said; }, {0, 5000});
  writer.join();
  ::close(ends[0]);
  EXPECT_EQ(p.problem, "");
  EXPECT_EQ(p.r.size(), 3U);
}

}  // namespace
}  // namespace qf
