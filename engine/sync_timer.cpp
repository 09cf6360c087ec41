// The one-shot timer of event.SyncCallBack.
//
// Every arm gets a generation number. Cancelling bumps the generation and wakes the
// pending thread; a thread acts (sends, empties slot 20, drops the handle) only while
// its generation is still the current one, so a replaced or cancelled timer can neither
// fire nor empty the slot of the timer that replaced it. TimerLock guards the handle,
// the pending arm and the generation; it is never held across a wait or a send.
//
// Between a timer's last check and the GUI thread's handling of its message a newer
// arm can still come; the dispatcher closes that gap by asking SyncCallBackEventRef,
// which answers under the same lock as the arm.
#include "engine/sync_timer.h"

#include "engine/shared.h"

HANDLE SyncCallBackThreadHandle = nullptr;
volatile LONG SyncCallBackDelay = 0;

namespace {

struct TimerArm {
    char text[1];  // the empty text the message carries; its address names the arm
    LONG generation;
    DWORD delay;
    HANDLE wake;  // set to end the wait early: the arm was cancelled
};

SRWLOCK TimerLock = SRWLOCK_INIT;
LONG TimerGeneration = 0;
TimerArm *PendingArm = nullptr;  // the arm whose thread may still send
TimerArm *FiringArm = nullptr;   // the arm whose message is being sent
volatile LONG LiveThreads = 0;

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

DWORD WINAPI SyncCallBackThread(void *param) {
    auto *arm = (TimerArm *)param;
    // An older timer thread whose message is still being handled holds this lock: the
    // new delay starts counting once the old callback has returned.
    EnterCriticalSection(&WorkerThreadLocks[9]);
    DWORD waited = WaitForSingleObject(arm->wake, arm->delay);
    AcquireSRWLockExclusive(&TimerLock);
    bool fire = waited == WAIT_TIMEOUT && arm->generation == TimerGeneration;
    if (fire)
        FiringArm = arm;
    ReleaseSRWLockExclusive(&TimerLock);
    HWND target = MainWindow;
    if (fire && target)
        SendMessageW(target, WM_SCRIPT_EVENT, (WPARAM)arm->text,
                     ((LPARAM)SyncCallBackEventCode << 8) | (arm->delay & 0xFF));
    AcquireSRWLockExclusive(&TimerLock);
    if (FiringArm == arm)
        FiringArm = nullptr;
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
    auto *arm = new TimerArm{{'\0'}, TimerGeneration, (DWORD)ms, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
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

int SyncCallBackEventRef(WPARAM wParam) {
    int ref = -1;
    AcquireSRWLockShared(&TimerLock);
    if (FiringArm && wParam == (WPARAM)FiringArm->text && FiringArm->generation == TimerGeneration)
        ref = EventCallbackTable[SyncCallBackEventCode];
    ReleaseSRWLockShared(&TimerLock);
    return ref;
}

LONG LiveSyncCallBackThreads() { return LiveThreads; }
