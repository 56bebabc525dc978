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
#include <vector>

namespace qf {
namespace {

// A fresh directory of its own for each test program run, removed at the end.
class ProfileFile : public testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test programs running at the same time out of each other's
    // files. Tests within one process share the name, so each relies on TearDown having emptied
    // it.
    dir_ = std::filesystem::temp_directory_path() /
           ("quellform-profile-file-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Binary mode lets the carriage returns and the byte order mark reach the disk as written. The
  // stream is a temporary that closes at the end of its statement, so the content is complete
  // before the path is returned.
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
  // These two checks must stop the test, since the lines below index into r and z.
  ASSERT_EQ(p.problem, "");
  ASSERT_EQ(p.r.size(), 3U);
  EXPECT_EQ(p.r[1], 0.5);
  EXPECT_EQ(p.z[1], 2.5);
  EXPECT_EQ(p.r[2], 1e-3);
  EXPECT_EQ(p.z[0], -1);
}

// Curves as people write them: each file is read to the points given, with the notes said.
TEST_F(ProfileFile, TakesCurvesAsPeopleWriteThem) {
  struct good {
    std::string name;
    std::string content;
    std::vector<double> r;
    std::vector<double> z;
    std::vector<std::string> notes;
  };
  const good cases[] = {
      {"spaced header", "r , z\n0,-1\n1,0\n0,1\n", {0, 1, 0}, {-1, 0, 1}, {}},
      {"tabbed header", "\tr\t,\tz \n0,-1\n1,0\n0,1\n", {0, 1, 0}, {-1, 0, 1}, {}},
      {"CR only", "r,z\r0,-1\r1,0\r0,1\r", {0, 1, 0}, {-1, 0, 1}, {}},
      {"CR only, no last break", "r,z\r0,-1\r1,0\r0,1", {0, 1, 0}, {-1, 0, 1}, {}},
      {"CRLF", "r,z\r\n0,-1\r\n1,0\r\n0,1\r\n", {0, 1, 0}, {-1, 0, 1}, {}},
      {"numpy's last sin(pi)",
       "r,z\n0,-1\n1,0\n1.2246467991473532e-16,1\n",
       {0, 1, 0},
       {-1, 0, 1},
       {"note: the last point's r = 1.22e-16 taken as on the axis (r = 0)"}},
      {"both ends a rounding off, below zero too",
       "r,z\n-3e-13,-1\n2,0\n1e-12,1\n",
       {0, 2, 0},
       {-1, 0, 1},
       {"note: the first point's r = -3e-13 taken as on the axis (r = 0)",
        "note: the last point's r = 1e-12 taken as on the axis (r = 0)"}},
      {"a repeated pole point at each end",
       "r,z\n0,-1\n0,-1\n1,0\n0,1\n0,1\n0,1\n",
       {0, 1, 0},
       {-1, 0, 1},
       {"note: a repeated pole point merged (3 points dropped)"}},
      // Beyond the tolerance an end stays where it is, for the solver to refuse.
      {"an end truly off the axis", "r,z\n0,-1\n1,0\n3e-12,1\n", {0, 1, 3e-12}, {-1, 0, 1}, {}},
      // Only points repeated in a row merge: the same r with another z is a piece on the axis.
      {"a pole piece along the axis",
       "r,z\n0,-1\n0,-0.9\n1,0\n0,1\n",
       {0, 0, 1, 0},
       {-1, -0.9, 0, 1},
       {}},
  };
  int n = 0;
  for (const good& c : cases) {
    SCOPED_TRACE(c.name);
    const profile_points p = read_profile_file(file_with("good" + std::to_string(n++), c.content));
    ASSERT_EQ(p.problem, "");
    EXPECT_EQ(p.r, c.r);
    EXPECT_EQ(p.z, c.z);
    EXPECT_EQ(p.notes, c.notes);
  }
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
      {"r z\n0,0\n", "line 1: the header must be \"r,z\""},
      {"r,z,w\n0,0\n", "line 1: the header must be \"r,z\""},
      {"0,0\n1,1\n", "line 1: the header must be \"r,z\""},
      {"r,z\n0,0\n1\n", "line 3: not two numbers r,z"},
      {"r,z\n0,0\n1,2,3\n", "line 3: not two numbers r,z"},
      {"r,z\n0,0\n1,two\n", "line 3: not two numbers r,z"},
      {"r,z\n0,0\n,1\n", "line 3: not two numbers r,z"},
      {"r,z\n0,0\n1,nan\n", "line 3: 'nan' is not a finite number"},
      {"r,z\n0,0\n1,1e999\n", "line 3: '1e999' is out of the range of numbers (beyond ±1.8e308)"},
      {"r,z\n0,0\n1e-400,1\n",
       "line 3: '1e-400' is too small for a number: it would be 0 (below 4.9e-324)"},
      {"r,z\n0,0\n-inf,1\n", "line 3: '-inf' is not a finite number"},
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
