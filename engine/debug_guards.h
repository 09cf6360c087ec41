// The debug library as a script state has it. Stock Lua's debug library reaches what C
// code keeps for itself and uses without checking; a script that changes it there
// crashes the program. Those changes are refused with an error, and what C code keeps
// private is not handed out; everything else works as in stock Lua.
#pragma once
struct lua_State;

// Replaces debug.getregistry, getlocal, setlocal, getupvalue, setupvalue and
// setmetatable, and the finalizer of the auxiliary library's string buffers. Called
// while the state is built (GuardStandardLibraries).
void GuardDebugLibrary(lua_State *L);
