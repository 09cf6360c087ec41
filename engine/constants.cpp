// The constant globals of a script state.
#include "engine/constants.h"

extern "C" {
#include "lua.h"
}

void RegisterStateConstants(lua_State *) {}
void RegisterKeyConstants(lua_State *) {}
void RegisterWindowConstants(lua_State *) {}
void RegisterMouseConstants(lua_State *) {}
void RegisterEventConstants(lua_State *) {}
