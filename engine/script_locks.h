// The locks that live for the whole program: ScriptLock and the worker threads' locks,
// created at start-up and deleted at exit together with the engine's other
// program-long locks and events.
#pragma once
#include <windows.h>

// Taken by the GUI thread whenever it uses the state, and by state creation and
// teardown; always before the state lock.
extern CRITICAL_SECTION ScriptLock;
// 0-7: text monitors MONITOR_1..8, 8: pixel monitor, 9: event.SyncCallBack timer.
extern CRITICAL_SECTION WorkerThreadLocks[10];

// Also creates the locks of the breakpoint list (runner.h) and of the application
// slots (app_slots.h), and the monitors' events (run_workers.h), so that they exist
// before any thread can touch what they guard.
void CreateScriptLocks();
void DeleteScriptLocks();
