// The debug library as a script state has it (see debug_guards.h). What stays out of a
// script's reach, and why:
// - The upvalues of C functions: C code keeps private values there and uses them without
//   checking (io.lines' file, string.gmatch's match state, coroutine.wrap's thread).
//   Changing one is refused; reading shows none.
// - The locals of C functions' frames: C code holds pointers into the values there (the
//   string string.gsub matches, the buffer it fills), so a value replaced there is
//   collected under it. Changing one is refused; reading shows none (they would hand out
//   a live buffer, whose finalizer frees it).
// - The temporaries of Lua frames (the table a constructor is filling, for one), and the
//   index, limit and step of a numeric for loop under way: the interpreter's instructions
//   use them without checking their type. Changing a temporary is refused, and so is a
//   loop's control value of a type other than the loop's numbers (the generic for's
//   values are checked where they are used: any value goes there).
// - The registry's entries that the libraries keep, under every key that is no integer
//   (the metatables of their userdata, io's default files, the hook table, the loaded C
//   libraries): C code takes what it finds there as its own. debug.getregistry returns a
//   view of the registry that reads every entry and changes only those of integer keys
//   (luaL_ref's references, the main thread and the globals, which the engine checks).
// - A library's metatable on any other value: C code takes every userdata that carries
//   it for one of its own. Giving it is refused.
// The string buffers' finalizer frees what its argument points to; the registry hands
// it out, so it runs only on a buffer.
#include "engine/debug_guards.h"

#include <cstring>

extern "C" {
#include "lauxlib.h"
#include "lua.h"
}

