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

// A finite double written in full, nothing before or after it: read_finite_number
// (base/number_reading.h) as an optional. Anything else, values out of range included, is
// nullopt.
std::optional<double> parse_double(std::string_view text);

// Why parse_double refuses `text`, as the end of a message after the quoted text: the one wording
// of base/number_reading.h for the kind of bad number `text` is ("is out of the range of numbers
// (beyond ±1.8e308)", "is too small for a number: it would be 0 (below 4.9e-324)", "is not a
// finite number"); "" for a text parse_double takes.
std::string number_refusal(std::string_view text);

// A decimal integer with an optional sign, nothing before or after it; nullopt otherwise or when
// it does not fit in a long long.
std::optional<long long> parse_integer(std::string_view text);

}  // namespace qf::flow
