// Console output of the script libraries: the blocking sends of WM_SCRIPT_OUTPUT to
// the main window, and the general number notation that print uses.
#pragma once
#include <cstddef>

// Appends an ANSI text to the console; returns when the main window has handled it.
void SysSendOutput(const char *text);
// Empties the console.
void SysSendClear();

// Writes n in general notation with six significant digits, trailing zeros dropped and
// an exponent of at least three digits ("1.23457e+006"). out holds at least 32 bytes.
void SysFormatNumber(double n, char *out, size_t size);
