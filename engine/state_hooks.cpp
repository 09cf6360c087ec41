// The engine's hook on the Lua threads of a script state, and the end line of a run.
//
// The count hook is armed on demand. While nobody wants the lock, no pause or stop is
// asked, no call of the GUI thread is under way and the state is not exiting, the Lua
// threads of the state run with no count event, at the speed of stock Lua. A thread
// that wants something of the running code arms the count event (count 1) on every Lua
// thread being run (the main thread and the coroutines inside lua_resume, listed by
// the resume wrapper, sethook_resume.cpp); the hook then gives the lock up, and the
// running thread sets its own mask back to what the state wants at that moment
// (EngineMask), so that whatever was asked before that is seen at the lock it takes
// right after the hook. Line events (only while breakpoints are set, from _main on)
// come with the count event. Only a holder of the state lock changes a thread's line
// mask (the interpreter's last traced position must belong to the running function
// when line events start); other threads only add the count event, to a thread whose
// mask held no line or count event (so the interpreter does not write its hook count
// meanwhile).
#include "engine/state_hooks.h"

#include "engine/lua_internals.h"
#include "engine/runner.h"
#include "engine/state_lock_parts.h"

namespace {

std::atomic<bool> BreakpointsPresent{false};

// Any thread, holding hookLock: the count event at T's next instruction. A thread that
// has line or count events already meets its hook within RunGateInstructionCount
// instructions, and the interpreter writes its hook count meanwhile: left as it is; so
// is a script's own hook, which always has the count event.
void ArmThread(lua_State *T) {
    if (lua_gethook(T) != ScriptLineHook)
        return;
    if (lua_gethookmask(T) & (LUA_MASKLINE | LUA_MASKCOUNT))
        return;
    CountEventNext(T, true);
}

// Lua switches hooks off inside a finalizer and inside a script's own debug hook, so
// code that loops there never meets the count hook and never reaches a safe point; and
// a script's own count hook may come only every 2^31 instructions. Once a run is told
// to stop, this thread switches hooks back on and brings every hook's count event to the
// next instruction, again and again (each finalizer and hook switches them off anew),
// until the script thread has ended: the hook then takes the thread to its gate, where
// it ends. (A script's own hook gets one last call: its first API call passes the gate.)
// The GUI thread's calls are broken into the same way (BreakIntoCall), where its count
// hook serves them.
void BreakThread(lua_State *T) {
    AllowHooks(T, true);
    lua_Hook hook = lua_gethook(T);
    if (hook == ScriptLineHook)
        ArmThread(T);
    else if (hook && (lua_gethookmask(T) & LUA_MASKCOUNT))
        CountEventNext(T, false);
}

DWORD WINAPI BreakStoppedRun(void *p) {
    auto *r = static_cast<ScriptRunRequest *>(p);
    HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, r->threadId);
    for (DWORD pause = 2; thread; pause = pause < 50 ? pause + 1 : pause) {
        AcquireSRWLockShared(&ArmLock);  // the state's lock, and so its threads, live on meanwhile
        if (StateLock *lk = r->lock) {
            EnterCriticalSection(&lk->hookLock);
            BreakThread(lk->mainThread);
            for (int i = 0; i < lk->activeCount; ++i)
                BreakThread(lk->active[i].L);
            LeaveCriticalSection(&lk->hookLock);
        }
        ReleaseSRWLockShared(&ArmLock);
        if (WaitForSingleObject(thread, pause) != WAIT_TIMEOUT)
            break;
    }
    if (thread)
        CloseHandle(thread);
    ReleaseRequest(r);
    return 0;
}

}  // namespace

bool CountWanted(StateLock *lk) {
    if (lk->waiters.load(std::memory_order_relaxed) != 0 || lk->exiting.load() || lk->countDemand.load() != 0)
        return true;
    ScriptRunRequest *r = lk->request;
    return r && r->command.load() != RUN_NONE;
}

int EngineMask(StateLock *lk) {
    int mask = CountWanted(lk) ? LUA_MASKCOUNT : 0;
    if (lk->mainStarted.load() && BreakpointsPresent.load())
        mask |= LUA_MASKLINE | LUA_MASKCOUNT;
    return mask;
}

void SetOwnHook(lua_State *T, int mask, int count) { SetThreadHook(T, ScriptLineHook, mask, count); }

void ArmHooks(StateLock *lk) {
    EnterCriticalSection(&lk->hookLock);
    ArmThread(lk->mainThread);
    for (int i = 0; i < lk->activeCount; ++i)
        ArmThread(lk->active[i].L);
    LeaveCriticalSection(&lk->hookLock);
}

void DropActive(StateLock *lk, uintptr_t owner) {
    EnterCriticalSection(&lk->hookLock);
    int kept = 0;
    for (int i = 0; i < lk->activeCount; ++i)
        if (lk->active[i].owner != owner)
            lk->active[kept++] = lk->active[i];
    lk->activeCount = kept;
    LeaveCriticalSection(&lk->hookLock);
}

