// Reading a meridian curve from a file: a CSV with the header line "r,z" and one point per line,
// r the distance from the axis and z the height, both decimal numbers.
//
// Accepted: lines ending in LF or CRLF, blanks around a number, empty lines at the end. Refused,
// with a one-line message that does not name the file (the caller puts it in front): a file that
// cannot be opened or read, a directory, an empty file, another header, a line without exactly
// two numbers, a number that is not finite or out of the range of doubles (worded as
// base/number_reading.h words it: "line 5: '1e400' is out of the range ..."). What the points
// themselves must satisfy (their number, the ends on the axis, no crossing) is checked by the
// solver (solver/start_profile.h).
#pragma once

#include <string>
#include <vector>

namespace qf {

struct profile_points {
  std::vector<double> r;
  std::vector<double> z;
  // "" when the file was read; otherwise what is wrong, e.g. "line 7: not two numbers".
  std::string problem;
};

// Reads the file at `path` (as given, relative paths as the operating system resolves them).
profile_points read_profile_file(const std::string& path);

}  // namespace qf
