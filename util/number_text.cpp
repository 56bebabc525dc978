#include "util/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

// The C++ library of the browser build (LLVM 14's libc++) has no floating-point std::to_chars.
#if defined(__EMSCRIPTEN__)
#define QF_HAS_DOUBLE_TO_CHARS 0
#else
#define QF_HAS_DOUBLE_TO_CHARS 1
#endif

namespace qf {

namespace {

// "nan", "inf", "-inf"; empty for a finite value.
std::string non_finite(double value) {
  if (std::isnan(value)) {
    return "nan";
  }
  if (std::isinf(value)) {
    return value > 0 ? "inf" : "-inf";
  }
  return {};
}

}  // namespace

namespace printf_forms {

std::string full_number(double value) {
  if (!std::isfinite(value)) {
    return non_finite(value);
  }
  // The "C" locale is the only one the program runs in, so the decimal point is '.'.
  char buffer[32];
  const int n = std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return std::string(buffer, static_cast<std::size_t>(n));
}

std::string shortest_number(double value) {
  if (!std::isfinite(value)) {
    return non_finite(value);
  }
  // The fewest significant digits p that read back as the value: printf rounds correctly, so
  // "%.{p-1}e" is the p-digit decimal nearest to the value, and the first p at which it reads back
  // gives the shortest round-tripping digits.
  char buffer[40];
  int precision = 1;
  for (; precision < 17; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, value);
    if (std::strtod(buffer, nullptr) == value) {
      break;
    }
  }
  std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, value);
  // buffer: [-]d[.ddd]e(+|-)XX. Split into sign, digits and decimal exponent.
  const std::string_view text(buffer);
  const bool negative = text.front() == '-';
  const std::size_t e_at = text.find('e');
  std::string digits;
  for (const char c : text.substr(negative ? 1 : 0, e_at - (negative ? 1 : 0))) {
    if (c != '.') {
      digits += c;
    }
  }
  while (digits.size() > 1 && digits.back() == '0') {
    digits.pop_back();  // "%.0e" of 1e+20 is exact, but 100 at p = 3 would keep its zeros
  }
  const int exponent = static_cast<int>(std::strtol(buffer + e_at + 1, nullptr, 10));
  const int n = static_cast<int>(digits.size());

  // The exponent form: d[.ddd]e(+|-)XX with at least two exponent digits.
  std::string scientific = digits.substr(0, 1);
  if (n > 1) {
    scientific += '.';
    scientific += digits.substr(1);
  }
  char exponent_text[16];
  std::snprintf(exponent_text, sizeof exponent_text, "e%c%02d", exponent < 0 ? '-' : '+',
                std::abs(exponent));
  scientific += exponent_text;

  // The fixed form of the same digits: zeros fill the places between them and the point.
  std::string fixed;
  if (exponent < 0) {
    fixed = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  } else if (exponent + 1 >= n) {
    // A whole number: written in full, every digit exact (std::to_chars does so too, rather than
    // filling the shortest digits up with zeros); as long as the zero-filled form either way.
    char whole[320];
    std::snprintf(whole, sizeof whole, "%.0f", std::fabs(value));
    fixed = whole;
  } else {
    fixed = digits.substr(0, static_cast<std::size_t>(exponent) + 1) + "." +
            digits.substr(static_cast<std::size_t>(exponent) + 1);
  }
  const std::string& shorter = fixed.size() <= scientific.size() ? fixed : scientific;
  return (negative ? "-" : "") + shorter;
}

}  // namespace printf_forms

std::string full_number(double value) {
#if QF_HAS_DOUBLE_TO_CHARS
  if (!std::isfinite(value)) {
    return non_finite(value);
  }
  // NOTE: 17 significant digits are enough for every double to survive the round trip through
  // decimal text (DBL_DECIMAL_DIG); std::to_chars in general format gives "%.17g" without
  // consulting the locale, so a number read off the screen compares bit for bit with the table.
  char buffer[32];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
  return std::string(buffer, result.ptr);
#else
  return printf_forms::full_number(value);
#endif
}

std::string shortest_number(double value) {
#if QF_HAS_DOUBLE_TO_CHARS
  if (!std::isfinite(value)) {
    return non_finite(value);
  }
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
#else
  return printf_forms::shortest_number(value);
#endif
}

std::string screen_number(double value) {
  if (!std::isfinite(value)) {
    return full_number(value);
  }
  char buffer[32];
#if QF_HAS_DOUBLE_TO_CHARS
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
  return std::string(buffer, result.ptr);
#else
  // to_chars with a precision is printf's form with that precision, character for character.
  const int n = std::snprintf(buffer, sizeof buffer, "%.6g", value);
  return std::string(buffer, static_cast<std::size_t>(n));
#endif
}

std::string coefficient_number(double value) {
  if (!std::isfinite(value)) {
    return full_number(value);
  }
  char buffer[400];
#if QF_HAS_DOUBLE_TO_CHARS
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
  std::string text(buffer, result.ptr);
#else
  const int n = std::snprintf(buffer, sizeof buffer, "%.3f", value);
  std::string text(buffer, static_cast<std::size_t>(n));
#endif
  // NOTE: a coefficient a rounding error below 0 (a drag back to the start) is 0 to the eye.
  if (text == "-0.000") {
    text = "0.000";
  }
  return text;
}

}  // namespace qf
