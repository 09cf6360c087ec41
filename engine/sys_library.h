// The sys library and the global functions RGB, RECT, print/prt and clear/cls.
#pragma once
struct lua_State;

int SysDebugPrint(lua_State *L);  // print, prt, sys.Print
int SysDebugClear(lua_State *L);  // clear, cls
int GlobalRGB(lua_State *L);
int GlobalRECT(lua_State *L);
