#include "tools/flow/option_values.h"

#include <cmath>
#include <optional>

#include "base/number_reading.h"
#include "headless/offscreen.h"
#include "tools/flow/atlas_table.h"
#include "tools/flow/numbers.h"
#include "tools/flow/text.h"
#include "util/quoted_word.h"

namespace qf::flow {

namespace {

// A number whose magnitude a double cannot hold, either way: named as such in the messages of
// values made of several numbers, where anything else is a value not of the form asked.
bool out_of_range(std::string_view text) {
  double value = 0;
  const number_problem problem = read_finite_number(text, value);
  return problem == number_problem::too_large || problem == number_problem::too_small;
}

// Every member of an axis as the atlas computes it (atlas_member) must be a finite number and
// greater than the one before: the mean of two huge bounds overflows (-1e308:1e308:4 would give
// members of -inf and inf), and members closer than the numbers' resolution, or than the 15
// digits the members are rounded to, coincide (0:4.9e-324:3 would run 0 twice). Either would
// only show after the run, as a chart that cannot be drawn or a table with one member twice.
std::string check_axis_members(std::string_view text, const char* name, const grid_axis& axis) {
  double previous = 0;
  for (int i = 0; i < axis.count; ++i) {
    const double value = axis_value(axis, i);
    if (!std::isfinite(value)) {
      return std::string("--atlas: the ") + name + " axis " + in_quotes(text) + " has member " +
             std::to_string(i) + " out of the range of numbers (" + format_short(value) +
             "); use bounds nearer 0";
    }
    if (i > 0 && !(value > previous)) {
      return std::string("--atlas: the ") + name + " axis " + in_quotes(text) + " has members " +
             std::to_string(i - 1) + " and " + std::to_string(i) + " both " + format_short(value) +
             "; use fewer members or bounds further apart";
    }
    previous = value;
  }
  return {};
}

// One axis "MIN:MAX:N" of the --atlas grid.
std::string parse_axis(std::string_view text, const char* name, grid_axis& axis) {
  const auto first = text.find(':');
  const auto second = first == std::string_view::npos ? first : text.find(':', first + 1);
  if (second == std::string_view::npos || text.find(':', second + 1) != std::string_view::npos) {
    return std::string("--atlas: the ") + name + " axis " + in_quotes(text) +
           " is not of the form MIN:MAX:N";
  }
  const auto min = parse_double(text.substr(0, first));
  const auto max = parse_double(text.substr(first + 1, second - first - 1));
  const auto count = parse_integer(text.substr(second + 1));
  if (!min || !max) {
    const std::string_view bound =
        !min ? text.substr(0, first) : text.substr(first + 1, second - first - 1);
    if (out_of_range(bound)) {
      return std::string("--atlas: the ") + name + " axis " + in_quotes(text) + " has a bound " +
             in_quotes(bound) + " that " + number_refusal(bound);
    }
    return std::string("--atlas: the ") + name + " axis " + in_quotes(text) +
           " has a bound that is not a finite number";
  }
  if (!count || *count < 1 || *count > max_axis_count) {
    return std::string("--atlas: the ") + name + " axis " + in_quotes(text) +
           " needs a member count N from 1 to " + std::to_string(max_axis_count);
  }
  if (*count == 1 ? *min != *max : !(*min < *max)) {
    return std::string("--atlas: the ") + name + " axis " + in_quotes(text) +
           (*count == 1 ? " has one member, so MIN and MAX must be equal" : " needs MIN below MAX");
  }
  axis = {*min, *max, static_cast<int>(*count)};
  return check_axis_members(text, name, axis);
}

}  // namespace

std::string in_quotes(std::string_view text) {
  return quoted_word(text, '\'');
}

std::string missing(const char* name) {
  return std::string(name) + ": missing value";
}

// A finite number, nothing before or after it.
std::string read_number(const char* name, values given, double& target) {
  if (given.empty() || given[0].empty()) {
    return missing(name);
  }
  const auto parsed = parse_double(given[0]);
  if (!parsed) {
    return std::string(name) + ": " + in_quotes(given[0]) + " " + number_refusal(given[0]);
  }
  target = *parsed;
  return {};
}

// A whole number from `low` to `high`.
std::string read_count(const char* name, values given, long long low, long long high,
                       long long& target) {
  if (given.empty() || given[0].empty()) {
    return missing(name);
  }
  const auto parsed = parse_integer(given[0]);
  if (!parsed || *parsed < low || *parsed > high) {
    return std::string(name) + ": " + in_quotes(given[0]) + " is not a whole number from " +
           std::to_string(low) + " to " + std::to_string(high);
  }
  target = *parsed;
  return {};
}

// A file name that is not empty.
std::string read_file_name(const char* name, values given, std::string& target) {
  if (given.empty() || given[0].empty()) {
    return std::string(name) + ": empty file name";
  }
  target = given[0];
  return {};
}

// A file name ending in .png, in any case.
std::string read_png_name(const char* name, values given, std::string& target) {
  if (given.empty() || given[0].empty()) {
    return missing(name);
  }
  if (!ends_with_ignoring_case(given[0], ".png")) {
    return std::string(name) + ": " + in_quotes(given[0]) + " does not end in .png";
  }
  target = given[0];
  return {};
}

// An angle of at most one full turn either way: beyond it the same view has a smaller angle, and
// a number such as 1e9 is a slip, not a view.
std::string check_angle(const char* name, std::string_view text, double value, double full_turn,
                        const char* unit) {
  if (!(std::fabs(value) <= full_turn)) {
    return std::string(name) + ": " + in_quotes(text) + " is more than a full turn (" +
           format_short(full_turn) + " " + unit + ") either way";
  }
  return {};
}

// Two finite numbers "A,B".
std::string read_pair(const char* name, values given, double& first, double& second) {
  if (given.empty() || given[0].empty()) {
    return missing(name);
  }
  const std::string_view text = given[0];
  const auto comma = text.find(',');
  const auto a =
      comma == std::string_view::npos ? std::nullopt : parse_double(text.substr(0, comma));
  const auto b =
      comma == std::string_view::npos ? std::nullopt : parse_double(text.substr(comma + 1));
  if (!a || !b) {
    // A number out of range is named as such; anything else is not of the form A,B.
    if (comma != std::string_view::npos) {
      for (const std::string_view part : {text.substr(0, comma), text.substr(comma + 1)}) {
        if (out_of_range(part)) {
          return std::string(name) + ": " + in_quotes(part) + " in " + in_quotes(text) + " " +
                 number_refusal(part);
        }
      }
    }
    return std::string(name) + ": " + in_quotes(text) + " is not two finite numbers A,B";
  }
  first = *a;
  second = *b;
  return {};
}

// A picture size "WxH" in pixels, each 1 ... offscreen_max_side.
std::string read_size(const char* name, values given, options& opts) {
  if (given.empty() || given[0].empty()) {
    return missing(name);
  }
  const std::string_view text = given[0];
  const auto x = text.find_first_of("xX");
  const auto w = x == std::string_view::npos ? std::nullopt : parse_integer(text.substr(0, x));
  const auto h = x == std::string_view::npos ? std::nullopt : parse_integer(text.substr(x + 1));
  const long long side = headless::offscreen_max_side;
  if (!w || !h || *w < 1 || *h < 1 || *w > side || *h > side) {
    return std::string(name) + ": " + in_quotes(text) +
           " is not a size WxH of whole numbers from 1 to " + std::to_string(side);
  }
  opts.picture.width = static_cast<int>(*w);
  opts.picture.height = static_cast<int>(*h);
  return {};
}

// A directory name that is not empty.
std::string read_directory(const char* name, values given, std::string& target) {
  if (given.empty() || given[0].empty()) {
    return std::string(name) + ": empty directory name";
  }
  target = given[0];
  return {};
}

std::string read_series(const char* name, values given, long long& every, std::string& dir) {
  if (given.size() < 2) {
    return std::string(name) + ": needs two values, K and DIR";
  }
  std::string error = read_count(name, given, 1, max_steps, every);
  if (error.empty()) {
    error = read_directory(name, given.subspan(1), dir);
  }
  return error;
}

std::string read_grid(const char* name, values given, options& opts) {
  if (given.empty() || given[0].empty()) {
    return missing(name);
  }
  const std::string_view text = given[0];
  const auto comma = text.find(',');
  if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos) {
    return "--atlas: " + in_quotes(text) + " is not of the form C3MIN:C3MAX:N3,C5MIN:C5MAX:N5";
  }
  std::string error = parse_axis(text.substr(0, comma), "c3", opts.c3_axis);
  if (error.empty()) {
    error = parse_axis(text.substr(comma + 1), "c5", opts.c5_axis);
  }
  return error;
}

std::string read_shard(const char* name, values given, options& opts) {
  if (given.empty() || given[0].empty()) {
    return missing(name);
  }
  const std::string_view text = given[0];
  const auto slash = text.find('/');
  const auto index =
      slash == std::string_view::npos ? std::nullopt : parse_integer(text.substr(0, slash));
  const auto count =
      slash == std::string_view::npos ? std::nullopt : parse_integer(text.substr(slash + 1));
  if (!index || !count || *count < 1 || *count > 1'000'000 || *index < 0 || *index >= *count) {
    return "--shard: " + in_quotes(text) + " is not I/K with 0 <= I < K <= 1000000";
  }
  opts.shard_index = static_cast<int>(*index);
  opts.shard_count = static_cast<int>(*count);
  return {};
}

}  // namespace qf::flow
