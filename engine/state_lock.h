// The state lock of a script state, as the engine itself uses it (the Lua build
// reaches it through the hooks declared in lua_user.h).
//
// The lock's files: the lock itself (state_lock.cpp, its one fast path VtTryLock and
// the one thread id VtSelf in lua_user.h); requests, the run gate and script threads
// (run_gate.cpp); the wrappers of the API functions stock Lua runs without the lock
// (locked_api.cpp); the wrappers of lua_sethook and lua_resume (sethook_resume.cpp);
// the engine's hook control and the end line (state_hooks.cpp); the poll points of the
// held calls (held_polls.cpp). What they share is in state_lock_parts.h; Lua's private
// structures are reached only through lua_internals.h.
//
// Invariants a change must keep:
// 1. In ldo.c every lua_unlock that gives the lock away before a C function, a
//    continuation or a hook declares a local (vt_levels_) with the levels it gave away,
//    and the lua_lock after the call reads it: the two must stay in one block, with no
//    other lua_unlock between them (a second one in the block fails to compile). A
//    lua_lock with no lua_unlock before it in its block (the API entries lua_resume and
//    lua_yieldk) reads the file-scope vt_levels_ of lua_user.h instead, whose level 0
//    means a plain lock: that fallback is what lets the same macro serve both, and a
//    lua_lock moved out of its unlock's block falls back to it silently, losing levels
//    (a test scans the stock ldo.c for that).
// 2. Every API function that stock Lua runs without its lock, or that reads L->ci,
//    L->top or the global state before taking it, is compiled under a second name and
//    wrapped to take the lock first (the list in lua_user.h, the wrappers in
//    locked_api.cpp). Another thread's callback may have its frame on the same stack,
//    so none of them may touch the stack unlocked; a test reads the stock sources and
//    fails on a function missing from the list. lua_version alone stays stock.
// 3. The held calls (held_calls.cpp lists them) run with the lock kept and call the
//    lock-free copy of the API: they never block, yield or call code that waits for
//    another thread. Whatever runs beneath one (a C function, a hook) first gives away
//    the levels down to the hold base, and takes them back after. Every loop a held
//    call runs polls unless it is bounded by something small: a poll point does what
//    the count hook does (held_polls.cpp), so it gives the lock away as a hook does and
//    may pass the run gate or unwind a call of the GUI thread there; it sits where the
//    library function holds no address into the stack. A test reads the compiled
//    library sources and fails on a loop with neither.
// 4. On a script thread any API call taken from level 0 is a safe point where the run
//    gate may end the thread (ExitThread). Across an API call hold nothing of ours that
//    must be released: no lock, RAII guard, heap object or std::string. Exceptions:
//    ScriptLock (the gate does not act while the thread holds it) and levels of this
//    lock itself (a call from level 1 or more is no safe point).
// 5. A stop reaches a run by two paths. Its script thread is ended at its gate (the
//    next safe point: a lock taken from level 0, the count hook armed by the request, a
//    poll point of a held call, PassRunGate), never unwound; where the interpreter has switched hooks off (a
//    finalizer, a script's own hook) the stop breaker (state_hooks.cpp) switches them
//    back on until the thread has ended. A call of the GUI thread into the state is
//    never ended: it is unwound by an error that its count hook raises at every
//    instruction (InterruptStateCalls, state_calls.cpp).
#pragma once

struct lua_State;

// True when L's state has its lock (false only when it, or the table of the library
// functions that run with it kept, could not be allocated).
bool StateLockExists(lua_State *L);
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

// States alive (for tests).
long LiveScriptStates();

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
