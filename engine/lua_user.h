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
 * - Stock Lua runs some API functions without the lock, or reads the state before it
 *   takes it (lua_type, lua_tointegerx, lua_gettop, lua_settop, lua_checkstack and the
 *   like: the list below). Two threads share the state's main Lua
 *   thread here, so a library function on the script thread could read its arguments
 *   while a callback of the GUI thread has its own frame on that stack, or while a
 *   collection step of the GUI thread moves it. Those functions are compiled under a
 *   second name (suffix _unlocked) in lapi.c and ldebug.c only, selected by the file's
 *   own marker macro, and their public names are wrappers that
 *   hold the lock around the call (locked_api.cpp). A test reads the stock lapi.c and
 *   lauxlib.c and fails on any such function missing from the list; lua_version alone
 *   stays as it is (it reads the version's address, fixed when the state is made).
 * - luai_threadyield unlocks and locks as stock Lua does when a thread waits for the
 *   lock (the interpreter offers it at its garbage-collection check points), and then
 *   reloads the interpreter's base pointer: while the lock was given away, a callback or
 *   a collection step of another thread may have moved the stack. (The only user is the
 *   VM's checkGC.) Pause and stop come through the armed count hook instead.
 * - lua_resume is compiled under a second name in ldo.c; its public name is a wrapper
 *   (sethook_resume.cpp) that keeps the list of the Lua threads being run, so that a thread
 *   that wants the lock can arm the count hook on the one that runs.
 * - lua_sethook and lua_gethook likewise (sethook_resume.cpp): a script's hook keeps the
 *   count event, and is installed behind an engine hook of its own that serves the count
 *   event first; lua_gethook reports the script's hook as stock Lua does.
 * - lua_lock/lua_unlock take the fast path inline (VtTryLock: the owner's re-entry, and
 *   taking back a lock parked with the caller); everything else goes to state_lock.cpp.
 * - The pure libraries run with the lock kept and call a lock-free copy of the API; in
 *   ldo.c the unlock before a C function, a continuation or a hook gives away what the
 *   callee must not hold, and Lua's protected calls (LUAI_TRY) put the lock's levels
 *   back when an error unwinds to them (see the held calls below).
 * - The engine's own hook is called with the lock kept (it gives the lock away itself).
 * - The long loops of the held libraries have poll points, which do what the count hook
 *   does (see the poll points below): lstrlib.c and lutf8lib.c are compiled from copies
 *   with a few lines added (engine/lua/poll_points.cmake).
 * Nothing else changes: the other stock sources are compiled as they are (lapi.c and
 * lauxlib.c twice). */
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

/* The head of every state lock (state_lock.cpp): its state word (T|VT_TAKEN while thread
 * T has taken it, T alone while it is parked with T; T is the thread's environment block,
 * VtSelf), the owner's level, the number of threads waiting, the run's script thread and
 * the command of its run (its gate is passed out of line), and the watch for _main's
 * end. */
struct VtStateLockHead {
    volatile unsigned long long state;
    int level;
    volatile long waiters;
    unsigned long long gateThread;
    volatile long gateCommand;
    struct lua_State *volatile endWatch;
    void *volatile *endCallSlot; /* the watched thread's current call record (L->ci) */
    void *endBaseCall;           /* its base record: _main has returned when they match */
    int holdBase;                /* while a held call runs (below): the owner's level outside it; -1: none */
};

#define VT_TAKEN 1ull /* the environment block is page-aligned: its low bit is free */

/* The calling thread as the lock names it: the address of its environment block. */
static inline unsigned long long VtSelf(void) {
    unsigned long long teb;
    __asm__("movq %%gs:0x30, %0" : "=r"(teb));
    return teb;
}

static inline struct VtStateLockHead *VtLockHead(struct lua_State *L) {
    return *(struct VtStateLockHead **)((char *)L - sizeof(void *)); /* the extra space */
}

/* The lock's fast path, the one copy for the Lua build and the engine alike: the
 * owner's re-entry, and taking back a lock parked with the caller (unless the caller is
 * the script thread and its run asks for a pause or stop). 0: not taken, nothing changed. */
static inline int VtTryLock(struct VtStateLockHead *h, unsigned long long self) {
    unsigned long long s = h->state;
    if (s == (self | VT_TAKEN)) {
        ++h->level;
        return 1;
    }
    if (s == self && !(self == h->gateThread && h->gateCommand != 0) &&
        __atomic_compare_exchange_n(&h->state, &s, self | VT_TAKEN, 0, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
        h->level = 1;
        return 1;
    }
    return 0;
}

/* Entering a level: the fast path inline, everything else out of line (the run gate, a
 * lock taken by another thread, a state without a lock). */
static inline void VtLock(struct lua_State *L) {
    struct VtStateLockHead *h = VtLockHead(L);
    if (!h || !VtTryLock(h, VtSelf()))
        ScriptStateLockEnter(L);
}

/* Leaving a level: inline an inner level, and parking the lock when nobody waits and
 * _main's end line is not due; out of line the rest (handing the lock over). */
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

/* ---- Held calls ----------------------------------------------------------------------
 * The pure functions of the standard library (held_calls.cpp lists them) never block
 * and never yield. The interpreter calls them with the lock kept, and their many API
 * calls (about nine for each comparison of table.sort) go to a copy of the API compiled
 * without the lock (the names below). Everything else still runs with the lock given away as
 * far as its caller had it: a C function or a hook beneath a held call (a comparator
 * that prints, a __tostring written in C, the engine's count hook) first gives away the
 * levels that the held calls keep, down to holdBase, and takes them back after.
 * In ldo.c the unlock before a C function, a continuation or a hook declares a local
 * with what it gave away, which the lock after it reads; every protected call puts back
 * the levels it began with when an error unwinds to it. */

#define VT_HELD_SLOTS 1024
extern const void *VtHeldFunctions[VT_HELD_SLOTS]; /* open addressing; null: free */

static inline unsigned VtHeldSlot(const void *f) {
    return (unsigned)(((unsigned long long)f * 0x9E3779B97F4A7C15ull) >> 54);
}

static inline int VtHeldFunction(const void *f) {
    unsigned i = VtHeldSlot(f);
    for (;;) {
        const void *e = VtHeldFunctions[i];
        if (e == f)
            return 1;
        if (!e)
            return 0;
        i = (i + 1) & (VT_HELD_SLOTS - 1);
    }
}

/* The owner's level and hold base as a release found them. level 0: nothing released,
 * the lock that follows is an API function's own; VT_KEPT: a held call runs with the
 * lock; VT_KEPT_FIRST: and it began the hold. */
typedef struct {
    int level, holdBase;
} VtLevels;
enum { VT_KEPT = -1, VT_KEPT_FIRST = -2 };
__attribute__((unused)) static const VtLevels vt_levels_ = {0, -1}; /* ldo.c's API locks */

/* Before a call of callee (null: a hook or a check point) by the holder of the lock. */
static inline VtLevels VtRelease(struct lua_State *L, const void *callee) {
    struct VtStateLockHead *h = VtLockHead(L);
    VtLevels saved = {VT_KEPT, -1};
    int keep;
    if (!h)
        return saved;
    if (callee && VtHeldFunction(callee)) {
        if (h->holdBase < 0) {
            h->holdBase = h->level - 1;
            saved.level = VT_KEPT_FIRST;
        }
        return saved;
    }
    saved.level = h->level;
    saved.holdBase = h->holdBase;
    keep = h->holdBase >= 0 ? h->holdBase : h->level - 1;
    h->holdBase = -1;
    if (keep > 0) { /* a caller outside the interpreter holds these */
        h->level = keep;
        return saved;
    }
    h->level = 1;
    VtUnlock(L);
    return saved;
}

/* After the call: the lock and the levels as VtRelease found them. */
static inline void VtRetake(struct lua_State *L, VtLevels saved) {
    struct VtStateLockHead *h;
    if (saved.level == VT_KEPT)
        return;
    if (saved.level == 0) {
        VtLock(L);
        return;
    }
    h = VtLockHead(L);
    if (saved.level == VT_KEPT_FIRST) {
        h->holdBase = -1;
        return;
    }
    if (h->state != (VtSelf() | VT_TAKEN))
        VtLock(L);
    h->level = saved.level;
    h->holdBase = saved.holdBase;
}

/* A protected call's levels, to put back when an error unwinds to it (opened: the state
 * has its lock; lua_newstate runs its first protected call before that). */
static inline VtLevels VtTrySave(struct lua_State *L, int opened) {
    struct VtStateLockHead *h = opened ? VtLockHead(L) : 0;
    VtLevels saved = {VT_KEPT, -1};
    if (h && h->state == (VtSelf() | VT_TAKEN)) {
        saved.level = h->level;
        saved.holdBase = h->holdBase;
    }
    return saved;
}

#define luai_jmpbuf jmp_buf
#define LUAI_THROW(L, c) longjmp((c)->b, 1)
#define LUAI_TRY(L, c, a)                                    \
    {                                                        \
        VtLevels vt_try_ = VtTrySave(L, G(L)->version != 0); \
        if (setjmp((c)->b) == 0) {                           \
            a                                                \
        } else if (vt_try_.level > 0)                        \
            VtRetake(L, vt_try_);                            \
    }

/* The C function that the current call record of L is about to run, for ldo.c: null
 * for a Lua function, a hook, and a thread that is not running. */
#define VT_CALLEE(L)                                                                 \
    ((L)->status == LUA_OK && !((L)->ci->callstatus & (CIST_LUA | CIST_HOOKED))      \
         ? (ttislcf((L)->ci->func)        ? (const void *)fvalue((L)->ci->func)      \
            : ttisCclosure((L)->ci->func) ? (const void *)clCvalue((L)->ci->func)->f \
                                          : (const void *)0)                         \
         : (const void *)0)

/* The engine's hook (ScriptLineHook) is called with the lock kept: a line event costs no
 * lock operation. The hook gives the lock away itself where it waits or passes the run
 * gate (a count event, a breakpoint's line: StateLockGiven, state_lock.h). Any other
 * hook (a script's own) is called as a C function is. */
extern void (*const VtEngineHook)(struct lua_State *, struct lua_Debug *);
__attribute__((unused)) static const VtLevels vt_kept_ = {VT_KEPT, -1};
/* (A coroutine that died of an error raised in the hook keeps the mark on its record.) */
#define VT_IN_ENGINE_HOOK(L) ((L)->status == LUA_OK && ((L)->ci->callstatus & CIST_HOOKED) && (L)->hook == VtEngineHook)

/* ldo.c (ldo_c is defined empty there) gets the releasing forms; every other file, the
 * counting ones. */
#define VT_INLDO(file) VT_INLDO2(file)
#define VT_INLDO2(file) VT_INLDO_##file
#define VT_INLDO_ Site
#define VT_INLDO_ldo_c Count
#define VtLockCount(L) VtLock(L)
#define VtUnlockCount(L) VtUnlock(L)
#define VtLockSite(L) VtRetake(L, vt_levels_)
#define VtUnlockSite(L) VtLevels vt_levels_ = VT_IN_ENGINE_HOOK(L) ? vt_kept_ : VtRelease(L, VT_CALLEE(L))
/* ---- Poll points ---------------------------------------------------------------------
 * A held call can run long inside one library function: a pattern search that
 * backtracks, a sort of millions, a 900 MB string.rep. Its long loops are compiled with
 * poll points (the held API functions below, and the copies of lstrlib.c and lutf8lib.c
 * that engine/lua/poll_points.cmake makes). Each spends from one budget of the process,
 * a plain counter, and once the budget is spent does out of line what the count hook
 * does on that thread (VtHeldPoll, engine/held_polls.cpp): the lock goes to a thread
 * that waits for it and comes back through the run gate, a call of the GUI thread serves
 * the pump and is unwound once Stop has interrupted it. A step costs 1, and one more for
 * every 256 bytes it compares or copies, so that the budget runs out after some tens of
 * microseconds of work; a loop without the state at hand only spends (VT_SPEND), and the
 * next poll point of its caller acts. A poll point sits where the library function holds
 * no address into the stack (another thread's callback may move it meanwhile). */
extern int VtPollBudget;
void VtHeldPoll(struct lua_State *L);
static inline int VtSpend(int cost) {
    int left = __atomic_load_n(&VtPollBudget, __ATOMIC_RELAXED) - cost;
    __atomic_store_n(&VtPollBudget, left, __ATOMIC_RELAXED);
    return left;
}
#define VT_SPEND(cost) ((void)VtSpend(cost))
#define VT_POLL(L, cost) (__builtin_expect(VtSpend(cost) > 0, 1) ? (void)0 : VtHeldPoll(L))
/* The cost of comparing or copying n bytes. */
#define VT_COST_BYTES(n) (1 + (int)(((size_t)(n) >> 8) & 0xFFFFFF))
/* A loop over bytes: a poll point every 1024 of them. */
#define VT_POLL_EVERY(L, i) (((i)&1023) != 0 ? (void)0 : VT_POLL(L, VT_COST_BYTES(1024)))

/* The held API: its callers hold the lock. The functions that the long loops of the held
 * libraries call (table.sort, concat, move, unpack, insert, remove) are their poll
 * points, at their entry. Only functions that read nothing of the stack before their
 * lock may be (not lua_settop or lua_tolstring, which keep stack addresses across it);
 * the compiler folds the name test. */
#define VT_HELD_YIELDS_IN(f)                                                           \
    (!__builtin_strcmp(f, "lua_geti_held") || !__builtin_strcmp(f, "lua_seti_held") || \
     !__builtin_strcmp(f, "lua_compare_held") || !__builtin_strcmp(f, "lua_callk_held"))
#define VtLockHCount(L)                    \
    do {                                   \
        if (VT_HELD_YIELDS_IN(__func__))   \
            VT_POLL(L, 1);                 \
    } while (0)
#define VtUnlockHCount(L) ((void)0)
#define lua_lock(L) VT_GLUE(VT_GLUE(VtLock, VT_HELD), VT_INLDO(ldo_c))(L)
#define lua_unlock(L) VT_GLUE(VT_GLUE(VtUnlock, VT_HELD), VT_INLDO(ldo_c))(L)
#define luai_userstateopen(L) ScriptStateLockCreate(L)
#define luai_userstateclose(L) ScriptStateLockDelete(L)

/* The names of the API. A name is pasted with a suffix chosen by the file that uses it:
 * VT_IN(file) and the like expand to a token when the file's own marker macro (lapi_c
 * in lapi.c, and so on: each stock file defines its marker as empty before it declares
 * anything) is defined, and to nothing in every other file. A name inside its own
 * expansion is not expanded again, so elsewhere the name stays as it is.
 * - In lapi.c, the functions that stock Lua runs without the lock get the suffix
 *   _unlocked (their public names are wrappers in locked_api.cpp); likewise lua_sethook
 *   and lua_gethook in ldebug.c and lua_resume in ldo.c.
 * - The held libraries (string, table, math, utf8) call the API and the auxiliary
 *   library under the suffix _held: lapi.c and lauxlib.c compiled once more without any
 *   lock (held_api.c, held_aux.c, which define vt_held_c), since their callers always
 *   hold the lock (see the held calls above). */
#define VT_GLUE2(a, b) a##b
#define VT_GLUE(a, b) VT_GLUE2(a, b)
#define VT_SUFFIX_ _unlocked
#define VT_SUFFIX_lapi_c
#define VT_SUFFIX_ldebug_c
#define VT_SUFFIX_ldo_c
#define VT_IN(file) VT_IN2(file)      /* the file marker is expanded first, */
#define VT_IN2(file) VT_SUFFIX_##file /* then pasted without expanding VT_SUFFIX_ */

#define VT_ISH(file) VT_ISH2(file)
#define VT_ISH2(file) VT_ISH_##file
#define VT_ISH_ H
#define VT_ISH_lstrlib_c
#define VT_ISH_ltablib_c
#define VT_ISH_lmathlib_c
#define VT_ISH_lutf8lib_c
#define VT_ISH_vt_held_c
#define VT_HELD                                                                                                      \
    VT_GLUE(VT_GLUE(VT_GLUE(VT_ISH(lstrlib_c), VT_ISH(ltablib_c)), VT_GLUE(VT_ISH(lmathlib_c), VT_ISH(lutf8lib_c))), \
            VT_ISH(vt_held_c))
/* In held files the suffix _held, elsewhere the suffix given (VT_APIU: _unlocked in
 * lapi.c; VT_API: none). */
#define VT_HELDSFX_H(other) _held
#define VT_HELDSFX_(other) other
#define VT_API(name) VT_GLUE(name, VT_GLUE(VT_HELDSFX_, VT_HELD)())
#define VT_APIU(name) VT_GLUE(name, VT_GLUE(VT_HELDSFX_, VT_HELD)(VT_IN(lapi_c)))

#define lua_absindex VT_APIU(lua_absindex)
#define lua_gettop VT_APIU(lua_gettop)
#define lua_type VT_APIU(lua_type)
#define lua_iscfunction VT_APIU(lua_iscfunction)
#define lua_isinteger VT_APIU(lua_isinteger)
#define lua_isnumber VT_APIU(lua_isnumber)
#define lua_isstring VT_APIU(lua_isstring)
#define lua_isuserdata VT_APIU(lua_isuserdata)
#define lua_rawequal VT_APIU(lua_rawequal)
#define lua_stringtonumber VT_APIU(lua_stringtonumber)
#define lua_tonumberx VT_APIU(lua_tonumberx)
#define lua_tointegerx VT_APIU(lua_tointegerx)
#define lua_tolstring VT_APIU(lua_tolstring)
#define lua_toboolean VT_APIU(lua_toboolean)
#define lua_rawlen VT_APIU(lua_rawlen)
#define lua_tocfunction VT_APIU(lua_tocfunction)
#define lua_touserdata VT_APIU(lua_touserdata)
#define lua_tothread VT_APIU(lua_tothread)
#define lua_topointer VT_APIU(lua_topointer)
#define lua_upvalueid VT_APIU(lua_upvalueid)
#define lua_upvaluejoin VT_APIU(lua_upvaluejoin)
#define lua_checkstack VT_APIU(lua_checkstack)
#define lua_getglobal VT_APIU(lua_getglobal)
#define lua_setglobal VT_APIU(lua_setglobal)
#define lua_settop VT_APIU(lua_settop)
#define lua_status VT_APIU(lua_status)
#define lua_arith VT_API(lua_arith)
#define lua_atpanic VT_API(lua_atpanic)
#define lua_callk VT_API(lua_callk)
#define lua_compare VT_API(lua_compare)
#define lua_concat VT_API(lua_concat)
#define lua_copy VT_API(lua_copy)
#define lua_createtable VT_API(lua_createtable)
#define lua_dump VT_API(lua_dump)
#define lua_error VT_API(lua_error)
#define lua_gc VT_API(lua_gc)
#define lua_getallocf VT_API(lua_getallocf)
#define lua_getfield VT_API(lua_getfield)
#define lua_geti VT_API(lua_geti)
#define lua_getmetatable VT_API(lua_getmetatable)
#define lua_gettable VT_API(lua_gettable)
#define lua_getupvalue VT_API(lua_getupvalue)
#define lua_getuservalue VT_API(lua_getuservalue)
#define lua_len VT_API(lua_len)
#define lua_load VT_API(lua_load)
#define lua_newuserdata VT_API(lua_newuserdata)
#define lua_next VT_API(lua_next)
#define lua_pcallk VT_API(lua_pcallk)
#define lua_pushboolean VT_API(lua_pushboolean)
#define lua_pushcclosure VT_API(lua_pushcclosure)
#define lua_pushfstring VT_API(lua_pushfstring)
#define lua_pushinteger VT_API(lua_pushinteger)
#define lua_pushlightuserdata VT_API(lua_pushlightuserdata)
#define lua_pushlstring VT_API(lua_pushlstring)
#define lua_pushnil VT_API(lua_pushnil)
#define lua_pushnumber VT_API(lua_pushnumber)
#define lua_pushstring VT_API(lua_pushstring)
#define lua_pushthread VT_API(lua_pushthread)
#define lua_pushvalue VT_API(lua_pushvalue)
#define lua_pushvfstring VT_API(lua_pushvfstring)
#define lua_rawget VT_API(lua_rawget)
#define lua_rawgeti VT_API(lua_rawgeti)
#define lua_rawgetp VT_API(lua_rawgetp)
#define lua_rawset VT_API(lua_rawset)
#define lua_rawseti VT_API(lua_rawseti)
#define lua_rawsetp VT_API(lua_rawsetp)
#define lua_rotate VT_API(lua_rotate)
#define lua_setallocf VT_API(lua_setallocf)
#define lua_setfield VT_API(lua_setfield)
#define lua_seti VT_API(lua_seti)
#define lua_setmetatable VT_API(lua_setmetatable)
#define lua_settable VT_API(lua_settable)
#define lua_setupvalue VT_API(lua_setupvalue)
#define lua_setuservalue VT_API(lua_setuservalue)
#define lua_typename VT_API(lua_typename)
/* lua_version keeps its name: luaL_checkversion compares the address it returns (held_api.c). */
#define lua_xmove VT_API(lua_xmove)
#define lua_ident VT_API(lua_ident)
#define luaL_addlstring VT_API(luaL_addlstring)
#define luaL_addstring VT_API(luaL_addstring)
#define luaL_addvalue VT_API(luaL_addvalue)
#define luaL_argerror VT_API(luaL_argerror)
#define luaL_buffinit VT_API(luaL_buffinit)
#define luaL_buffinitsize VT_API(luaL_buffinitsize)
#define luaL_callmeta VT_API(luaL_callmeta)
#define luaL_checkany VT_API(luaL_checkany)
#define luaL_checkinteger VT_API(luaL_checkinteger)
#define luaL_checklstring VT_API(luaL_checklstring)
#define luaL_checknumber VT_API(luaL_checknumber)
#define luaL_checkoption VT_API(luaL_checkoption)
#define luaL_checkstack VT_API(luaL_checkstack)
#define luaL_checktype VT_API(luaL_checktype)
#define luaL_checkudata VT_API(luaL_checkudata)
#define luaL_checkversion_ VT_API(luaL_checkversion_)
#define luaL_error VT_API(luaL_error)
#define luaL_execresult VT_API(luaL_execresult)
#define luaL_fileresult VT_API(luaL_fileresult)
#define luaL_getmetafield VT_API(luaL_getmetafield)
#define luaL_getsubtable VT_API(luaL_getsubtable)
#define luaL_gsub VT_API(luaL_gsub)
#define luaL_len VT_API(luaL_len)
#define luaL_loadbufferx VT_API(luaL_loadbufferx)
#define luaL_loadfilex VT_API(luaL_loadfilex)
#define luaL_loadstring VT_API(luaL_loadstring)
#define luaL_newmetatable VT_API(luaL_newmetatable)
#define luaL_newstate VT_API(luaL_newstate)
#define luaL_optinteger VT_API(luaL_optinteger)
#define luaL_optlstring VT_API(luaL_optlstring)
#define luaL_optnumber VT_API(luaL_optnumber)
#define luaL_prepbuffsize VT_API(luaL_prepbuffsize)
#define luaL_pushresult VT_API(luaL_pushresult)
#define luaL_pushresultsize VT_API(luaL_pushresultsize)
#define luaL_ref VT_API(luaL_ref)
#define luaL_requiref VT_API(luaL_requiref)
#define luaL_setfuncs VT_API(luaL_setfuncs)
#define luaL_setmetatable VT_API(luaL_setmetatable)
#define luaL_testudata VT_API(luaL_testudata)
#define luaL_tolstring VT_API(luaL_tolstring)
#define luaL_traceback VT_API(luaL_traceback)
#define luaL_unref VT_API(luaL_unref)
#define luaL_where VT_API(luaL_where)
#define lua_sethook VT_GLUE(lua_sethook, VT_IN(ldebug_c))
#define lua_gethook VT_GLUE(lua_gethook, VT_IN(ldebug_c))
#define lua_resume VT_GLUE(lua_resume, VT_IN(ldo_c))

/* The base pointer is a local of luaV_execute: reloaded in lvm.c only. */
#define VT_RELOAD_ base = ci->u.l.base;
#define VT_RELOAD_lvm_c
#define VT_RELOAD_BASE(file) VT_RELOAD_BASE2(file)
#define VT_RELOAD_BASE2(file) VT_RELOAD_##file
#define luai_threadyield(L)               \
    {                                     \
        if (VtLockWanted(L)) {            \
            VtRetake(L, VtRelease(L, 0)); \
            VT_RELOAD_BASE(lvm_c)         \
        }                                 \
    }

#endif
