// Reading a meridian curve from a file: a CSV with the header line "r,z" and one point per line,
// r the distance from the axis and z the height, both decimal numbers.
//
// Accepted: lines ending in LF, CRLF or CR alone, blanks around a number or a header name
// ("r , z"), empty lines at the end; the ends are tidied (tidy_profile_ends()). Refused,
// with a one-line message that does not name the file (the caller puts it in front): a file that
// cannot be opened or read, a directory, an empty file, another header, a line without exactly
// two numbers, a number that is not finite or out of the range of doubles (worded as
// base/number_reading.h words it: "line 5: '1e400' is out of the range ..."), a named pipe no
// writer opens in time. What the points
// themselves must satisfy (their number, the ends on the axis, no crossing) is checked by the
// solver (solver/start_profile.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qf {

struct profile_points {
  std::vector<double> r;
  std::vector<double> z;
  // "" when the file was read; otherwise what is wrong, e.g. "line 7: not two numbers".
  std::string problem;
  // What was changed on the way, one line each ("note: ..."), for the caller to show.
  std::vector<std::string> notes;
};

// An end whose |r| is at most this fraction of the curve's largest |r| is on the axis.
inline constexpr double end_on_axis_fraction = 1e-12;

// Merges a pole point repeated at either end (exact duplicates in a row) and sets an end within
// end_on_axis_fraction of the largest radius to r = 0, adding a note for each change to `notes`.
// Leaves curves of fewer than three points alone.
void tidy_profile_ends(profile_points& points);

// How long the reader waits for a writer to a named pipe (a FIFO) that has none when it is
// opened: after `say_after_ms` it calls the caller's `waiting` once (the caller says so), after
// `give_up_ms` it refuses the pipe. A pipe that has a writer (`--profile <(...)`) is read at once.
struct pipe_wait {
  int say_after_ms = 1000;
  int give_up_ms = 10000;
};

// Reads the file at `path` (as given, relative paths as the operating system resolves them).
// A named pipe is opened without blocking, so that one with no writer cannot hold the program
// for ever (see pipe_wait). Memory running out while reading throws std::bad_alloc, which the
// program reports as such.
profile_points read_profile_file(const std::string& path, const std::function<void()>& waiting = {},
                                 pipe_wait wait = {});

}  // namespace qf
