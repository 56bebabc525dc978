// A new file that appears under its final name only when it is complete: it is written under a
// temporary name in the same directory and then renamed, so that a reader (or a run that is
// killed) never finds a partial file under the final name. A final name that is not a file (a
// device such as /dev/full or /dev/stdout, a named pipe) is written in place instead: renaming
// over it would replace the device with a file and hide every write error.
//
// What stands under the final name already:
// - a symbolic link, under a name the user gave (link_rule::follow): followed to the file it
//   names, whether or not that file exists yet, so that the link stays and the file behind it is
//   created or replaced. Under a name of a numbered series (link_rule::replace: frames, meshes,
//   thumbnails in a directory that others may write too) a link is never followed: the new file
//   takes the place of the link, and whatever the link pointed to is left untouched.
// - a regular file: replaced whole, the new file getting the old one's permission bits (a 0600
//   state stays 0600). A file with more than one hard link is refused under a name the user gave,
//   since the new file could not stay linked to the others (the other names would keep the old
//   content): the message says so and nothing is written. In a series the name is the program's
//   own and the new file simply takes its place.
// - a directory: refused.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace qf::output {

// How a symbolic link standing under a final name is treated (see above).
enum class link_rule {
  follow,   // a name the user gave: the file the link names is written
  replace,  // a name of a numbered series: the link itself is replaced by the new file
};

// What follows the final name in a temporary's name: ".~" and six characters that mkstemp picks.
// When the final name is so long that the temporary's would pass the file system's NAME_MAX, the
// temporary takes the final name cut short instead, so every name the file system takes can be
// written.
inline constexpr std::string_view temporary_marker = ".~";

// A temporary file beside its final path. `temporary` is empty while none exists.
struct temporary_file {
  std::string final_path;  // where the file appears when committed
  std::string replaced;    // the file the commit replaces: final_path, or the file a link names
  std::string temporary;   // the temporary's name beside `replaced` (see temporary_marker)
  bool in_place = false;   // final_path is not a regular file (a device, a pipe): written directly
  mode_t mode = 0;         // permission bits the file gets at the commit (0600 until then)
};

// The name the writer opens: the temporary, or final_path itself when it is written in place.
const std::string& path_to_write(const temporary_file& file);

// "" when a file can be written under `final_path` by the rules above: after links are followed
// (as `rule` says) it is no directory, no file of several hard links (link_rule::follow), no
// chain of more than 40 links, its last component fits the directory's NAME_MAX and the whole
// path PATH_MAX (both from pathconf). Otherwise a one-line message naming `final_path`. Creates
// nothing; meant to be asked before any work starts, and asked again by
// create_temporary_beside.
std::string check_output_name(const std::string& final_path, link_rule rule = link_rule::follow);

// Creates a new empty temporary file beside the file to be replaced (in the same directory, so the
// rename is a move within one file system and therefore atomic), of mode 0600 while it is written;
// the commit gives it the permission bits of the file it replaces, or those an ordinary new file
// would get (0666 less the umask). When
// `final_path` names, after links are followed, something that exists and is neither a regular
// file nor a directory, no temporary is made and file.in_place is set (never under
// link_rule::replace, which renames over whatever stands there).
// Returns "" or a one-line message; on failure nothing is left behind and file.temporary is empty.
std::string create_temporary_beside(const std::string& final_path, temporary_file& file,
                                    link_rule rule = link_rule::follow);

// Renames the temporary to its final path, replacing a file of that name in one step (nothing to
// do in place). Returns "" or a one-line message; on failure the temporary is removed. Either way
// file.temporary is empty afterwards.
std::string commit_temporary(temporary_file& file);

// Removes the temporary, if there is one; nothing appears under the final path.
void discard_temporary(temporary_file& file);

}  // namespace qf::output
