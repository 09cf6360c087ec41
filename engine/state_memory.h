// The memory of a script state and the native resources its libraries hold.
//
// Each state lives in a private heap of its own, with a limit, so that a script that
// grows without bound meets Lua's "not enough memory" error, and so that a stopped
// run's state can be given back whole without running any of its code: its script
// thread may have ended anywhere (inside a finalizer, a library call, the state's own
// close), where Lua's structures need not be consistent. What the libraries hold
// outside that heap (open files, native lists) is listed with the state and released
// with it.
#pragma once
#include <cstddef>

struct lua_State;

// The most Lua memory one state may hold.
constexpr size_t ScriptStateMemoryLimit = size_t(1) << 30;

// A new state (lua_newstate) on a private heap with the limit; null without memory.
lua_State *NewScriptLuaState();

// Gives a state back without running any of its code (no finalizer, no hook): its
// listed resources are released, its lock is deleted and its heap goes to the system.
// Only for a state that no thread runs or will run any more (a stopped run's state once
// its script thread has ended and no call of the GUI thread is on its stack).
void DiscardScriptLuaState(lua_State *L);

// The list of native resources of L's state; null for a state not made here. Calls the
// Lua API, where the script thread may end: ask for the list before the resource exists,
// then list it, without a Lua call in between.
struct StateResources;
StateResources *StateResourcesOf(lua_State *L);
// Lists a resource, released by release(resource) if the state is discarded while it is
// still listed (a normal close runs the finalizers, which unlist it). No Lua call.
void TrackStateResource(StateResources *list, void *resource, void (*release)(void *));
// Unlists it (its owner releases it now). No Lua call.
void UntrackStateResource(StateResources *list, void *resource);
// How many resources are listed (for tests).
size_t TrackedStateResources(StateResources *list);
