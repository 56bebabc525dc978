// Reading a meridian curve from a CSV file: what is accepted and every refusal, by its message.
#include "util/profile_file.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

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

}  // namespace
}  // namespace qf
