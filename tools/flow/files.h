// Writing result files so that a reader never sees a partial one.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace qf::flow {

// Writes `content` to a new temporary file in the directory of `path`, flushes it and renames it
// to `path`, replacing any file of that name in one step. On any failure the temporary file is
// removed, nothing appears under `path` (an older file there stays as it was) and the result is a
// one-line message; on success the result is empty. The new file gets the usual permissions
// (0666 less the umask). A `path` that names a device or a pipe (/dev/full, /dev/stdout) is
// written in place, its write errors reported; a symbolic link is followed (see
// headless/temporary_file.h).
std::string write_file_atomically(const std::string& path, std::string_view content);

// Creates the directory `dir` and every missing parent of it, as `mkdir -p` does (mode 0777 less
// the umask); a directory that exists already is left as it is. Returns "" or a one-line message
// naming the directory.
std::string make_directories(const std::string& dir);

// True when `stream` is the write end of a pipe (or a socket) whose reader has gone away, as when
// `quellform-flow | head -n 3` has read its three lines: what is left to write has nobody to go
// to. Looks without waiting and writes nothing; false for files and terminals.
bool reader_has_gone(std::FILE* stream);

// "cannot write standard output", with the reason `error_number` (an errno; 0: none known).
std::string standard_output_message(int error_number);

}  // namespace qf::flow
