// The sys library and the global functions.
#include "engine/sys_library.h"

extern "C" {
#include "lua.h"
}

int SysDebugPrint(lua_State *) { return 0; }
int SysDebugClear(lua_State *) { return 0; }
int GlobalRGB(lua_State *) { return 0; }
int GlobalRECT(lua_State *) { return 0; }
