#include "util/number_text.h"

#include <charconv>
#include <cmath>

namespace qf {

std::string full_number(double value) {
  if (std::isnan(value)) {
    return "nan";
  }
  if (std::isinf(value)) {
    return value > 0 ? "inf" : "-inf";
  }
  // NOTE: 17 significant digits are enough for every double to survive the round trip through
  // decimal text (DBL_DECIMAL_DIG); std::to_chars in general format gives "%.17g" without
  // consulting the locale, so a number read off the screen compares bit for bit with the table.
  char buffer[32];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
  return std::string(buffer, result.ptr);
}

std::string screen_number(double value) {
  if (!std::isfinite(value)) {
    return full_number(value);
  }
  char buffer[32];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
  return std::string(buffer, result.ptr);
}

std::string coefficient_number(double value) {
  if (!std::isfinite(value)) {
    return full_number(value);
  }
  char buffer[400];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
  std::string text(buffer, result.ptr);
  // NOTE: a coefficient a rounding error below 0 (a drag back to the start) is 0 to the eye.
  if (text == "-0.000") {
    text = "0.000";
  }
  return text;
}

}  // namespace qf
