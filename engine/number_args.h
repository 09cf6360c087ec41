// Number arguments of the script libraries as Windows integers: truncated toward zero,
// then cut to their low 32 bits. Two ways to read the argument, kept apart because
// scripts can tell them apart: as Lua's number (the sys and event libraries, which read
// every number as luaL_checknumber gives it, a float) or with an integer kept whole
// (the desktop and usb libraries). They differ only for integers beyond 2^53, which a
// float cannot hold exactly.
#pragma once
extern "C" {
#include "lua.h"
}

// True for a number that truncates to a 64-bit integer: not NaN, no infinity, and
// within -2^63 (the lowest 64-bit integer) up to but not including 2^63.
inline bool FitsInt64(lua_Number d) { return d >= -9223372036854775808.0 && d < 9223372036854775808.0; }

// A number truncated toward zero, its low 32 bits; 0 for NaN and the infinities.
int ScriptNumberToInt32(lua_Number n);

// A number argument (Lua's number check: numbers and the strings that convert),
// truncated toward zero, its low 32 bits; an integer keeps all its bits until the cut.
int CheckInt32(lua_State *L, int arg);
// The same for the argument as Lua's number, a float: an integer beyond 2^53 is
// rounded to its float first.
int CheckNumberInt32(lua_State *L, int arg);
// An integer argument (Lua's integer check: a float without an exact integer value is
// an error), its low 32 bits.
int CheckIntegerInt32(lua_State *L, int arg);
// The value at index as Lua converts it to an integer, its low 32 bits; 0 when it has
// no integral value. Never an error: for table entries.
int ToInt32(lua_State *L, int index);
