// Standard library functions as a script state has them.
#include "engine/stdlib_guards.h"

#include "engine/state_calls.h"
#include "engine/state_lock.h"

extern "C" {
#include "lauxlib.h"
#include "lua.h"
}

namespace {

// os.exit([code [, close]]): Lua's rules for the code (true or none: 0, false: 1, else
// an integer); the run ends with it as its return code, and the program stays.
int ExitRun(lua_State *L) {
    double code = 0;
    if (lua_type(L, 1) == LUA_TBOOLEAN)
        code = lua_toboolean(L, 1) ? 0 : 1;
    else
        code = static_cast<double>(luaL_optinteger(L, 1, 0));
    SetStateExit(L, code);
    return RaiseStateUnwind(L);
}

// Calls the stock function (upvalue 1) with argument `modeArg` set to "t".
int CallWithTextMode(lua_State *L, int modeArg) {
    if (lua_gettop(L) < modeArg)
        lua_settop(L, modeArg);
    lua_pushliteral(L, "t");
    lua_replace(L, modeArg);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

int LoadText(lua_State *L) { return CallWithTextMode(L, 3); }      // load(chunk, name, mode, env)
int LoadFileText(lua_State *L) { return CallWithTextMode(L, 2); }  // loadfile(name, mode, env)

int DoFileResults(lua_State *L, int, lua_KContext) { return lua_gettop(L) - 1; }

int DoFileText(lua_State *L) {
    const char *name = luaL_optstring(L, 1, nullptr);
    lua_settop(L, 1);
    if (luaL_loadfilex(L, name, "t") != LUA_OK)
        return lua_error(L);
    lua_callk(L, 0, LUA_MULTRET, 0, DoFileResults);
    return DoFileResults(L, 0, 0);
}

// require's searcher of Lua files (package.searchers[2]): the stock search along
// package.path (upvalue 1: the package table, 2: the stock package.searchpath), text only.
int SearchLuaText(lua_State *L) {
    const char *name = luaL_checkstring(L, 1);
    lua_getfield(L, lua_upvalueindex(1), "path");
    if (lua_type(L, -1) != LUA_TSTRING)
        return luaL_error(L, "'package.path' must be a string");
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_pushvalue(L, 1);
    lua_pushvalue(L, -3);
    lua_call(L, 2, 2);
    if (lua_isnil(L, -2))
        return 1;  // the list of files tried
    lua_pop(L, 1);
    const char *file = lua_tostring(L, -1);
    if (luaL_loadfilex(L, file, "t") != LUA_OK)
        return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", name, file, lua_tostring(L, -1));
    lua_pushstring(L, file);
    return 2;
}

// string.rep(s, n [, sep]) whose result is empty is the empty string at once: the stock
// function copies nothing n times (up to 2^63 of them), keeping the state lock all along.
// Every other call goes to the stock function (upvalue 1).
int RepeatString(lua_State *L) {
    size_t length = 0, separatorLength = 0;
    luaL_checklstring(L, 1, &length);
    lua_Integer n = luaL_checkinteger(L, 2);
    luaL_optlstring(L, 3, "", &separatorLength);
    if (n <= 0 || (length == 0 && separatorLength == 0)) {
        lua_pushliteral(L, "");
        return 1;
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

void ReplaceGlobal(lua_State *L, const char *name, lua_CFunction f) {
    lua_getglobal(L, name);
    lua_pushcclosure(L, f, 1);
    lua_setglobal(L, name);
}

}  // namespace

void GuardStandardLibraries(lua_State *L) {
    lua_getglobal(L, "string");
    lua_getfield(L, -1, "rep");
    lua_pushcclosure(L, RepeatString, 1);
    lua_setfield(L, -2, "rep");
    lua_pop(L, 1);

    lua_getglobal(L, "os");
    lua_pushcfunction(L, ExitRun);
    lua_setfield(L, -2, "exit");
    lua_pop(L, 1);

    ReplaceGlobal(L, "load", LoadText);
    ReplaceGlobal(L, "loadfile", LoadFileText);
    lua_pushcfunction(L, DoFileText);
    lua_setglobal(L, "dofile");

    lua_getglobal(L, "package");
    lua_getfield(L, -1, "searchers");
    lua_pushvalue(L, -2);
    lua_getfield(L, -3, "searchpath");
    lua_pushcclosure(L, SearchLuaText, 2);
    lua_rawseti(L, -2, 2);
    lua_pop(L, 2);
}
