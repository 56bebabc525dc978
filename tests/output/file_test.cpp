// Files renamed into place when complete, and the POSIX calls under every writer.
#include "output/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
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
#include "output/temporary_file.h"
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

using qf::output::link_rule;
using qf::output::write_file_atomically;

mode_t mode_of(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

bool is_link(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

TEST_F(AtomicFile, AReplacedFileKeepsItsModeAndOneWithHardLinksIsRefused) {
  // Modes an existing file may have, read-only ones included (the rename needs no write
  // permission on the file, only on the directory).
  for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0444}, mode_t{0755}}) {
    SCOPED_TRACE(mode);
    const std::string path = at("kept.json");
    ASSERT_EQ(write_file_atomically(path, "old\n"), "");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    ASSERT_EQ(write_file_atomically(path, "new\n"), "");
    EXPECT_EQ(read_file(path), "new\n");
    EXPECT_EQ(mode_of(path), mode);
    std::filesystem::remove(path);
  }
  // A file with a second name: the new file could not be both, so nothing is written and the
  // message says why; checked before any work too.
  ASSERT_EQ(write_file_atomically(at("a.json"), "old\n"), "");
  ASSERT_EQ(::link(at("a.json").c_str(), at("b.json").c_str()), 0);
  const std::string message = write_file_atomically(at("a.json"), "new\n");
  EXPECT_NE(message.find("2 hard links"), std::string::npos) << message;
  EXPECT_EQ(qf::output::check_output_name(at("a.json")), message);
  EXPECT_EQ(read_file(at("a.json")), "old\n");
  EXPECT_EQ(read_file(at("b.json")), "old\n");
  EXPECT_EQ(entries(), (std::vector<std::string>{"a.json", "b.json"}));
  // A name of a series is the program's own: the new file takes it, the other name keeps the old.
  ASSERT_EQ(write_file_atomically(at("a.json"), "new\n", link_rule::replace), "");
  EXPECT_EQ(read_file(at("a.json")), "new\n");
  EXPECT_EQ(read_file(at("b.json")), "old\n");
}

TEST_F(AtomicFile, LinksAreFollowedUnderAGivenNameAndReplacedInASeries) {
  std::filesystem::create_directory(directory / "other");
  ASSERT_EQ(write_file_atomically(at("other/victim"), "theirs\n"), "");
  ASSERT_EQ(::chmod(at("other/victim").c_str(), 0600), 0);
  struct link_case {
    const char* name;
    const char* target;  // relative to the link's directory
    const char* file;    // the file the link ends in, relative to the scratch directory
  };
  // Whether or not the file behind exists, a given name writes it and the link stays.
  for (const link_case& c : {link_case{"to-existing", "other/victim", "other/victim"},
                             link_case{"to-missing", "other/new.json", "other/new.json"},
                             link_case{"chain", "to-existing", "other/victim"}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(::symlink(c.target, at(c.name).c_str()), 0);
    ASSERT_EQ(write_file_atomically(at(c.name), std::string("via ") + c.name), "");
    EXPECT_TRUE(is_link(at(c.name)));
    EXPECT_EQ(read_file(at(c.file)), std::string("via ") + c.name);
  }
  EXPECT_EQ(mode_of(at("other/victim")), 0600u);
  // In a series a link standing where a file goes is replaced itself; its target is untouched.
  ASSERT_EQ(write_file_atomically(at("other/victim"), "theirs\n"), "");
  ASSERT_EQ(::symlink("other/victim", at("frame-000000.png").c_str()), 0);
  ASSERT_EQ(::symlink("other/absent", at("frame-000001.png").c_str()), 0);
  for (const char* name : {"frame-000000.png", "frame-000001.png"}) {
    ASSERT_EQ(write_file_atomically(at(name), "frame\n", link_rule::replace), "");
    EXPECT_FALSE(is_link(at(name))) << name;
    EXPECT_EQ(read_file(at(name)), "frame\n") << name;
  }
  EXPECT_EQ(read_file(at("other/victim")), "theirs\n");
  EXPECT_FALSE(std::filesystem::exists(directory / "other" / "absent"));
  // A loop of links is refused with the system's own words, before and when writing.
  ASSERT_EQ(::symlink("loop-b", at("loop-a").c_str()), 0);
  ASSERT_EQ(::symlink("loop-a", at("loop-b").c_str()), 0);
  EXPECT_NE(qf::output::check_output_name(at("loop-a")).find(std::strerror(ELOOP)),
            std::string::npos);
  EXPECT_NE(write_file_atomically(at("loop-a"), "x"), "");
}

TEST_F(AtomicFile, EveryNameTheFileSystemTakesCanBeWrittenAndLongerOnesAreRefusedFirst) {
  const long name_max = ::pathconf(directory.c_str(), _PC_NAME_MAX);
  ASSERT_GT(name_max, 16);
  // The longest name, and names whose temporary would pass the limit with any suffix.
  for (const long length : {name_max, name_max - 1, name_max - 5, name_max - 10}) {
    SCOPED_TRACE(length);
    const std::string name(static_cast<std::size_t>(length), 'n');
    EXPECT_EQ(qf::output::check_output_name(at(name)), "");
    ASSERT_EQ(write_file_atomically(at(name), "long\n"), "");
    EXPECT_EQ(read_file(at(name)), "long\n");
    EXPECT_EQ(entries(), std::vector<std::string>{name}) << "no temporary is left";
    std::filesystem::remove(at(name));
  }
  const std::string too_long = at(std::string(static_cast<std::size_t>(name_max) + 1, 'n'));
  const std::string message = qf::output::check_output_name(too_long);
  EXPECT_NE(message.find(std::strerror(ENAMETOOLONG)), std::string::npos) << message;
  EXPECT_NE(message.find(std::to_string(name_max)), std::string::npos) << message;
  // A path past PATH_MAX made of names that each fit.
  std::string deep = directory.string();
  while (deep.size() < 4200) {
    deep += "/" + std::string(200, 'd');
  }
  EXPECT_NE(qf::output::check_output_name(deep + "/f.json").find(std::strerror(ENAMETOOLONG)),
            std::string::npos);
}

TEST_F(AtomicFile, ANamedPipeWithNoReaderIsRefusedAtOnce) {
  ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
  const std::string message = write_file_atomically(at("pipe"), "x");
  EXPECT_NE(message.find("no process reads the named pipe"), std::string::npos) << message;
  // With a reader the bytes go down the pipe, and the pipe stays a pipe.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = ::open(at("pipe").c_str(), O_RDONLY);
    std::string got;
    qf::output::read_to_end(fd, got);
    ::_exit(got == "through the pipe" ? 0 : 1);
  }
  std::string result;
  for (int attempt = 0; attempt < 500; ++attempt) {  // until the child has opened its end
    result = write_file_atomically(at("pipe"), "through the pipe");
    if (result.empty()) {
      break;
    }
    ::usleep(10'000);
  }
  EXPECT_EQ(result, "");
  int status = -1;
  ASSERT_EQ(qf::output::wait_for_child(child, status), 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  struct stat info {};
  ASSERT_EQ(::lstat(at("pipe").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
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
