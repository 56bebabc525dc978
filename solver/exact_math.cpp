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

#if defined(__EMSCRIPTEN__)
namespace {

// The tables of the C library's exp (musl's, the same as glibc's: one table-driven algorithm,
// 2^(k/128) and the polynomial of e^r on |r| <= ln 2 / 256).
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" const struct exp_tables {
  double invln2N;
  double shift;
  double negln2hiN;
  double negln2loN;
  double poly[4];
  double exp2_shift;
  double exp2_poly[5];
  std::uint64_t tab[2 * 128];
} __exp_data;  // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

// e^x by that algorithm with the fused multiply-adds of the desktop's build of it (glibc takes
// its FMA variant on every processor with FMA), each fma exactly rounded once as the processor's:
// the reduction x = k ln 2 / 128 + r, the polynomial and the final scale + scale * tmp. Outside
// 2^-54 <= |x| < 512, where the algorithm takes other branches, the library's own value.
double exp_as_desktop(double x) {
  const std::uint64_t bits = __builtin_bit_cast(std::uint64_t, x);
  const std::uint32_t abstop = static_cast<std::uint32_t>(bits >> 52) & 0x7ff;
  if (abstop - 0x3c9U >= 0x408U - 0x3c9U) {  // top12(2^-54) = 0x3c9, top12(512) = 0x408
    return std::exp(x);
  }
  const exp_tables& t = __exp_data;
  const double kd_shifted = std::fma(t.invln2N, x, t.shift);
  const auto ki = __builtin_bit_cast(std::uint64_t, kd_shifted);
  const double kd = kd_shifted - t.shift;
  const double r = std::fma(kd, t.negln2loN, std::fma(kd, t.negln2hiN, x));
  const std::uint64_t idx = 2 * (ki % 128);
  const std::uint64_t top = ki << (52 - 7);
  const double tail = __builtin_bit_cast(double, t.tab[idx]);
  const std::uint64_t sbits = t.tab[idx + 1] + top;
  const double r2 = r * r;
  const double tmp = std::fma(r2 * r2, std::fma(r, t.poly[3], t.poly[2]),
                              std::fma(r2, std::fma(r, t.poly[1], t.poly[0]), tail + r));
  const double scale = __builtin_bit_cast(double, sbits);
  return std::fma(scale, tmp, scale);
}

}  // namespace
#endif

double exact_exp(double x) {
#if defined(__EMSCRIPTEN__)
  return exp_as_desktop(x);
#else
  return std::exp(x);
#endif
}

#if defined(__EMSCRIPTEN__)
namespace {

// The tables of the C library's ln (musl's, the same algorithm and tables as glibc's; chi and clo
// are what a build without fma needs, unused here).
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" const struct log_tables {
  double ln2hi;
  double ln2lo;
  double poly[5];
  double poly1[11];
  struct {
    double invc, logc;
  } tab[128];
  struct {
    double chi, clo;
  } tab2[128];
} __log_data;  // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

// ln x near 1 (1 - 2^-4 < x < 1 + 0x1.09p-4) by the algorithm's polynomial in r = x - 1, with
// the desktop build's fused products: the polynomial's Horner steps, the correction of the
// leading term's split and the final sum; r^2 / 2 itself is split so that it is exact either way.
double log_near_one_as_desktop(double x, const double* b) {
  if (x == 1.0) {
    return 0;
  }
  const double r = x - 1.0;
  const double r2 = r * r;
  const double r3 = r * r2;
  const double inner = std::fma(r3, b[10], std::fma(r2, b[9], std::fma(r, b[8], b[7])));
  const double middle = std::fma(r3, inner, std::fma(r2, b[6], std::fma(r, b[5], b[4])));
  const double poly = std::fma(r3, middle, std::fma(r2, b[3], std::fma(r, b[2], b[1])));
  const double w0 = r * 0x1p27;
  const double rhi = r + w0 - w0;
  const double rlo = r - rhi;
  const double w = rhi * rhi * b[0];  // b[0] = -1/2: exact
  const double hi = r + w;
  const double lo = std::fma(b[0] * rlo, rhi + r, r - hi + w);
  return std::fma(r3, poly, lo) + hi;
}

// ln x by that algorithm as the desktop's FMA build computes it: near 1 as above; elsewhere
// x = 2^k z, z near c_i, r = z / c_i - 1 by one fma, ln x = k ln 2 + ln c_i + log1p(r) with the
// fused products. Outside the normal positive range (0, subnormals, negative, inf, NaN) the
// library's own value.
double log_as_desktop(double x) {
  const std::uint64_t ix = __builtin_bit_cast(std::uint64_t, x);
  const std::uint64_t near_one_low = __builtin_bit_cast(std::uint64_t, 1.0 - 0x1p-4);
  const std::uint64_t near_one_high = __builtin_bit_cast(std::uint64_t, 1.0 + 0x1.09p-4);
  if (ix - near_one_low < near_one_high - near_one_low) {
    return log_near_one_as_desktop(x, __log_data.poly1);
  }
  const auto top = static_cast<std::uint32_t>(ix >> 48);
  if (top - 0x0010U >= 0x7ff0U - 0x0010U) {
    return std::log(x);
  }
  const log_tables& t = __log_data;
  constexpr std::uint64_t off = 0x3fe6000000000000ULL;
  const std::uint64_t tmp = ix - off;
  const auto i = static_cast<int>((tmp >> (52 - 7)) % 128);
  const auto k = static_cast<int>(static_cast<std::int64_t>(tmp) >> 52);
  const std::uint64_t iz = ix - (tmp & 0xfffULL << 52);
  const double invc = t.tab[i].invc;
  const double logc = t.tab[i].logc;
  const double z = __builtin_bit_cast(double, iz);
  const double r = std::fma(z, invc, -1.0);
  const auto kd = static_cast<double>(k);
  const double w = std::fma(kd, t.ln2hi, logc);
  const double hi = w + r;
  const double lo = std::fma(kd, t.ln2lo, w - hi + r);
  const double r2 = r * r;
  const double inner = std::fma(r2, std::fma(r, t.poly[4], t.poly[3]), std::fma(r, t.poly[2], t.poly[1]));
  const double y = std::fma(r * r2, inner, std::fma(r2, t.poly[0], lo));
  return y + hi;
}

}  // namespace
#endif

double exact_log(double x) {
#if defined(__EMSCRIPTEN__)
  return log_as_desktop(x);
#else
  return std::log(x);
#endif
}

}  // namespace qf
