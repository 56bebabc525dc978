#include "tools/flow/files.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace qf::flow {

std::vector<std::string> created_directories;

std::string make_directories(const std::string& dir) {
  // The levels that are missing, outermost first, so that each one made can be named.
  std::vector<std::filesystem::path> missing;
  std::error_code error;
  for (std::filesystem::path at = dir; !at.empty() && !std::filesystem::exists(at, error);
       at = at.parent_path()) {
    missing.insert(missing.begin(), at);
    if (at == at.parent_path()) {
      break;
    }
  }
  for (const auto& level : missing) {
    if (std::filesystem::create_directory(level, error)) {
      created_directories.push_back(level.string());
    }
    if (error) {
      return "cannot create directory '" + dir + "': " + error.message();
    }
  }
  std::filesystem::create_directories(dir, error);  // what is left: nothing, or "dir/" itself
  if (error) {
    return "cannot create directory '" + dir + "': " + error.message();
  }
  return {};
}

void remove_created_directories() {
  for (auto at = created_directories.rbegin(); at != created_directories.rend(); ++at) {
    ::rmdir(at->c_str());  // fails, harmlessly, for one that is no longer empty
  }
  created_directories.clear();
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
