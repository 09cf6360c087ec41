// The script state of a run: creation with everything a script sees, teardown, and
// the state lock as the GUI thread uses it.
#pragma once
struct lua_State;

// The state of the current run: null between runs; written under ScriptLock.
extern lua_State *volatile ScriptState;

// Builds a fresh state (count hook installed, standard libraries, constants, global
// functions, the seven library tables) and publishes it in ScriptState. Runs on the
// script thread. Returns null when no state can be created; a run already told to stop
// is not published: its thread ends here.
lua_State *CreateScriptState();
// Ends what the run started (callback slots, filler, one-shot timer, text monitor
// flags), unpublishes and closes the state, and sets the eighteen monitor events.
// Does nothing when Stop has abandoned the state meanwhile.
void ShutdownScriptState(lua_State *L);

// Enters / leaves the state lock of ScriptState. The caller holds ScriptLock and has
// checked that ScriptState is not null. Script code never runs while a thread holds it.
void LockScriptState();
void UnlockScriptState();

// Opens the ten standard libraries into L in the stock order (_G, package, coroutine,
// table, io, os, string, math, utf8, debug), each as a global of its name. This is
// the engine's luaL_openlibs: named apart so that Lua's own sources stay as shipped,
// and given its state explicitly so that a Stop that clears ScriptState meanwhile
// cannot make it open into nothing.
void OpenStandardLibraries(lua_State *L);

// Program start and exit: the engine's shared globals.
void InitScriptGlobals();
void DestroyScriptGlobals();
// The end of the program, once the main window is gone and its run was told to stop:
// waits up to waitMs for every script thread to end, then frees the breakpoint list and
// deletes the locks (CreateScriptLocks). With a thread still alive it frees nothing and
// returns false: that thread may still take a lock or read the list.
bool ReleaseScriptEngine(unsigned long waitMs);
