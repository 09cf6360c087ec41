// Monitor slots: claiming, launching, the thread's start, turns and end, and
// event.MonitorClose.
#include "automation/monitor_slots.h"

#include "automation/desktop_workers.h"
#include "automation/waits.h"
#include "engine/callback_slots.h"
#include "engine/event_codes.h"
#include "engine/library_waits.h"
#include "engine/run_gate.h"
#include "engine/run_workers.h"
#include "engine/script_locks.h"
#include "ui/clock.h"

extern "C" {
#include "lauxlib.h"
}

HANDLE MonitorThreadHandles[9];

namespace {

// Guards the nine handle entries and the moments at which a slot's flag, callback entry
// and events change together with them. Never held across a wait or a message.
SRWLOCK SlotLock = SRWLOCK_INIT;
LONG SlotLaunches[9];  // threads launched per slot, under SlotLock

// A monitor's polling wait, one per slot, cut short when the monitor is closed. A
// condition variable: a timed wait on it costs a fraction of a timed wait on an event
// under Wine, and nine monitors wait ninety times a second.
struct PollWait {
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE closed = CONDITION_VARIABLE_INIT;
};
PollWait PollWaits[9];

// Called after the slot's flag was cleared: a monitor that is about to wait sees the
// flag under the lock, one that waits is woken.
void Wake(int slot) {
    AcquireSRWLockExclusive(&PollWaits[slot].lock);
    ReleaseSRWLockExclusive(&PollWaits[slot].lock);
    WakeAllConditionVariable(&PollWaits[slot].closed);
}

bool RunEnded(LONG serial) { return WorkerRunSerial != serial; }

// One wait for the slot's thread to end: returns when it has ended, when the slot's exit
// event is set (by that thread, or by Stop and the end of a run) or, without a handle
// of the thread, after a short while; the caller looks again. False when the wait ended
// because the caller's run was stopped (or failed): the caller waits no longer.
bool WaitOnceForEnd(lua_State *L, int slot, HANDLE thread) {
    HANDLE waits[2] = {MonitorExitEvents[slot], thread};
    DWORD r = LibraryWait(L, thread ? 2 : 1, waits, thread ? INFINITE : 10);
    return r != LibraryWaitStopped && r != WAIT_FAILED;
}

bool Ended(HANDLE thread) { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }

}  // namespace

void ReleaseMonitorStart(MonitorStart *start) {
    if (InterlockedDecrement(&start->refs) == 0)
        delete start;
}

bool ClaimMonitorSlot(lua_State *L, int slot, LONG serial) {
    LONG launches = -1;
    for (;;) {
        AcquireSRWLockExclusive(&SlotLock);
        if (launches == -1)
            launches = SlotLaunches[slot];
        // A run that ended, or a start that took the slot while this one waited (a
        // callback's, say, when this is the script thread's): this start gives way. Two
        // starters that kept stopping each other's monitors could go on for ever.
        if (RunEnded(serial) || SlotLaunches[slot] != launches) {
            ReleaseSRWLockExclusive(&SlotLock);
            return false;
        }
        HANDLE running = MonitorThreadHandles[slot];
        if (!running)
            return true;
        MonitorRunFlags[slot] = false;
        HANDLE thread = DuplicateOwnHandle(running);
        ReleaseSRWLockExclusive(&SlotLock);
        Wake(slot);
        bool waited = WaitOnceForEnd(L, slot, thread);
        if (thread)
            CloseHandle(thread);
        PassRunGate();
        if (!waited)
            return false;
    }
}

int LaunchMonitor(lua_State *L, MonitorStart *start, LPTHREAD_START_ROUTINE proc, int ref) {
    int slot = start->slot;
    HANDLE thread = nullptr, mine = nullptr;
    if (EnterDesktopWorker()) {
        SetEventCallback(L, EVENT_MONITOR_1 + slot, ref);
        MonitorRunFlags[slot] = true;
        ResetEvent(MonitorExitEvents[slot]);
        ResetEvent(MonitorStartedEvents[slot]);
        // Suspended until its handle entry is set: the thread compares itself with it.
        thread = CreateThread(nullptr, 0, proc, start, CREATE_SUSPENDED, nullptr);
        if (thread) {
            ++SlotLaunches[slot];
            start->self = thread;
            MonitorThreadHandles[slot] = thread;
            mine = DuplicateOwnHandle(thread);
        } else {
            MonitorRunFlags[slot] = false;
            LeaveDesktopWorker();
        }
    }
    ReleaseSRWLockExclusive(&SlotLock);
    if (!thread) {
        ReleaseMonitorStart(start);  // the thread's reference, never handed over
        ReleaseMonitorStart(start);
        return 0;
    }
    ResumeThread(thread);
    if (slot < 8)
        Sleep(10);
    // The started event wakes this wait; the thread's end or the run's end (Stop sets the
    // event) end it as well, should another start of the slot have taken the wake.
    HANDLE waits[2] = {MonitorStartedEvents[slot], mine};
    while (start->monitorStarted < 0 && !RunEnded(start->serial) && !(mine && Ended(mine))) {
        DWORD r = LibraryWait(L, mine ? 2 : 1, waits, mine ? INFINITE : 10);
        if (r == LibraryWaitStopped || r == WAIT_FAILED)
            break;
    }
    int result = start->monitorStarted == 1 ? 1 : 0;
    if (mine)
        CloseHandle(mine);
    ReleaseMonitorStart(start);
    PassRunGate();
    return result;
}

