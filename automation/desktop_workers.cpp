// The count of live desktop workers.
#include "automation/desktop_workers.h"

#include "automation/waits.h"

namespace {
// Held while the event is set or reset too, so that its state cannot drift from Live.
SRWLOCK CountLock = SRWLOCK_INIT;
LONG Live = 0;
bool Closed = false;

// Manual-reset, set while no worker lives.
HANDLE NoneLive() {
    static HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    return event;
}
}  // namespace

bool EnterDesktopWorker() {
    HANDLE none = NoneLive();
    AcquireSRWLockExclusive(&CountLock);
    bool open = !Closed && none;
    // Only the step from 0 to 1 resets the event; a second worker finds it reset already.
    if (open && Live++ == 0)
        ResetEvent(none);
    ReleaseSRWLockExclusive(&CountLock);
    return open;
}

void LeaveDesktopWorker() {
    AcquireSRWLockExclusive(&CountLock);
    // Set under the lock: a set made after it could undo the reset of a worker entering meanwhile.
    if (--Live == 0)
        SetEvent(NoneLive());
    ReleaseSRWLockExclusive(&CountLock);
}

LONG LiveDesktopWorkers() {
    AcquireSRWLockShared(&CountLock);
    LONG n = Live;
    ReleaseSRWLockShared(&CountLock);
    return n;
}

bool WaitForDesktopWorkers(DWORD timeoutMs) {
    HANDLE none = NoneLive();
    return none && WaitHandlingSends(1, &none, timeoutMs) == WAIT_OBJECT_0;
}

bool CloseDesktopWorkers(DWORD timeoutMs) {
    AcquireSRWLockExclusive(&CountLock);
    // A worker that entered before this is already counted, so the wait covers it.
    Closed = true;
    ReleaseSRWLockExclusive(&CountLock);
    return WaitForDesktopWorkers(timeoutMs);
}
