#include "util/profile_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "base/number_reading.h"
#include "util/quoted_word.h"

namespace qf {

namespace {

std::string_view trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) {
    s.remove_prefix(1);
  }
  while (!s.empty() && blank(s.back())) {
    s.remove_suffix(1);
  }
  return s;
}

// Longest line and most points a curve file may have. A meridian of a million points is far finer
// than the 801-point grid it is resampled onto; the limits only keep a wrong file (a device, a
// binary) from growing the reader without bound.
constexpr std::size_t max_line_bytes = 4096;
constexpr std::size_t max_points = 1000000;

// The bytes of an open file, read in blocks; owns the descriptor.
class byte_source {
 public:
  explicit byte_source(int fd) : fd_(fd) {}
  byte_source(const byte_source&) = delete;
  byte_source& operator=(const byte_source&) = delete;
  ~byte_source() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  // The next byte, or -1 at the end of the file, or -2 after a read error.
  int get() {
    if (next_ == end_) {
      ssize_t n = 0;
      while ((n = ::read(fd_, buffer_, sizeof buffer_)) < 0 && errno == EINTR) {
      }
      if (n <= 0) {
        failed_ = n < 0;
        return failed_ ? -2 : -1;
      }
      next_ = 0;
      end_ = static_cast<std::size_t>(n);
    }
    return static_cast<unsigned char>(buffer_[next_++]);
  }
  // The next byte without taking it, as get() would give it.
  int peek() {
    const int c = get();
    if (c >= 0) {
      --next_;
    }
    return c;
  }
  bool failed() const { return failed_; }
  // Puts back `n` bytes already read (at most one block), read again before the file's next.
  void preload(const char* bytes, std::size_t n) {
    std::memcpy(buffer_, bytes, n);
    next_ = 0;
    end_ = n;
  }

 private:
  int fd_;
  char buffer_[65536];
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  bool failed_ = false;
};

// One line of `in` into `line` without its '\n'; false at the end of the file (or on a read
// error). A line longer than max_line_bytes sets `too_long` and stops there.
bool read_bounded_line(byte_source& in, std::string& line, bool& too_long) {
  line.clear();
  too_long = false;
  for (;;) {
    const int c = in.get();
    if (c < 0) {
      return !line.empty() && c == -1;
    }
    if (c == '\n') {
      return true;
    }
    // A CR ends the line as well, alone (the old Macintosh convention) or before an LF.
    if (c == '\r') {
      if (in.peek() == '\n') {
        in.get();
      }
      return true;
    }
    if (line.size() == max_line_bytes) {
      too_long = true;
      return true;
    }
    line.push_back(static_cast<char>(c));
  }
}

// The header "r,z", blanks allowed around either name ("r , z").
bool is_header(std::string_view text) {
  const auto comma = text.find(',');
  return comma != std::string_view::npos && trimmed(text.substr(0, comma)) == "r" &&
         trimmed(text.substr(comma + 1)) == "z";
}

