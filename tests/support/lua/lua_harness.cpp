// The script state of the library tests.
#include "tests/support/lua/lua_harness.h"

#include "automation/automation.h"
#include "bridge/usb_library.h"
#include "engine/console_output.h"
#include "engine/engine_libraries.h"
#include "engine/main_window.h"
#include "engine/script_state.h"
#include "tests/support/host/test_host.h"

// Drives one script state from the test thread. The library lists are installed before
// CreateScriptState, and the helpers then run code on L, each restoring the stack top it found.
LuaHarness::LuaHarness() {
    PrepareScriptEngine();
    InstallEngineLibraries();
    InstallAutomationLibraries();
    InstallUsbLibrary();
    L = CreateScriptState();
    ScriptOutputWindow = MainWindow;
}

LuaHarness::~LuaHarness() {
    if (L)
        ShutdownScriptState(L);
}

std::string LuaHarness::Do(const std::string &code) {
    int base = lua_gettop(L);
    if (luaL_loadstring(L, code.c_str()) != LUA_OK || lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) {
        std::string msg = std::string("error: ") + lua_tostring(L, -1);
        lua_settop(L, base);
        return msg;
    }
    std::string out;
    // Results lie above base. Format leaves the stack as it was, so the top read in each round
    // stays the same.
    for (int i = base + 1; i <= lua_gettop(L); ++i)
        out += (i > base + 1 ? ", " : "") + Format(i);
    lua_settop(L, base);
    return out;
}

HWND LuaHarness::Handle(const std::string &expr) {
    int base = lua_gettop(L);
    HWND h = nullptr;
    if (luaL_loadstring(L, ("return " + expr).c_str()) == LUA_OK && lua_pcall(L, 0, 1, 0) == LUA_OK)
        h = (HWND)(LONG_PTR)(LONG)(DWORD)(lua_Integer)lua_tonumber(L, -1);
    lua_settop(L, base);
    return h;
}

void LuaHarness::SetHandle(const char *name, HWND h) {
    lua_pushnumber(L, (lua_Number)(LONG)(LONG_PTR)h);
    lua_setglobal(L, name);
}

void LuaHarness::SetString(const char *name, const std::string &s) {
    lua_pushlstring(L, s.data(), s.size());
    lua_setglobal(L, name);
}

std::string LuaHarness::Format(int i) {
    switch (lua_type(L, i)) {
    case LUA_TSTRING:
        return "\"" + std::string(lua_tostring(L, i)) + "\"";
    case LUA_TTABLE: {
        std::string out = "{";
        lua_Integer n = (lua_Integer)lua_rawlen(L, i);
        for (lua_Integer k = 1; k <= n; ++k) {
            lua_rawgeti(L, i, k);
            // The element is addressed by its absolute index, which stays valid while a nested
            // table pushes its own elements.
            out += (k > 1 ? ", " : "") + Format(lua_gettop(L));
            lua_pop(L, 1);
        }
        return out + "}";
    }
    default: {
        std::string s = luaL_tolstring(L, i, nullptr);
        // luaL_tolstring has pushed the text; it is copied before this pop.
        lua_pop(L, 1);
        return s;
    }
    }
}
