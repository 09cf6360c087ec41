// The run gate: how the GUI thread pauses and stops a run's script thread.
//
// Each run has its own ScriptRunRequest. The GUI thread creates it at Run, starts the
// script thread with StartScriptThread and then asks for none, pause or stop. The
// script thread consults the request at its safe points: whenever it is about to take
// the state lock while it holds no level of it (and does not hold ScriptLock). There a
// pause waits, holding nothing, until the request changes, and a stop ends the thread
// (ExitThread) without returning into the interpreter. A later run never touches an
// earlier run's request.
//
// Rules for code that runs on a script thread: hold no lock, RAII guard or heap object
// of ours across a Lua API call (read arguments, then lock, work, unlock, then push
// results), since any API call may end the thread.
#pragma once
#include <windows.h>

// The count hook interval of a script state while its count event is on: armed when
// another thread wants the lock, a pause or stop is asked, a call of the GUI thread is
// under way or the state exits, and while line events are traced (state_lock.cpp). The
// first armed event comes at the next instruction; from then on the script thread
// offers the state lock and passes the gate at least this often, a few microseconds of
// script code on this machine, until nothing is wanted any more.
constexpr int RunGateInstructionCount = 1000;

enum ScriptRunCommand : LONG { RUN_NONE = 0, RUN_PAUSE = 1, RUN_STOP = 2 };

struct ScriptRunRequest;

// Creates the request of a new run (RUN_NONE), owned by the caller.
ScriptRunRequest *CreateScriptRunRequest();
// Gives up the caller's reference; the request lives on while its thread runs.
void ReleaseScriptRunRequest(ScriptRunRequest *request);

// Starts the run's script thread with CreateThread, running proc(param) at once. The
// thread knows its request from then on (CurrentScriptRunRequest). Returns the thread
// handle (the caller closes it), or null when the thread cannot be created.
HANDLE StartScriptThread(ScriptRunRequest *request, LPTHREAD_START_ROUTINE proc, void *param);

// Asks the run's script thread for none, pause or stop; wakes it when it waits on a
// pause. Atomic; any thread.
void SetScriptRunRequest(ScriptRunRequest *request, ScriptRunCommand command);
ScriptRunCommand GetScriptRunRequest(const ScriptRunRequest *request);
// The id of the request's script thread (0 before StartScriptThread).
DWORD ScriptRunThreadId(const ScriptRunRequest *request);

// The request of the calling thread's run, or null when the caller is no script thread.
ScriptRunRequest *CurrentScriptRunRequest();

// For library functions that have just waited (monitor starts, event.MonitorClose):
// on a script thread that holds no level of the state lock and not ScriptLock, acts on
// the run's request right away (a pause waits here, a stop ends the thread). Anywhere
// else it does nothing. Call it holding nothing of ours.
void PassRunGate();
