// The watch over the GUI thread's calls into a script state (see call_watch.h).
#include "engine/call_watch.h"

#include <windows.h>

#include <atomic>

#include "engine/state_hooks.h"

extern "C" {
#include "lua_user.h"  // VtSelf: the thread as the state lock names it
}

namespace {

// While a call is under way the watch looks every PollMs, and breaks into a call that was
// not served since its last look. Once the call was interrupted it breaks in at every look,
// and looks every InterruptedPollMs while the call is being served (each finalizer that the
// unwinding runs switches hooks off anew; a call inside a long native function is not
// served until that returns). After ParkAfterMs without a call the watch waits for the
// next one without looking.
constexpr DWORD PollMs = 20;
constexpr DWORD InterruptedPollMs = 1;
constexpr DWORD ParkAfterMs = 1000;

SRWLOCK Lock = SRWLOCK_INIT;  // guards what follows, and every break-in
CONDITION_VARIABLE Wake = CONDITION_VARIABLE_INIT;
lua_State *CallState = nullptr;    // the state of the outermost call; null: none
unsigned long long CallOwner = 0;  // the GUI thread
bool Interrupted = false;
bool Started = false;  // the watch's thread was started (it lives as long as the process)
bool Parked = false;   // it waits for a call without looking
std::atomic<unsigned long> Served{0};

// How long a break-in keeps at it (in short spins) until the call is served.
constexpr int BreakInTries = 64, SpinsPerTry = 32;

// Breaks into the call, again and again for a moment until it has been served: in a
// tight loop the interpreter counts its hook count down with a plain read and write that
// undoes most single writes of another thread (a script's count hook needs one). Called
// holding Lock, which it lets go while it spins (the call may end meanwhile); returns the
// served count after it.
unsigned long BreakIn(unsigned long served) {
    for (int i = 0; i < BreakInTries && CallState; ++i) {
        BreakIntoCall(CallState, CallOwner);
        ReleaseSRWLockExclusive(&Lock);
        for (int spin = 0; spin < SpinsPerTry && Served.load(std::memory_order_relaxed) == served; ++spin)
            YieldProcessor();
        AcquireSRWLockExclusive(&Lock);
        if (Served.load(std::memory_order_relaxed) != served)
            break;
    }
    return Served.load(std::memory_order_relaxed);
}

DWORD WINAPI Watch(void *) {
    AcquireSRWLockExclusive(&Lock);
    unsigned long seen = Served.load();
    ULONGLONG lastCall = GetTickCount64();
    for (;;) {
        DWORD wait = PollMs;
        if (CallState) {
            lastCall = GetTickCount64();
            unsigned long served = Served.load(std::memory_order_relaxed);
            if (Interrupted || served == seen)
                served = BreakIn(served);
            if (Interrupted && served != seen)  // unwinding: looked at again soon
                wait = InterruptedPollMs;
            seen = served;
        } else if (GetTickCount64() - lastCall >= ParkAfterMs) {
            Parked = true;
            while (!CallState)
                SleepConditionVariableSRW(&Wake, &Lock, INFINITE, 0);
            Parked = false;
            seen = Served.load();
            continue;
        }
        SleepConditionVariableSRW(&Wake, &Lock, wait, 0);
    }
}

}  // namespace

void WatchCallBegin(lua_State *L) {
    AcquireSRWLockExclusive(&Lock);
    CallState = L;
    CallOwner = VtSelf();
    Interrupted = false;
    if (!Started) {
        if (HANDLE thread = CreateThread(nullptr, 0, Watch, nullptr, 0, nullptr)) {
            Started = true;
            CloseHandle(thread);
        }
    }
    bool parked = Parked;
    ReleaseSRWLockExclusive(&Lock);
    if (parked)
        WakeConditionVariable(&Wake);
}

void WatchCallEnd() {
    AcquireSRWLockExclusive(&Lock);
    CallState = nullptr;
    Interrupted = false;
    ReleaseSRWLockExclusive(&Lock);
}

void WatchCallServed() { Served.store(Served.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }

void WatchCallInterrupted() {
    AcquireSRWLockExclusive(&Lock);
    Interrupted = CallState != nullptr;
    ReleaseSRWLockExclusive(&Lock);
    WakeConditionVariable(&Wake);
}
