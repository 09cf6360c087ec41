// General notation with six significant digits and a three-digit exponent.
#include "engine/number_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Prints the value in scientific form first to learn its rounded exponent, then picks fixed or
// exponent notation by it and trims the fraction.
static void DropTrailingZeros(std::string &digits) {
    // Without a point the zeros count: 100000 must stay whole.
    if (digits.find('.') == std::string::npos)
        return;
    while (digits.back() == '0')
        digits.pop_back();
    if (digits.back() == '.')
        digits.pop_back();
}

std::string FormatScriptNumber(double value) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    const int precision = 6;
    // Rounding to six digits decides the exponent (999999.5 becomes 1e+006).
    char buf[64];
    snprintf(buf, sizeof buf, "%.*e", precision - 1, value);
    const char *e = strchr(buf, 'e');
    int exponent = atoi(e + 1);
    std::string text;
    if (exponent >= -4 && exponent < precision) {
        // Leaves six significant digits: 2.5 has exponent 0, so five decimals give 2.50000,
        // trimmed to 2.5.
        snprintf(buf, sizeof buf, "%.*f", precision - 1 - exponent, value);
        text = buf;
        DropTrailingZeros(text);
        return text;
    }
    // Only the mantissa is trimmed, so the exponent is written anew below.
    text.assign(buf, static_cast<size_t>(e - buf));
    DropTrailingZeros(text);
    int magnitude = exponent < 0 ? -exponent : exponent;
    snprintf(buf, sizeof buf, "e%c%03d", exponent < 0 ? '-' : '+', magnitude);
    return text + buf;
}
