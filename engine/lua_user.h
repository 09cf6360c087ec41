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
 * - Stock Lua runs some API functions without the lock, or reads the stack before it
 *   takes it (lua_type, lua_tointegerx, lua_gettop, lua_tolstring and the like: the
 *   list below). Two threads share the state's main Lua
 *   thread here, so a library function on the script thread could read its arguments
 *   while a callback of the GUI thread has its own frame on that stack, or while a
 *   collection step of the GUI thread moves it. Those functions are compiled under a
 *   second name (suffix _unlocked) in lapi.c and ldebug.c only, selected by the file's
 *   own marker macro, and their public names are wrappers that
 *   hold the lock around the call (state_lock.cpp).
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

/* VT_IN(lapi_c) is _unlocked inside lapi.c (which defines lapi_c as empty before it
 * declares anything) and empty in every other file; likewise for ldebug.c. A name
 * inside its own expansion is not expanded again, so callers keep the public name. */
#define VT_GLUE2(a, b) a##b
#define VT_GLUE(a, b) VT_GLUE2(a, b)
#define VT_SUFFIX_ _unlocked
#define VT_SUFFIX_lapi_c
#define VT_SUFFIX_ldebug_c
#define VT_IN(file) VT_IN2(file)         /* the file marker is expanded first, */
#define VT_IN2(file) VT_SUFFIX_##file    /* then pasted without expanding VT_SUFFIX_ */

#define lua_absindex VT_GLUE(lua_absindex, VT_IN(lapi_c))
#define lua_gettop VT_GLUE(lua_gettop, VT_IN(lapi_c))
#define lua_type VT_GLUE(lua_type, VT_IN(lapi_c))
#define lua_iscfunction VT_GLUE(lua_iscfunction, VT_IN(lapi_c))
#define lua_isinteger VT_GLUE(lua_isinteger, VT_IN(lapi_c))
#define lua_isnumber VT_GLUE(lua_isnumber, VT_IN(lapi_c))
#define lua_isstring VT_GLUE(lua_isstring, VT_IN(lapi_c))
#define lua_isuserdata VT_GLUE(lua_isuserdata, VT_IN(lapi_c))
#define lua_rawequal VT_GLUE(lua_rawequal, VT_IN(lapi_c))
#define lua_stringtonumber VT_GLUE(lua_stringtonumber, VT_IN(lapi_c))
#define lua_tonumberx VT_GLUE(lua_tonumberx, VT_IN(lapi_c))
#define lua_tointegerx VT_GLUE(lua_tointegerx, VT_IN(lapi_c))
#define lua_tolstring VT_GLUE(lua_tolstring, VT_IN(lapi_c))
#define lua_toboolean VT_GLUE(lua_toboolean, VT_IN(lapi_c))
#define lua_rawlen VT_GLUE(lua_rawlen, VT_IN(lapi_c))
#define lua_tocfunction VT_GLUE(lua_tocfunction, VT_IN(lapi_c))
#define lua_touserdata VT_GLUE(lua_touserdata, VT_IN(lapi_c))
#define lua_tothread VT_GLUE(lua_tothread, VT_IN(lapi_c))
#define lua_topointer VT_GLUE(lua_topointer, VT_IN(lapi_c))
#define lua_upvalueid VT_GLUE(lua_upvalueid, VT_IN(lapi_c))
#define lua_upvaluejoin VT_GLUE(lua_upvaluejoin, VT_IN(lapi_c))
#define lua_sethook VT_GLUE(lua_sethook, VT_IN(ldebug_c))

#endif
