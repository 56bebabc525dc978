#include "solver/start_shape.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>

#include "solver/metric_state.h"
#include "solver/normalize.h"

namespace qf {

bool start_shape(double c3_value, double c5_value) {
  return start_family(family_modes{c3_value, c5_value});
}

bool start_family(solver_state& s, const family_modes& c) {
  // NOTE: the parameters come first because they reset c3 and c5 to the round sphere; the shape
  // is then built from the coefficients and embedded, so every caller starts from one state.
  set_solver_parameters(s);
  s.c3 = c[0];
  s.c5 = c[1];
  for (int i = 0; i < n_higher_modes; ++i) {
    s.higher_modes[i] = c[2 + i];
  }
  init(s);
  const bool embeds = make_xy(s) == 1;
  start_normalization(s);  // a new shape: its own target area, the clocks from 0
  return embeds;
}
bool start_family(const family_modes& c) {
  return start_family(window_state(), c);
}

namespace {

// std::from_chars for a double, which the browser build's C++ library (LLVM 14's libc++) lacks;
// there strtod, which rounds as correctly, with what from_chars refuses refused first (blanks, a
// sign after the first, hexadecimal) and its ERANGE taken as from_chars' out of range where the
// result rounds to zero or infinity.
std::from_chars_result read_decimal(std::string_view digits, double& value) {
#if defined(__EMSCRIPTEN__)
  const char* first = digits.data();
  const std::string_view body =
      !digits.empty() && digits.front() == '-' ? digits.substr(1) : digits;
  if (body.empty() ||
      !(std::isdigit(static_cast<unsigned char>(body.front())) || body.front() == '.' ||
        std::isalpha(static_cast<unsigned char>(body.front()))) ||
      body.find_first_of("xX") != std::string_view::npos) {
    return {first, std::errc::invalid_argument};
  }
  const std::string copy(digits);
  char* end = nullptr;
  errno = 0;
  const double read = std::strtod(copy.c_str(), &end);
  const char* stop = first + (end - copy.c_str());
  if (stop == first) {
    return {first, std::errc::invalid_argument};
  }
  if (errno == ERANGE && (read == 0 || std::isinf(read))) {
    return {stop, std::errc::result_out_of_range};
  }
  value = read;
  return {stop, std::errc{}};
#else
  return std::from_chars(digits.data(), digits.data() + digits.size(), value);
#endif
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
    s.remove_suffix(1);
  }
  return s;
}

// The index in family_modes of the mode named `name` ("c3" .. "c21", odd), or -1.
int mode_index(std::string_view name) {
  if (name.size() < 2 || name.front() != 'c' || name[1] == '0' || name[1] == '+') {
    return -1;
  }
  int k = 0;
  const auto [end, error] = std::from_chars(name.data() + 1, name.data() + name.size(), k);
  if (error != std::errc{} || end != name.data() + name.size() || k < 3 || k > 21 || k % 2 == 0) {
    return -1;
  }
  return (k - 3) / 2;
}

}  // namespace

std::string family_modes_from_text(std::string_view text, family_modes& c) {
  family_modes read{};
  std::array<bool, n_family_modes> seen{};
  if (trimmed(text).empty()) {
    return "no mode given (for example c3=0.2,c7=0.05)";
  }
  while (true) {
    const auto comma = text.find(',');
    const std::string_view item = trimmed(text.substr(0, comma));
    const auto equals = item.find('=');
    if (equals == std::string_view::npos) {
      return "\"" + std::string(item) + "\" is not of the form cK=VALUE";
    }
    const std::string_view name = trimmed(item.substr(0, equals));
    const std::string_view value = trimmed(item.substr(equals + 1));
    const int index = mode_index(name);
    if (index < 0) {
      return "unknown mode \"" + std::string(name) + "\" (the modes are c3, c5, ..., c21)";
    }
    if (seen[index]) {
      return std::string(name) + " given twice";
    }
    seen[index] = true;
    std::string_view digits = value;
    if (!digits.empty() && digits.front() == '+') {
      digits.remove_prefix(1);  // from_chars takes no plus sign
    }
    double number = 0;
    const auto [end, error] = read_decimal(digits, number);
    if (error == std::errc::result_out_of_range && end == digits.data() + digits.size()) {
      return std::string(name) + "=" + std::string(value) + " is out of the range of doubles";
    }
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() ||
        !std::isfinite(number)) {
      return std::string(name) + "=" + std::string(value) + " is not a finite number";
    }
    read[index] = number;
    if (comma == std::string_view::npos) {
      break;
    }
    text.remove_prefix(comma + 1);
  }
  c = read;
  return {};
}

}  // namespace qf
