// The engine's reads and writes of Lua's private structures (see lua_internals.h).
#include "engine/lua_internals.h"

#include <cstddef>

extern "C" {
#include "lua_user.h"  // first, as in the Lua build: its lock hooks replace Lua's defaults
#include "ldebug.h"
#include "lstate.h"
}

// Works on a Lua thread's hook fields and call records in place. Both functions that change the
// hook mask store it last, with release order, so a thread that sees the new mask also sees the
// count set before it. The line readers take a call record's saved instruction pointer, turn it
// into an index into the prototype's code and look that up in lineinfo, which stripped functions
// lack.
void SetThreadHook(lua_State *T, lua_Hook hook, int mask, int count) {
    if (isLua(T->ci))
        T->oldpc = T->ci->u.l.savedpc;
    T->hook = hook;
    T->basehookcount = count;
    T->hookcount = count;
    __atomic_store_n(&T->hookmask, static_cast<lu_byte>(mask), __ATOMIC_RELEASE);
}

void CountEventNext(lua_State *T, bool addToMask) {
    lu_byte mask = T->hookmask;
    // The interpreter decrements the count before testing it for zero, so 1 fires at the next
    // instruction, while 0 would go negative and miss.
    T->hookcount = 1;
    if (addToMask)
        __atomic_store_n(&T->hookmask, static_cast<lu_byte>(mask | LUA_MASKCOUNT), __ATOMIC_RELEASE);
}

bool HooksAllowed(lua_State *T) { return T->allowhook != 0; }

void AllowHooks(lua_State *T, bool allowed) { T->allowhook = allowed ? 1 : 0; }

bool HookOrFinalizerBeneath(lua_State *T, const void *base) {
    // Starting at previous leaves out the current record; a null base lets the walk run to the
    // list's end.
    for (CallInfo *ci = T->ci->previous; ci && ci != base; ci = ci->previous)
        if (ci->callstatus & (CIST_HOOKED | CIST_FIN))
            return true;
    return false;
}

int InnermostLuaLine(lua_State *T) {
    for (CallInfo *ci = T->ci; ci && ci != &T->base_ci; ci = ci->previous) {
        if (!isLua(ci))
            continue;
        Proto *p = clLvalue(ci->func)->p;
        int pc = pcRel(ci->u.l.savedpc, p);
        return pc >= 0 && pc < p->sizecode && p->lineinfo ? p->lineinfo[pc] : 0;
    }
    return 0;
}

const void *LuaFunctionPrototype(lua_State *L, int index) {
    if (lua_type(L, index) != LUA_TFUNCTION || lua_iscfunction(L, index))
        return nullptr;
    return static_cast<const LClosure *>(lua_topointer(L, index))->p;
}

void *volatile *CurrentCallSlot(lua_State *T) { return reinterpret_cast<void *volatile *>(&T->ci); }

void *BaseCallRecord(lua_State *T) { return &T->base_ci; }

bool ReturnLineAtBase(lua_State *T, const void *proto, int *line) {
    CallInfo *ci = T->base_ci.next;
    const Proto *p = static_cast<const Proto *>(proto);
    if (!ci || !p || !(ci->callstatus & CIST_LUA) || !p->lineinfo)
        return false;
    // savedpc points one past the instruction last fetched: code + 5 gives index 4, and code
    // itself gives -1, refused below.
    ptrdiff_t pc = ci->u.l.savedpc - p->code - 1;
    if (pc < 0 || pc >= p->sizecode)
        return false;
    *line = p->lineinfo[pc];
    return true;
}

lua_Alloc StateAllocator(lua_State *L, void **ud) {
    *ud = G(L)->ud;
    return G(L)->frealloc;
}
