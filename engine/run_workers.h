// The workers a run starts besides its script thread (the text and pixel monitors, the
// file-open-dialog filler, the one-shot timer) as the engine sees them: the serial that
// ties each to its run, the monitors' flags and events, the hooks through which the
// engine and the run control reach the filler and the timer, and the end of them all.
#pragma once
#include <windows.h>

// Moves on whenever a run's state is created and whenever a run ends (StopRunWorkers).
// A worker thread keeps the value of the run that started it and ends once it changes,
// so that nothing a run started acts for a later one.
extern volatile LONG WorkerRunSerial;

// ---- Monitors ------------------------------------------------------------------------
// Index 0-7: text monitors, 8: pixel monitor. The desktop library's monitors run while
// their flag is set and wait on their events; the end of a run, Stop and the end of
// the program clear the flags and set the events.
extern volatile bool MonitorRunFlags[9];
extern HANDLE MonitorExitEvents[9];     // auto-reset, created by CreateScriptLocks
extern HANDLE MonitorStartedEvents[9];  // auto-reset, created by CreateScriptLocks
// Sets the nine exit events, then the nine started events, releasing any waiter (the
// end of a run and Stop).
void SetAllMonitorEvents();

// ---- Hooks -----------------------------------------------------------------------------
// Installed by the desktop library (the filler) and the event library (the timer); the
// engine's teardown and the run control call them through these pointers, so that the
// engine does not depend on those libraries. Null: not installed.
extern bool (*FillOpenDlgThreadRunsHook)();  // a filler runs
extern void (*EndFillOpenDlgThreadHook)();
extern void (*HoldFillOpenDlgThreadHook)();
extern void (*ReleaseFillOpenDlgThreadHook)();
// Cancels a pending one-shot timer so that it never fires.
extern void (*CancelSyncCallBackTimerHook)();

// ---- The end of a run's workers ---------------------------------------------------------
// Which monitor flags StopRunWorkers clears: all nine, or the eight text monitors' only
// (the teardown of a run on its own script thread leaves the pixel monitor's flag to
// the script thread).
enum class MonitorFlagsToClear { TextMonitors, AllMonitors };
// What the end of a run, Stop and close share: moves WorkerRunSerial on, empties the
// callback slots, ends the file-open-dialog filler when it runs, cancels a pending
// one-shot timer and clears the monitor flags named.
void StopRunWorkers(MonitorFlagsToClear flags);
