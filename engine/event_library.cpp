// The event library.
#include "engine/event_library.h"

#include <windows.h>

#include <cstdio>

#include "engine/callback_slots.h"
#include "engine/console_output.h"
#include "engine/event_codes.h"
#include "engine/fixed_texts.h"
#include "engine/main_window.h"
#include "engine/number_args.h"
#include "engine/sync_timer.h"

extern "C" {
#include "lauxlib.h"
#include "lua.h"
}

// An event code as the script gives it: any number, its low 32 bits unsigned, so that a
// negative code is a large one and falls outside the table.
static unsigned CheckEventCode(lua_State *L, int arg) {
    return (unsigned)CheckNumberInt32(L, arg);
}

int EventAssign(lua_State *L) {
    unsigned code = CheckEventCode(L, 1);
    // Codes 0 to 254 pass. The test comes before luaL_ref, so a refused code leaves no reference
    // behind in the registry.
    if (code >= EventCodeCount)
        return 0;
    // The value on top (normally the callback); nil gives LUA_REFNIL, which is -1.
    int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    SetEventCallback(L, code, ref);
    return 0;
}

int EventUnassign(lua_State *L) {
    unsigned code = CheckEventCode(L, 1);
    ClearEventCallback(code);
    return 0;
}

int EventNotify(lua_State *L) {
    unsigned code = CheckEventCode(L, 1);
    if (code >= EventCodeCount)
        return 0;
    int ref = EventCallbackOf(L, code);
    // -1 is also what EventAssign stores for a nil callback, so a slot assigned nil is passed over
    // silently here.
    if (ref == -1)
        return 0;
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    // The callback runs at once on the caller's state, with no arguments and its results dropped.
    // An error stops here: its message is popped unread and the script goes on after one console
    // line.
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
        lua_pop(L, 1);
        char line[48];
        // The code is below 255 here, so the longest line has 22 characters and fits the buffer.
        snprintf(line, sizeof line, "Interrupt[%u] error\r\n", code);
        SendScriptOutput(line);
    }
    return 0;
}

int EventStringOfInterruptCode(lua_State *L) {
    const char *text;
    switch (CheckEventCode(L, 1)) {
    case EVENT_FILLOPENDLG_CALLBACK:
        text = "Interrupt of The Fill OpenDlg Thread Exit";
        break;
    case EVENT_MAIN_WINDOW_MOVED:
        text = "Interrupt of MainWindow moved";
        break;
    case EVENT_MAIN_WINDOW_SIZED:
        text = "Interrupt of MainWindow size changed";
        break;
    default:
        // Codes that EventAssign accepts can land here too: 11 or 100 gives this text.
        text = "Invalid Interrupt Code";
    }
    lua_pushstring(L, text);
    return 1;
}

int EventStringOfFillOpendlgCallBackExitCode(lua_State *L) {
    unsigned code = CheckEventCode(L, 1);
    // Being unsigned, the code needs one comparison to protect the six-entry table: -1 becomes
    // 4294967295 and gets the unknown text.
    lua_pushstring(L, code < 6 ? FixedText::FillOpenDlgExit[code] : FixedText::FillOpenDlgExitUnknown);
    return 1;
}

int EventSyncCallBack(lua_State *L) {
    lua_Integer ms = luaL_checkinteger(L, 1);
    int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    // Only the low 32 bits of the time are kept, read as signed: 4294967297 arrives as 1,
    // 4294967295 as -1.
    ArmSyncCallBackTimer(L, ref, (LONG)(DWORD)ms);
    lua_pushinteger(L, 1);
    return 1;
}

// luaL_error does not return; the return statement only lets the callers pass it on as their
// result.
static int MonitorsNotAvailable(lua_State *L, const char *name) {
    return luaL_error(L, "event.%s is not available: the monitors are not built into this program", name);
}
static int TextChangedNotAvailable(lua_State *L) { return MonitorsNotAvailable(L, "TextChanged"); }
static int PixelColorChangedNotAvailable(lua_State *L) { return MonitorsNotAvailable(L, "PixelColorChanged"); }
static int MonitorCloseNotAvailable(lua_State *L) { return MonitorsNotAvailable(L, "MonitorClose"); }

// Not const, because SetEventMonitorFunctions overwrites entries by position: keep the three
// monitor functions at indexes 3 to 5 when adding or moving entries.
static luaL_Reg EventFunctions[] = {
    {"Assign", EventAssign},
    {"Unassign", EventUnassign},
    {"Notify", EventNotify},
    {"TextChanged", TextChangedNotAvailable},
    {"PixelColorChanged", PixelColorChangedNotAvailable},
    {"MonitorClose", MonitorCloseNotAvailable},
    {"StringOfInterruptCode", EventStringOfInterruptCode},
    {"StringOfFillOpendlgCallBackExitCode", EventStringOfFillOpendlgCallBackExitCode},
    {"SyncCallBack", EventSyncCallBack},
    {nullptr, nullptr},
};
// Points at the array itself, so functions replaced later are seen through it.
const luaL_Reg *const EventLibraryFunctions = EventFunctions;

void SetEventMonitorFunctions(lua_CFunction textChanged, lua_CFunction pixelColorChanged, lua_CFunction monitorClose) {
    EventFunctions[3].func = textChanged;
    EventFunctions[4].func = pixelColorChanged;
    EventFunctions[5].func = monitorClose;
}
