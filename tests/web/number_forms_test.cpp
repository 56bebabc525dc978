// The number forms built from printf and strtod (the browser build's) against the std::to_chars
// and std::from_chars forms the desktop uses: character for character, on the edges of the
// layouts and on doubles spread over the whole exponent range.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "util/number_text.h"

namespace {

// Values where the shortest form switches between fixed and exponent layout, where digits carry,
// subnormals, the extremes, and the program's own typical numbers.
const double edge_values[] = {0.0, -0.0, 1.0, -1.0, 0.1, 0.09, 0.2, 1e-4, 1e-5, 0.001, 0.0012,
                              1e16, 1e15, 123456789.0, 1e21, 1e22, 1e23, 12340000000000.0,
                              1.2345678901234568e20, 9.999999999999999e22, 5e-324, 2.2250738585072014e-308,
                              1.7976931348623157e308, 0.30000000000000004, 100.0, 1e100, 123.456,
                              3.141592653589793, 0.0078125, 4.35, 1.0 / 3.0, 2.5e-7, 65536.0};

std::mt19937_64 generator(20261225);

// A double with uniformly random bits (every exponent equally likely), finite.
double random_double() {
  for (;;) {
    const double v = std::bit_cast<double>(generator());
    if (std::isfinite(v)) {
      return v;
    }
  }
}

TEST(NumberForms, PrintfFormsEqualToChars) {
  auto check = [](double v) {
    ASSERT_EQ(qf::printf_forms::full_number(v), qf::full_number(v)) << "value " << v;
    ASSERT_EQ(qf::printf_forms::shortest_number(v), qf::shortest_number(v)) << "value " << v;
  };
  for (const double v : edge_values) {
    check(v);
    check(-v);
  }
  for (const double v : {std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()}) {
    check(v);
  }
  for (int i = 0; i < 200000; ++i) {
    check(random_double());
  }
  // Short decimals, as users type them and as the flow's clocks print.
  for (int i = 0; i < 200000; ++i) {
    const double v = static_cast<double>(generator() % 2000001) * std::pow(10.0, static_cast<int>(generator() % 40) - 20);
    check(v);
  }
}

TEST(NumberForms, PrintfReadingEqualsFromChars) {
  const char* texts[] = {"0", "-0", "1", "0.1", ".5", "5.", "1e5", "1E5", "1e+5", "1e-400",
                         "1e400", "-1e400", "4.9e-324", "2e-324", "1e-310", "inf", "-inf",
                         "infinity", "nan", "NaN", "nan(1)", "+1", "--1", "-+1", " 1", "1 ",
                         "0x10", "0x1p3", "1x", "", "-", ".", "e5", "1e", "1e+", "abc",
                         "0.30000000000000004", "1.7976931348623157e308", "1.7976931348623159e308",
                         "00012", "1_0", "12a"};
  for (const char* text : texts) {
    double std_value = -7;
    double printf_value = -7;
    const qf::number_reading std_read = qf::read_number_checked(text, std_value);
    const qf::number_reading printf_read = qf::printf_forms::read_number_checked(text, printf_value);
    EXPECT_EQ(printf_read, std_read) << "text \"" << text << "\"";
    if (std_read == qf::number_reading::number && printf_read == std_read &&
        !std::isnan(std_value)) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(printf_value), std::bit_cast<std::uint64_t>(std_value))
          << "text \"" << text << "\"";
    }
  }
  for (int i = 0; i < 100000; ++i) {
    const std::string text = qf::full_number(random_double());
    double std_value = 0;
    double printf_value = 0;
    ASSERT_TRUE(qf::read_number(text, std_value)) << text;
    ASSERT_EQ(qf::printf_forms::read_number_checked(text, printf_value), qf::number_reading::number)
        << text;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(printf_value), std::bit_cast<std::uint64_t>(std_value))
        << text;
  }
}

}  // namespace
