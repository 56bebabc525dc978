// Number formatting and strict number parsing for the batch tool.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qf::flow {

// A double with 17 significant digits, so that strtod reads back exactly the same bits: the
// program's one text form of a number, full_number (util/number_text.h), under the tool's name.
std::string format_double(double value);

// The shortest text that reads back as exactly `value` (0.9, not 0.90000000000000002), for
// messages that echo a number the user typed.
std::string format_short(double value);

// A finite double written in full: an optional sign, digits, an optional fraction and exponent
// (what strtod accepts in the C locale, minus hexadecimal forms, "inf", "nan" and surrounding
// blanks). Anything else, including junk after the number and values out of range, is nullopt.
std::optional<double> parse_double(std::string_view text);

// Why parse_double refuses `text`, as the end of a message after the quoted text: "is out of the
// range of numbers (beyond ±1.8e308)" for a number whose magnitude overflows a double, "is too
// small for a number: it would be 0 (below 4.9e-324)" for a nonzero one that underflows to zero,
// and "is not a finite number" for everything else (junk, "inf", "nan"). Meant for text that
// parse_double has refused.
std::string number_refusal(std::string_view text);

// A decimal integer with an optional sign, nothing before or after it; nullopt otherwise or when
// it does not fit in a long long.
std::optional<long long> parse_integer(std::string_view text);

}  // namespace qf::flow
