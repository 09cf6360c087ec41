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
 * - luai_threadyield unlocks and locks as stock Lua does when a thread waits for the
 *   lock (the interpreter offers it at its garbage-collection check points), and then
 *   reloads the interpreter's base pointer: while the lock was given away, a callback or
 *   a collection step of another thread may have moved the stack. (The only user is the
 *   VM's checkGC.) Pause and stop come through the armed count hook instead.
 * - lua_resume is compiled under a second name in ldo.c; its public name is a wrapper
 *   (state_lock.cpp) that keeps the list of the Lua threads being run, so that a thread
 *   that wants the lock can arm the count hook on the one that runs.
 * - lua_lock/lua_unlock take the owner's re-entry inline (a compare and an increment);
 *   everything else goes to state_lock.cpp.
 * Nothing else changes: the stock sources are compiled as they are. */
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

/* The head of every state lock (state_lock.cpp): its state word (T|1 while thread T
 * holds it, T alone while it is parked with T; T is the thread's environment block), the
 * owner's level, the number of threads waiting, the run's script thread and the command
 * of its run (its gate is passed out of line), and the watch for _main's end. */
struct VtStateLockHead {
    volatile unsigned long long state;
    int level;
    volatile long waiters;
    unsigned long long gateThread;
    volatile long gateCommand;
    struct lua_State *volatile endWatch;
    void *volatile *endCallSlot; /* the watched thread's current call record (L->ci) */
    void *endBaseCall;           /* its base record: _main has returned when they match */
};

static inline unsigned long long VtSelf(void) {
    unsigned long long teb;
    __asm__("movq %%gs:0x30, %0" : "=r"(teb));
    return teb;
}

static inline struct VtStateLockHead *VtLockHead(struct lua_State *L) {
    return *(struct VtStateLockHead **)((char *)L - sizeof(void *)); /* the extra space */
}

/* Inline: the owner's re-entry, and taking back a lock parked with the caller (unless
 * the caller is the script thread and its run asks for a pause or stop). */
static inline void VtLock(struct lua_State *L) {
    struct VtStateLockHead *h = VtLockHead(L);
    if (h) {
        unsigned long long self = VtSelf(), s = h->state;
        if (s == (self | 1)) {
            ++h->level;
            return;
        }
        if (s == self && !(self == h->gateThread && h->gateCommand != 0) &&
            __atomic_compare_exchange_n(&h->state, &s, self | 1, 0, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
            h->level = 1;
            return;
        }
    }
    ScriptStateLockEnter(L);
}

/* Inline: leaving a level, and parking the lock when nobody waits. */
static inline void VtUnlock(struct lua_State *L) {
    struct VtStateLockHead *h = VtLockHead(L);
    if (h) {
        if (h->level > 1) {
            --h->level;
            return;
        }
        if (h->waiters == 0 && (h->endWatch == 0 || *h->endCallSlot != h->endBaseCall)) {
            h->level = 0;
            __atomic_store_n(&h->state, VtSelf(), __ATOMIC_RELEASE);
            return;
        }
    }
    ScriptStateLockLeave(L);
}

/* Someone waits for the lock. */
static inline int VtLockWanted(struct lua_State *L) {
    struct VtStateLockHead *h = VtLockHead(L);
    return h && h->waiters != 0;
}

#define lua_lock(L) VtLock(L)
#define lua_unlock(L) VtUnlock(L)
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
#define lua_resume VT_GLUE(lua_resume, VT_IN(ldo_c))
#define VT_SUFFIX_ldo_c

/* The base pointer is a local of luaV_execute: reloaded in lvm.c only. */
#define VT_RELOAD_ base = ci->u.l.base;
#define VT_RELOAD_lvm_c
#define VT_RELOAD_BASE(file) VT_RELOAD_BASE2(file)
#define VT_RELOAD_BASE2(file) VT_RELOAD_##file
#define luai_threadyield(L) { if (VtLockWanted(L)) { lua_unlock(L); lua_lock(L); VT_RELOAD_BASE(lvm_c) } }

#endif
