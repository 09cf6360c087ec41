// The state lock of a script state, as the engine itself uses it (the Lua build
// reaches it through the hooks declared in lua_user.h).
#pragma once
struct lua_State;
struct ScriptRunRequest;

// True when L's state has its lock (false only when it could not be allocated).
bool StateLockExists(lua_State *L);
// Makes the calling thread the gate thread of L's lock, acting on request (null: no
// gate). Called by CreateScriptState on the script thread.
void AttachRunGate(lua_State *L, ScriptRunRequest *request);
// The storage for the script text of the calling thread's run, kept with its request
// so that a thread ended at the gate leaves no text behind; null on other threads.
#include <string>
std::string *RunTextStorage();
// A thread that leaves a state for good (an abandoned run's script thread) lets go of
// the lock that stays parked with it after its last API call.
void ReleaseStateLockPark(lua_State *L);
// Enter / leave L's state lock from C++ (LockScriptState uses these).
void EnterStateLock(lua_State *L);
void LeaveStateLock(lua_State *L);