void BreakIntoCall(lua_State *L, unsigned long long owner) {
    StateLock *lk = LockOf(L);
    if (!lk)
        return;
    EnterCriticalSection(&lk->hookLock);
    BreakThread(lk->mainThread);
    for (int i = 0; i < lk->activeCount; ++i)
        if (lk->active[i].owner == owner)
            BreakThread(lk->active[i].L);
    LeaveCriticalSection(&lk->hookLock);
}

void StartStopBreaker(ScriptRunRequest *r) {
    if (r->threadId == 0 || r->breakerStarted.exchange(true))
        return;
    r->refs.fetch_add(1);
    HANDLE breaker = CreateThread(nullptr, 0, BreakStoppedRun, r, 0, nullptr);
    if (breaker)
        CloseHandle(breaker);
    else
        ReleaseRequest(r);
}

// ---- Hooks, engine side -----------------------------------------------------------------

extern "C" void (*const VtEngineHook)(lua_State *, lua_Debug *) = ScriptLineHook;

void RefreshStateHook(lua_State *L) {
    StateLock *lk = LockOf(L);
    if (!lk)
        return;
    VtLock(L);  // a safe point of the script thread, as the lock after the hook is
    EnterCriticalSection(&lk->hookLock);
    if (lua_gethook(L) == ScriptLineHook) {
        int mask = EngineMask(lk);
        if (lua_gethookmask(L) != mask || lua_gethookcount(L) != RunGateInstructionCount)
            SetOwnHook(L, mask, RunGateInstructionCount);
    }
    LeaveCriticalSection(&lk->hookLock);
    VtUnlock(L);
}

void ArmStateHooks(lua_State *L) {
    if (StateLock *lk = L ? LockOf(L) : nullptr)
        ArmHooks(lk);
}

void SetBreakpointsPresent(bool present) { BreakpointsPresent.store(present); }

void StartMainLineEvents(lua_State *L) {
    StateLock *lk = LockOf(L);
    if (!lk)
        return;
    VtLock(L);
    lk->mainStarted.store(true);
    EnterCriticalSection(&lk->hookLock);
    if (lua_gethook(L) == ScriptLineHook)
        SetOwnHook(L, EngineMask(lk), RunGateInstructionCount);
    LeaveCriticalSection(&lk->hookLock);
    VtUnlock(L);
}

void DemandCountHook(lua_State *L, bool on) {
    StateLock *lk = LockOf(L);
    if (!lk)
        return;
    lk->countDemand.fetch_add(on ? 1 : -1);
    if (!on)
        return;
    // The caller holds the lock: the call gets the state's mask now (line events of a
    // breakpoint set while the script thread sat in a library call). A mask that is right
    // already keeps its count: a callback whose loop makes nested calls (events it sends
    // to itself) would otherwise start its count anew at each of them, and its count
    // event, which serves the pump and Stop, would never come.
    EnterCriticalSection(&lk->hookLock);
    int mask = EngineMask(lk);
    if (lua_gethook(L) == ScriptLineHook &&
        (lua_gethookmask(L) != mask || lua_gethookcount(L) != RunGateInstructionCount))
        SetOwnHook(L, mask, RunGateInstructionCount);
    LeaveCriticalSection(&lk->hookLock);
}

// ---- The end line -----------------------------------------------------------------------

// At the main thread's last leave of the lock after _main returned (the lock's slow
// path, which VtUnlock takes while the watch is on and no call runs on the main thread).
void TakeEndLine(StateLock *lk, lua_State *L) {
    if (VtSelf() != lk->gateThread || *CurrentCallSlot(L) != BaseCallRecord(L))
        return;
    lk->endWatch.store(nullptr);
    int line;
    if (ReturnLineAtBase(L, lk->mainProto, &line))
        CurrentScriptLine = line;
}

void WatchMainEnd(lua_State *L, int funcIndex) {
    StateLock *lk = LockOf(L);
    const void *proto = lk ? LuaFunctionPrototype(L, funcIndex) : nullptr;
    if (!proto)
        return;
    lk->mainProto = proto;
    lk->endCallSlot = CurrentCallSlot(L);
    lk->endBaseCall = BaseCallRecord(L);
    lk->endWatch.store(L);
}

void StopMainEndWatch(lua_State *L) {
    if (StateLock *lk = LockOf(L))
        lk->endWatch.store(nullptr);
}

int ScriptThreadLine(lua_State *L) {
    StateLock *lk = LockOf(L);
    if (!lk || !lk->mainStarted.load())
        return 0;
    lua_State *T = lk->scriptRunning.load();
    return InnermostLuaLine(T ? T : lk->mainThread);
}
