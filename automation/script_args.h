// Reading the arguments of the desktop bindings and pushing their results.
//
// A binding may be ended at any Lua call (the run gate ends the script thread there),
// so no binding keeps a C++ heap object or lock across a Lua call: scratch buffers
// are Lua userdata, which the collector reclaims whatever happens.
#pragma once
#include <windows.h>

#include "engine/number_args.h"

extern "C" {
#include "lua.h"
#include "lauxlib.h"
}

// A number argument truncated toward zero (Lua's number check; strings convert); beyond
// the 64-bit range, only its low 32 bits are right.
lua_Integer CheckTruncated(lua_State *L, int arg);
// A number argument truncated toward zero, when it can be an integer at all: false for
// NaN, an infinity or a value beyond the 64-bit range, which is no window, view index,
// show command or size (the function then gives its failure result and does nothing).
bool CheckIntegral(lua_State *L, int arg, lua_Integer *value);
// What CheckHandle gives for a number that cannot be a handle: no window has it, and
// no function takes it for something else (-1, HWND_TOPMOST, is a broadcast to some).
inline HWND const NotAWindow = (HWND)(LONG_PTR)1;
// A window handle: a number argument taken as a 32-bit handle.
inline HWND CheckHandle(lua_State *L, int arg) {
    lua_Integer v = 0;
    return CheckIntegral(L, arg, &v) ? (HWND)(LONG_PTR)(LONG)(DWORD)v : NotAWindow;
}
// True for a number at index that is NaN, an infinity or beyond the 64-bit range.
bool IsNonIntegralNumber(lua_State *L, int index);

// Handles go to scripts as floats holding the signed 32-bit handle.
inline void PushHandle(lua_State *L, HWND h) { lua_pushnumber(L, (lua_Number)(LONG)(LONG_PTR)h); }

// Converts ANSI text (up to its first zero byte) to UTF-16 in a buffer that the
// collector owns; the buffer is left on the stack.
const wchar_t *PushWide(lua_State *L, const char *text);
