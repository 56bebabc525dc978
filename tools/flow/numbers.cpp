/*
 * Gives the batch tool its number formatting and strict reading: doubles pass to the program's
 * shared helpers, integers go through std::from_chars, and text that is refused comes back as
 * nullopt instead of a partial value.
 */
#include "tools/flow/numbers.h"

#include <charconv>
#include <system_error>

#include "base/number_reading.h"
#include "util/number_text.h"

namespace qf::flow {

std::string format_double(double value) {
  return full_number(value);
}

std::string format_short(double value) {
  return shortest_number(value);
}

std::optional<double> parse_double(std::string_view text) {
  double value = 0;
  if (read_finite_number(text, value) != number_problem::none) {
    return std::nullopt;
  }
  return value;
}

std::string number_refusal(std::string_view text) {
  double value = 0;
  return std::string(qf::number_refusal(read_finite_number(text, value)));
}

std::optional<long long> parse_integer(std::string_view text) {
  // std::from_chars takes a minus but no plus, so one plus is dropped first; without the second
  // check "+-5" would read as -5.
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
  // Both tests are needed: "12x" converts without an error but stops at the x.
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace qf::flow
