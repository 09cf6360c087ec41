// Console output of the script libraries.
#include "engine/sys_output.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/shared.h"

void SysSendOutput(const char *text) {
    HWND target = MainWindow;
    if (target)
        SendMessageW(target, WM_SCRIPT_OUTPUT, (WPARAM)text, OUTPUT_APPEND << 8);
}

void SysSendClear() {
    HWND target = MainWindow;
    if (target)
        SendMessageW(target, WM_SCRIPT_OUTPUT, 0, OUTPUT_CLEAR << 8);
}

void SysFormatNumber(double n, char *out, size_t size) {
    if (std::isnan(n)) {
        snprintf(out, size, "nan");
        return;
    }
    if (std::isinf(n)) {
        snprintf(out, size, n < 0 ? "-inf" : "inf");
        return;
    }
    char raw[40];
    snprintf(raw, sizeof raw, "%.6g", n);
    // The C runtime writes two or three exponent digits depending on its flavour;
    // the console always shows at least three.
    char *e = strchr(raw, 'e');
    if (!e) {
        snprintf(out, size, "%s", raw);
        return;
    }
    char sign = e[1];
    const char *digits = e + 2;
    while (*digits == '0' && digits[1])
        ++digits;
    *e = '\0';
    snprintf(out, size, "%se%c%03d", raw, sign, atoi(digits));
}
