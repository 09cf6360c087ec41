// One complete run of a script, and the line hook of the run.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

extern "C" {
#include "lua.h"
}

// The line the run executes: set by the line hook, and by a pause or a protected call's
// end (state_hooks.cpp).
extern volatile LONG CurrentScriptLine;
// 1-based editor lines with a breakpoint marker, in the order placed; -1 = removed.
extern std::vector<int> BreakpointLines;
extern CRITICAL_SECTION BreakpointLinesLock;  // every access holds it; created by CreateScriptLocks

// Runs the script text (GBK; used up to its first NUL) in a fresh state: console
// cleared, top-level code, OnEventPreRunProgram, _main, error lines and the Return
// Code line, teardown. Runs on the script thread; returns when the run is over.
// On a thread started by StartScriptThread the text is kept with the run's request,
// so that a thread ended at the gate leaves nothing of ours behind.
void RunScript(std::string text);

// The debug hook of every script state, called holding the state lock: count events
// (armed when something is wanted of the running code, state_hooks.cpp) give the lock
// away, pass the run gate and serve the calls of the GUI thread; line events (from _main
// on, while breakpoints are set) set CurrentScriptLine and, with the lock given away,
// send WM_SCRIPT_BREAK on a line listed in BreakpointLines.
void ScriptLineHook(lua_State *L, lua_Debug *ar);

// After every change of BreakpointLines during a run: line events start when the list
// holds a line and stop when it is empty, on every Lua thread of the run.
void BreakpointLinesChanged();

// Pause (GUI thread): CurrentScriptLine becomes the line the script thread is in, unless
// the pause comes from a breakpoint, whose line the hook has set.
void TakePausedLine();

// Replaces Lua's "[string \"...\"]:" position prefix of an error message by "Line ".
std::string RewriteErrorPosition(const std::string &message);

// The text of an error object: a string as it is (one of more than a megabyte: its first
// megabyte, a line end, and "... (" its size " bytes in all)"), a number in Lua's form,
// otherwise empty. Allocates nothing in the state, so it is safe outside a protected call
// (a conversion by Lua could run a collection step and a finalizer that raises).
std::string ScriptErrorText(lua_State *L, int index);

// Inside a protected call: pushes the global `name` read raw (a metatable on _G is not
// consulted) and returns its type; nil when the registry's slot of the globals holds no
// table (a script can replace it through the debug library).
int PushRawGlobal(lua_State *L, const char *name);
