// Argument conversions shared by the desktop bindings.
#include "automation/script_args.h"

#include <cmath>

#include "ui/text.h"

lua_Integer CheckTruncated(lua_State *L, int arg) {
    if (lua_isinteger(L, arg))
        return lua_tointeger(L, arg);
    lua_Number d = luaL_checknumber(L, arg);
    if (!std::isfinite(d))
        return 0;
    // Beyond the 64-bit range a cast is undefined; only the low 32 bits matter here,
    // and at that magnitude the remainder is exact.
    if (d >= 9.0e18 || d <= -9.0e18)
        d = std::fmod(d, 4294967296.0);
    return (lua_Integer)d;
}

bool CheckIntegral(lua_State *L, int arg, lua_Integer *value) {
    if (lua_isinteger(L, arg)) {
        *value = lua_tointeger(L, arg);
        return true;
    }
    lua_Number d = luaL_checknumber(L, arg);
    if (!FitsInt64(d))
        return false;
    *value = (lua_Integer)d;
    return true;
}

bool IsNonIntegralNumber(lua_State *L, int index) {
    if (lua_type(L, index) != LUA_TNUMBER || lua_isinteger(L, index))
        return false;
    return !FitsInt64(lua_tonumber(L, index));
}

const wchar_t *PushWide(lua_State *L, const char *text) {
    int n = ui::ToWide(ui::CodePage::Ansi, text, -1, nullptr, 0);
    if (n <= 0)
        n = 1;
    auto *buf = static_cast<wchar_t *>(lua_newuserdata(L, sizeof(wchar_t) * n));
    buf[0] = 0;
    ui::ToWide(ui::CodePage::Ansi, text, -1, buf, n);
    return buf;
}