namespace {

// ---- Upvalues --------------------------------------------------------------------------

// debug.getupvalue(f, n) / debug.setupvalue(f, n, value) as stock Lua has them, for Lua
// functions only.
int Upvalue(lua_State *L, bool get) {
    int n = static_cast<int>(luaL_checkinteger(L, 2));
    luaL_checktype(L, 1, LUA_TFUNCTION);
    if (lua_iscfunction(L, 1)) {
        if (get)
            return 0;
        return luaL_argerror(L, 1, "the upvalues of a C function cannot be changed");
    }
    const char *name = get ? lua_getupvalue(L, 1, n) : lua_setupvalue(L, 1, n);
    if (!name)
        return 0;
    lua_pushstring(L, name);
    lua_insert(L, get ? -2 : -1);
    return get ? 2 : 1;
}

int GetUpvalue(lua_State *L) { return Upvalue(L, true); }

int SetUpvalue(lua_State *L) {
    luaL_checkany(L, 3);
    return Upvalue(L, false);
}

// ---- Locals ------------------------------------------------------------------------------

// The thread a function works on: its first argument when that is a thread (arg 1),
// else the caller's (arg 0).
lua_State *ThreadArgument(lua_State *L, int *arg) {
    if (lua_type(L, 1) == LUA_TTHREAD) {
        *arg = 1;
        return lua_tothread(L, 1);
    }
    *arg = 0;
    return L;
}

// The frame at the level given as argument arg + 1, with what it runs ("C", "Lua", "main").
void FrameAt(lua_State *L, lua_State *L1, int arg, lua_Debug *ar) {
    int level = static_cast<int>(luaL_checkinteger(L, arg + 1));
    if (!lua_getstack(L1, level, ar))
        luaL_argerror(L, arg + 1, "level out of range");
    lua_getinfo(L1, "S", ar);
}

void RoomOn(lua_State *L, lua_State *L1, int n) {
    if (L1 != L && !lua_checkstack(L1, n))
        luaL_error(L, "stack overflow");
}

// debug.getlocal([thread,] level, n) / debug.getlocal(f, n)
int GetLocal(lua_State *L) {
    int arg;
    lua_State *L1 = ThreadArgument(L, &arg);
    int n = static_cast<int>(luaL_checkinteger(L, arg + 2));
    if (lua_isfunction(L, arg + 1)) {  // the name of a parameter of f
        lua_pushvalue(L, arg + 1);
        lua_pushstring(L, lua_getlocal(L, nullptr, n));
        return 1;
    }
    lua_Debug ar;
    FrameAt(L, L1, arg, &ar);
    RoomOn(L, L1, 1);
    const char *name = *ar.what == 'C' ? nullptr : lua_getlocal(L1, &ar, n);
    if (!name) {
        lua_pushnil(L);
        return 1;
    }
    lua_xmove(L1, L, 1);
    lua_pushstring(L, name);
    lua_rotate(L, -2, 1);
    return 2;
}

bool IsNumericLoopControl(const char *name) {
    return std::strcmp(name, "(for index)") == 0 || std::strcmp(name, "(for limit)") == 0 ||
           std::strcmp(name, "(for step)") == 0;
}

enum class LoopCount { Unknown, Integers, Floats };

// What a numeric for loop of the frame counts in, read from its index (the n-th local is
// one of its control values, the index first of them).
LoopCount LoopCountOf(lua_State *L1, lua_Debug *ar, int n) {
    for (int i = n; i >= 1 && i >= n - 2; --i) {
        const char *name = lua_getlocal(L1, ar, i);
        if (!name)
            break;
        LoopCount count = lua_type(L1, -1) != LUA_TNUMBER ? LoopCount::Unknown
                          : lua_isinteger(L1, -1)         ? LoopCount::Integers
                                                          : LoopCount::Floats;
        lua_pop(L1, 1);
        if (std::strcmp(name, "(for index)") == 0)
            return count;
    }
    return LoopCount::Unknown;
}

// debug.setlocal([thread,] level, n, value)
int SetLocal(lua_State *L) {
    int arg;
    lua_State *L1 = ThreadArgument(L, &arg);
    lua_Debug ar;
    int n = static_cast<int>(luaL_checkinteger(L, arg + 2));
    FrameAt(L, L1, arg, &ar);
    luaL_checkany(L, arg + 3);
    lua_settop(L, arg + 3);
    if (*ar.what == 'C')
        return luaL_argerror(L, arg + 1, "the locals of a C function cannot be changed");
    RoomOn(L, L1, 1);
    const char *name = lua_getlocal(L1, &ar, n);
    if (name) {
        lua_pop(L1, 1);
        if (std::strcmp(name, "(*temporary)") == 0)
            return luaL_argerror(L, arg + 2, "the interpreter's temporaries cannot be changed");
        // Once a numeric for loop has begun, its index, limit and step are all integers or
        // all floats, and each step reads them as such without looking: a value of another
        // type there is taken for a number (a table as the index gets a number written over
        // its pointer). Before it begins the loop checks them itself: an index that is no
        // number yet leaves them free.
        if (IsNumericLoopControl(name)) {
            bool number = lua_type(L, arg + 3) == LUA_TNUMBER, integer = number && lua_isinteger(L, arg + 3);
            LoopCount count = LoopCountOf(L1, &ar, n);
            if (count == LoopCount::Integers && !integer)
                return luaL_argerror(L, arg + 3, "an integer expected: the loop counts in integers");
            if (count == LoopCount::Floats && (!number || integer))
                return luaL_argerror(L, arg + 3, "a float expected: the loop counts in floats");
        }
    }
    lua_xmove(L, L1, 1);
    name = lua_setlocal(L1, &ar, n);
    if (!name)
        lua_pop(L1, 1);
    lua_pushstring(L, name);
    return 1;
}

// ---- Metatables --------------------------------------------------------------------------

// Whether the table at idx is a library's metatable: one that the registry (upvalue 1)
// holds under a name.
bool IsLibraryMetatable(lua_State *L, int idx) {
    idx = lua_absindex(L, idx);
    lua_pushnil(L);
    while (lua_next(L, lua_upvalueindex(1))) {
        bool named = lua_type(L, -2) == LUA_TSTRING && lua_rawequal(L, -1, idx);
        lua_pop(L, 1);
        if (named) {
            lua_pop(L, 1);
            return true;
        }
    }
    return false;
}

// debug.setmetatable(value, table): a library's metatable only for a value that has it.
int SetMetatable(lua_State *L) {
    int t = lua_type(L, 2);
    luaL_argcheck(L, t == LUA_TNIL || t == LUA_TTABLE, 2, "nil or table expected");
    lua_settop(L, 2);
    if (t == LUA_TTABLE && IsLibraryMetatable(L, 2)) {
        bool has = lua_getmetatable(L, 1) && lua_rawequal(L, -1, 2);
        lua_settop(L, 2);
        if (!has)
            return luaL_argerror(L, 2, "a library's metatable stays with that library's values");
    }
    lua_setmetatable(L, 1);
    return 1;
}

// ---- The registry ------------------------------------------------------------------------
// The view is an empty table whose metatable reaches the registry (upvalue 1 of each
// function) for it.

int RegistryIndex(lua_State *L) {
    lua_settop(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    return 1;
}

int RegistryNewIndex(lua_State *L) {
    int integer = 0;
    if (lua_type(L, 2) == LUA_TNUMBER)
        lua_tointegerx(L, 2, &integer);
    if (!integer) {
        if (lua_type(L, 2) == LUA_TSTRING)
            return luaL_error(L, "registry entry '%s' belongs to a library: it cannot be changed", lua_tostring(L, 2));
        return luaL_error(L, "registry entries under %s keys belong to the libraries: they cannot be changed",
                          luaL_typename(L, 2));
    }
    lua_settop(L, 3);
    lua_rawset(L, lua_upvalueindex(1));
    return 0;
}

int RegistryLength(lua_State *L) {
    lua_pushinteger(L, static_cast<lua_Integer>(lua_rawlen(L, lua_upvalueindex(1))));
    return 1;
}

int RegistryNext(lua_State *L) {
    lua_settop(L, 2);
    if (lua_next(L, lua_upvalueindex(1)))
        return 2;
    lua_pushnil(L);
    return 1;
}

// pairs(view): RegistryNext (upvalue 1), the view, nil.
int RegistryPairs(lua_State *L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    lua_pushnil(L);
    return 3;
}

int GetRegistry(lua_State *L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    return 1;
}

void SetRegistryFunction(lua_State *L, const char *event, lua_CFunction f) {
    lua_pushvalue(L, LUA_REGISTRYINDEX);
    lua_pushcclosure(L, f, 1);
    lua_setfield(L, -2, event);
}

// Pushes the view.
void PushRegistryView(lua_State *L) {
    lua_createtable(L, 0, 0);
    lua_createtable(L, 0, 4);
    SetRegistryFunction(L, "__index", RegistryIndex);
    SetRegistryFunction(L, "__newindex", RegistryNewIndex);
    SetRegistryFunction(L, "__len", RegistryLength);
    lua_pushvalue(L, LUA_REGISTRYINDEX);
    lua_pushcclosure(L, RegistryNext, 1);
    lua_pushcclosure(L, RegistryPairs, 1);
    lua_setfield(L, -2, "__pairs");
    lua_setmetatable(L, -2);
}

// ---- The string buffers' finalizer ---------------------------------------------------------

// The stock finalizer (upvalue 1) for a userdata with the buffers' metatable (upvalue 2).
int FinalizeBuffer(lua_State *L) {
    bool buffer = lua_type(L, 1) == LUA_TUSERDATA && lua_getmetatable(L, 1) && lua_rawequal(L, -1, lua_upvalueindex(2));
    if (!buffer)
        return luaL_argerror(L, 1, "a string buffer expected");
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    lua_call(L, 1, 0);
    return 0;
}

// The auxiliary library makes the buffers' metatable with the first buffer that outgrows
// the C stack; one is made here, so that its finalizer can be wrapped.
void GuardBufferFinalizer(lua_State *L) {
    luaL_Buffer b;
    luaL_buffinitsize(L, &b, LUAL_BUFFERSIZE + 1);
    luaL_pushresultsize(&b, 0);
    lua_pop(L, 1);
    int top = lua_gettop(L);
    if (lua_getfield(L, LUA_REGISTRYINDEX, "LUABOX") == LUA_TTABLE && lua_getfield(L, -1, "__gc") == LUA_TFUNCTION) {
        lua_pushvalue(L, -2);
        lua_pushcclosure(L, FinalizeBuffer, 2);
        lua_setfield(L, -2, "__gc");
    }
    lua_settop(L, top);
}

}  // namespace

void GuardDebugLibrary(lua_State *L) {
    GuardBufferFinalizer(L);
    lua_getglobal(L, "debug");
    const luaL_Reg functions[] = {{"getlocal", GetLocal},
                                  {"setlocal", SetLocal},
                                  {"getupvalue", GetUpvalue},
                                  {"setupvalue", SetUpvalue},
                                  {nullptr, nullptr}};
    luaL_setfuncs(L, functions, 0);
    lua_pushvalue(L, LUA_REGISTRYINDEX);
    lua_pushcclosure(L, SetMetatable, 1);
    lua_setfield(L, -2, "setmetatable");
    PushRegistryView(L);
    lua_pushcclosure(L, GetRegistry, 1);
    lua_setfield(L, -2, "getregistry");
    lua_pop(L, 1);
}
