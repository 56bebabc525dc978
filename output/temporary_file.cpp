#include "output/temporary_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "output/place_check.h"

namespace qf::output {

namespace {

// Links followed before a name is taken for a loop, as the kernel's own limit (MAXSYMLINKS).
constexpr int links_at_most = 40;

// The last component of a path (its directory part: directory_of, output/place_check.h).
std::string last_component(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// pathconf's answer for the directory of `path`, or `fallback` when it gives none.
long limit_of(const std::string& path, int name, long fallback) {
  errno = 0;
  const long value = ::pathconf(directory_of(path).c_str(), name);
  return value > 0 ? value : fallback;
}

// The file a chain of symbolic links at `path` ends in, whether or not that file exists: each
// link's text taken relative to the link's own directory, as the kernel reads it. Sets `error`
// (an errno) for a chain of more than links_at_most links or a link that cannot be read.
std::string follow_links(const std::string& path, int& error) {
  error = 0;
  std::string at = path;
  for (int hops = 0; hops <= links_at_most; ++hops) {
    struct stat info {};
    if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      return at;  // the end of the chain: a file, or a name not taken yet
    }
    std::vector<char> text(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) +
                           1);
    const ssize_t length = ::readlink(at.c_str(), text.data(), text.size());
    if (length < 0 || static_cast<std::size_t>(length) >= text.size()) {
      error = length < 0 ? errno : ENAMETOOLONG;
      return at;
    }
    const std::string target(text.data(), static_cast<std::size_t>(length));
    at = target.starts_with('/') ? target : directory_of(at) + "/" + target;
  }
  error = ELOOP;
  return at;
}

// What the writer finds under `final_path`: the file it replaces and whether that is written in
// place. Returns "" or a one-line message.
std::string examine(const std::string& final_path, link_rule rule, std::string& replaced,
                    bool& in_place, mode_t& mode) {
  in_place = false;
  mode = 0;
  if (rule == link_rule::follow) {
    int error = 0;
    replaced = follow_links(final_path, error);
    if (error != 0) {
      return "cannot create '" + final_path + "': " + std::strerror(error);
    }
  } else {
    replaced = final_path;
  }
  if (static_cast<long>(last_component(replaced).size()) > limit_of(replaced, _PC_NAME_MAX, 255)) {
    return "cannot create '" + final_path + "': " + std::strerror(ENAMETOOLONG) +
           " (the name is longer than the " +
           std::to_string(limit_of(replaced, _PC_NAME_MAX, 255)) + " bytes its file system takes)";
  }
  // NOTE: PATH_MAX bounds what one system call takes; a longer path could only be written by
  // walking its directories, which none of the writers (Cairo, ffmpeg) does.
  if (static_cast<long>(replaced.size()) >= limit_of(replaced, _PC_PATH_MAX, PATH_MAX)) {
    return "cannot create '" + final_path + "': " + std::strerror(ENAMETOOLONG) +
           " (the path is longer than the " +
           std::to_string(limit_of(replaced, _PC_PATH_MAX, PATH_MAX) - 1) +
           " bytes the system takes)";
  }
  struct stat info {};
  if (::lstat(replaced.c_str(), &info) != 0) {
    return {};  // a new file
  }
  if (S_ISDIR(info.st_mode)) {
    return "cannot create '" + final_path + "': " + std::strerror(EISDIR);
  }
  if (rule == link_rule::replace) {
    // The series' own name: whatever stands there (a link, a pipe, a planted file) is replaced
    // by the rename and never opened. A regular file's mode is kept all the same.
    if (S_ISREG(info.st_mode)) {
      mode = info.st_mode & 0777;
    }
    return {};
  }
  if (!S_ISREG(info.st_mode)) {
    // NOTE: a device or a pipe takes the bytes as they come and has no "partial file" to hide;
    // a rename would instead put a regular file where the device was (as root, /dev is
    // writable) and report success for data that never reached it.
    in_place = true;
    return {};
  }
  if (info.st_nlink > 1) {
    return "cannot replace '" + final_path + "': it has " + std::to_string(info.st_nlink) +
           " hard links, and a new file in its place would leave the other names with the old "
           "content (remove it first, or write elsewhere)";
  }
  mode = info.st_mode & 0777;
  return {};
}

}  // namespace

const std::string& path_to_write(const temporary_file& file) {
  return file.in_place ? file.final_path : file.temporary;
}

std::string check_output_name(const std::string& final_path, link_rule rule) {
  std::string replaced;
  bool in_place = false;
  mode_t mode = 0;
  return examine(final_path, rule, replaced, in_place, mode);
}

std::string create_temporary_beside(const std::string& final_path, temporary_file& file,
                                    link_rule rule) {
  discard_temporary(file);
  file.final_path = final_path;
  mode_t mode = 0;
  if (std::string message = examine(final_path, rule, file.replaced, file.in_place, mode);
      !message.empty()) {
    file.in_place = false;
    return message;
  }
  if (file.in_place) {
    return {};
  }
  // The temporary's name: the replaced file's own with the marker and mkstemp's six characters,
  // the file's part cut short where the whole would pass NAME_MAX.
  const std::string suffix = std::string(temporary_marker) + "XXXXXX";
  std::string base = last_component(file.replaced);
  const long name_max = limit_of(file.replaced, _PC_NAME_MAX, 255);
  if (static_cast<long>(base.size() + suffix.size()) > name_max) {
    base.resize(
        static_cast<std::size_t>(std::max(1L, name_max - static_cast<long>(suffix.size()))));
  }
  const auto slash = file.replaced.find_last_of('/');
  std::string pattern =
      (slash == std::string::npos ? std::string() : file.replaced.substr(0, slash + 1)) + base +
      suffix;
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    const int error = errno;
    struct stat directory {};
    // NOTE: a directory that exists and still answers "no such file" takes no new files at all
    // (/proc, /sys): its files can only be written in place, and a temporary has nowhere to go.
    if (error == ENOENT && ::stat(directory_of(file.replaced).c_str(), &directory) == 0 &&
        S_ISDIR(directory.st_mode)) {
      return "cannot create a file beside '" + final_path + "': the directory '" +
             directory_of(file.replaced) + "' takes no new files";
    }
    return "cannot create a file beside '" + final_path + "': " + std::strerror(error);
  }
  // The final permissions are given at the commit: while it is written the temporary keeps
  // mkstemp's 0600, so a writer can open it even when the file it replaces is read-only.
  if (mode == 0) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::close(fd);
  file.mode = mode;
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
  // The permission bits of the file replaced, or what an ordinary open() would give (the writers,
  // Cairo and ffmpeg, opened an existing file and kept its mode).
  if (::chmod(file.temporary.c_str(), file.mode) != 0) {
    std::string message =
        "cannot set the permissions of '" + file.final_path + "': " + std::strerror(errno);
    discard_temporary(file);
    return message;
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
