/*
 * Reads a CSV meridian curve line by line into two parallel vectors and stops at the first
 * problem. Each line is trimmed, then matched as the header, counted as an empty line, or split at
 * its comma into two numbers. The outcome is carried by the problem text alone: points read before
 * a failure stay in the result, so a caller must check that text first. A header with no points
 * after it counts as read.
 */
#include "util/profile_file.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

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

}  // namespace

profile_points read_profile_file(const std::string& path) {
  profile_points points;
  std::error_code error;
  // The error_code form does not throw; for a missing path it gives false, and the open below then
  // reports the reason.
  if (std::filesystem::is_directory(path, error)) {
    points.problem = "is a directory, not a file";
    return points;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    points.problem = std::string("cannot be opened: ") + std::strerror(errno);
    return points;
  }
  std::string line;
  long number = 0;
  bool header_seen = false;
  bool blank_seen = false;  // an empty line is allowed only where nothing follows it
  long blank_line = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::string_view text = trimmed(line);
    // This view points into line, so it holds only until the next getline.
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
    // The split is at the first comma, so "1,2,3" leaves "2,3" for z, which does not read as a
    // number and is refused.
    const number_text z_text = whole_number(text.substr(comma + 1), z);
    // This test comes before the range test, so "1e999,x" is reported as not two numbers rather
    // than as an overflow.
    if (r_text == number_text::not_a_number || z_text == number_text::not_a_number) {
      points.problem = where + "not two numbers r,z";
      return points;
    }
    if (r_text == number_text::out_of_range || z_text == number_text::out_of_range) {
      // NOTE: strtod tells the two ways out of range apart: an overflow gives +-HUGE_VAL, an
      // underflow a number of magnitude below the smallest normal double.
      const std::string both(text);
      const double value = std::strtod(r_text == number_text::out_of_range
                                           ? both.c_str()
                                           : both.c_str() + comma + 1,
                                       nullptr);
      points.problem = where + (std::fabs(value) == HUGE_VAL
                                    ? "a number too large for a double (overflow)"
                                    : "a number too small for a double (underflow)");
      return points;
    }
    // The texts "inf" and "nan" read as numbers, so they get this far and must be refused here.
    if (!std::isfinite(r) || !std::isfinite(z)) {
      points.problem = "line " + std::to_string(number) + ": a number that is not finite";
      return points;
    }
    points.r.push_back(r);
    points.z.push_back(z);
  }
  // getline ends the loop at the end of the file and on a read error alike; bad() tells the error
  // apart.
  if (in.bad()) {
    points.problem = "cannot be read";
    return points;
  }
  if (!header_seen) {
    points.problem = "is empty";
  }
  return points;
}

}  // namespace qf
