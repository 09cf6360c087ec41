// Interpreter benchmark: the same scripts in stock Lua and in the engine's build.
// Built twice: with VT_STOCK against stock Lua (plain state, no hooks, no lock; and the
// same with an empty hook of the count mask and of the mask the engine traces lines
// with), and without it against the engine (a state made by CreateScriptState, run by
// RunScript at top level and inside _main, with and without breakpoints that never
// hit). Prints "workload config seconds" lines; run.sh puts the two programs side by
// side and prints the ratios.
#include <windows.h>

#include <cstdio>
#include <string>

#include "ui/clock.h"

extern "C" {
#include "lauxlib.h"
#include "lualib.h"
}

#ifndef VT_STOCK
#include "engine/runner.h"
#include "engine/script_libraries.h"
#include "engine/script_locks.h"
#include "engine/script_state.h"
#endif

namespace {

struct Workload {
    const char *name, *code;
} const workloads[] = {
    {"fib",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
     "local r = fib(30)\n"},
    {"library",
     "local t = {}\n"
     "for i = 1, 200000 do t[#t + 1] = tostring(i) .. string.format('%d', i % 7) .. string.sub('abcdef', 2, 4) end\n"
     "local s = table.concat(t)\n"},
    {"sort",
     "local t = {}\n"
     "for i = 1, 300000 do t[i] = (i * 7919) % 300007 end\n"
     "table.sort(t, function(a, b) return a < b end)\n"},
    {"methods",
     "local Point = {}\n"
     "Point.__index = Point\n"
     "function Point.new(x, y) return setmetatable({x = x, y = y}, Point) end\n"
     "function Point:len2() return self.x * self.x + self.y * self.y end\n"
     "local function Counter(n)\n"
     "  local self = {}\n"
     "  function self.add(k) n = n + k return self end\n"
     "  function self.get() return n end\n"
     "  return self\n"
     "end\n"
     "local s = 0\n"
     "for i = 1, 200000 do\n"
     "  local p = Point.new(i, i + 1)\n"
     "  s = s + p:len2()\n"
     "  local c = Counter(i)\n"
     "  s = s + c.add(1).add(2).get()\n"
     "end\n"},
    {"strings",
     "local parts = {}\n"
     "for i = 1, 100000 do\n"
     "  local s = 'item' .. i .. ':' .. (i * 3) .. '/' .. #parts\n"
     "  parts[#parts + 1] = string.format('%s=%5.2f;%d', s, i / 7, i % 13)\n"
     "end\n"
     "local out = table.concat(parts)\n"},
    {"patterns",
     "local text = string.rep('key = value; other=12 (nested (x)) ', 2000)\n"
     "local n = 0\n"
     "for i = 1, 10 do\n"
     "  for k, v in text:gmatch('(%w+)%s*=%s*(%w+)') do n = n + #k + #v end\n"
     "  n = n + select(2, text:gsub('%b()', '[]')) + #text:upper() + #text:rep(2, ',')\n"
     "  n = n + (text:find('nested (y)', 1, true) or 0) + (text:sub(1, 3000):find('.-zz') or 0)\n"
     "end\n"},
    {"tables",
     "local t, parts = {}, {}\n"
     "for i = 1, 200000 do t[i] = (i * 7919) % 200003 end\n"
     "table.sort(t)\n"
     "for i = 1, 50 do table.insert(t, 1, i) table.remove(t, 1) end\n"
     "for i = 1, 200000 do parts[i] = t[i] end\n"
     "local s = table.concat(parts, ',') .. string.format('%q', table.concat(parts, '\\n', 1, 1000))\n"},
};

double best = 0;

int LuaNow(lua_State *L) {
    lua_pushnumber(L, ui::SteadySeconds());
    return 1;
}

int LuaReport(lua_State *L) {
    double seconds = luaL_checknumber(L, 1);
    if (best == 0 || seconds < best)
        best = seconds;
    return 0;
}

const luaL_Reg benchFunctions[] = {{"now", LuaNow}, {"report", LuaReport}, {nullptr, nullptr}};

std::string Timed(const char *code) {
    return std::string("local t0 = sys.now()\n") + code + "sys.report(sys.now() - t0)\n";
}

const int Repeats = 5;

#ifdef VT_STOCK
void EmptyHook(lua_State *, lua_Debug *) {}

// Stock Lua, bare or with an empty hook of the engine's masks (what the hooks alone
// cost, without any lock).
void RunStock(const Workload &w, const char *config, int mask) {
    best = 0;
    for (int i = 0; i < Repeats; ++i) {
        lua_State *L = luaL_newstate();
        luaL_openlibs(L);
        luaL_newlib(L, benchFunctions);
        lua_setglobal(L, "sys");
        if (mask)
            lua_sethook(L, EmptyHook, mask, 1000);
        if (luaL_dostring(L, Timed(w.code).c_str()) != LUA_OK)
            fprintf(stderr, "%s\n", lua_tostring(L, -1));
        lua_close(L);
    }
    printf("%s %s %.4f\n", w.name, config, best);
}
#else
void RunEngine(const Workload &w, const char *config, const std::string &script) {
    best = 0;
    for (int i = 0; i < Repeats; ++i)
        RunScript(script);
    printf("%s %s %.4f\n", w.name, config, best);
}
#endif

}  // namespace

// With a workload's name as its argument, runs that one only; with --list, names them.
int main(int argc, char **argv) {
    if (argc > 1 && std::string(argv[1]) == "--list") {
        for (const Workload &w : workloads)
            printf("%s\n", w.name);
        return 0;
    }
    auto selected = [&](const Workload &w) { return argc < 2 || std::string(argv[1]) == w.name; };
#ifdef VT_STOCK
    for (const Workload &w : workloads) {
        if (!selected(w))
            continue;
        RunStock(w, "stock", 0);
        RunStock(w, "hooks-count", LUA_MASKCOUNT);
        RunStock(w, "hooks-line", LUA_MASKLINE | LUA_MASKCOUNT);
    }
#else
    CreateScriptLocks();
    InitScriptGlobals();
    ScriptLibraryFunctions[LIB_SYS] = benchFunctions;  // MainWindow stays null: output goes nowhere
    for (const Workload &w : workloads) {
        if (!selected(w))
            continue;
        RunEngine(w, "top-level", Timed(w.code));
        std::string main = "function _main()\n" + Timed(w.code) + "end\n";
        RunEngine(w, "main", main);
        EnterCriticalSection(&BreakpointLinesLock);
        BreakpointLines = {1000, 1001, 1002, 1003};  // never hit: every line searches the list
        LeaveCriticalSection(&BreakpointLinesLock);
        RunEngine(w, "main+breakpoints", main);
        EnterCriticalSection(&BreakpointLinesLock);
        BreakpointLines.clear();
        LeaveCriticalSection(&BreakpointLinesLock);
    }
#endif
    return 0;
}
