// A word from the command line or a file name as a one-line message shows it: between quotes,
// with every byte that would break the line or reach the terminal as a control (a line end, a
// tab, an escape sequence's start, DEL) written as an escape, so that the message stays one line
// of text whatever the word holds.
#pragma once

#include <string>
#include <string_view>

namespace qf {

// `quote` + the word + `quote`, where a line end, a tab and a carriage return are written \n, \t
// and \r, every other byte below 0x20 and DEL as \xNN (two lower-case hex digits), the backslash
// as \\ and `quote` itself as \ followed by it; every other byte (the UTF-8 of a name in any
// script) as it is.
std::string quoted_word(std::string_view word, char quote);

}  // namespace qf
