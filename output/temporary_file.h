// A new file that appears under its final name only when it is complete: it is written under a
// temporary name in the same directory and then renamed, so that a reader (or a run that is
// killed) never finds a partial file under the final name. A final name that is not a file (a
// device such as /dev/full or /dev/stdout, a named pipe) is written in place instead: renaming
// over it would replace the device with a file and hide every write error.
#pragma once

#include <string>

namespace qf::output {

// A temporary file beside its final path. `temporary` is empty while none exists.
struct temporary_file {
  std::string final_path;  // where the file appears when committed
  std::string replaced;    // the file the commit replaces: final_path, or the file a link names
  std::string temporary;   // the temporary's name: `replaced` + ".tmp." and six characters
  bool in_place = false;   // final_path is not a regular file (a device, a pipe): written directly
};

// The name the writer opens: the temporary, or final_path itself when it is written in place.
const std::string& path_to_write(const temporary_file& file);

// Creates a new empty temporary file beside `final_path` (in the same directory, so the rename is
// a move within one file system and therefore atomic), with the permissions an ordinary new file
// would get (0666 less the umask). A symbolic link is followed: the temporary goes beside the
// file it names, which the commit replaces (the link stays). When `final_path` names something
// that exists and is neither a regular file nor a directory (a directory is refused), no
// temporary is made and file.in_place is set.
// Returns "" or a one-line message; on failure nothing is left behind and file.temporary is empty.
std::string create_temporary_beside(const std::string& final_path, temporary_file& file);

// Renames the temporary to its final path, replacing a file of that name in one step (nothing to
// do in place). Returns "" or a one-line message; on failure the temporary is removed. Either way
// file.temporary is empty afterwards.
std::string commit_temporary(temporary_file& file);

// Removes the temporary, if there is one; nothing appears under the final path.
void discard_temporary(temporary_file& file);

}  // namespace qf::output
