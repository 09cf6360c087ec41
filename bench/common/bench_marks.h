// What the benchmarks on the real main dialog share: a steady clock in seconds, and
// sys.Mark, with which a script stamps the moment it got somewhere.
#pragma once
#include <windows.h>

#include <atomic>
#include <initializer_list>
#include <vector>

#include "engine/script_libraries.h"
#include "ui/clock.h"

extern "C" {
#include "lauxlib.h"
#include "lua.h"
}

namespace bench {

inline double Now() { return ui::SteadySeconds(); }

// The moment of the last sys.Mark().
inline std::atomic<double> LastMark{0};

inline int SysMark(lua_State *) {
    LastMark.store(Now());
    return 0;
}

// Adds functions to the sys library, after the harness has installed it.
inline void ExtendSysLibrary(std::initializer_list<luaL_Reg> extra) {
    static std::vector<luaL_Reg> functions;
    functions.clear();
    for (const luaL_Reg *r = ScriptLibraryFunctions[LIB_SYS]; r && r->name; ++r)
        functions.push_back(*r);
    functions.insert(functions.end(), extra);
    functions.push_back({nullptr, nullptr});
    ScriptLibraryFunctions[LIB_SYS] = functions.data();
}

}  // namespace bench
