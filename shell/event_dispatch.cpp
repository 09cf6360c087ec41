// The event dispatch of the main dialog.
//
// A text event's pointer is trusted only when one of our senders vouches for it (the
// text registry of engine/shared.h): the monitors post registered heap copies of their
// hits, which the dispatch takes over and frees whether the event reaches a callback or
// not; the monitors' end notices (sub-code 2, the pixel monitor's included) and the
// filler's notices are registered for the time of their blocking sends. An event that
// names a text we cannot vouch for (another process, a script's sys.SendMessage) is
// ignored.
//
// A monitor that sends its end notice has left its loop for good: once its arguments
// are pushed the dispatch answers the send (ReplyMessage), so that the callback may
// close or restart that very monitor and wait for its end. The filler's sender waits
// until its callback has returned; the dispatch marks its text meanwhile, so that
// window.WaitingPreFillOpenDlg inside that callback knows not to wait for it.
#include "shell/event_dispatch.h"

#include "engine/shared.h"
#include "engine/state_lock.h"
#include "engine/sync_timer.h"
#include "shell/ids.h"
#include "shell/main_dlg.h"
#include "shell/run_control.h"
#include "ui/controls.h"

extern "C" {
#include "lua.h"
}

static bool IsMonitorText(int code) { return code >= EVENT_MONITOR_1 && code <= EVENT_MONITOR_1 + 7; }
constexpr int MonitorEndSubCode = 2;

int PushScriptEventArguments(lua_State *L, int code, int sub, WPARAM wp, const char *text) {
    // The pixel monitor's end comes as a text monitor's end does: sub-code 2 and a text.
    if (code == EVENT_FILLOPENDLG_CALLBACK || IsMonitorText(code) || (code == EVENT_MONITOR_PIXEL && text)) {
        lua_pushinteger(L, sub);
        if (text)
            lua_pushstring(L, text);
        else
            lua_pushnil(L);
        return 2;
    }
    if (code == EVENT_MAIN_WINDOW_MOVED || code == EVENT_MAIN_WINDOW_SIZED || code == SyncCallBackEventCode) {
        lua_pushinteger(L, sub);
        return 1;
    }
    if (code == EVENT_MONITOR_PIXEL) {  // red, blue, green: the order scripts expect
        lua_pushinteger(L, wp & 0xFF);
        lua_pushinteger(L, (wp >> 16) & 0xFF);
        lua_pushinteger(L, (wp >> 8) & 0xFF);
        return 3;
    }
    return 0;
}

// Calls the event's callback when the run is Running, a state exists and the code has
// one. ScriptLock and then the state lock are held from before the push until the stack
// is as it was, so callback code never interleaves with script code.
static void DispatchScriptEvent(HWND toolbar, int code, int sub, WPARAM wp, const char *text, bool answerFirst) {
    if (ui::IsToolButtonEnabled(toolbar, ID_TB_RUN))
        return;
    if (!ui::IsToolButtonEnabled(toolbar, ID_TB_PAUSE) && ui::IsToolButtonEnabled(toolbar, ID_TB_RESUME))
        return;
    if (code <= 0 || code >= EventCodeCount)
        return;
    EnterScriptLockOnGuiThread();
    lua_State *L = ScriptState;
    int ref = -1;
    if (L)
        ref = code == SyncCallBackEventCode ? SyncCallBackEventRef(wp) : EventCallbackTable[code];
    if (ref != -1) {
        // Kept in L: a callback that stops the run clears ScriptState meanwhile.
        ++GuiStateCalls;
        EnterStateLock(L);
        int top = lua_gettop(L);
        if (lua_checkstack(L, 4)) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
            int n = PushScriptEventArguments(L, code, sub, wp, text);
            if (answerFirst)
                ReplyMessage(0);  // the sender's text is not read from here on
            int hooks = AllowHooksForCallback(L);
            lua_pcall(L, n, 0, 0);  // an error in an event callback shows nothing
            RestoreHooksAfterCallback(L, hooks);
        }
        lua_settop(L, top);
        LeaveStateLock(L);
        --GuiStateCalls;
    }
    LeaveCriticalSection(&ScriptLock);
}

LRESULT CMainDlg::OnScriptEvent(WPARAM wp, LPARAM lp) {
    int code = static_cast<int>((lp >> 8) & 0xFF), sub = static_cast<int>(lp & 0xFF);
    char *copy = nullptr;
    const char *text = nullptr;
    bool monitorEnd = false;
    if (IsMonitorText(code) && wp) {
        if (TakePostedText(wp)) {
            text = copy = reinterpret_cast<char *>(wp);
        } else if (sub == MonitorEndSubCode && IsSentText(wp)) {
            text = reinterpret_cast<const char *>(wp);
            monitorEnd = true;
        } else {
            return 0;
        }
    } else if (code == EVENT_MONITOR_PIXEL && sub == MonitorEndSubCode) {
        if (!IsSentText(wp))
            return 0;
        text = reinterpret_cast<const char *>(wp);
        monitorEnd = true;
    } else if (code == EVENT_FILLOPENDLG_CALLBACK && wp) {
        if (!IsSentText(wp))
            return 0;
        text = reinterpret_cast<const char *>(wp);
    }
    const char *marked = text && !copy && !monitorEnd ? text : nullptr;
    BeginSentTextDispatch(marked);
    DispatchScriptEvent(toolBar, code, sub, wp, text, monitorEnd);
    EndSentTextDispatch(marked);
    FreePostedText(copy);
    return 0;
}
