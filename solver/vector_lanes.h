// Two or four doubles side by side, for the vectorised loops of the solver. Arithmetic on a v2 or
// v4 is element-wise IEEE double arithmetic (GCC vector extensions, also understood by clang):
// each lane is rounded exactly as the scalar operation would be, so vectorising a loop this way
// changes no result as long as every single sum keeps its order.
//
// A v2 fits the SSE2 registers every x86-64 processor has. A v4 is meant for code compiled for
// AVX2 (a function with __attribute__((target("avx2"))), chosen at run time, see
// solver/vector_path.h); everywhere else the compiler splits it into halves. Every helper here is
// forced inline, so that it takes the instruction set of the function it is used in. No helper
// fuses a multiplication with an addition; -ffp-contract=off keeps the compiler from doing so.
#pragma once

// The attributes of a function whose loops run on v4 vectors: compiled for AVX2 (never FMA: a
// fused multiply-add would round once where the other paths round twice) and with every call in
// it inlined, so that the helpers below take its instruction set.
// WebAssembly has no AVX2: there the four-lane kernels are compiled for its 128-bit SIMD like the
// rest, each v4 operation split into two, the same numbers as on x86.
#if defined(__wasm__)
#define QF_AVX2_KERNEL __attribute__((flatten))
#else
#define QF_AVX2_KERNEL __attribute__((target("avx2"), flatten))
#endif

#include <cstdint>
#include <cstring>

// NOTE: GCC warns that a v4 passed or returned by value in code compiled without AVX would be
// passed differently from AVX code. Every function that takes or returns one is inlined into its
// caller, so no v4 ever crosses a call and the warning does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace qf::lanes {

using v2 = double __attribute__((vector_size(16)));
using v2_bits = std::int64_t __attribute__((vector_size(16)));
using v4 = double __attribute__((vector_size(32)));
using v4_bits = std::int64_t __attribute__((vector_size(32)));

// The number of doubles in V.
template <typename V>
inline constexpr int width = sizeof(V) / sizeof(double);

// Every lane a.
template <typename V>
[[gnu::always_inline]] inline V broadcast(double a) {
  V r;
  for (int q = 0; q < width<V>; ++q) {
    r[q] = a;
  }
  return r;
}
[[gnu::always_inline]] inline v2 broadcast(double a) {
  return v2{a, a};
}

// width<V> consecutive doubles from p (no alignment needed).
template <typename V = v2>
[[gnu::always_inline]] inline V load(const double* p) {
  V r;
  std::memcpy(&r, p, sizeof r);
  return r;
}

// Writes every lane to p, p + 1, ...
template <typename V>
[[gnu::always_inline]] inline void store(double* p, V a) {
  std::memcpy(p, &a, sizeof a);
}

// |a| element-wise: the sign bit cleared, as fabs does (also for a NaN).
[[gnu::always_inline]] inline v2 magnitude(v2 a) {
  const v2_bits sign_off = {INT64_MAX, INT64_MAX};
  return reinterpret_cast<v2>(reinterpret_cast<v2_bits>(a) & sign_off);
}
[[gnu::always_inline]] inline v4 magnitude(v4 a) {
  const v4_bits sign_off = {INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX};
  return reinterpret_cast<v4>(reinterpret_cast<v4_bits>(a) & sign_off);
}

// Whether any lane of a comparison result is set.
[[gnu::always_inline]] inline bool any(v2_bits mask) {
  return (mask[0] | mask[1]) != 0;
}
[[gnu::always_inline]] inline bool any(v4_bits mask) {
  return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
}

// The correctly rounded square root of every lane, as std::sqrt gives it (NaN for a negative
// lane).
#if defined(__wasm__)
// f64x2.sqrt (-msimd128): IEEE's correctly rounded root, as on x86.
[[gnu::always_inline]] inline v2 root(v2 a) {
  return __builtin_wasm_sqrt_f64x2(a);
}
[[gnu::always_inline]] inline v4 root(v4 a) {
  const v2 lo = __builtin_wasm_sqrt_f64x2(v2{a[0], a[1]});
  const v2 hi = __builtin_wasm_sqrt_f64x2(v2{a[2], a[3]});
  return v4{lo[0], lo[1], hi[0], hi[1]};
}
#else
[[gnu::always_inline]] inline v2 root(v2 a) {
  return __builtin_ia32_sqrtpd(a);
}
#endif
#if defined(__wasm__)
#elif defined(__clang__)
// Clang takes no AVX instruction into code that is not itself compiled for AVX, even code that
// ends up inlined into an AVX2 function: the four-lane root is two two-lane ones here.
[[gnu::always_inline]] inline v4 root(v4 a) {
  const v2 lo = __builtin_ia32_sqrtpd(v2{a[0], a[1]});
  const v2 hi = __builtin_ia32_sqrtpd(v2{a[2], a[3]});
  return v4{lo[0], lo[1], hi[0], hi[1]};
}
#else
// One AVX instruction, as fast as the two-lane one: meant only for AVX2 code, whose functions are
// declared with QF_AVX2_KERNEL so that it is inlined into them (it is not forced inline here:
// code built for the baseline cannot take it in).
__attribute__((target("avx"))) inline v4 root(v4 a) {
  return __builtin_ia32_sqrtpd256(a);
}
#endif

}  // namespace qf::lanes

#pragma GCC diagnostic pop
