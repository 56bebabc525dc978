// Array comparisons for the tests that name the first failing index, in the manner of
// assert_near: a failure reads "h[412] = 0.93 differs from 0.95 by 0.02 > 1e-09".
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>

// Every entry of `actual` within `tolerance` of `expected` (NaN never is).
template <typename A, typename B>
testing::AssertionResult arrays_near(const std::string& name, const A& actual, const B& expected,
                                     double tolerance) {
  if (actual.size() != expected.size()) {
    return testing::AssertionFailure() << name << ": sizes differ";
  }
  for (std::size_t i = 0; i < actual.size(); ++i) {
    const double error = std::fabs(actual[i] - expected[i]);
    if (!(error <= tolerance)) {
      std::ostringstream out;
      out.precision(17);
      out << name << "[" << i << "] = " << actual[i] << " differs from " << expected[i] << " by "
          << error << " > " << tolerance;
      return testing::AssertionFailure() << out.str();
    }
  }
  return testing::AssertionSuccess();
}

// Every entry of `actual` equal to `expected` bit for bit (so NaN equals the same NaN and
// 0.0 differs from -0.0).
template <typename A, typename B>
testing::AssertionResult arrays_identical(const std::string& name, const A& actual,
                                          const B& expected) {
  if (actual.size() != expected.size()) {
    return testing::AssertionFailure() << name << ": sizes differ";
  }
  for (std::size_t i = 0; i < actual.size(); ++i) {
    // Comparing the bytes is the point: NaN payloads and the sign of zero must match too.
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
    if (std::memcmp(&actual[i], &expected[i], sizeof(double)) != 0) {
      std::ostringstream out;
      out.precision(17);
      out << name << "[" << i << "] = " << actual[i] << " is not bit for bit " << expected[i];
      return testing::AssertionFailure() << out.str();
    }
  }
  return testing::AssertionSuccess();
}

// One value compared bit for bit.
inline bool same_bits(double a, double b) {
  // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): the bytes are what is compared
  return std::memcmp(&a, &b, sizeof(double)) == 0;
}
