// The wrappers of lua_sethook, lua_gethook and lua_resume: a script's own hook keeps the
// count event the run gate needs and lets the engine serve it, and every coroutine being
// run is listed for arming (state_hooks.cpp).
#include "engine/runner.h"
#include "engine/state_calls.h"
#include "engine/state_lock_parts.h"

#undef lua_sethook
#undef lua_gethook

namespace {

// The hook that the debug library installs for a script (it calls the script's
// function). Only that one is ever installed behind ScriptHookShim: the first hook of a
// script seen, which is the debug library's unless a C module installed one before.
std::atomic<lua_Hook> ScriptHook{nullptr};

// A script's hook, as a thread of a state runs it. Each event is first served as the
// engine's own hook serves its count event (on the GUI thread inside a call: the pump once
// the call runs long, and the unwind once Stop has interrupted it; anywhere: the unwind of
// an exiting state). Every event, not the count event alone: the count goes on inside the
// script's hook function, where the interpreter drops the events that fall due, and in a
// loop that meets the hook at every turn they may all fall there. Then the script's hook
// is called, unless the event comes inside a hook or finalizer of a GUI call, where only
// the call's watch switched hooks on (the interpreter calls no hook there, and the
// script's hook would run inside itself).
void ScriptHookShim(lua_State *L, lua_Debug *ar) {
    ScriptCountEvent(L);
    if (!HookEventForced(L))
        ScriptHook.load(std::memory_order_relaxed)(L, ar);
}

// What a state of the engine installs for a script's hook func.
lua_Hook BehindShim(lua_Hook func) {
    lua_Hook known = nullptr;
    if (ScriptHook.compare_exchange_strong(known, func) || known == func)
        return ScriptHookShim;
    return func;
}

}  // namespace

// A script may call debug.sethook. In a state where the engine has installed its hook,
// every hook of a script keeps the count event: it is what lets the run gate pause or
// stop a loop that calls nothing, and what serves the GUI thread's calls (the hook is
// installed behind ScriptHookShim). Removing the hook puts the engine's back.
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
        lua_sethook_unlocked(L, lk->engineHooked && func ? BehindShim(func) : func, mask, count);
    }
    LeaveCriticalSection(&lk->hookLock);
}

// The script's hook for a thread that runs it behind the shim (debug.gethook compares).
extern "C" lua_Hook lua_gethook_unlocked(lua_State *L);
extern "C" lua_Hook lua_gethook(lua_State *L) {
    lua_Hook hook = lua_gethook_unlocked(L);
    return hook == ScriptHookShim ? ScriptHook.load(std::memory_order_relaxed) : hook;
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
