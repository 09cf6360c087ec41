// Small script functions that engine tests install in place of the real libraries:
// sys.Print (console text), sys.Sleep, sys.Signal/sys.Signaled (flags shared with the
// test thread), event.Assign (a callback slot), event.Post (posts WM_SCRIPT_EVENT).
#pragma once
#include <windows.h>

#include "engine/callback_slots.h"
#include "engine/console_output.h"
#include "engine/event_codes.h"
#include "engine/main_window.h"
#include "engine/run_gate.h"
#include "engine/script_libraries.h"
#include "engine/script_locks.h"
#include "engine/script_state.h"
#include "tests/support/host/test_host.h"

extern "C" {
#include "lauxlib.h"
#include "lua.h"
}

inline volatile LONG TestSignals[16];

// Lets a script out of sys.Rendezvous when it goes, also when a test fails before it
// does so itself (a stop cannot end that call). Declare it after the run.
struct RendezvousRelease {
    ~RendezvousRelease() { InterlockedIncrement(&TestSignals[3]); }
};

// Reads the global n of the running state the way the GUI thread uses a state.
inline lua_Integer ReadCounter() {
    EnterCriticalSection(&ScriptLock);
    lua_Integer n = -1;
    if (ScriptState) {
        LockScriptState();
        lua_getglobal(ScriptState, "n");
        n = lua_tointeger(ScriptState, -1);
        lua_pop(ScriptState, 1);
        UnlockScriptState();
    }
    LeaveCriticalSection(&ScriptLock);
    return n;
}

// Waits (handling messages) until n stops changing; returns the milliseconds it took.
inline DWORD MillisecondsUntilCounterStops(DWORD timeoutMs) {
    DWORD start = GetTickCount();
    lua_Integer last = ReadCounter();
    while (GetTickCount() - start < timeoutMs) {
        PumpFor(20);
        lua_Integer now = ReadCounter();
        if (now == last)
            return GetTickCount() - start;
        last = now;
    }
    return timeoutMs;
}

// A thread that posts EVENT_USER events to a window without pause until Stop (or the
// end of the object), as a stream of events that the host dispatches into the state.
class EventStream {
public:
    explicit EventStream(HWND window) : window_(window) { thread_ = CreateThread(nullptr, 0, Post, this, 0, nullptr); }
    ~EventStream() { Stop(); }
    EventStream(const EventStream &) = delete;
    void Stop() {
        InterlockedExchange(&posting_, 0);
        if (thread_) {
            WaitForSingleObject(thread_, 5000);
            CloseHandle(thread_);
            thread_ = nullptr;
        }
    }

private:
    static DWORD WINAPI Post(void *p) {
        auto *self = static_cast<EventStream *>(p);
        while (self->posting_) {
            PostMessageW(self->window_, WM_SCRIPT_EVENT, 0, EVENT_USER << 8);
            Sleep(0);
        }
        return 0;
    }
    HWND window_;
    volatile LONG posting_ = 1;
    HANDLE thread_ = nullptr;
};

namespace script_helpers {
inline int Print(lua_State *L) {
    const char *text = luaL_checkstring(L, 1);
    SendScriptOutput(text);
    return 0;
}
inline int SleepMs(lua_State *L) {
    DWORD ms = static_cast<DWORD>(luaL_checkinteger(L, 1));
    Sleep(ms);
    return 0;
}
// Sleeps, then passes the run gate as a library function does after a wait; counts
// in TestSignals[15] each time it gets past the gate.
inline int SleepThenGate(lua_State *L) {
    DWORD ms = static_cast<DWORD>(luaL_checkinteger(L, 1));
    Sleep(ms);
    PassRunGate();
    InterlockedIncrement(&TestSignals[15]);
    return 0;
}
// Signals 2, then waits (without passing the run gate, like a library call that waits
// for something outside) until the test signals 3.
inline int Rendezvous(lua_State *) {
    InterlockedIncrement(&TestSignals[2]);
    while (TestSignals[3] == 0)
        Sleep(1);
    return 0;
}
inline int Signal(lua_State *L) {
    InterlockedIncrement(&TestSignals[luaL_checkinteger(L, 1) & 15]);
    return 0;
}
inline int Signaled(lua_State *L) {
    lua_pushinteger(L, TestSignals[luaL_checkinteger(L, 1) & 15]);
    return 1;
}
inline int Assign(lua_State *L) {
    int code = static_cast<int>(luaL_checkinteger(L, 1));
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_settop(L, 2);
    SetEventCallback(L, code, luaL_ref(L, LUA_REGISTRYINDEX));
    return 0;
}
inline int Post(lua_State *L) {
    PostMessageW(MainWindow, WM_SCRIPT_EVENT, 0, static_cast<LPARAM>(luaL_checkinteger(L, 1) << 8));
    return 0;
}
inline const luaL_Reg sys[] = {{"Print", Print},
                               {"Sleep", SleepMs},
                               {"Signal", Signal},
                               {"Signaled", Signaled},
                               {"SleepThenGate", SleepThenGate},
                               {"Rendezvous", Rendezvous},
                               {nullptr, nullptr}};
inline const luaL_Reg event[] = {{"Assign", Assign}, {"Post", Post}, {nullptr, nullptr}};
}  // namespace script_helpers

inline void InstallTestLibraries() {
    ScriptLibraryFunctions[LIB_SYS] = script_helpers::sys;
    ScriptLibraryFunctions[LIB_EVENT] = script_helpers::event;
    for (auto &s : TestSignals)
        s = 0;
}
