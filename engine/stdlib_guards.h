// The standard library functions that a script state replaces, so that no script can
// end the program or feed the interpreter a chunk of bytecode (Lua does not verify
// bytecode: a malformed chunk crashes the process).
#pragma once
struct lua_State;

// Replaces os.exit (ends the run, not the program: as if _main had returned the code),
// load, loadfile and dofile (text chunks only), require's search of Lua files (text
// files only), string.rep (an empty result at once), and the debug library's functions
// that reach into what C code keeps for itself (debug_guards.h). Called by
// CreateScriptState once the libraries are open.
void GuardStandardLibraries(lua_State *L);
