#include "solver/exact_math.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace qf {

void (*exact_math_recorder)(exact_function function, double x, double value) = nullptr;

namespace {

#if defined(__EMSCRIPTEN__)
// One argument whose desktop value differs from this build's library: the bits of x and of the
// desktop's value.
struct correction {
  std::uint64_t x;
  std::uint64_t value;
};

// Sorted by x (as unsigned bits), one array per function.
#include "solver/exact_math_corrections.inc"

template <std::size_t n>
double corrected(const std::array<correction, n>& table, double x, double own) {
  const std::uint64_t bits = __builtin_bit_cast(std::uint64_t, x);
  const auto hit = std::lower_bound(table.begin(), table.end(), bits,
                                    [](const correction& c, std::uint64_t b) { return c.x < b; });
  return hit != table.end() && hit->x == bits ? __builtin_bit_cast(double, hit->value) : own;
}
#endif

double recorded(exact_function function, double x, double value) {
  if (exact_math_recorder != nullptr) {
    exact_math_recorder(function, x, value);
  }
  return value;
}

}  // namespace

double exact_sin(double x) {
#if defined(__EMSCRIPTEN__)
  return recorded(exact_function::sin, x, corrected(sin_corrections, x, std::sin(x)));
#else
  return recorded(exact_function::sin, x, std::sin(x));
#endif
}

double exact_cos(double x) {
#if defined(__EMSCRIPTEN__)
  return recorded(exact_function::cos, x, corrected(cos_corrections, x, std::cos(x)));
#else
  return recorded(exact_function::cos, x, std::cos(x));
#endif
}

double exact_exp(double x) {
  return std::exp(x);
}

double exact_log(double x) {
  return std::log(x);
}

}  // namespace qf
