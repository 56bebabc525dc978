// Writing result files so that a reader never sees a partial one.
#pragma once

#include <string>
#include <string_view>

namespace qf::flow {

// Writes `content` to a new temporary file in the directory of `path`, flushes it and renames it
// to `path`, replacing any file of that name in one step. On any failure the temporary file is
// removed, nothing appears under `path` (an older file there stays as it was) and the result is a
// one-line message; on success the result is empty. The new file gets the usual permissions
// (0666 less the umask).
std::string write_file_atomically(const std::string& path, std::string_view content);

// Creates the directory `dir` and every missing parent of it, as `mkdir -p` does (mode 0777 less
// the umask); a directory that exists already is left as it is. Returns "" or a one-line message
// naming the directory.
std::string make_directories(const std::string& dir);

}  // namespace qf::flow
