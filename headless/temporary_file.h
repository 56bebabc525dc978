// A new file that appears under its final name only when it is complete: it is written under a
// temporary name in the same directory and then renamed, so that a reader (or a run that is
// killed) never finds a partial file under the final name.
#pragma once

#include <string>

namespace qf::headless {

// A temporary file beside its final path. `temporary` is empty while none exists.
struct temporary_file {
  std::string final_path;  // where the file appears when committed
  std::string temporary;   // the temporary's name: final_path + ".tmp." and six characters
};

// Creates a new empty temporary file beside `final_path` (in the same directory, so the rename is
// a move within one file system and therefore atomic), with the permissions an ordinary new file
// would get (0666 less the umask). Returns "" or a one-line message; on failure nothing is left
// behind and file.temporary is empty.
std::string create_temporary_beside(const std::string& final_path, temporary_file& file);

// Renames the temporary to its final path, replacing a file of that name in one step. Returns ""
// or a one-line message; on failure the temporary is removed. Either way file.temporary is empty
// afterwards.
std::string commit_temporary(temporary_file& file);

// Removes the temporary, if there is one; nothing appears under the final path.
void discard_temporary(temporary_file& file);

}  // namespace qf::headless
