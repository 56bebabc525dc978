#include "base/number_reading.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

// The C++ library of the browser build (LLVM 14's libc++) has no floating-point std::from_chars.
#if defined(__EMSCRIPTEN__)
#define QF_HAS_DOUBLE_FROM_CHARS 0
#else
#define QF_HAS_DOUBLE_FROM_CHARS 1
#endif

namespace qf {

namespace printf_forms {

number_reading read_number_checked(std::string_view text, double& value) {
  // strtod also takes leading blanks, a '+' and hexadecimal, which from_chars refuses; every
  // other text it reads the same way, and it reports an overflow or underflow as ERANGE.
  if (text.empty() || text.size() > 400 ||
      !(text.front() == '-' || text.front() == '.' ||
        std::isdigit(static_cast<unsigned char>(text.front())) ||
        std::isalpha(static_cast<unsigned char>(text.front())))) {
    return number_reading::not_a_number;
  }
  const std::string_view unsigned_part = text.front() == '-' ? text.substr(1) : text;
  if (unsigned_part.empty() || unsigned_part.front() == '+' || unsigned_part.front() == '-' ||
      std::isspace(static_cast<unsigned char>(unsigned_part.front())) ||
      unsigned_part.find_first_of("xX") != std::string_view::npos) {
    return number_reading::not_a_number;
  }
  const std::string copy(text);  // strtod needs the terminating zero
  char* end = nullptr;
  errno = 0;
  const double read = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size()) {
    return number_reading::not_a_number;
  }
  // ERANGE also comes with a subnormal result, which from_chars accepts: only a result rounded
  // to zero or to infinity is out of range.
  if (errno == ERANGE && (read == 0 || std::isinf(read))) {
    return number_reading::out_of_range;
  }
  value = read;
  return number_reading::number;
}

}  // namespace printf_forms

number_reading read_number_checked(std::string_view text, double& value) {
#if QF_HAS_DOUBLE_FROM_CHARS
  double read = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), read);
  if (result.ptr != text.data() + text.size() ||
      (result.ec != std::errc() && result.ec != std::errc::result_out_of_range)) {
    return number_reading::not_a_number;
  }
  if (result.ec == std::errc::result_out_of_range) {
    return number_reading::out_of_range;
  }
  value = read;
  return number_reading::number;
#else
  return printf_forms::read_number_checked(text, value);
#endif
}

bool read_number(std::string_view text, double& value) {
  return read_number_checked(text, value) == number_reading::number;
}

number_problem read_finite_number(std::string_view text, double& value) {
  if (text.empty()) {
    return number_problem::empty;
  }
  std::string_view digits = text;
  if (digits.front() == '+') {
    digits.remove_prefix(1);  // read_number_checked takes no plus sign
    if (digits.empty() || digits.front() == '-' || digits.front() == '+') {
      return number_problem::not_a_number;
    }
  }
  double read = 0;
  switch (read_number_checked(digits, read)) {
    case number_reading::not_a_number:
      return number_problem::not_a_number;
    case number_reading::out_of_range: {
      // NOTE: a text out of range is out of range at one of two ends of the scale; strtod, given
      // the same text (a plain decimal number, as it has just been read whole), tells them apart
      // by what it returns with ERANGE: HUGE_VAL past the top, a value at most DBL_MIN at the
      // bottom.
      const std::string copy(digits);
      const double rounded = std::strtod(copy.c_str(), nullptr);
      return std::fabs(rounded) < 1 ? number_problem::too_small : number_problem::too_large;
    }
    case number_reading::number:
      break;
  }
  if (!std::isfinite(read)) {
    return number_problem::not_finite;
  }
  value = read;
  return number_problem::none;
}

std::string_view number_refusal(number_problem problem) {
  switch (problem) {
    case number_problem::none:
      return "";
    case number_problem::too_large:
      return "is out of the range of numbers (beyond ±1.8e308)";
    case number_problem::too_small:
      return "is too small for a number: it would be 0 (below 4.9e-324)";
    case number_problem::empty:
    case number_problem::not_a_number:
    case number_problem::not_finite:
      break;
  }
  return "is not a finite number";
}

}  // namespace qf
