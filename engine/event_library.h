// The event library: callback slots per event code, the immediate call of a slot, the
// names of some codes, and the one-shot timer.
#pragma once
struct lua_State;
struct luaL_Reg;
typedef int (*lua_CFunction)(lua_State *L);

int EventAssign(lua_State *L);
int EventUnassign(lua_State *L);
int EventNotify(lua_State *L);
int EventStringOfInterruptCode(lua_State *L);
int EventStringOfFillOpendlgCallBackExitCode(lua_State *L);
int EventSyncCallBack(lua_State *L);

// The event table's entries in registration order, ending with {NULL, NULL}. Entries 4
// to 6 (TextChanged, PixelColorChanged, MonitorClose) belong to the monitors of the
// desktop library; until it installs them they raise "... is not available".
extern const luaL_Reg *const EventLibraryFunctions;

// Installed by the desktop library at start-up, before the first run.
void SetEventMonitorFunctions(lua_CFunction textChanged, lua_CFunction pixelColorChanged, lua_CFunction monitorClose);
