// Storage of the process-wide state declared in shared.h.
#include "engine/shared.h"

HWND MainWindow = nullptr;
CRITICAL_SECTION ScriptLock;
CRITICAL_SECTION WorkerThreadLocks[10];
lua_State *volatile ScriptState = nullptr;
volatile int EventCallbackTable[EventCodeCount];
volatile bool MonitorRunFlags[9];
HANDLE MonitorThreadHandles[9];
HANDLE MonitorExitEvents[9];
HANDLE MonitorStartedEvents[9];
volatile LONG CurrentScriptLine = 0;
std::vector<int> BreakpointLines;
CRITICAL_SECTION BreakpointLinesLock;
volatile LONG UserFlagState = 0;
AppSlot AppSlots[4];
CRITICAL_SECTION AppSlotsLock;
volatile BYTE ViewSplitRowPercent = 50;
volatile BYTE ViewSplitColumnPercent = 50;
HANDLE FillOpenDlgThreadHandle = nullptr;
CRITICAL_SECTION FillOpenDlgLock;
volatile bool EnumControlErrorShown = false;
void (*EndFillOpenDlgThreadHook)() = nullptr;
void (*HoldFillOpenDlgThreadHook)() = nullptr;
void (*ReleaseFillOpenDlgThreadHook)() = nullptr;
void (*CancelSyncCallBackTimerHook)() = nullptr;

void ClearEventCallbackTable() {
    for (auto &slot : EventCallbackTable)
        slot = -1;
}

// Locks and events that live for the whole program. The critical sections that guard
// plain data (breakpoints, slots, the filler handle) are created here as well, so that
// they exist before any thread can touch that data.
void CreateScriptLocks() {
    InitializeCriticalSection(&ScriptLock);
    for (auto &cs : WorkerThreadLocks)
        InitializeCriticalSection(&cs);
    InitializeCriticalSection(&BreakpointLinesLock);
    InitializeCriticalSection(&AppSlotsLock);
    InitializeCriticalSection(&FillOpenDlgLock);
    for (int i = 0; i < 9; ++i) {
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
    DeleteCriticalSection(&FillOpenDlgLock);
    DeleteCriticalSection(&AppSlotsLock);
    DeleteCriticalSection(&BreakpointLinesLock);
    for (auto &cs : WorkerThreadLocks)
        DeleteCriticalSection(&cs);
    DeleteCriticalSection(&ScriptLock);
}
