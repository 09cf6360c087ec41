// What the engine reads and writes of Lua's private structures, the one place that
// includes Lua's private headers (outside lua_user.h, whose macros are expanded inside
// Lua's own sources): the hook fields of a Lua thread, its call records and the lines of
// its functions, and the allocator of a state. Everything else goes through lua.h.
#pragma once

extern "C" {
#include "lua.h"
}

// ---- The hooks of a Lua thread ----------------------------------------------------------
// The interpreter reads the mask and counts down the count without a lock: the engine
// keeps its own writes apart (the state's hookLock, state_hooks.cpp).

// Stock lua_sethook, except that an empty mask keeps the hook in place. The caller has
// the state lock, or T runs nowhere.
void SetThreadHook(lua_State *T, lua_Hook hook, int mask, int count);
// Any thread: T's count event comes at its next instruction. addToMask: the count event
// joins T's mask (which then must have had neither line nor count event: the interpreter
// writes the count meanwhile otherwise); the count is written before the mask.
void CountEventNext(lua_State *T, bool addToMask);
// Whether the interpreter calls T's hooks (it turns them off inside a hook and inside a
// finalizer), and turning them on or off; any thread.
bool HooksAllowed(lua_State *T);
void AllowHooks(lua_State *T, bool allowed);

// ---- Call records and lines -------------------------------------------------------------

// Whether a hook or a finalizer runs on T beneath its current call record, looking down to
// the record `base` (null: T's whole list; base itself is not looked at).
bool HookOrFinalizerBeneath(lua_State *T, const void *base);

// The line of the innermost Lua function T is in; 0 when there is none.
int InnermostLuaLine(lua_State *T);
// The prototype of the Lua function at index; null for any other value.
const void *LuaFunctionPrototype(lua_State *L, int index);
// Where T keeps its current call record, and its base record: the two are equal when no
// call runs on T.
void *volatile *CurrentCallSlot(lua_State *T);
void *BaseCallRecord(lua_State *T);
// Once the function of prototype `proto`, called at T's base level, has returned: the
// line of the instruction it returned by, read from its call record (it stays in T's
// list of records; one freed meanwhile is unlinked, and a record that is no longer the
// function's points outside its code). False when the line cannot be had.
bool ReturnLineAtBase(lua_State *T, const void *proto, int *line);

// ---- Memory -----------------------------------------------------------------------------

// The allocator of L's state and its user data, read without the API (which takes the
// state's lock).
lua_Alloc StateAllocator(lua_State *L, void **ud);
