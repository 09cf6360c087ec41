// The one-shot timer of event.SyncCallBack.
//
// One timer thread serves every arm: an arm records its delay and wakes the thread (or
// starts it when none lives), a newer arm replaces the pending one, and a cancel drops
// it. The thread ends when nothing is pending, so however often a script re-arms there
// is at most one timer thread and no memory per arm.
//
// Every arm and every cancel bumps the generation. The thread fires an arm only while
// its generation is still the current one, and empties slot 20 afterwards only when no
// newer arm came meanwhile. TimerLock guards all of it and is never held across a wait
// or a send. Between the thread's last check and the GUI thread's handling of its
// message a newer arm can still come; the dispatcher closes that gap by asking
// SyncCallBackEventRef, which answers under the same lock as the arm.
#include "engine/sync_timer.h"

#include "engine/callback_slots.h"
#include "engine/event_codes.h"
#include "engine/main_window.h"
#include "engine/script_locks.h"

HANDLE SyncCallBackThreadHandle = nullptr;
volatile LONG SyncCallBackDelay = 0;

namespace {

SRWLOCK TimerLock = SRWLOCK_INIT;
LONG TimerGeneration = 0;
bool ArmPending = false;
LONG PendingGeneration = 0;
DWORD PendingDelay = 0;
ULONGLONG PendingStart = 0;  // 0: counts from the end of the firing under way
bool Firing = false;
LONG FiringGeneration = 0;
HANDLE TimerThread = nullptr;                                // the thread while it lives
HANDLE Wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);  // a new arm or a cancel
char FireText[1];  // the empty text the message carries; its address names the timer
volatile LONG LiveThreads = 0;

// Caller holds TimerLock: the milliseconds left of the pending arm (INFINITE: never).
DWORD Remaining() {
    if (PendingDelay == INFINITE || PendingStart == 0)
        return INFINITE;
    ULONGLONG due = PendingStart + PendingDelay, now = GetTickCount64();
    return now >= due ? 0 : static_cast<DWORD>(due - now);
}

// Sends the message of the arm of generation `generation`, then empties slot 20 unless
// a newer arm came while the callback ran.
void Fire(LONG generation, DWORD delay) {
    HWND target = MainWindow;
    if (target)
        SendMessageW(target, WM_SCRIPT_EVENT, reinterpret_cast<WPARAM>(FireText),
                     (static_cast<LPARAM>(SyncCallBackEventCode) << 8) | (delay & 0xFF));
    AcquireSRWLockExclusive(&TimerLock);
    Firing = false;
    if (TimerGeneration == generation) {
        ClearEventCallback(SyncCallBackEventCode);  // fired and not replaced: it fires once
        SyncCallBackThreadHandle = nullptr;
    }
    if (ArmPending && PendingStart == 0)
        PendingStart = GetTickCount64();  // armed by the callback: counts from now
    ReleaseSRWLockExclusive(&TimerLock);
}

DWORD WINAPI SyncCallBackThread(void *) {
    EnterCriticalSection(&WorkerThreadLocks[9]);
    for (;;) {
        AcquireSRWLockExclusive(&TimerLock);
        if (!ArmPending) {  // nothing to wait for: the thread ends
            CloseHandle(TimerThread);
            TimerThread = nullptr;
            SyncCallBackThreadHandle = nullptr;
            ReleaseSRWLockExclusive(&TimerLock);
            break;
        }
        DWORD wait = Remaining();
        LONG generation = PendingGeneration;
        DWORD delay = PendingDelay;
        bool due = wait == 0;
        if (due) {
            ArmPending = false;
            Firing = true;
            FiringGeneration = generation;
        }
        ReleaseSRWLockExclusive(&TimerLock);
        if (due)
            Fire(generation, delay);
        else
            WaitForSingleObject(Wake, wait);  // the delay, or a new arm or a cancel: look again
    }
    LeaveCriticalSection(&WorkerThreadLocks[9]);
    InterlockedDecrement(&LiveThreads);
    return 0;
}

}  // namespace

void ArmSyncCallBackTimer(lua_State *L, int ref, LONG ms) {
    AcquireSRWLockExclusive(&TimerLock);
    ++TimerGeneration;
    SetEventCallback(L, SyncCallBackEventCode, ref);
    SyncCallBackDelay = ms;
    ArmPending = true;
    PendingGeneration = TimerGeneration;
    PendingDelay = static_cast<DWORD>(ms);
    // An arm made by the callback of a firing timer counts once that callback is over.
    PendingStart = Firing ? 0 : GetTickCount64();
    if (!TimerThread) {
        InterlockedIncrement(&LiveThreads);
        TimerThread = CreateThread(nullptr, 0, SyncCallBackThread, nullptr, 0, nullptr);
        if (!TimerThread) {
            InterlockedDecrement(&LiveThreads);
            ArmPending = false;
        }
    } else {
        SetEvent(Wake);
    }
    SyncCallBackThreadHandle = TimerThread;
    ReleaseSRWLockExclusive(&TimerLock);
}

void CancelSyncCallBackTimer() {
    AcquireSRWLockExclusive(&TimerLock);
    ++TimerGeneration;
    ArmPending = false;
    SyncCallBackThreadHandle = nullptr;
    if (TimerThread)
        SetEvent(Wake);
    ReleaseSRWLockExclusive(&TimerLock);
}

int SyncCallBackEventRef(WPARAM wParam) {
    int ref = -1;
    AcquireSRWLockShared(&TimerLock);
    if (Firing && wParam == reinterpret_cast<WPARAM>(FireText) && FiringGeneration == TimerGeneration)
        ref = EventCallbackInSlot(SyncCallBackEventCode);
    ReleaseSRWLockShared(&TimerLock);
    return ref;
}

LONG LiveSyncCallBackThreads() { return LiveThreads; }
