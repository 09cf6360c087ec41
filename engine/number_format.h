// The number format of the console: general notation with six significant digits,
// trailing zeros dropped, an exponent with its sign and at least three digits
// (0, 2.5, 1234567 -> 1.23457e+006, 1e-005). Independent of the C library's printf.
#pragma once
#include <string>

std::string FormatScriptNumber(double value);
