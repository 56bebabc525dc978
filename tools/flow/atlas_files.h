// The atlas over a list of curve files (--atlas-files LIST): the list read, each member's curve
// read as --profile reads its file.
#pragma once

#include <string>
#include <vector>

#include "tools/flow/options.h"

namespace qf::flow {

// Reads the list at `list_path` (as given): one curve path a line, blanks around it trimmed, a
// line end of LF, CRLF or CR alone; empty lines and lines whose first character past the blanks
// is '#' are skipped. A relative path is taken from the list's own directory (never the working
// directory's), an absolute one as it stands (a list that is no regular file, a pipe, takes
// absolute ones only). Each member's curve is read as --profile reads it (util/profile_file.h) and
// its SHA-256 taken; what the reading changed goes to `notes`, one line each with the list, the
// line and the name in front. Refused, with a one-line message starting with "--atlas-files
// 'LIST'": a list that cannot be read, one that names no file, a name that a CSV field cannot hold
// (a comma, a double quote, a control character), a name given twice or two names of one file (the
// lines of both named), a member that cannot be read or is no curve (its line and name, then the
// reader's words). `members` is set only on success.
std::string read_atlas_file_list(const std::string& list_path,
                                 std::vector<atlas_file_member>& members,
                                 std::vector<std::string>& notes);

// "--atlas-files 'LIST': line N, 'NAME': " for member `m`: the front of every message about it.
std::string atlas_file_place(const std::string& list_path, const atlas_file_member& m);

}  // namespace qf::flow
