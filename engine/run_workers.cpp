// The run serial, the monitors' flags and events, the worker hooks, and the end of a
// run's workers.
#include "engine/run_workers.h"

#include "engine/callback_slots.h"

volatile LONG WorkerRunSerial = 0;
volatile bool MonitorRunFlags[9];
HANDLE MonitorExitEvents[9];
HANDLE MonitorStartedEvents[9];
bool (*FillOpenDlgThreadRunsHook)() = nullptr;
void (*EndFillOpenDlgThreadHook)() = nullptr;
void (*HoldFillOpenDlgThreadHook)() = nullptr;
void (*ReleaseFillOpenDlgThreadHook)() = nullptr;
void (*CancelSyncCallBackTimerHook)() = nullptr;

void SetAllMonitorEvents() {
    for (HANDLE event : MonitorExitEvents)
        if (event)
            SetEvent(event);
    for (HANDLE event : MonitorStartedEvents)
        if (event)
            SetEvent(event);
}

void StopRunWorkers(MonitorFlagsToClear flags) {
    InterlockedIncrement(&WorkerRunSerial);  // first: a start that races with this sees it at its commit
    ClearEventCallbacks();
    if (FillOpenDlgThreadRunsHook && FillOpenDlgThreadRunsHook() && EndFillOpenDlgThreadHook)
        EndFillOpenDlgThreadHook();
    if (CancelSyncCallBackTimerHook)
        CancelSyncCallBackTimerHook();
    int count = flags == MonitorFlagsToClear::AllMonitors ? 9 : 8;
    for (int i = 0; i < count; ++i)
        MonitorRunFlags[i] = false;
}
