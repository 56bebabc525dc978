/*
 * Reads table files back as text: a line is taken byte by byte under a length cap, then cut at its
 * commas.
 */
#include "tools/flow/csv.h"

#include <fstream>

namespace qf::flow {

table_line read_table_line(std::istream& in, std::string& line) {
  line.clear();
  // Taking bytes straight from the buffer bypasses the stream's own state handling, so eofbit is
  // set by hand below.
  std::streambuf* buffer = in.rdbuf();
  if (buffer == nullptr || !in.good()) {
    return table_line::end;
  }
  using traits = std::istream::traits_type;
  for (;;) {
    const int c = buffer->sbumpc();
    if (traits::eq_int_type(c, traits::eof())) {
      in.setstate(std::ios::eofbit);
      return line.empty() ? table_line::end : table_line::read;
    }
    if (c == '\n') {
      return table_line::read;
    }
    // Tested after the newline, so a line of exactly 4096 bytes still counts as read.
    if (line.size() == max_table_line_bytes) {
      return table_line::too_long;
    }
    line.push_back(traits::to_char_type(c));
  }
}

std::vector<std::string> split_csv(const std::string& text) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    const auto comma = text.find(',', start);
    // For the last field comma is npos, and the huge count makes substr take the rest.
    fields.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) {
      return fields;
    }
    start = comma + 1;
  }
}

std::string first_line(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  return read_table_line(in, line) == table_line::read ? line : std::string();
}

}  // namespace qf::flow
