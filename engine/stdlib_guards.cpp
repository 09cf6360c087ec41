// Standard library functions as a script state has them.
#include "engine/stdlib_guards.h"

#include "engine/debug_guards.h"
#include "engine/run_gate.h"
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

// load and loadfile are the stock ones with the mode fixed to "t". They are written out
// here rather than kept as upvalues around the stock functions: a script can reach a C
// function's frame (debug.getinfo(2, 'f') inside load's reader function), and the stock
// load takes binary chunks.

// The reader of load(function): the function's pieces, each kept in the reserved slot 5
// until the next one is asked for.
constexpr int ReservedSlot = 5;

const char *ReadPieces(lua_State *L, void *, size_t *size) {
    luaL_checkstack(L, 2, "too many nested functions");
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        *size = 0;
        return nullptr;
    }
    if (!lua_isstring(L, -1))
        luaL_error(L, "reader function must return a string");
    lua_replace(L, ReservedSlot);
    return lua_tolstring(L, ReservedSlot, size);
}

// The loaded function (its first upvalue set to env when given), or nil and the message.
int LoadResults(lua_State *L, int status, int env) {
    if (status != LUA_OK) {
        lua_pushnil(L);
        lua_insert(L, -2);
        return 2;
    }
    if (env != 0) {
        lua_pushvalue(L, env);
        if (!lua_setupvalue(L, -2, 1))
            lua_pop(L, 1);
    }
    return 1;
}

// load(chunk [, chunkname [, mode [, env]]])
int LoadText(lua_State *L) {
    size_t len = 0;
    const char *s = lua_tolstring(L, 1, &len);
    luaL_optstring(L, 3, "bt");
    int env = lua_isnone(L, 4) ? 0 : 4;
    int status;
    if (s) {
        status = luaL_loadbufferx(L, s, len, luaL_optstring(L, 2, s), "t");
    } else {
        const char *name = luaL_optstring(L, 2, "=(load)");
        luaL_checktype(L, 1, LUA_TFUNCTION);
        lua_settop(L, ReservedSlot);
        status = lua_load(L, ReadPieces, nullptr, name, "t");
    }
    return LoadResults(L, status, env);
}

// loadfile([filename [, mode [, env]]])
int LoadFileText(lua_State *L) {
    const char *name = luaL_optstring(L, 1, nullptr);
    luaL_optstring(L, 2, nullptr);
    int env = lua_isnone(L, 3) ? 0 : 3;
    return LoadResults(L, luaL_loadfilex(L, name, "t"), env);
}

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

    lua_pushcfunction(L, LoadText);
    lua_setglobal(L, "load");
    lua_pushcfunction(L, LoadFileText);
    lua_setglobal(L, "loadfile");
    lua_pushcfunction(L, DoFileText);
    lua_setglobal(L, "dofile");

    lua_getglobal(L, "package");
    lua_getfield(L, -1, "searchers");
    lua_pushvalue(L, -2);
    lua_getfield(L, -3, "searchpath");
    lua_pushcclosure(L, SearchLuaText, 2);
    lua_rawseti(L, -2, 2);
    lua_pop(L, 2);

    GuardDebugLibrary(L);
}
