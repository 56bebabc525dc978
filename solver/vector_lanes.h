// Two doubles side by side, for the table-driven filter and the step. Arithmetic on a v2 is
// element-wise IEEE double arithmetic (GCC vector extensions, also understood by clang): each
// lane is rounded exactly as the scalar operation would be, so vectorising a loop this way
// changes no result as long as every single sum keeps its order.
#pragma once

#include <cstdint>
#include <cstring>

namespace qf::lanes {

using v2 = double __attribute__((vector_size(16)));
using v2_bits = std::int64_t __attribute__((vector_size(16)));

inline v2 broadcast(double a) {
  return v2{a, a};
}

// Two consecutive doubles from p (no alignment needed).
inline v2 load(const double* p) {
  v2 r;
  std::memcpy(&r, p, sizeof r);
  return r;
}

// Writes both lanes to p and p + 1.
inline void store(double* p, v2 a) {
  std::memcpy(p, &a, sizeof a);
}

// |a| element-wise: the sign bit cleared, as fabs does (also for a NaN).
inline v2 magnitude(v2 a) {
  const v2_bits sign_off = {INT64_MAX, INT64_MAX};
  return reinterpret_cast<v2>(reinterpret_cast<v2_bits>(a) & sign_off);
}

}  // namespace qf::lanes
