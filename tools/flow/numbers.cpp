#include "tools/flow/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "util/number_text.h"

namespace qf::flow {

std::string format_double(double value) {
  return full_number(value);
}

std::string format_short(double value) {
  return shortest_number(value);
}

std::optional<double> parse_double(std::string_view text) {
  // from_chars accepts no leading '+', no blanks and no hexadecimal without being asked, but it
  // does accept "inf" and "nan"; both are refused below through isfinite.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
      return std::nullopt;
    }
  }
  if (text.empty()) {
    return std::nullopt;
  }
  double value = 0;
  if (!read_number(text, value) || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::string number_refusal(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  }
  double value = 0;
  // NOTE: a text out of range is out of range at one of two ends of the scale; strtod, given the
  // same text (a plain decimal number, as it has just been read whole), tells them apart by what
  // it returns with ERANGE: HUGE_VAL past the top, a value at most DBL_MIN at the bottom.
  if (read_number_checked(text, value) == number_reading::out_of_range) {
    const std::string copy(text);
    const double rounded = std::strtod(copy.c_str(), nullptr);
    if (std::fabs(rounded) < 1) {
      return "is too small for a number: it would be 0 (below 4.9e-324)";
    }
    return "is out of the range of numbers (beyond ±1.8e308)";
  }
  return "is not a finite number";
}

std::optional<long long> parse_integer(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
      return std::nullopt;
    }
  }
  if (text.empty()) {
    return std::nullopt;
  }
  long long value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace qf::flow
