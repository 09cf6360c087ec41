// Calls into the script state from the GUI thread: the event dispatch and the run
// callbacks (Pause, Resume, Stop, the user flag). The program's main dialog and the
// tests' host window both go through here.
//
// Every call holds ScriptLock and then the state lock from before anything is pushed
// until the stack is as it was, and does everything that touches script values inside
// one protected call: a global with a raising __index, a finalizer that raises during a
// collection step, running out of memory, none of it reaches Lua's panic function.
//
// A call that runs long can be stopped. From RunGateInstructionCount to
// RunGateInstructionCount instructions the count hook looks at the innermost call of
// this thread (ScriptCountEvent): once the call has run for LongStateCallMs it keeps the
// program's windows answering (LongStateCallPump, installed by the GUI), and once Stop
// has interrupted it (InterruptStateCalls) it unwinds the call with an error that the
// caller recognises; a script's pcall cannot hold that error, as every instruction from
// then on raises it again. Where Lua calls no hook (a finalizer, a debug hook), the call's
// watch switches hooks back on (engine/call_watch.h).
#pragma once
#include <windows.h>

struct lua_State;

// Takes ScriptLock on the GUI thread; the messages other threads send meanwhile are
// handled, since they may be what the lock's owner waits for, and once the wait has run
// LongStateCallMs the pump keeps the windows painting and lets Stop through.
void EnterScriptLockOnGuiThread();
// Takes L's state lock on the GUI thread, waiting as EnterScriptLockOnGuiThread does
// (the script thread may keep the lock inside one long library call, or in code that
// runs with hooks off). Gives up and returns false after limitMs, or once L is no
// longer the current state (Stop) or is exiting. The caller holds ScriptLock.
bool EnterStateLockOnGuiThread(lua_State *L, DWORD limitMs = INFINITE);

// Calls into a state under way on this thread, nested ones included. A stopped run's
// state is never freed while one is under way: its stack may hold one of them.
extern int GuiStateCalls;

enum class StateCall {
    Skipped,      // no state, nothing to call, or the state is ending (os.exit)
    Returned,     // the callback returned
    Failed,       // it raised an error
    Interrupted,  // Stop or os.exit unwound it
};

// Calls the script's global function `name` with no arguments in ScriptState, unless
// the global (read raw: a metatable on _G is not consulted) is nil. An error is sent to
// MainWindow's console as one text: "\r\n\r\n", name, " ERROR:", the rewritten message.
// The state lock is waited for at most lockWaitMs (Stop does not wait long for a run
// whose script thread keeps the lock inside a long library call: the callback is then
// skipped).
StateCall CallRunCallback(const char *name, DWORD lockWaitMs = INFINITE);

// Calls the callback of event `code` in ScriptState with the code's arguments (text:
// the event's text or null), when the slot holds one that this state made (slot 20:
// only for the message of the timer that is firing). An error shows nothing.
StateCall CallEventCallback(int code, int sub, WPARAM wp, const char *text);

// WM_SCRIPT_EVENT as the main window handles it: a text is read only when one of our
// senders vouches for it (a monitor's posted copy is taken over and always freed); the
// callback is called when `running` (the run state is Running).
void HandleScriptEventMessage(WPARAM wp, LPARAM lp, bool running);

// Pushes the arguments of an event of `code` and returns how many.
int PushScriptEventArguments(lua_State *L, int code, int sub, WPARAM wp, const char *text);

// Stop: every call under way on this thread is unwound at its next count hook, and the
// message boxes they opened are ended (their modal loops would keep the calls, and
// ScriptLock with them, until the user answers, and a next run with them); calls made
// afterwards (OnEventStopProgram) run normally.
void InterruptStateCalls();
// A call of this thread opens (Begin) or has closed (End) a modal dialog that Stop ends.
void BeginCallDialog(HWND dialog);
void EndCallDialog(HWND dialog);

// How long a call runs before the pump is called, and the pump itself: it keeps the
// windows painting, answers sent messages and lets the Stop command through. Null: no
// pump (the call can still be interrupted by a sent command).
constexpr DWORD LongStateCallMs = 250;
extern void (*LongStateCallPump)();

// The count hook's share: unwinds code of an exiting state (os.exit) on any thread,
// and on the thread of a call under way serves the pump and unwinds an interrupted
// call. Raises a Lua error in those cases; returns otherwise.
void ScriptCountEvent(lua_State *L);

// For library functions that wait on the calling thread (sys.Sleep): true when the
// caller is the GUI thread inside a call.
bool InStateCall();
// For the hooks, on the thread that runs T: true on the GUI thread inside a call for an
// event that comes inside a hook or finalizer of the call, where the interpreter calls no
// hook; the call's watch has switched hooks back on there (engine/call_watch.h), for the
// count hook's share alone.
bool HookEventForced(lua_State *T);
// For the line hook: false inside a run callback that the interpreter would not have
// traced (the script thread gave the lock up inside its own hook), and for a forced event.
bool LineEventsTracedHere(lua_State *L);
// Inside a call: serves the pump when the call runs long; true when the call has been
// interrupted (Stop) or its state is exiting, so the wait should end now.
bool StateCallShouldEnd(lua_State *L);

// Unwinds the code that runs on L from here on (os.exit, after SetStateExit): raises
// the unwind error now and at every instruction after it.
int RaiseStateUnwind(lua_State *L);

// True for the error object with which an unwound call (Stop, os.exit) ends.
bool IsUnwindError(lua_State *L, int index);
