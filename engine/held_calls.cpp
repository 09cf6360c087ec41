// The functions that the interpreter calls with the state lock kept: every function of
// the stock string, table, math and utf8 libraries (these call the API without the lock:
// each of them must be listed, their iterators and opening functions too), and the
// functions of the base library that neither block, yield nor call anything but
// metamethods. Each of them uses nothing but the Lua API, and whatever
// it calls goes through the interpreter, which gives the lock away for any function or
// hook not listed here.
#include "engine/held_calls.h"

#include <windows.h>

#include <atomic>

extern "C" {
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
#include "lua_user.h"
}

extern "C" {
const void *VtHeldFunctions[VT_HELD_SLOTS] = {};
}

namespace {

std::atomic<DWORD> CollectingThread{0};

const char *const BaseFunctions[] = {"assert",   "getmetatable", "ipairs", "next",   "rawequal",
                                     "rawget",   "rawlen",       "rawset", "select", "setmetatable",
                                     "tonumber", "tostring",     "type"};

// The iterators, which no library table holds: each chunk returns one.
const char *const IteratorChunks[] = {"return ipairs({})", "return string.gmatch('', '')", "return utf8.codes('')"};

bool Add(lua_CFunction f) {
    const void *p = reinterpret_cast<const void *>(f);
    if (!p)
        return false;
    unsigned i = VtHeldSlot(p);
    while (VtHeldFunctions[i] && VtHeldFunctions[i] != p)
        i = (i + 1) & (VT_HELD_SLOTS - 1);
    VtHeldFunctions[i] = p;
    return true;
}

// The opening function and every function of the library's table: the whole of the
// library's file is held (it calls the API without the lock).
void AddLibrary(lua_State *L, const char *name, lua_CFunction open) {
    Add(open);
    luaL_requiref(L, name, open, 1);
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        if (lua_iscfunction(L, -1))
            Add(lua_tocfunction(L, -1));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

// Inside a protected call: returns whether every iterator was had.
int CollectIn(lua_State *L) {
    luaL_requiref(L, "_G", luaopen_base, 1);
    for (const char *name : BaseFunctions) {
        lua_getfield(L, -1, name);
        Add(lua_tocfunction(L, -1));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    AddLibrary(L, LUA_STRLIBNAME, luaopen_string);
    AddLibrary(L, LUA_TABLIBNAME, luaopen_table);
    AddLibrary(L, LUA_MATHLIBNAME, luaopen_math);
    AddLibrary(L, LUA_UTF8LIBNAME, luaopen_utf8);
    bool complete = true;
    for (const char *chunk : IteratorChunks) {
        lua_settop(L, 0);
        complete = complete && luaL_dostring(L, chunk) == LUA_OK && Add(lua_tocfunction(L, 1));
    }
    lua_pushboolean(L, complete);
    return 1;
}

// False when any of them could not be had (no memory for the collection).
bool Collect() {
    CollectingThread.store(GetCurrentThreadId());
    lua_State *L = luaL_newstate();
    CollectingThread.store(0);
    if (!L)
        return false;
    lua_pushcfunction(L, CollectIn);
    bool complete = lua_pcall(L, 0, 1, 0) == LUA_OK && lua_toboolean(L, -1);
    lua_close(L);
    return complete;
}

}  // namespace

bool CollectHeldFunctions() {
    static const bool collected = Collect();  // other threads wait here until it is done
    return collected;
}

bool CollectingHeldFunctions() { return CollectingThread.load() == GetCurrentThreadId(); }

bool IsHeldFunction(const void *f) { return f && VtHeldFunction(f); }

bool AddHeldFunction(lua_CFunction f) { return CollectHeldFunctions() && Add(f); }