// NOTE: a named pipe opened for reading blocks until a writer opens it, for ever if none does.
// Opened without blocking, a read gives 0 while no writer is there, EAGAIN (or data) once one is;
// then the pipe is read as any file, blocking again. A pipe whose writer is already there, such as
// `<(command)`, is read at once. Returns "" (the first bytes, if any, put back into `in`) or what
// is wrong.
std::string wait_for_writer(int fd, byte_source& in, const std::function<void()>& waiting,
                            pipe_wait wait) {
  using clock = std::chrono::steady_clock;
  const auto start = clock::now();
  bool said = false;
  for (;;) {
    char first[4096];
    const ssize_t n = ::read(fd, first, sizeof first);
    if (n > 0 || (n < 0 && errno == EAGAIN)) {
      const int flags = ::fcntl(fd, F_GETFL);
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
      in.preload(first, n > 0 ? static_cast<std::size_t>(n) : 0);
      return {};
    }
    if (n < 0 && errno != EINTR) {
      return std::string("cannot be read: ") + std::strerror(errno);
    }
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count();
    if (waited >= wait.give_up_ms) {
      return "is a named pipe that no program writes to (waited " +
             (wait.give_up_ms % 1000 == 0 ? std::to_string(wait.give_up_ms / 1000) + " s)"
                                          : std::to_string(wait.give_up_ms) + " ms)");
    }
    if (!said && waited >= wait.say_after_ms) {
      said = true;
      if (waiting) {
        waiting();
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

profile_points read_profile_file(const std::string& path, const std::function<void()>& waiting,
                                 pipe_wait wait) {
  profile_points points;
  struct stat info {};
  const bool known = ::stat(path.c_str(), &info) == 0;
  if (known && S_ISDIR(info.st_mode)) {
    points.problem = "is a directory, not a file";
    return points;
  }
  const bool fifo = known && S_ISFIFO(info.st_mode);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (fifo ? O_NONBLOCK : 0));
  if (fd < 0) {
    points.problem = std::string("cannot be opened: ") + std::strerror(errno);
    return points;
  }
  byte_source in(fd);
  if (fifo) {
    if (std::string problem = wait_for_writer(fd, in, waiting, wait); !problem.empty()) {
      points.problem = std::move(problem);
      return points;
    }
  }
  std::string line;
  long number = 0;
  bool header_seen = false;
  bool blank_seen = false;  // an empty line is allowed only where nothing follows it
  long blank_line = 0;
  bool too_long = false;
  while (read_bounded_line(in, line, too_long)) {
    ++number;
    if (too_long) {
      points.problem = "line " + std::to_string(number) + ": longer than " +
                       std::to_string(max_line_bytes) + " bytes";
      return points;
    }
    if (points.r.size() == max_points) {
      points.problem = "more than " + std::to_string(max_points) + " points";
      return points;
    }
    const std::string_view text = trimmed(line);
    if (!header_seen) {
      // NOTE: a byte order mark is what some spreadsheets put before the first line.
      std::string_view head = text;
      if (head.substr(0, 3) == "\xEF\xBB\xBF") {
        head.remove_prefix(3);
      }
      if (!is_header(head)) {
        points.problem = "line 1: the header must be \"r,z\"";
        return points;
      }
      header_seen = true;
      continue;
    }
    if (text.empty()) {
      if (!blank_seen) {
        blank_line = number;
      }
      blank_seen = true;
      continue;
    }
    if (blank_seen) {
      points.problem = "line " + std::to_string(blank_line) + ": an empty line between points";
      return points;
    }
    const auto comma = text.find(',');
    double r = 0;
    double z = 0;
    const std::string where = "line " + std::to_string(number) + ": ";
    if (comma == std::string_view::npos) {
      points.problem = where + "not two numbers r,z";
      return points;
    }
    // NOTE: a field that is no number at all makes the line not of the form r,z; a number the
    // reader refuses for its value (not finite, out of range) is named with the one wording.
    const std::string_view fields[2] = {trimmed(text.substr(0, comma)),
                                        trimmed(text.substr(comma + 1))};
    double* const targets[2] = {&r, &z};
    number_problem problems[2] = {};
    for (int i = 0; i < 2; ++i) {
      problems[i] = read_finite_number(fields[i], *targets[i]);
    }
    if (problems[0] == number_problem::not_a_number || problems[0] == number_problem::empty ||
        problems[1] == number_problem::not_a_number || problems[1] == number_problem::empty) {
      points.problem = where + "not two numbers r,z";
      return points;
    }
    for (int i = 0; i < 2; ++i) {
      if (problems[i] != number_problem::none) {
        points.problem =
            where + quoted_word(fields[i], '\'') + " " + std::string(number_refusal(problems[i]));
        return points;
      }
    }
    points.r.push_back(r);
    points.z.push_back(z);
  }
  if (in.failed()) {
    points.problem = "cannot be read";
    return points;
  }
  if (!header_seen) {
    points.problem = "is empty";
    return points;
  }
  tidy_profile_ends(points);
  return points;
}

namespace {

std::string shortest_text(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", v);
  return text;
}

}  // namespace

void tidy_profile_ends(profile_points& points) {
  std::vector<double>& r = points.r;
  std::vector<double>& z = points.z;
  // NOTE: a point written twice at a pole (the last point of one piece and the first of the
  // next, as a curve glued from pieces has it) is one point; left double it would look like a
  // second touch of the axis.
  const auto repeated = [&](std::size_t a, std::size_t b) { return r[a] == r[b] && z[a] == z[b]; };
  std::size_t merged = 0;
  while (r.size() > 2 && repeated(0, 1)) {
    r.erase(r.begin());
    z.erase(z.begin());
    ++merged;
  }
  while (r.size() > 2 && repeated(r.size() - 1, r.size() - 2)) {
    r.pop_back();
    z.pop_back();
    ++merged;
  }
  if (merged > 0) {
    points.notes.push_back("note: a repeated pole point merged (" + std::to_string(merged) +
                           (merged == 1 ? " point" : " points") + " dropped)");
  }
  if (r.size() < 2) {
    return;
  }
  // NOTE: an end computed rather than typed (r = sin(pi) = 1.2e-16) misses the axis by rounding
  // alone; within this fraction of the curve's largest radius it is taken as on the axis.
  double largest = 0;
  for (const double v : r) {
    largest = std::max(largest, std::fabs(v));
  }
  for (const bool first : {true, false}) {
    double& end = first ? r.front() : r.back();
    if (end != 0 && std::fabs(end) <= end_on_axis_fraction * largest) {
      points.notes.push_back(std::string("note: the ") + (first ? "first" : "last") +
                             " point's r = " + shortest_text(end) +
                             " taken as on the axis (r = 0)");
      end = 0;
    }
  }
}

}  // namespace qf
