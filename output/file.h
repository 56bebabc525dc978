// Writing a whole file so that a reader never sees a partial one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// The final outputs of one run, all or nothing: each is written in full under a temporary name
// beside its final one, and only when every one is written are they renamed, one after another
// in the order they were added. A failure while writing removes every temporary, and the files
// under the final names stay as they were.
//
// What a crash between two of the renames leaves: the outputs renamed before it are the new
// run's, the rest the old run's (each file whole), and the temporaries not yet renamed are left
// beside their final names (named as temporary_marker says). So the last output added is the
// one whose being new shows that all of them are. A final name that is a device or a pipe is
// written in place when it is added, since it cannot be renamed over.
class output_batch {
 public:
  output_batch() = default;
  output_batch(const output_batch&) = delete;
  output_batch& operator=(const output_batch&) = delete;
  ~output_batch();  // discards what was not committed

  // Writes `content` under a temporary name beside `path`, as write_file_atomically() does but
  // without the rename. Returns "" or a one-line message (nothing of this file is left then; the
  // files added before stay in the batch).
  std::string add(const std::string& path, std::string_view content,
                  link_rule rule = link_rule::follow);

  // Takes a complete temporary written by another writer (a movie's): renamed with the rest.
  void adopt(temporary_file file);

  // Renames every temporary to its final name in the order added. Returns "" or a one-line
  // message about the first rename that failed (the outputs renamed before it stay new, those
  // after it are removed). Afterwards the batch is empty.
  std::string commit();

  // Removes every temporary; nothing appears under any final name.
  void discard();

 private:
  std::vector<temporary_file> files_;
};

}  // namespace qf::output
