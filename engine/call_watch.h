// The watch over the GUI thread's calls into a script state (state_calls.h).
//
// The engine's count hook serves such a call: it keeps the windows answering once the
// call runs long, and unwinds it once Stop has interrupted it. But Lua calls no hook
// inside a finalizer or inside a hook (the script's own debug hook, or the engine's), and a
// script's count hook may come only every 2^31 instructions: a call that loops there is
// never served, and the program freezes for good. The watch, a thread of its own, looks at
// the call every few milliseconds; when the call has gone a while without being served it
// switches hooks back on in the Lua threads that the GUI thread runs and brings their
// count event near, and once Stop has interrupted the call it does so again and again
// until the call has ended. (A hook event that the interpreter makes only because the
// watch switched hooks on goes to the engine alone: see HookEventForced, state_calls.h.)
//
// The thread is started with the first call and lives as long as the program; after a
// while without calls it waits for the next one without looking.
#pragma once

struct lua_State;

// GUI thread: its outermost call into L's state begins, or has ended. The state lives
// from one to the other, since the call holds its lock; the watch acts on it only in
// between.
void WatchCallBegin(lua_State *L);
void WatchCallEnd();
// GUI thread, inside a call: the call was served (the count hook, a library's wait).
void WatchCallServed();
// Stop has interrupted the calls under way: the watch acts at once, and keeps at it until
// the outermost call has ended.
void WatchCallInterrupted();
