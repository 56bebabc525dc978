#include "output/temporary_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace qf::output {

const std::string& path_to_write(const temporary_file& file) {
  return file.in_place ? file.final_path : file.temporary;
}

std::string create_temporary_beside(const std::string& final_path, temporary_file& file) {
  discard_temporary(file);
  file.final_path = final_path;
  file.replaced = final_path;
  file.in_place = false;
  struct stat info {};
  if (::stat(final_path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      return "cannot create '" + final_path + "': " + std::strerror(EISDIR);
    }
    if (!S_ISREG(info.st_mode)) {
      // NOTE: a device or a pipe takes the bytes as they come and has no "partial file" to hide;
      // a rename would instead put a regular file where the device was (as root, /dev is
      // writable) and report success for data that never reached it.
      file.in_place = true;
      return {};
    }
    struct stat link {};
    if (::lstat(final_path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      // Renaming onto the link would replace the link itself; the user named the file behind it.
      const std::unique_ptr<char, decltype(&std::free)> resolved(
          ::realpath(final_path.c_str(), nullptr), &std::free);
      if (resolved) {
        file.replaced = resolved.get();
      }
    }
  }
  std::string pattern = file.replaced + ".tmp.XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    return "cannot create a file beside '" + final_path + "': " + std::strerror(errno);
  }
  // mkstemp creates the file with mode 0600; give it what an ordinary open() would, since the
  // writer (Cairo, ffmpeg) opens the existing file and keeps its mode.
  const mode_t mask = ::umask(0);
  ::umask(mask);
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
  if (file.in_place) {
    file.in_place = false;
    return {};
  }
  if (file.temporary.empty()) {
    return "cannot create '" + file.final_path + "': nothing was written";
  }
  if (::rename(file.temporary.c_str(), file.replaced.c_str()) != 0) {
    std::string message = "cannot create '" + file.final_path + "': " + std::strerror(errno);
    discard_temporary(file);
    return message;
  }
  file.temporary.clear();
  return {};
}

void discard_temporary(temporary_file& file) {
  file.in_place = false;
  if (!file.temporary.empty()) {
    ::unlink(file.temporary.c_str());
    file.temporary.clear();
  }
}

}  // namespace qf::output
