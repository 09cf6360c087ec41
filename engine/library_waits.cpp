// Waits of library functions: one wait that keeps the program answering and ends when
// the run is stopped.
#include "engine/library_waits.h"

#include "engine/run_gate.h"
#include "engine/state_calls.h"
#include "engine/state_lock.h"
#include "ui/clock.h"

namespace {

// The longest a wait goes without looking at its run (and, on the GUI thread, without
// offering the pump its turn): a Stop ends a wait within about this.
constexpr DWORD SliceMs = 10;

// One slice of a sleep that needs to handle no messages. A timed wait on a condition
// variable that nothing signals costs the thread about a third of what Sleep costs under
// Wine (no request to the window server), and a sleeping script wakes a hundred times a
// second. Waking early is harmless: the caller looks at the clock.
void SleepSlice(DWORD ms) {
    static SRWLOCK lock = SRWLOCK_INIT;
    static CONDITION_VARIABLE never = CONDITION_VARIABLE_INIT;
    AcquireSRWLockExclusive(&lock);
    SleepConditionVariableSRW(&never, &lock, ms, 0);
    ReleaseSRWLockExclusive(&lock);
}

// One slice of a wait that handles the messages sent to this thread: WAIT_OBJECT_0 +
// index for a signalled handle (an abandoned mutex counts as signalled), WAIT_OBJECT_0 +
// count when messages were sent (they are handled at the next slice), WAIT_TIMEOUT or
// WAIT_FAILED.
DWORD WaitSlice(DWORD count, const HANDLE *handles, DWORD ms) {
    MSG m;  // peeking with nothing to remove delivers the sent messages already waiting
    PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    DWORD r = MsgWaitForMultipleObjectsEx(count, handles, ms, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
    if (r >= WAIT_ABANDONED_0 && r < WAIT_ABANDONED_0 + count)
        return WAIT_OBJECT_0 + (r - WAIT_ABANDONED_0);
    return r;
}

// A last look at the handles once the time is up.
DWORD LastLook(DWORD count, const HANDLE *handles) {
    if (count == 0)
        return WAIT_TIMEOUT;
    DWORD r = WaitForMultipleObjects(count, handles, FALSE, 0);
    if (r < WAIT_OBJECT_0 + count || r == WAIT_TIMEOUT)
        return r;
    if (r >= WAIT_ABANDONED_0 && r < WAIT_ABANDONED_0 + count)
        return WAIT_OBJECT_0 + (r - WAIT_ABANDONED_0);
    return WAIT_FAILED;
}

}  // namespace

bool LibraryWaitShouldEnd(lua_State *L) {
    if (InStateCall())
        return StateCallShouldEnd(L);
    if (L && StateExiting(L))
        return true;
    ScriptRunRequest *request = CurrentScriptRunRequest();
    return request && GetScriptRunRequest(request) == RUN_STOP;
}

DWORD LibraryWait(lua_State *L, DWORD count, const HANDLE *handles, DWORD ms) {
    // A sleep on the script thread has nobody to answer; every other wait answers.
    bool answer = count > 0 || InStateCall();
    double until = ui::SteadyMs() + ms;
    for (;;) {
        if (LibraryWaitShouldEnd(L))
            return LibraryWaitStopped;
        DWORD slice = SliceMs;
        if (ms != INFINITE) {
            double left = until - ui::SteadyMs();
            if (left <= 0)
                return LastLook(count, handles);
            if (left < SliceMs)
                slice = static_cast<DWORD>(left) + 1;
        }
        if (!answer) {
            SleepSlice(slice);
            continue;
        }
        DWORD r = WaitSlice(count, handles, slice);
        if (r < WAIT_OBJECT_0 + count)
            return r;
        if (r != WAIT_OBJECT_0 + count && r != WAIT_TIMEOUT)
            return WAIT_FAILED;
    }
}
