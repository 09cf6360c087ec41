/* Forced into every translation unit of the engine's Lua build.
 *
 * What differs from stock Lua, and why:
 * - lua_lock/lua_unlock enter and leave the state lock (state_lock.cpp), a recursive
 *   lock shared by every Lua thread of one state, so that the GUI thread can run
 *   callbacks in the state of a script that runs on its own thread. Taking the lock
 *   from level 0 on the run's script thread first passes the run gate, where a paused
 *   run waits and a stopped run's thread ends.
 * - luai_userstateopen/luai_userstateclose create the lock when a state is opened and
 *   delete it when the state is closed; the lock is reached through the state's extra
 *   space, which Lua copies into every new coroutine.
 * - luai_threadyield stays stock (unlock, then lock): the interpreter offers the lock
 *   at its garbage-collection check points.
 * Nothing else changes: the stock sources are compiled as they are, and the stack
 *   pointer reload that the lock needs after a check point comes from the count hook
 *   that every script state carries (the interpreter reloads its base pointer before
 *   each instruction while a count or line hook is set). */
#ifndef VANTOREL_LUA_USER_H
#define VANTOREL_LUA_USER_H

#ifdef __cplusplus
extern "C" {
#endif
struct lua_State;
void ScriptStateLockEnter(struct lua_State *L);
void ScriptStateLockLeave(struct lua_State *L);
void ScriptStateLockCreate(struct lua_State *L);
void ScriptStateLockDelete(struct lua_State *L);
#ifdef __cplusplus
}
#endif

#define lua_lock(L) ScriptStateLockEnter(L)
#define lua_unlock(L) ScriptStateLockLeave(L)
#define luai_userstateopen(L) ScriptStateLockCreate(L)
#define luai_userstateclose(L) ScriptStateLockDelete(L)

#endif
