// Numbers as text, the same everywhere the program shows or writes one: the batch tool's tables
// and state files, the window's info overlay and the overlay of the tool's pictures.
#pragma once

#include <string>

namespace qf {

// A double with 17 significant digits ("%.17g" form: 1, 0.0001, -3.1415926535897931,
// 1.0000000000000001e-05), so that strtod reads back exactly the same bits; non-finite values are
// "nan", "inf" and "-inf" (every NaN as "nan", whatever its sign bit). Independent of the locale.
std::string full_number(double value);

}  // namespace qf
