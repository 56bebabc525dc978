#include "tools/flow/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace qf::flow {

std::string write_file_atomically(const std::string& path, std::string_view content) {
  // NOTE: the temporary file lives in the same directory as the target, so that rename() is a
  // move within one file system and therefore atomic: a viewer polling the target sees either
  // the old file or the complete new one, never a file still being written.
  std::string pattern = path + ".tmp.XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    return "cannot create a file beside '" + path + "': " + std::strerror(errno);
  }
  auto fail = [&](const char* what) {
    std::string message = std::string(what) + " '" + path + "': " + std::strerror(errno);
    ::close(fd);
    ::unlink(name.data());
    return message;
  };
  // mkstemp creates the file with mode 0600; give it what an ordinary open() would.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd, 0666 & ~mask) != 0) {
    return fail("cannot set the permissions of");
  }
  const char* data = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return fail("cannot write");
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  // No fsync: the guarantee wanted is against a reader (or a killed run) seeing half a file, which
  // rename() gives; surviving a power cut is not worth a disk flush per animation frame.
  if (::close(fd) != 0) {
    std::string message = "cannot write '" + path + "': " + std::strerror(errno);
    ::unlink(name.data());
    return message;
  }
  if (::rename(name.data(), path.c_str()) != 0) {
    std::string message = "cannot create '" + path + "': " + std::strerror(errno);
    ::unlink(name.data());
    return message;
  }
  return {};
}

std::string make_directories(const std::string& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    return "cannot create directory '" + dir + "': " + error.message();
  }
  return {};
}

}  // namespace qf::flow
