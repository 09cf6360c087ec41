// The constant globals of a script state, set group by group when the state is created.
#pragma once
struct lua_State;

void RegisterStateConstants(lua_State *L);
void RegisterKeyConstants(lua_State *L);
void RegisterWindowConstants(lua_State *L);
void RegisterMouseConstants(lua_State *L);
void RegisterEventConstants(lua_State *L);
