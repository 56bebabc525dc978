/*
 * Asks the file system whether a path can take a new file, by stat and access on a directory or by
 * a trial run of the writers' own temporary.
 */
#include "output/place_check.h"

#include <sys/stat.h>
#include <unistd.h>

namespace qf::output {

std::string directory_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    return ".";
  }
  // For "/a.png" the slash is at 0 and substr would give an empty string.
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool is_directory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

directory_problem check_directory_place(const std::string& dir) {
  if (!is_directory(dir)) {
    return directory_problem::missing;
  }
  if (::access(dir.c_str(), W_OK | X_OK) != 0) {
    return directory_problem::not_writable;
  }
  return directory_problem::none;
}

std::string create_probe(const std::string& path, link_rule rule) {
  if (std::string error = check_output_name(path, rule); !error.empty()) {
    return error;
  }
  temporary_file probe;
  if (std::string error = create_temporary_beside(path, probe, rule); !error.empty()) {
    return error;
  }
  // A target written in place got no temporary, so nothing is unlinked.
  discard_temporary(probe);
  return {};
}

}  // namespace qf::output
