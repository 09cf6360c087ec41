// The program-long locks and events of the engine: creation and deletion.
#include "engine/script_locks.h"

#include "engine/app_slots.h"
#include "engine/run_workers.h"
#include "engine/runner.h"

// Creates and deletes the engine's critical sections and monitor events as one matched pair of
// calls. A thread may use them only between the two, so deletion has to wait until the last user
// is done.
CRITICAL_SECTION ScriptLock;
CRITICAL_SECTION WorkerThreadLocks[10];

void CreateScriptLocks() {
    InitializeCriticalSection(&ScriptLock);
    for (auto &cs : WorkerThreadLocks)
        InitializeCriticalSection(&cs);
    InitializeCriticalSection(&BreakpointLinesLock);
    InitializeCriticalSection(&AppSlotsLock);
    for (int i = 0; i < 9; ++i) {
        // Auto-reset and initially unsignalled: a set event releases one wait and then resets
        // itself.
        MonitorExitEvents[i] = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        MonitorStartedEvents[i] = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    }
}

void DeleteScriptLocks() {
    for (int i = 0; i < 9; ++i) {
        CloseHandle(MonitorExitEvents[i]);
        CloseHandle(MonitorStartedEvents[i]);
        MonitorExitEvents[i] = MonitorStartedEvents[i] = nullptr;
    }
    DeleteCriticalSection(&AppSlotsLock);
    DeleteCriticalSection(&BreakpointLinesLock);
    for (auto &cs : WorkerThreadLocks)
        DeleteCriticalSection(&cs);
    DeleteCriticalSection(&ScriptLock);
}
