// The one-shot timer of event.SyncCallBack: after its delay a worker thread sends
// WM_SCRIPT_EVENT with code 20 to the main window and then empties slot 20.
#pragma once
#include <windows.h>

struct lua_State;

// The pending timer's thread, or null. Owned by the timer; read it under no assumption
// other than "null means no timer is pending".
extern HANDLE SyncCallBackThreadHandle;
// The delay in milliseconds handed to the latest timer thread.
extern volatile LONG SyncCallBackDelay;

// Cancels a pending timer (if any), stores ref in slot 20 for L's state and starts a new
// timer thread with the delay ms. Callable from the script thread or the GUI thread;
// never waits.
void ArmSyncCallBackTimer(lua_State *L, int ref, LONG ms);

// Cancels a pending timer: it never sends its message and never touches slot 20 or
// SyncCallBackThreadHandle again. A timer whose message is being handled runs to its
// end. Never waits for the GUI thread or the timer thread.
void CancelSyncCallBackTimer();

// For the dispatcher of WM_SCRIPT_EVENT with code 20: the reference to call, that is
// slot 20's, when wParam is the message of the timer that is firing and no newer arm or
// cancel has come since; otherwise -1 (the message is stale and must be dropped). Never
// dereferences wParam, so any sender's message is safe to ask about.
int SyncCallBackEventRef(WPARAM wParam);

// The number of timer threads that have not ended yet (for tests and shutdown).
LONG LiveSyncCallBackThreads();
