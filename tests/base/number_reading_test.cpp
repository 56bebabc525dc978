// The one reader of numbers typed by a person: what it takes, and which kind of refusal each bad
// text is (the wording of each kind is checked across the readers in tests/tools).
#include "base/number_reading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using qf::number_problem;

TEST(NumberReading, EachTextIsTakenOrRefusedAsItsKind) {
  struct text_case {
    const char* text;
    number_problem problem;
    double value;  // when taken
  };
  const double smallest = std::numeric_limits<double>::denorm_min();
  const text_case cases[] = {
      {"0.3", number_problem::none, 0.3},
      {"+2", number_problem::none, 2},
      {"-1e-5", number_problem::none, -1e-5},
      {"1.7976931348623157e308", number_problem::none, 1.7976931348623157e308},
      {"4.9e-324", number_problem::none, smallest},  // a subnormal is a number
      {"", number_problem::empty, 0},
      {"+", number_problem::not_a_number, 0},
      {"+-1", number_problem::not_a_number, 0},
      {"++1", number_problem::not_a_number, 0},
      {"1x", number_problem::not_a_number, 0},
      {" 1", number_problem::not_a_number, 0},
      {"1 ", number_problem::not_a_number, 0},
      {"0x10", number_problem::not_a_number, 0},
      {"1,5", number_problem::not_a_number, 0},
      {"inf", number_problem::not_finite, 0},
      {"-Infinity", number_problem::not_finite, 0},
      {"+nan", number_problem::not_finite, 0},
      {"1e400", number_problem::too_large, 0},
      {"-1e400", number_problem::too_large, 0},
      {"+1e309", number_problem::too_large, 0},
      {"1e-400", number_problem::too_small, 0},
      {"-2e-330", number_problem::too_small, 0},
  };
  for (const text_case& c : cases) {
    SCOPED_TRACE(std::string("text '") + c.text + "'");
    double value = -7;  // left alone on a refusal
    EXPECT_EQ(qf::read_finite_number(c.text, value), c.problem);
    EXPECT_EQ(value, c.problem == number_problem::none ? c.value : -7);
  }
}

TEST(NumberReading, EachKindHasOneWording) {
  EXPECT_EQ(qf::number_refusal(number_problem::none), "");
  EXPECT_EQ(qf::number_refusal(number_problem::too_large),
            "is out of the range of numbers (beyond ±1.8e308)");
  EXPECT_EQ(qf::number_refusal(number_problem::too_small),
            "is too small for a number: it would be 0 (below 4.9e-324)");
  for (const number_problem p :
       {number_problem::empty, number_problem::not_a_number, number_problem::not_finite}) {
    EXPECT_EQ(qf::number_refusal(p), "is not a finite number") << static_cast<int>(p);
  }
}

}  // namespace
