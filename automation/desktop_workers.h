// The desktop library's worker threads (the monitors and the file-open-dialog filler)
// counted, so that the program can wait for the last of them before it deletes the
// locks and events they use.
#pragma once
#include <windows.h>

// A worker is about to be created: false once the workers are closed (program end), in
// which case none may be started.
bool EnterDesktopWorker();
// A worker's last act: it touches nothing of ours afterwards.
void LeaveDesktopWorker();
// Workers entered and not yet left (for tests).
LONG LiveDesktopWorkers();
// Refuses new workers from now on and waits, handling sent messages, until the last one
// has left or the time is up; true when none is left.
bool CloseDesktopWorkers(DWORD timeoutMs);
// Waits likewise without closing (for tests and benchmarks).
bool WaitForDesktopWorkers(DWORD timeoutMs);
