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

#include <string>

struct lua_State;

// The count hook interval of a script state while its count event is on: armed when
// another thread wants the lock, a pause or stop is asked, a call of the GUI thread is
// under way or the state exits, and while line events are traced (state_hooks.cpp). The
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

// ---- A run and its state ------------------------------------------------------------

// Makes the calling thread the gate thread of L's lock, acting on request (null: no
// gate). Called by CreateScriptState on the script thread, holding ScriptLock, once
// the state is published: a stop that comes before finds no gate to end the thread in
// the middle of building the state.
void AttachRunGate(lua_State *L, ScriptRunRequest *request);

// The storage for the script text of the calling thread's run, kept with its request
// so that a thread ended at the gate leaves no text behind; null on other threads.
std::string *RunTextStorage();

// The run's script is over (its _main has returned or its load failed): the state is
// about to be closed. From here a pause no longer holds the thread, and a stop ends it
// promptly even while the close runs the state's finalizers; such a half-closed state
// is left to whoever stopped the run (TakeClosingState).
void MarkStateClosing(lua_State *L);
// Whether L's state is marked so (any thread).
bool StateClosing(lua_State *L);
// After the request's script thread has ended: the state whose close it left unfinished
// (it was stopped during the close), or null when the close completed or never began.
// Call it before freeing any state of a stopped run.
lua_State *TakeClosingState(ScriptRunRequest *request);

// os.exit: the run is to end with this return code. From here the state's code is
// unwound wherever it runs (see ScriptCountEvent) and takes no new callbacks.
void SetStateExit(lua_State *L, double code);
bool StateExiting(lua_State *L, double *code = nullptr);

// Requests and script threads alive (for tests, and for the program's exit).
long LiveScriptRunRequests();
long LiveScriptThreads();
// Waits until no script thread lives any more; false on time-out.
bool WaitForScriptThreads(DWORD timeoutMs);
