// Waits of library functions. A library function runs on the thread that calls it from
// Lua: a run's script thread, or the GUI thread inside a callback. Whichever it is, a
// function that may block longer than a quarter of a second waits here, so that the
// program keeps answering and the wait ends early once the run is stopped:
//
// - On a run's script thread the wait ends once the run is told to stop or its state
//   exits (os.exit); the thread then reaches its gate and ends instead of living on.
// - On the GUI thread inside a callback the wait handles the messages that other
//   threads and programs send meanwhile, and once the callback has run long it keeps
//   the windows painting and lets the Stop button's clicks through (the pump of
//   engine/state_calls.h); it ends once Stop (or os.exit) has interrupted the callback.
// - On any other thread it is a plain wait that handles sent messages.
#pragma once
#include <windows.h>

struct lua_State;

// What LibraryWait returns when the wait ended because its run was stopped.
constexpr DWORD LibraryWaitStopped = 0x7FFFFFFFu;

// True when the calling library function should stop waiting now (see above); on the
// GUI thread inside a long callback it also serves the pump. L may be null (then an
// exiting state is not noticed). For waits that cannot go through LibraryWait (the
// bridge sleeps through its transport): call it between their short pieces.
bool LibraryWaitShouldEnd(lua_State *L);

// Waits until one of the handles is signalled (WAIT_OBJECT_0 + its index), ms have passed
// (WAIT_TIMEOUT; INFINITE: never), the run is stopped (LibraryWaitStopped) or the wait
// fails (WAIT_FAILED). Without handles it is a sleep of ms.
DWORD LibraryWait(lua_State *L, DWORD count, const HANDLE *handles, DWORD ms);
