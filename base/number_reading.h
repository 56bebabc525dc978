// Reading a number from text, the one way every reader of the program does it: the options of
// both programs, the modes of a starting shape, curve files and the page's link. Each kind of bad
// number has one wording, so that 1e400 reads as the same refusal wherever it is typed.
#pragma once

#include <string_view>

namespace qf {

// How reading a number went: a number, no number at all, or a number whose magnitude is out of
// the range of a double (one that would round to infinity or to zero).
enum class number_reading { number, not_a_number, out_of_range };

// Reads the whole of `text` as a decimal number (std::from_chars's general format: an optional
// '-', digits with an optional point and exponent, or "inf", "infinity", "nan"; no '+', no
// blanks, no hexadecimal) into `value`, correctly rounded; `value` is left alone unless the
// result is number_reading::number. Texts of more than 400 characters are not numbers.
number_reading read_number_checked(std::string_view text, double& value);

// read_number_checked(text, value) == number_reading::number.
bool read_number(std::string_view text, double& value);

// What is wrong with the text of a number a person typed, if anything.
enum class number_problem {
  none,
  empty,         // no text at all
  not_a_number,  // junk, a second sign, hexadecimal, blanks inside or around
  not_finite,    // "inf", "infinity", "nan" in any case, either sign
  too_large,     // a magnitude that would round to infinity (1e400)
  too_small,     // a nonzero magnitude that would round to zero (1e-400)
};

// Reads the whole of `text` as a finite number: read_number_checked's form, with one optional
// leading '+' beside its '-' ("+2", not "+-2"). On number_problem::none `value` holds it, else
// `value` is left alone.
number_problem read_finite_number(std::string_view text, double& value);

// The end of a message after the quoted text of a number that read_finite_number refused: "is
// not a finite number" (empty, not_a_number and not_finite alike), "is out of the range of
// numbers (beyond ±1.8e308)" (too_large), "is too small for a number: it would be 0 (below
// 4.9e-324)" (too_small); "" for number_problem::none.
std::string_view number_refusal(number_problem problem);

// The same reading built from the C library's correctly rounded strtod, for C++ libraries without
// floating-point std::from_chars (the browser build's); the tests check it against the std:: form.
namespace printf_forms {
number_reading read_number_checked(std::string_view text, double& value);
}  // namespace printf_forms

}  // namespace qf
