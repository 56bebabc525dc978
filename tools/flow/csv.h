// The comma-separated tables the tool writes, read back field by field.
#pragma once

#include <string>
#include <vector>

namespace qf::flow {

// The fields of one line of a table, split at every comma (no quoting: the tool writes none);
// one field more than there are commas.
std::vector<std::string> split_csv(const std::string& text);

// The first line of a file ("" if it cannot be read).
std::string first_line(const std::string& path);

}  // namespace qf::flow
