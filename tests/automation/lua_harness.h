// A Lua state with the desktop libraries as globals, and a compact way to look at
// what a call returns: Eval gives the results as one line, with Lua's own number
// formatting so that integer 1 reads "1" and float 1 reads "1.0".
#pragma once
#include <windows.h>

#include <string>

extern "C" {
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
}

#include "automation/automation.h"

class LuaHarness {
public:
    LuaHarness() {
        L = luaL_newstate();
        luaL_openlibs(L);
        Register("window", WindowLibrary);
        Register("mouse", MouseLibrary);
        Register("keyboard", KeyboardLibrary);
        Register("app", AppLibrary);
        lua_register(L, "Sleep", [](lua_State *L) {
            Sleep((DWORD)luaL_checkinteger(L, 1));
            return 0;
        });
    }
    ~LuaHarness() { lua_close(L); }

    // Results of a Lua expression list, "error: <message>" when it raises.
    std::string Eval(const std::string &expr) { return Do("return " + expr); }
    // Runs statements; their return values are formatted as Eval does.
    std::string Do(const std::string &code) {
        int base = lua_gettop(L);
        if (luaL_loadstring(L, code.c_str()) != LUA_OK || lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) {
            std::string msg = std::string("error: ") + lua_tostring(L, -1);
            lua_settop(L, base);
            return msg;
        }
        std::string out;
        for (int i = base + 1; i <= lua_gettop(L); ++i)
            out += (i > base + 1 ? ", " : "") + Format(i);
        lua_settop(L, base);
        return out;
    }
    // The window handle that a Lua expression gives (a number read as scripts' handles are).
    HWND Handle(const std::string &expr) {
        int base = lua_gettop(L);
        HWND h = nullptr;
        if (luaL_loadstring(L, ("return " + expr).c_str()) == LUA_OK && lua_pcall(L, 0, 1, 0) == LUA_OK)
            h = (HWND)(LONG_PTR)(LONG)(DWORD)(lua_Integer)lua_tonumber(L, -1);
        lua_settop(L, base);
        return h;
    }
    void SetHandle(const char *name, HWND h) {
        lua_pushnumber(L, (lua_Number)(LONG)(LONG_PTR)h);
        lua_setglobal(L, name);
    }
    void SetString(const char *name, const std::string &s) {
        lua_pushlstring(L, s.data(), s.size());
        lua_setglobal(L, name);
    }

    lua_State *L;

private:
    void Register(const char *name, const luaL_Reg *list) {
        lua_newtable(L);
        luaL_setfuncs(L, list, 0);
        lua_setglobal(L, name);
    }
    std::string Format(int i) {
        switch (lua_type(L, i)) {
        case LUA_TSTRING:
            return "\"" + std::string(lua_tostring(L, i)) + "\"";
        case LUA_TTABLE: {
            std::string out = "{";
            lua_Integer n = (lua_Integer)lua_rawlen(L, i);
            for (lua_Integer k = 1; k <= n; ++k) {
                lua_rawgeti(L, i, k);
                out += (k > 1 ? ", " : "") + Format(lua_gettop(L));
                lua_pop(L, 1);
            }
            return out + "}";
        }
        default: {
            std::string s = luaL_tolstring(L, i, nullptr);
            lua_pop(L, 1);
            return s;
        }
        }
    }
};

// A handle as scripts see it: a float holding the signed 32-bit value.
inline std::string H(HWND h) { return std::to_string((long)(LONG_PTR)h) + ".0"; }
