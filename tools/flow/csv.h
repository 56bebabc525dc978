// The comma-separated tables the tool writes, read back field by field.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

namespace qf::flow {

// The longest line of a table that is read back, in bytes without its line end. The tool's own
// rows are a few hundred bytes (16 numbers of at most 25 characters); a longer line is no table
// of the tool's, and a file with no line ends at all (/dev/zero) must not be read into memory
// whole.
inline constexpr std::size_t max_table_line_bytes = 4096;

// What read_table_line found.
enum class table_line {
  read,      // a line, now in `line` (a last line without its line end counts)
  end,       // the end of the input: no line
  too_long,  // a line longer than max_table_line_bytes; `line` holds its start
};

// Reads the next line of `in` into `line` (without the '\n'), reading no more than
// max_table_line_bytes + 1 bytes of it.
table_line read_table_line(std::istream& in, std::string& line);

// The fields of one line of a table, split at every comma (no quoting: the tool writes none);
// one field more than there are commas.
std::vector<std::string> split_csv(const std::string& text);

// The first line of a file ("" if it cannot be read, or is longer than max_table_line_bytes).
std::string first_line(const std::string& path);

}  // namespace qf::flow
