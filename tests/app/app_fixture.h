// Shared by the in-process tests of the window program: every case starts from the program's
// start state, with the seam counts at zero, and can take an exact snapshot of the metric state
// to compare with later.
#pragma once

#include <gtest/gtest.h>

#include <tuple>

#include "app/program_state.h"
#include "app/seam_counter.h"
#include "solver/metric_state.h"
#include "tests/support/array_checks.h"

namespace qf {

class AppTest : public testing::Test {
 protected:
  void SetUp() override {
    reset_program_state();
    reset_seam_counts();
  }
};

// A vector of floats widened to doubles (exactly), for the bit-for-bit checks of
// tests/support/array_checks.h, which compare doubles.
template <std::size_t n>
std::array<double, n> widened(const std::array<float, n>& v) {
  std::array<double, n> w{};
  for (std::size_t k = 0; k < n; ++k) {
    w[k] = v[k];
  }
  return w;
}

// The metric state that a rejected shape or a failed flow command must leave untouched.
struct metric_snapshot {
  grid_vector h_, m_, sm_, x_, y_;
  parallel_array para_i_, para_l_;
  double c3_, c5_, tm_;

  static metric_snapshot take() { return {h, m, sm, x, y, para_i, para_l, c3, c5, tm}; }
};

// Every array and scalar of `before` equal bit for bit to the present state.
inline testing::AssertionResult unchanged_since(const metric_snapshot& before) {
  for (const auto& [name, now, then] :
       {std::tuple{"h", &h, &before.h_}, std::tuple{"m", &m, &before.m_},
        std::tuple{"sm", &sm, &before.sm_}, std::tuple{"x", &x, &before.x_},
        std::tuple{"y", &y, &before.y_}}) {
    testing::AssertionResult same = arrays_identical(name, *now, *then);
    if (!same) {
      return same;
    }
  }
  testing::AssertionResult same = arrays_identical("para_i", para_i, before.para_i_);
  if (same) {
    same = arrays_identical("para_l", para_l, before.para_l_);
  }
  if (!same) {
    return same;
  }
  if (!same_bits(c3, before.c3_) || !same_bits(c5, before.c5_) || !same_bits(tm, before.tm_)) {
    return testing::AssertionFailure()
           << "c3, c5, tm = " << c3 << ", " << c5 << ", " << tm << " were " << before.c3_ << ", "
           << before.c5_ << ", " << before.tm_;
  }
  return testing::AssertionSuccess();
}

}  // namespace qf
