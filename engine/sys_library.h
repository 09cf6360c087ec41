// The sys library and the global functions RGB, RECT, print/prt and clear/cls.
#pragma once
struct lua_State;
struct luaL_Reg;

int SysDebugPrint(lua_State *L);  // print, prt, sys.Print, sys.DebugPrint
int SysDebugClear(lua_State *L);  // clear, cls, sys.Clear, sys.DebugClear
int GlobalRGB(lua_State *L);
int GlobalRECT(lua_State *L);

int SysSleep(lua_State *L);
int SysMsgBox(lua_State *L);
int SysSendMessage(lua_State *L);
int SysBeep(lua_State *L);
int SysDrawViewText(lua_State *L);
int SysRunFlag(lua_State *L);
int SysSaveScreen(lua_State *L);

// The sys table's entries in registration order, ending with {NULL, NULL}.
extern const luaL_Reg SysLibraryFunctions[];
