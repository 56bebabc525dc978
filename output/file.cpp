#include "output/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "output/posix.h"
#include "output/temporary_file.h"

namespace qf::output {

namespace {

// Writes `content` into a new temporary beside `path` (or in place), left uncommitted in `file`.
// Returns "" or a one-line message; then nothing is left behind.
std::string write_temporary(const std::string& path, std::string_view content, link_rule rule,
                            temporary_file& file) {
  // NOTE: the temporary file lives in the same directory as the target, so that rename() is a
  // move within one file system and therefore atomic: a viewer polling the target sees either
  // the old file or the complete new one, never a file still being written.
  if (std::string message = create_temporary_beside(path, file, rule); !message.empty()) {
    return message;
  }
  // NOTE: O_NONBLOCK, so that a named pipe with no reader fails the open (ENXIO) instead of
  // waiting for one for ever; the writes then block again as on any file.
  const int fd = ::open(path_to_write(file).c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    std::string message = "cannot write '" + path + "': " +
                          (error == ENXIO && file.in_place ? "no process reads the named pipe"
                                                           : std::strerror(error));
    discard_temporary(file);
    return message;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (const int error = write_all(fd, content.data(), content.size()); error != 0) {
    std::string message = "cannot write '" + path + "': " + std::strerror(error);
    ::close(fd);
    discard_temporary(file);
    return message;
  }
  // No fsync: the guarantee wanted is against a reader (or a killed run) seeing half a file, which
  // rename() gives; surviving a power cut is not worth a disk flush per animation frame.
  if (::close(fd) != 0) {
    std::string message = "cannot write '" + path + "': " + std::strerror(errno);
    discard_temporary(file);
    return message;
  }
  return {};
}

}  // namespace

std::string write_file_atomically(const std::string& path, std::string_view content,
                                  link_rule rule) {
  temporary_file file;
  if (std::string message = write_temporary(path, content, rule, file); !message.empty()) {
    return message;
  }
  return commit_temporary(file);
}

output_batch::~output_batch() {
  discard();
}

std::string output_batch::add(const std::string& path, std::string_view content, link_rule rule) {
  temporary_file file;
  if (std::string message = write_temporary(path, content, rule, file); !message.empty()) {
    return message;
  }
  files_.push_back(std::move(file));
  return {};
}

void output_batch::adopt(temporary_file file) {
  files_.push_back(std::move(file));
}

std::string output_batch::commit() {
  std::string message;
  for (temporary_file& file : files_) {
    if (message.empty()) {
      message = commit_temporary(file);
    } else {
      discard_temporary(file);
    }
  }
  files_.clear();
  return message;
}

void output_batch::discard() {
  for (temporary_file& file : files_) {
    discard_temporary(file);
  }
  files_.clear();
}

}  // namespace qf::output
