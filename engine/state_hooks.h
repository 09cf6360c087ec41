// The engine's hook on the Lua threads of a script state: the count event armed on
// demand, line events from _main on while breakpoints are set, and the line by which
// _main returned (state_hooks.cpp tells how).
#pragma once

struct lua_State;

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
// Any thread, while a call of the GUI thread (owner, as VtSelf names it) runs in L's state:
// hooks back on, and the count event near, in L's main thread and the coroutines that
// owner runs (the watch of engine/call_watch.h, where Lua has switched them off).
void BreakIntoCall(lua_State *L, unsigned long long owner);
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
