#include "tools/flow/files.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace qf::flow {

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
