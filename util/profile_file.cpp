#include "util/profile_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "util/number_text.h"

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

enum class number_text { number, not_a_number, out_of_range };

// The whole of `s` as a number.
number_text whole_number(std::string_view s, double& value) {
  s = trimmed(s);
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);  // read_number_checked takes no plus sign
  }
  switch (read_number_checked(s, value)) {
    case number_reading::number:
      return number_text::number;
    case number_reading::out_of_range:
      return number_text::out_of_range;
    case number_reading::not_a_number:
      break;
  }
  return number_text::not_a_number;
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
    if (line.size() == max_line_bytes) {
      too_long = true;
      return true;
    }
    line.push_back(static_cast<char>(c));
  }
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
      if (head != "r,z") {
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
    const number_text r_text = whole_number(text.substr(0, comma), r);
    const number_text z_text = whole_number(text.substr(comma + 1), z);
    if (r_text == number_text::not_a_number || z_text == number_text::not_a_number) {
      points.problem = where + "not two numbers r,z";
      return points;
    }
    if (r_text == number_text::out_of_range || z_text == number_text::out_of_range) {
      // NOTE: strtod tells the two ways out of range apart: an overflow gives +-HUGE_VAL, an
      // underflow a number of magnitude below the smallest normal double.
      const std::string both(text);
      const double value = std::strtod(
          r_text == number_text::out_of_range ? both.c_str() : both.c_str() + comma + 1, nullptr);
      points.problem =
          where + (std::fabs(value) == HUGE_VAL ? "a number too large for a double (overflow)"
                                                : "a number too small for a double (underflow)");
      return points;
    }
    if (!std::isfinite(r) || !std::isfinite(z)) {
      points.problem = "line " + std::to_string(number) + ": a number that is not finite";
      return points;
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
  }
  return points;
}

}  // namespace qf
