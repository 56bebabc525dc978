/*
 * Carries a temporary file through its life: it is created and named here, written by the caller
 * under that name, then either renamed to the final path or unlinked. A nonempty `temporary` marks
 * a file that still has to be renamed or removed, so it is set only once creation has fully
 * succeeded.
 */
#include "headless/temporary_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qf::headless {

std::string create_temporary_beside(const std::string& final_path, temporary_file& file) {
  discard_temporary(file);
  file.final_path = final_path;
  std::string pattern = final_path + ".tmp.XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  // mkstemp replaces the six X in place, so it needs a writable, NUL-terminated buffer.
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    return "cannot create a file beside '" + final_path + "': " + std::strerror(errno);
  }
  // mkstemp creates the file with mode 0600; give it what an ordinary open() would, since the
  // writer (Cairo, ffmpeg) opens the existing file and keeps its mode.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // With a umask of 022 the mode becomes 0644.
  if (::fchmod(fd, 0666 & ~mask) != 0) {
    std::string message =
        "cannot set the permissions of a file beside '" + final_path + "': " + std::strerror(errno);
    ::close(fd);
    ::unlink(name.data());
    return message;
  }
  ::close(fd);
  file.temporary = name.data();
  return {};
}

std::string commit_temporary(temporary_file& file) {
  if (file.temporary.empty()) {
    return "cannot create '" + file.final_path + "': nothing was written";
  }
  if (::rename(file.temporary.c_str(), file.final_path.c_str()) != 0) {
    // Built before the discard, whose unlink may change errno.
    std::string message = "cannot create '" + file.final_path + "': " + std::strerror(errno);
    discard_temporary(file);
    return message;
  }
  file.temporary.clear();
  return {};
}

void discard_temporary(temporary_file& file) {
  if (!file.temporary.empty()) {
    ::unlink(file.temporary.c_str());
    file.temporary.clear();
  }
}

}  // namespace qf::headless
