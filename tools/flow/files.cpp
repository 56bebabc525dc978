#include "tools/flow/files.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "headless/temporary_file.h"

namespace qf::flow {

std::string write_file_atomically(const std::string& path, std::string_view content) {
  // NOTE: the temporary file lives in the same directory as the target, so that rename() is a
  // move within one file system and therefore atomic: a viewer polling the target sees either
  // the old file or the complete new one, never a file still being written.
  headless::temporary_file file;
  if (std::string message = headless::create_temporary_beside(path, file); !message.empty()) {
    return message;
  }
  const int fd = ::open(headless::path_to_write(file).c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) {
    std::string message = "cannot write '" + path + "': " + std::strerror(errno);
    headless::discard_temporary(file);
    return message;
  }
  const char* data = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      std::string message = "cannot write '" + path + "': " + std::strerror(errno);
      ::close(fd);
      headless::discard_temporary(file);
      return message;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  // No fsync: the guarantee wanted is against a reader (or a killed run) seeing half a file, which
  // rename() gives; surviving a power cut is not worth a disk flush per animation frame.
  if (::close(fd) != 0) {
    std::string message = "cannot write '" + path + "': " + std::strerror(errno);
    headless::discard_temporary(file);
    return message;
  }
  return headless::commit_temporary(file);
}

std::string make_directories(const std::string& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    return "cannot create directory '" + dir + "': " + error.message();
  }
  return {};
}

bool reader_has_gone(std::FILE* stream) {
  const int fd = ::fileno(stream);
  if (fd < 0) {
    return false;
  }
  // NOTE: poll() reports POLLERR on the write end of a pipe with no reader left, whatever
  // events were asked for; a file or a terminal reports nothing when no events are asked.
  pollfd watch{fd, 0, 0};
  return ::poll(&watch, 1, 0) == 1 && (watch.revents & (POLLERR | POLLHUP)) != 0;
}

std::string standard_output_message(int error_number) {
  std::string text = "cannot write standard output";
  if (error_number != 0) {
    text += std::string(": ") + std::strerror(error_number);
  }
  return text;
}

}  // namespace qf::flow