void AbandonMonitorSlot() { ReleaseSRWLockExclusive(&SlotLock); }

void MonitorThreadEnter(int slot) { EnterCriticalSection(&WorkerThreadLocks[slot]); }

void MonitorThreadRefuse(MonitorStart *start) {
    int slot = start->slot;
    HANDLE self = start->self;
    AcquireSRWLockExclusive(&SlotLock);
    if (MonitorThreadHandles[slot] == self) {
        MonitorThreadHandles[slot] = nullptr;
        MonitorRunFlags[slot] = false;
    }
    ReleaseSRWLockExclusive(&SlotLock);
    CloseHandle(self);
    LeaveCriticalSection(&WorkerThreadLocks[slot]);
    InterlockedExchange(&start->monitorStarted, 0);
    SetEvent(MonitorStartedEvents[slot]);
    ReleaseMonitorStart(start);
    LeaveDesktopWorker();
}

void MonitorThreadStarted(MonitorStart *start) {
    InterlockedExchange(&start->monitorStarted, 1);
    SetEvent(MonitorStartedEvents[start->slot]);
}

MonitorTurnKind MonitorTurn(int slot, LONG serial) {
    PollWait &w = PollWaits[slot];
    ULONGLONG until = ui::SteadyWholeMs() + 100;
    AcquireSRWLockExclusive(&w.lock);
    for (ULONGLONG now = ui::SteadyWholeMs(); now < until && MonitorRunFlags[slot] && !RunEnded(serial); now = ui::SteadyWholeMs())
        SleepConditionVariableSRW(&w.closed, &w.lock, static_cast<DWORD>(until - now), 0);
    ReleaseSRWLockExclusive(&w.lock);
    if (RunEnded(serial))
        return MonitorTurnKind::End;
    return MonitorRunFlags[slot] ? MonitorTurnKind::Read : MonitorTurnKind::Last;
}

MonitorDelivery MonitorReportDelivery(int slot, LONG serial) {
    if (RunEnded(serial))
        return MonitorDelivery::None;
    return MonitorRunFlags[slot] ? MonitorDelivery::Post : MonitorDelivery::Send;
}

void MonitorThreadExit(int slot, HANDLE self) {
    AcquireSRWLockExclusive(&SlotLock);
    if (MonitorThreadHandles[slot] == self)
        MonitorThreadHandles[slot] = nullptr;
    ReleaseSRWLockExclusive(&SlotLock);
    CloseHandle(self);
    LeaveCriticalSection(&WorkerThreadLocks[slot]);
    SetEvent(MonitorExitEvents[slot]);
    LeaveDesktopWorker();
}

void WakeAllMonitors() {
    for (int slot = 0; slot < 9; ++slot) {
        MonitorRunFlags[slot] = false;
        Wake(slot);
    }
}

// Stops the monitor and returns once its thread has ended (or at once when none runs).
// The code's callback entry stays: the end notice still reaches the callback.
int EventMonitorClose(lua_State *L) {
    lua_Integer code = luaL_checkinteger(L, 1);
    if (code < EVENT_MONITOR_1 || code > EVENT_MONITOR_PIXEL) {
        lua_pushinteger(L, 0);
        return 1;
    }
    int slot = static_cast<int>(code - EVENT_MONITOR_1);
    LONG serial = WorkerRunSerial;
    AcquireSRWLockExclusive(&SlotLock);
    MonitorRunFlags[slot] = false;
    HANDLE running = MonitorThreadHandles[slot];
    HANDLE thread = DuplicateOwnHandle(running);
    ReleaseSRWLockExclusive(&SlotLock);
    Wake(slot);
    // Until that thread has ended; a later start on the slot is not waited for.
    while (running && !RunEnded(serial) && (thread ? !Ended(thread) : MonitorThreadHandles[slot] == running))
        if (!WaitOnceForEnd(L, slot, thread))
            break;
    if (thread)
        CloseHandle(thread);
    PassRunGate();
    return 0;
}
