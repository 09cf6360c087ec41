// Calls into the script state from the GUI thread, and the count hook's share in them.
#include "engine/state_calls.h"

#include <string>
#include <vector>

#include "engine/call_watch.h"
#include "engine/callback_slots.h"
#include "engine/event_codes.h"
#include "engine/lua_internals.h"
#include "engine/main_window.h"
#include "engine/message_texts.h"
#include "engine/run_gate.h"
#include "engine/runner.h"
#include "engine/script_locks.h"
#include "engine/script_state.h"
#include "engine/state_hooks.h"
#include "engine/state_lock.h"
#include "engine/sync_timer.h"

extern "C" {
#include "lauxlib.h"
#include "lua.h"
}

int GuiStateCalls = 0;
void (*LongStateCallPump)() = nullptr;

namespace {

char UnwindMarker;  // its address is the error object of an unwound call

// One call under way. Calls nest (a callback that opens a message box, a pump that
// delivers Stop), so they form a stack; only the innermost one runs.
struct CallScope {
    lua_State *L;      // the state's main thread
    const void *base;  // L's call record when the call began: the call's own records lie above it
    ULONGLONG start;
    LONG generation;  // Generation when the call began
    bool savedAllowHook;
    bool traceLines;  // line events of the call reach the line hook
};

std::vector<CallScope> Calls;   // the GUI thread's calls, innermost last
std::vector<HWND> CallDialogs;  // modal dialogs the calls have open, innermost last
volatile DWORD CallThread = 0;  // the thread whose calls are under way; 0: none
volatile LONG Generation = 0;   // one more at each InterruptStateCalls
ULONGLONG LastPump = 0;

constexpr DWORD PumpIntervalMs = 15;

bool Interrupted(const CallScope &call) { return call.generation != Generation || StateExiting(call.L); }

// The count of the engine's hook on L (a script's own debug hook is left alone). 1 makes
// every instruction call the hook: so an interrupted call is unwound at once.
void SetHookCount(lua_State *L, int count) {
    if (lua_gethook(L) == ScriptLineHook && lua_gethookcount(L) != count)
        lua_sethook(L, ScriptLineHook, lua_gethookmask(L) | LUA_MASKCOUNT, count);
}

// Hooks are allowed for the call: the script thread may have given the lock up inside
// its own hook, where the interpreter disallows hooks, and without them the call could
// not be stopped. Event callbacks are traced line by line in any case (a breakpoint in
// one pauses the run); run callbacks only as the interpreter finds the hooks, so that
// pausing at a breakpoint leaves the breakpoint's line as the current one. A count left
// at 1 by an interrupted call goes back to the usual one.
void BeginCall(lua_State *L, bool traceLines) {
    bool allowed = HooksAllowed(L);
    if (Calls.empty())
        WatchCallBegin(L);
    Calls.push_back({L, *CurrentCallSlot(L), GetTickCount64(), Generation, allowed, traceLines || allowed});
    AllowHooks(L, true);
    DemandCountHook(L, true);
    SetHookCount(L, RunGateInstructionCount);
    CallThread = GetCurrentThreadId();
    ++GuiStateCalls;
}

// True when the call was interrupted (Stop, os.exit). An interrupted call below it goes
// on unwinding from its next instruction.
bool EndCall() {
    CallScope call = Calls.back();
    Calls.pop_back();
    if (Calls.empty())
        WatchCallEnd();  // first: from here the watch leaves the hooks as they are put back
    AllowHooks(call.L, call.savedAllowHook);
    DemandCountHook(call.L, false);
    if (Calls.empty())
        CallThread = 0;
    else if (Interrupted(Calls.back()))
        SetHookCount(Calls.back().L, 1);
    --GuiStateCalls;
    return Interrupted(call);
}

// Every instruction from here on calls the hook, which raises again: a pcall of the
// script can catch the error, but the next instruction after it raises once more.
[[noreturn]] void RaiseUnwind(lua_State *L) {
    lua_sethook(L, ScriptLineHook, lua_gethookmask(L) | LUA_MASKCOUNT, 1);
    lua_pushlightuserdata(L, &UnwindMarker);
    lua_error(L);
    __builtin_unreachable();
}

// Calls the pump once the GUI thread has been away from its loop since `since` for
// LongStateCallMs and the last pump is not recent.
void ServePump(ULONGLONG since) {
    ULONGLONG now = GetTickCount64();
    if (!LongStateCallPump || now - since < LongStateCallMs || now - LastPump < PumpIntervalMs)
        return;
    LastPump = now;
    LongStateCallPump();
}

// The GUI thread left its loop when the outermost call began: a callback whose time goes
// into short nested calls (events it sends to itself) is as long as the outermost one.
void ServeLongCall() { ServePump(Calls.front().start); }

struct GuiLockWait {
    lua_State *L;
    ULONGLONG start;
    DWORD limitMs;
};

bool KeepWaitingForStateLock(void *p) {
    auto *w = static_cast<GuiLockWait *>(p);
    if (ScriptState != w->L || StateExiting(w->L))
        return false;
    if (w->limitMs != INFINITE && GetTickCount64() - w->start >= w->limitMs)
        return false;
    ServePump(Calls.empty() ? w->start : Calls.front().start);
    return ScriptState == w->L;
}

// The argument of the body that CallInState calls next. A script can reach a body's
// frame (debug.getinfo(2, 'f') in a callback) and call the body itself with a pointer of
// its own making: a body takes only the argument it is called with here, once.
const void *BodyArgument = nullptr;

void *TakeBodyArgument(lua_State *L) {
    void *ud = lua_touserdata(L, 1);
    if (!ud || ud != BodyArgument)
        luaL_error(L, "a function of the program, not for scripts");
    BodyArgument = nullptr;
    return ud;
}

// The error text of a failed call, "" for an error object that is no string or number.
std::string FailureText(lua_State *L) { return RewriteErrorPosition(ScriptErrorText(L, -1)); }

// Runs body(ud) in ScriptState inside one protected call, holding ScriptLock and the
// state lock. The body returns true when it called script code.
StateCall CallInState(lua_CFunction body, void *ud, bool traceLines, std::string *error, DWORD lockWaitMs = INFINITE) {
    EnterScriptLockOnGuiThread();
    lua_State *L = ScriptState;  // kept: a Stop from inside the call clears ScriptState
    StateCall result = StateCall::Skipped;
    if (L && !StateExiting(L) && EnterStateLockOnGuiThread(L, lockWaitMs)) {
        int top = lua_gettop(L);
        if (lua_checkstack(L, 2)) {
            BeginCall(L, traceLines);
            lua_pushcfunction(L, body);
            lua_pushlightuserdata(L, ud);
            BodyArgument = ud;
            int status = lua_pcall(L, 1, 1, 0);
            BodyArgument = nullptr;
            bool interrupted = EndCall();
            if (status == LUA_OK)
                result = lua_toboolean(L, -1) ? StateCall::Returned : StateCall::Skipped;
            else if (interrupted || IsUnwindError(L, -1))
                result = StateCall::Interrupted;
            else {
                result = StateCall::Failed;
                if (error)
                    *error = FailureText(L);
            }
        }
        lua_settop(L, top);
        LeaveStateLock(L);
    }
    LeaveCriticalSection(&ScriptLock);
    return result;
}

int CallGlobalBody(lua_State *L) {
    const char *name = static_cast<const char *>(TakeBodyArgument(L));
    if (PushRawGlobal(L, name) == LUA_TNIL) {
        lua_pushboolean(L, 0);
        return 1;
    }
    lua_call(L, 0, 0);
    lua_pushboolean(L, 1);
    return 1;
}

struct EventCall {
    int code, sub;
    WPARAM wp;
    const char *text;
    bool answerFirst;  // a monitor's send: its sender is answered before the call
};

int CallEventBody(lua_State *L) {
    auto *call = static_cast<const EventCall *>(TakeBodyArgument(L));
    // The slot is read here, under ScriptLock, for the state that is being called.
    int ref = EventCallbackOf(L, call->code);
    if (call->code == SyncCallBackEventCode && ref != SyncCallBackEventRef(call->wp))
        ref = -1;  // not the message of the timer that is firing now
    if (ref == -1) {
        lua_pushboolean(L, 0);
        return 1;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    int n = PushScriptEventArguments(L, call->code, call->sub, call->wp, call->text);
    if (call->answerFirst)
        ReplyMessage(0);  // the sender's text is not read from here on
    lua_call(L, n, 0);
    lua_pushboolean(L, 1);
    return 1;
}

bool IsMonitorText(int code) { return code >= EVENT_MONITOR_1 && code <= EVENT_MONITOR_1 + 7; }
constexpr int MonitorEndSubCode = 2;

StateCall CallEvent(const EventCall &call) {
    if (call.code <= 0 || call.code >= EventCodeCount)
        return StateCall::Skipped;
    return CallInState(CallEventBody, const_cast<EventCall *>(&call), true, nullptr);
}

}  // namespace

void EnterScriptLockOnGuiThread() {
    ULONGLONG start = GetTickCount64();
    while (!TryEnterCriticalSection(&ScriptLock)) {
        if (MsgWaitForMultipleObjectsEx(0, nullptr, 1, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE) == WAIT_OBJECT_0) {
            MSG m;  // peeking with nothing to remove delivers the sent messages
            PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
        ServePump(start);
    }
}

bool EnterStateLockOnGuiThread(lua_State *L, DWORD limitMs) {
    GuiLockWait wait{L, GetTickCount64(), limitMs};
    return EnterStateLockWaiting(L, KeepWaitingForStateLock, &wait);
}

StateCall CallRunCallback(const char *name, DWORD lockWaitMs) {
    std::string error;
    StateCall result = CallInState(CallGlobalBody, const_cast<char *>(name), false, &error, lockWaitMs);
    if (result == StateCall::Failed) {
        std::string line = std::string("\r\n\r\n") + name + " ERROR:" + error;
        if (HWND main = MainWindow)
            SendTextMessage(main, WM_SCRIPT_OUTPUT, line.c_str(), OUTPUT_APPEND << 8);
    }
    return result;
}

StateCall CallEventCallback(int code, int sub, WPARAM wp, const char *text) {
    return CallEvent(EventCall{code, sub, wp, text, false});
}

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

// A text event's pointer is trusted only when one of our senders vouches for it (the
// text registry of engine/message_texts.h): the monitors post registered heap copies of their
// hits, which are taken over here and freed whether the event reaches a callback or
// not; the monitors' end notices (sub-code 2, the pixel monitor's included) and the
// filler's notices are registered for the time of their blocking sends. An event that
// names a text we cannot vouch for (another process, a script's sys.SendMessage) is
// ignored.
//
// A monitor sends only once it has been closed (its last report, then its end notice):
// once the arguments are pushed the send is answered (ReplyMessage), so that the
// callback may close or restart that very monitor and wait for its end. The filler's sender waits until its
// callback has returned; its text is marked meanwhile, so that
// window.WaitingPreFillOpenDlg inside that callback knows not to wait for it.
void HandleScriptEventMessage(WPARAM wp, LPARAM lp, bool running) {
    int code = static_cast<int>((lp >> 8) & 0xFF), sub = static_cast<int>(lp & 0xFF);
    char *copy = nullptr;
    const char *text = nullptr;
    bool monitorSend = false;
    if (IsMonitorText(code) && wp) {
        if (TakePostedText(wp)) {
            text = copy = reinterpret_cast<char *>(wp);
        } else if (IsSentText(wp)) {
            text = reinterpret_cast<const char *>(wp);
            monitorSend = true;
        } else {
            return;
        }
    } else if (code == EVENT_MONITOR_PIXEL && sub == MonitorEndSubCode) {
        if (!IsSentText(wp))
            return;
        text = reinterpret_cast<const char *>(wp);
        monitorSend = true;
    } else if (code == EVENT_MONITOR_PIXEL) {
        monitorSend = true;  // a colour: posted, or sent by a closed monitor
    } else if (code == EVENT_FILLOPENDLG_CALLBACK && wp) {
        if (!IsSentText(wp))
            return;
        text = reinterpret_cast<const char *>(wp);
    }
    const char *marked = text && !copy && !monitorSend ? text : nullptr;
    BeginSentTextDispatch(marked);
    if (running)
        CallEvent(EventCall{code, sub, wp, text, monitorSend});
    EndSentTextDispatch(marked);
    FreePostedText(copy);
}

void InterruptStateCalls() {
    InterlockedIncrement(&Generation);
    for (const CallScope &call : Calls)
        SetHookCount(call.L, 1);
    WatchCallInterrupted();  // where hooks are off
    for (HWND dialog : CallDialogs)
        EndDialog(dialog, IDCANCEL);  // each modal loop ends once control is back in it
}

void BeginCallDialog(HWND dialog) { CallDialogs.push_back(dialog); }

void EndCallDialog(HWND dialog) {
    for (auto it = CallDialogs.begin(); it != CallDialogs.end(); ++it)
        if (*it == dialog) {
            CallDialogs.erase(it);
            return;
        }
}

void ScriptCountEvent(lua_State *L) {
    if (StateExiting(L))
        RaiseUnwind(L);
    if (CallThread != GetCurrentThreadId())
        return;
    WatchCallServed();
    if (Interrupted(Calls.back()))
        RaiseUnwind(L);
    ServeLongCall();
    if (Interrupted(Calls.back()))
        RaiseUnwind(L);
}

bool InStateCall() { return CallThread == GetCurrentThreadId(); }

bool HookEventForced(lua_State *T) {
    if (!InStateCall())
        return false;
    const CallScope &call = Calls.back();
    return HookOrFinalizerBeneath(T, T == call.L ? call.base : nullptr);
}

bool LineEventsTracedHere(lua_State *L) { return !InStateCall() || (Calls.back().traceLines && !HookEventForced(L)); }

bool StateCallShouldEnd(lua_State *L) {
    if (L && StateExiting(L))
        return true;
    if (!InStateCall())
        return false;
    WatchCallServed();
    ServeLongCall();
    return Interrupted(Calls.back());
}

int RaiseStateUnwind(lua_State *L) { RaiseUnwind(L); }

bool IsUnwindError(lua_State *L, int index) {
    return lua_type(L, index) == LUA_TLIGHTUSERDATA && lua_touserdata(L, index) == &UnwindMarker;
}
