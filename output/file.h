// Writing a whole file so that a reader never sees a partial one.
#pragma once

#include <string>
#include <string_view>

#include "output/temporary_file.h"

namespace qf::output {

// Writes `content` to a new temporary file in the directory of `path` and renames it to `path`,
// replacing any file of that name in one step. On any failure the temporary file is removed,
// nothing appears under `path` (an older file there stays as it was) and the result is a one-line
// message; on success the result is empty. The new file gets the permission bits of the file it
// replaces, or the usual ones (0666 less the umask). A `path` that names a device or a pipe
// (/dev/full, /dev/stdout) is written in place, its write errors reported; a named pipe that no
// process reads is refused at once rather than waited on. Links, hard links and long names as
// output/temporary_file.h says for `rule`.
std::string write_file_atomically(const std::string& path, std::string_view content,
                                  link_rule rule = link_rule::follow);

}  // namespace qf::output
