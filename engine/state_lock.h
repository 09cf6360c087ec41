// The state lock of a script state, as the engine itself uses it (the Lua build
// reaches it through the hooks declared in lua_user.h).
#pragma once
#include <windows.h>

#include <string>

struct lua_State;
struct ScriptRunRequest;

// True when L's state has its lock (false only when it, or the table of the library
// functions that run with it kept, could not be allocated).
bool StateLockExists(lua_State *L);
// Makes the calling thread the gate thread of L's lock, acting on request (null: no
// gate). Called by CreateScriptState on the script thread, holding ScriptLock, once
// the state is published: a stop that comes before finds no gate to end the thread in
// the middle of building the state.
void AttachRunGate(lua_State *L, ScriptRunRequest *request);
// The storage for the script text of the calling thread's run, kept with its request
// so that a thread ended at the gate leaves no text behind; null on other threads.
std::string *RunTextStorage();
// A thread that leaves a state for good (an abandoned run's script thread) lets go of
// the lock that stays parked with it after its last API call.
void ReleaseStateLockPark(lua_State *L);
// Enter / leave L's state lock from C++ (LockScriptState uses these).
void EnterStateLock(lua_State *L);
void LeaveStateLock(lua_State *L);
// The GUI thread's way into L's lock. While the lock is held elsewhere it answers the
// messages other threads send, and calls wait(ctx) every few milliseconds (the caller's
// pump, and its reasons to stop waiting); once that returns false the wait ends without
// the lock. Returns whether the lock was entered (leave it with LeaveStateLock). A
// handler of a message answered during the wait may wait for the same lock again.
bool EnterStateLockWaiting(lua_State *L, bool (*wait)(void *ctx), void *ctx);

// A number that names L's state among every state the process has made (0: none).
// Callback slots keep it, so that a slot is used only with the state that made it.
unsigned StateSerial(lua_State *L);

// The run's script is over (its _main has returned or its load failed): the state is
// about to be closed. From here a pause no longer holds the thread, and a stop ends it
// promptly even while the close runs the state's finalizers; such a half-closed state
// is left to whoever stopped the run (TakeClosingState).
void MarkStateClosing(lua_State *L);
// After the request's script thread has ended: the state whose close it left unfinished
// (it was stopped during the close), or null when the close completed or never began.
// Call it before freeing any state of a stopped run.
lua_State *TakeClosingState(ScriptRunRequest *request);

// os.exit: the run is to end with this return code. From here the state's code is
// unwound wherever it runs (see ScriptCountEvent) and takes no new callbacks.
void SetStateExit(lua_State *L, double code);
bool StateExiting(lua_State *L, double *code = nullptr);

// States, requests and script threads alive (for tests, and for the program's exit).
long LiveScriptStates();
long LiveScriptRunRequests();
long LiveScriptThreads();
// Waits until no script thread lives any more; false on time-out.
bool WaitForScriptThreads(DWORD timeoutMs);

// ---- The engine's hook ------------------------------------------------------------------
// The engine's hook is called holding the state lock, so that a line event costs no lock
// operation. What the hook does that may wait, or that must pass the run gate, runs
// inside one of these: it gives the lock away as far as a library function called at that
// point would have it, and takes it back with the same levels when it goes. (An error
// raised inside unwinds past it: the protected call that catches it puts the levels back.)
class StateLockGiven {
public:
    explicit StateLockGiven(lua_State *L);
    ~StateLockGiven();
    StateLockGiven(const StateLockGiven &) = delete;
    StateLockGiven &operator=(const StateLockGiven &) = delete;

private:
    lua_State *L_;
    int level_, holdBase_;
};

// The count event is armed on demand (a thread that wants the lock, a pause or stop, a
// call of the GUI thread, os.exit); line events run only from _main on while
// breakpoints are set. See state_lock.cpp.

// From the engine's count hook, on the thread that runs L: sets L's mask to what the
// state wants now (the count event goes when nobody wants it any more).
void RefreshStateHook(lua_State *L);
// Any thread: the count event at the next instruction of every Lua thread of L's state
// being run, so that each sets its mask anew (a breakpoint list that changed).
void ArmStateHooks(lua_State *L);
// Whether the breakpoint list holds a line (process-wide; see BreakpointLinesChanged).
void SetBreakpointsPresent(bool present);
// RunScript, just before _main: line events from here on while breakpoints exist.
void StartMainLineEvents(lua_State *L);
// A call of the GUI thread begins (true; the caller holds L's lock, and L gets the
// state's mask at once) or ends (false): the count event stays on meanwhile, for the
// pump of a long call and for Stop.
void DemandCountHook(lua_State *L, bool on);

// The end line of the run: with _main (a Lua function) at funcIndex, the line of the
// instruction by which it returns becomes CurrentScriptLine when its protected call
// gives the lock up. StopMainEndWatch: _main failed (its error line is taken instead).
void WatchMainEnd(lua_State *L, int funcIndex);
void StopMainEndWatch(lua_State *L);
// Holding L's state lock: the line of the innermost Lua function the run's script
// thread is in (0: none, or _main has not begun).
int ScriptThreadLine(lua_State *L);
