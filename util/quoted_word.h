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

// `message` with its control characters escaped as quoted_word escapes them (\n, \t, \r,
// \xNN) and every other byte as it is: for a message put together from pieces some of which
// quote the user's text without quoted_word, so that it still prints as one line.
std::string one_line(std::string_view message);

}  // namespace qf
