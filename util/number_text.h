// Numbers as text, the same everywhere the program shows or writes one: the batch tool's tables
// and state files, the window's info overlay and the overlay of the tool's pictures. Reading
// them back is base/number_reading.h's (included here for the readers of both).
#pragma once

#include <string>
#include <string_view>

#include "base/number_reading.h"

namespace qf {

// A double with 17 significant digits ("%.17g" form: 1, 0.0001, -3.1415926535897931,
// 1.0000000000000001e-05), so that strtod reads back exactly the same bits; non-finite values are
// "nan", "inf" and "-inf" (every NaN as "nan", whatever its sign bit). Independent of the locale.
std::string full_number(double value);

// A double as a person reads it on screen: 6 significant digits in the shortest of fixed and
// exponent form ("%.6g": 0.2132, 3.98986e-17, 1203), non-finite values as full_number writes them.
// Independent of the locale. The exact form stays full_number's, in the tables and files.
std::string screen_number(double value);

// A coefficient of the starting shape to the 0.001 that one pixel of drag changes it by
// ("%.3f": 0.300, -0.125; -0.000 shown as 0.000), non-finite values as full_number writes them.
std::string coefficient_number(double value);

// The shortest text that reads back as exactly `value` (0.09, not 0.089999999999999997): the
// fewest significant digits that round-trip (the nearest such digits to the value), written in
// fixed or in exponent form, whichever is shorter (fixed on a tie: 0.001, 1e-04, 1e+20,
// 123456789); non-finite values as full_number writes them.
std::string shortest_number(double value);

// The same forms built from the C library's correctly rounded printf and strtod, for C++
// libraries without floating-point std::to_chars and std::from_chars (the browser build's); the
// tests check them against the std:: forms character for character.
namespace printf_forms {
std::string full_number(double value);
std::string shortest_number(double value);
}  // namespace printf_forms

}  // namespace qf
