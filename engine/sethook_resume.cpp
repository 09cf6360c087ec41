// The wrappers of lua_sethook and lua_resume: a script's own hook keeps the count event
// the run gate needs, and every coroutine being run is listed for arming (state_hooks.cpp).
#include "engine/runner.h"
#include "engine/state_lock_parts.h"

#undef lua_sethook

// A script may call debug.sethook. In a state where the engine has installed its hook,
// every hook of a script keeps the count event: it is what lets the run gate pause or
// stop a loop that calls nothing. Removing the hook puts the engine's back.
extern "C" void lua_sethook_unlocked(lua_State *L, lua_Hook func, int mask, int count);
extern "C" void lua_sethook(lua_State *L, lua_Hook func, int mask, int count) {
    VtLock(L);
    LeaveOnReturn leave{L};
    StateLock *lk = LockOf(L);
    if (!lk) {
        lua_sethook_unlocked(L, func, mask, count);
        return;
    }
    EnterCriticalSection(&lk->hookLock);
    if (func == ScriptLineHook) {
        lk->engineHooked = true;
        SetOwnHook(L, mask, count > 0 ? count : RunGateInstructionCount);
    } else if (lk->engineHooked && (!func || !mask)) {
        SetOwnHook(L, EngineMask(lk), RunGateInstructionCount);
    } else {
        if (lk->engineHooked && (!(mask & LUA_MASKCOUNT) || count <= 0)) {
            mask |= LUA_MASKCOUNT;
            count = RunGateInstructionCount;
        }
        lua_sethook_unlocked(L, func, mask, count);
    }
    LeaveCriticalSection(&lk->hookLock);
}

// Every coroutine runs through here. The thread being resumed is listed while it runs,
// so that arming reaches it, and gets the mask the state wants now (a breakpoint set
// while it was suspended). It is not running anywhere else: the state lock is taken
// for the change, as no callback of another thread may be inside it meanwhile.
extern "C" int lua_resume_unlocked(lua_State *L, lua_State *from, int nargs);
extern "C" int lua_resume(lua_State *L, lua_State *from, int nargs) {
    StateLock *lk = LockOf(L);
    if (!lk)
        return lua_resume_unlocked(L, from, nargs);
    uintptr_t me = VtSelf();
    VtLock(L);  // a safe point: a stop may end the thread here, with nothing listed yet
    EnterCriticalSection(&lk->hookLock);
    bool listed = lk->activeCount < ActiveMax;
    if (listed)
        lk->active[lk->activeCount++] = {L, me};
    if (lua_gethook(L) == ScriptLineHook)  // unlisted (nested too deep): the count event all along
        SetOwnHook(L, EngineMask(lk) | (listed ? 0 : LUA_MASKCOUNT), RunGateInstructionCount);
    LeaveCriticalSection(&lk->hookLock);
    VtUnlock(L);
    bool gate = me == lk->gateThread;
    lua_State *previous = gate ? lk->scriptRunning.load() : nullptr;
    if (gate)
        lk->scriptRunning.store(L);
    int status = lua_resume_unlocked(L, from, nargs);
    if (gate)
        lk->scriptRunning.store(previous);
    if (listed) {
        EnterCriticalSection(&lk->hookLock);
        for (int i = lk->activeCount - 1; i >= 0; --i) {
            if (lk->active[i].L == L && lk->active[i].owner == me) {
                for (int j = i + 1; j < lk->activeCount; ++j)
                    lk->active[j - 1] = lk->active[j];
                --lk->activeCount;
                break;
            }
        }
        LeaveCriticalSection(&lk->hookLock);
    }
    return status;
}
