// The one-shot timer of event.SyncCallBack.
//
// Every arm gets a generation number. Cancelling bumps the generation and wakes the
// pending thread; a thread acts (sends, empties slot 20, drops the handle) only while
// its generation is still the current one, so a replaced or cancelled timer can neither
// fire nor empty the slot of the timer that replaced it. TimerLock guards the handle,
// the pending arm and the generation; it is never held across a wait or a send.
#include "engine/sync_timer.h"

#include "engine/shared.h"

HANDLE SyncCallBackThreadHandle = nullptr;
volatile LONG SyncCallBackDelay = 0;

namespace {

struct TimerArm {
    LONG generation;
    DWORD delay;
    HANDLE wake;  // set to end the wait early: the arm was cancelled
};

SRWLOCK TimerLock = SRWLOCK_INIT;
LONG TimerGeneration = 0;
TimerArm *PendingArm = nullptr;  // the arm whose thread may still send
volatile LONG LiveThreads = 0;
const char EmptyText[] = "";

// Caller holds TimerLock.
void CancelLocked() {
    ++TimerGeneration;
    if (PendingArm) {
        SetEvent(PendingArm->wake);
        PendingArm = nullptr;
    }
    if (SyncCallBackThreadHandle) {
        CloseHandle(SyncCallBackThreadHandle);
        SyncCallBackThreadHandle = nullptr;
    }
}

bool IsCurrent(const TimerArm *arm) {
    AcquireSRWLockShared(&TimerLock);
    bool current = arm->generation == TimerGeneration;
    ReleaseSRWLockShared(&TimerLock);
    return current;
}

DWORD WINAPI SyncCallBackThread(void *param) {
    auto *arm = (TimerArm *)param;
    // An older timer thread whose message is still being handled holds this lock: the
    // new delay starts counting once the old callback has returned.
    EnterCriticalSection(&WorkerThreadLocks[9]);
    DWORD waited = WaitForSingleObject(arm->wake, arm->delay);
    if (waited == WAIT_TIMEOUT && IsCurrent(arm)) {
        if (HWND target = MainWindow)
            SendMessageW(target, WM_SCRIPT_EVENT, (WPARAM)EmptyText,
                         ((LPARAM)SyncCallBackEventCode << 8) | (arm->delay & 0xFF));
    }
    AcquireSRWLockExclusive(&TimerLock);
    if (arm->generation == TimerGeneration) {
        // Fired and not replaced meanwhile: the callback fires once.
        if (SyncCallBackThreadHandle) {
            CloseHandle(SyncCallBackThreadHandle);
            SyncCallBackThreadHandle = nullptr;
        }
        PendingArm = nullptr;
        EventCallbackTable[SyncCallBackEventCode] = -1;
    }
    ReleaseSRWLockExclusive(&TimerLock);
    LeaveCriticalSection(&WorkerThreadLocks[9]);
    CloseHandle(arm->wake);
    delete arm;
    InterlockedDecrement(&LiveThreads);
    return 0;
}

}  // namespace

void ArmSyncCallBackTimer(int ref, LONG ms) {
    AcquireSRWLockExclusive(&TimerLock);
    CancelLocked();
    EventCallbackTable[SyncCallBackEventCode] = ref;
    SyncCallBackDelay = ms;
    auto *arm = new TimerArm{TimerGeneration, (DWORD)ms, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    InterlockedIncrement(&LiveThreads);
    HANDLE thread = arm->wake ? CreateThread(nullptr, 0, SyncCallBackThread, arm, 0, nullptr) : nullptr;
    if (thread) {
        PendingArm = arm;
        SyncCallBackThreadHandle = thread;
    } else {
        InterlockedDecrement(&LiveThreads);
        if (arm->wake)
            CloseHandle(arm->wake);
        delete arm;
    }
    ReleaseSRWLockExclusive(&TimerLock);
}

void CancelSyncCallBackTimer() {
    AcquireSRWLockExclusive(&TimerLock);
    CancelLocked();
    ReleaseSRWLockExclusive(&TimerLock);
}

LONG LiveSyncCallBackThreads() { return LiveThreads; }
