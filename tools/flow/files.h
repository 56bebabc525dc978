// Directories for result files, and standard output whose reader may have gone away.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace qf::flow {

// The directories make_directories has created in this run, outermost first; starts empty.
extern std::vector<std::string> created_directories;

// Creates the directory `dir` and every missing parent of it, as `mkdir -p` does (mode 0777 less
// the umask), adding each one it creates to created_directories; a directory that exists already
// is left as it is. Returns "" or a one-line message naming the directory.
std::string make_directories(const std::string& dir);

// Removes, innermost first, the directories of created_directories that are still empty, and
// empties the list: a run refused before it began (a later option refused, no EGL display) leaves
// no directory of its own making behind.
void remove_created_directories();

// True when `stream` is the write end of a pipe (or a socket) whose reader has gone away, as when
// `quellform-flow | head -n 3` has read its three lines: what is left to write has nobody to go
// to. Looks without waiting and writes nothing; false for files and terminals.
bool reader_has_gone(std::FILE* stream);

// "cannot write standard output", with the reason `error_number` (an errno; 0: none known).
std::string standard_output_message(int error_number);

}  // namespace qf::flow
