// The library functions that the interpreter calls with the state lock kept (see the
// held calls in lua_user.h).
#pragma once

// Fills the table of held functions, once per process, from a state of its own (which
// runs without a lock). Called before a script state gets its lock; false when the table
// could not be completed (no memory): then no state may get a lock, since a held
// library function missing from the table would run without it.
bool CollectHeldFunctions();
// True on the thread that collects, while its own state is being made.
bool CollectingHeldFunctions();
// Whether f is held (for tests).
bool IsHeldFunction(const void *f);
// Makes f run with the state lock kept, as the held library functions do: tests let a
// function of their own stand for one long library call (a pattern search that
// backtracks for seconds). f may only use the locking API.
typedef int (*lua_CFunction)(struct lua_State *L);
bool AddHeldFunction(lua_CFunction f);
