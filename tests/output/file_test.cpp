// Files renamed into place when complete, and the POSIX calls under every writer.
#include "output/file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "output/posix.h"
#include "tests/support/scratch_directory.h"

namespace {

using AtomicFile = ScratchDirectory;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(AtomicFile, AFailedWriteLeavesNothingUnderTheFinalName) {
  // A directory where the file should go: the rename fails, and neither a partial file nor the
  // temporary is left behind.
  std::filesystem::create_directory(directory / "taken.ply");
  const std::string error = qf::output::write_file_atomically(at("taken.ply"), "ply\n");
  EXPECT_NE(error, "");
  EXPECT_EQ(entries(), std::vector<std::string>{"taken.ply"});
  EXPECT_TRUE(std::filesystem::is_directory(directory / "taken.ply"));
  // A missing directory: a message, nothing created.
  EXPECT_NE(qf::output::write_file_atomically(at("missing/a.ply"), "ply\n"), "");
  // Success replaces an older file whole.
  ASSERT_EQ(qf::output::write_file_atomically(at("a.ply"), "old content, longer\n"), "");
  ASSERT_EQ(qf::output::write_file_atomically(at("a.ply"), "new\n"), "");
  EXPECT_EQ(read_file(at("a.ply")), "new\n");
  EXPECT_EQ(entries(), (std::vector<std::string>{"a.ply", "taken.ply"}));
}

TEST_F(AtomicFile, ADeviceIsWrittenInPlaceAndItsErrorReported) {
  const std::string message = qf::output::write_file_atomically("/dev/full", "x");
  EXPECT_NE(message.find("/dev/full"), std::string::npos) << message;
  EXPECT_NE(message.find(std::strerror(ENOSPC)), std::string::npos) << message;
}

TEST(Posix, AllBytesCrossAPipeAndAClosedEndShows) {
  int fds[2] = {-1, -1};
  ASSERT_EQ(::pipe(fds), 0);
  // More than a pipe buffer holds, written by a child, so that the writes and reads come short.
  std::string sent(1 << 18, '\0');
  for (std::size_t i = 0; i < sent.size(); ++i) {
    sent[i] = static_cast<char>(i * 7 + i / 251);
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    ::_exit(qf::output::write_all(fds[1], sent.data(), sent.size()) == 0 ? 0 : 1);
  }
  ::close(fds[1]);
  std::string head(1000, '\0');
  ASSERT_EQ(qf::output::read_all(fds[0], head.data(), head.size()), 0);
  std::string rest;
  EXPECT_EQ(qf::output::read_to_end(fds[0], rest), 0);
  EXPECT_EQ(head + rest, sent);
  // The writer has closed: one more byte cannot come.
  char more = 0;
  EXPECT_EQ(qf::output::read_all(fds[0], &more, 1), -1);
  ::close(fds[0]);
  int status = -1;
  ASSERT_EQ(qf::output::wait_for_child(child, status), 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(qf::output::wait_for_child(child, status), ECHILD);
}

}  // namespace
