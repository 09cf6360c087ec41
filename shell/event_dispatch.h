// The dispatch of WM_SCRIPT_EVENT: script events that worker threads (monitors, the
// filler, the one-shot timer) and the dialog itself send reach the script's callbacks
// on the GUI thread, while the run is Running.
#pragma once
#include <windows.h>

struct lua_State;

// Pushes the arguments of an event of `code` (text: the event's text, or null) and
// returns how many it pushed. The caller has made room on L's stack.
int PushScriptEventArguments(lua_State *L, int code, int sub, WPARAM wp, const char *text);
