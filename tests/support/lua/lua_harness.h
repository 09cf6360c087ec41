// A script state made as a run makes it, driven from the test thread: library tests
// call what scripts get, and read the results in a compact form.
//
//   LuaHarness lua;                                  // CreateScriptState on this thread
//   lua.SetHandle("main", hwnd);
//   EXPECT_EQ(lua.Eval("window.GetText(main)"), "1.0, \"title\"");
//
// - The state is CreateScriptState's: its own heap with the memory limit, the state lock
//   (with no run gate: the test thread has no run request), the guarded standard
//   libraries, the constants, the global functions and the seven library tables, filled
//   from every area's list (each harness installs them all, as the program does). It is
//   published as ScriptState while the harness lives, and its console output goes to
//   MainWindow, as a run's does; the destructor ends it as a run ends
//   (ShutdownScriptState). One harness at a time, and no run of a host meanwhile.
// - Eval gives a Lua expression list's results as one line: strings quoted, tables as
//   {a, b}, numbers in Lua's own form (integer 1 reads "1", float 1 reads "1.0");
//   "error: <message>" when it raises.
#pragma once
#include <windows.h>

#include <string>

extern "C" {
#include "lauxlib.h"
#include "lua.h"
}

class LuaHarness {
public:
    LuaHarness();
    ~LuaHarness();
    LuaHarness(const LuaHarness &) = delete;

    // Results of a Lua expression list (a tail call: `return <expr>`).
    std::string Eval(const std::string &expr) { return Do("return " + expr); }
    // Runs statements; their return values are formatted as Eval does.
    std::string Do(const std::string &code);
    // The window handle that a Lua expression gives (a number read as scripts' handles are).
    HWND Handle(const std::string &expr);
    void SetHandle(const char *name, HWND h);
    void SetString(const char *name, const std::string &s);

    lua_State *L = nullptr;

private:
    std::string Format(int index);
};

// A handle as scripts see it: a float holding the signed 32-bit value.
inline std::string H(HWND h) { return std::to_string((long)(LONG_PTR)h) + ".0"; }
