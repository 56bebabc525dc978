/*
 * Loops over write, read and waitpid that turn partial transfers and interrupted calls into one
 * int result, keeping no state between calls.
 */
#include "output/posix.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace qf::output {

int write_all(int fd, const void* data, std::size_t size) {
  const auto* next = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd, next, size);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    // A zero return makes no progress and sets no errno, so without this exit the loop could spin
    // forever.
    if (written == 0) {
      return EIO;
    }
    next += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

int read_all(int fd, void* data, std::size_t size) {
  auto* next = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t got = ::read(fd, next, size);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    // -1 cannot be mistaken for an errno value, since those are positive.
    if (got == 0) {
      return -1;
    }
    next += got;
    size -= static_cast<std::size_t>(got);
  }
  return 0;
}

int read_to_end(int fd, std::string& text) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    if (got == 0) {
      return 0;
    }
    // Only the first `got` bytes are appended: the buffer is not NUL-terminated and may hold older
    // bytes beyond them.
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

int wait_for_child(pid_t child, int& status) {
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

}  // namespace qf::output
