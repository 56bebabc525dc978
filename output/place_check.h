// Asking, before any work starts, whether a new file can be made under a path: the facts the
// writers of output/ would run into later, found while refusing costs nothing. The callers word
// the message (they know which option named the path); only create_probe's text is its own.
#pragma once

#include <string>

#include "output/temporary_file.h"

namespace qf::output {

// The directory part of a path: "." when it has no '/', "/" for a file at the root, else all
// before the last '/'.
std::string directory_of(const std::string& path);

// True when `path` names an existing directory (links followed).
bool is_directory(const std::string& path);

// What stops new files being made in the directory `dir`.
enum class directory_problem {
  none,
  missing,       // no such directory (or not a directory)
  not_writable,  // the process may not create files in it (write and search permission)
};
directory_problem check_directory_place(const std::string& dir);

// The writers' own rules for the name (check_output_name: links, hard links, NAME_MAX and
// PATH_MAX), then a temporary made beside it and removed again, so that a directory that takes no
// new file (/proc, a file system out of inodes) is found now, not after the work. "" or the
// one-line message of the rule or the temporary that failed; leaves nothing behind.
std::string create_probe(const std::string& path, link_rule rule);

}  // namespace qf::output
