// Number arguments as Windows integers.
#include "engine/number_args.h"

#include <cmath>

extern "C" {
#include "lauxlib.h"
}

// Floats are reduced modulo 2^32 here, while the readers that hold a lua_Integer cut it with an
// unsigned cast.
int ScriptNumberToInt32(lua_Number n) {
    if (!std::isfinite(n))
        return 0;
    double m = std::fmod(std::trunc(n), 4294967296.0);
    // fmod keeps the sign, and casting a negative double to unsigned is undefined: -1 becomes
    // 4294967295, which ends as -1.
    if (m < 0)
        m += 4294967296.0;
    return (int)(unsigned)m;
}

int CheckInt32(lua_State *L, int arg) {
    if (lua_isinteger(L, arg))
        return (int)(unsigned)lua_tointeger(L, arg);
    return ScriptNumberToInt32(luaL_checknumber(L, arg));
}

int CheckNumberInt32(lua_State *L, int arg) { return ScriptNumberToInt32(luaL_checknumber(L, arg)); }

int CheckIntegerInt32(lua_State *L, int arg) { return (int)(unsigned)luaL_checkinteger(L, arg); }

int ToInt32(lua_State *L, int index) {
    int isnum = 0;
    lua_Integer v = lua_tointegerx(L, index, &isnum);
    return isnum ? (int)(unsigned)v : 0;
}
