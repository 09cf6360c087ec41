// The state lock and the run gate.
//
// The lock is recursive and keeps its owner: when the owner leaves the last level and
// nobody waits, the lock stays "parked" with it, and the owner takes it back with one
// compare-and-swap, no wait and no system call. A thread that wants the lock takes a
// parked lock over at once; when the lock is held it queues, and the owner hands the
// lock to the first queued thread as soon as it leaves its last level. So the GUI
// thread gets the lock at the script thread's next hook call, native call or
// collection check point, and the script thread cannot take it back in between.
//
// State word: 0 free, T parked with thread T, T|HELD held by T (T is the address of
// the thread's environment block, unique among live threads and page-aligned).
//
// The count hook is armed on demand. While nobody wants the lock, no pause or stop is
// asked, no call of the GUI thread is under way and the state is not exiting, the Lua
// threads of the state run with no count event, at the speed of stock Lua. A thread
// that wants something of the running code arms the count event (count 1) on every Lua
// thread being run (the main thread and the coroutines inside lua_resume, listed by
// the resume wrapper below); the hook then gives the lock up, and the running thread
// sets its own mask back to what the state wants at that moment (EngineMask), so that
// whatever was asked before that is seen at the lock it takes right after the hook.
// Line events (only while breakpoints are set, from _main on) come with the count event.
// Only a holder of the state lock changes a thread's line mask (the interpreter's last
// traced position must belong to the running function when line events start); other
// threads only add the count event, to a thread whose mask held no line or count event
// (so the interpreter does not write its hook count meanwhile).
// NtCurrentTeb (the thread's own block, by which the lock names a thread) reads a fixed
// offset of the gs segment; GCC takes that constant address for an access outside any
// object. Silenced here, where it is first included, and nowhere else.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#include <windows.h>
#pragma GCC diagnostic pop

#include "engine/state_lock.h"

#include "engine/held_calls.h"
#include "engine/run_gate.h"
#include "engine/runner.h"
#include "engine/script_locks.h"

#include <atomic>
#include <string>

#include <cstddef>

extern "C" {
#include "lua_user.h"  // first, as in the Lua build: its lock hooks replace Lua's defaults
#include "ldebug.h"
#include "lstate.h"
#include "lua.h"
}

namespace {

constexpr uintptr_t HELD = 1;

struct LockWaiter {
    uintptr_t self;
    HANDLE granted;
    LockWaiter *next;
    bool linked;  // in the queue (cleared by whoever takes it out)
};

constexpr int ActiveMax = 512;  // nested resumes of both threads (Lua allows 200 per chain)

struct ActiveThread {
    lua_State *L;
    uintptr_t owner;  // the system thread that resumed it
};

struct StateLock {
    // The head, read inline by lua_user.h (VtStateLockHead).
    std::atomic<uintptr_t> state{0};
    int level = 0;  // written by the owner only
    std::atomic<long> waiters{0};
    uintptr_t gateThread = 0;                    // the run's script thread; 0: no gate
    std::atomic<long> gateCommand{RUN_NONE};     // the request's command, for the inline take
    std::atomic<lua_State *> endWatch{nullptr};  // the main thread until _main's end line is taken
    void *volatile *endCallSlot = nullptr;       // &endWatch->ci
    void *endBaseCall = nullptr;                 // &endWatch->base_ci
    int holdBase = -1;                           // the owner's level outside the held calls it runs (lua_user.h)
    CRITICAL_SECTION queueLock;                  // guards the queue and every transfer away from a parked owner
    LockWaiter *head = nullptr, *tail = nullptr;
    ScriptRunRequest *request = nullptr;
    bool engineHooked = false;  // the engine has installed ScriptLineHook
    unsigned serial = 0;
    lua_State *mainThread = nullptr;
    std::atomic<bool> closing{false};  // the run's script is over; the state is being closed
    std::atomic<bool> exiting{false};  // os.exit was called
    double exitCode = 0;
    // The hooks (see the top of this file). hookLock guards every write of the engine to
    // the hook fields of the state's Lua threads and the list of threads being run.
    CRITICAL_SECTION hookLock;
    ActiveThread active[ActiveMax];
    int activeCount = 0;
    std::atomic<lua_State *> scriptRunning{nullptr};  // the Lua thread the gate thread runs
    std::atomic<bool> mainStarted{false};             // _main was called: line events while breakpoints exist
    std::atomic<long> countDemand{0};                 // calls of the GUI thread under way
    const void *mainProto = nullptr;                  // _main's function prototype
};
static_assert(offsetof(StateLock, state) == offsetof(VtStateLockHead, state) &&
                  offsetof(StateLock, level) == offsetof(VtStateLockHead, level) &&
                  offsetof(StateLock, waiters) == offsetof(VtStateLockHead, waiters) &&
                  offsetof(StateLock, gateThread) == offsetof(VtStateLockHead, gateThread) &&
                  offsetof(StateLock, gateCommand) == offsetof(VtStateLockHead, gateCommand) &&
                  offsetof(StateLock, endWatch) == offsetof(VtStateLockHead, endWatch) &&
                  offsetof(StateLock, endCallSlot) == offsetof(VtStateLockHead, endCallSlot) &&
                  offsetof(StateLock, endBaseCall) == offsetof(VtStateLockHead, endBaseCall) &&
                  offsetof(StateLock, holdBase) == offsetof(VtStateLockHead, holdBase),
              "lua_user.h reads the head of the lock");

std::atomic<bool> BreakpointsPresent{false};

std::atomic<unsigned> NextSerial{0};
std::atomic<long> LiveStates{0}, LiveRequests{0}, LiveThreads{0};

// Guards ScriptRunRequest::closingState, so that a state whose close is under way is
// never freed while another thread looks at it.
SRWLOCK CloseLock = SRWLOCK_INIT;

inline uintptr_t Self() { return reinterpret_cast<uintptr_t>(NtCurrentTeb()); }

inline StateLock *LockOf(lua_State *L) { return *static_cast<StateLock **>(lua_getextraspace(L)); }

}  // namespace

struct ScriptRunRequest {
    std::atomic<long> command{RUN_NONE};
    std::atomic<long> refs{1};
    HANDLE changed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    DWORD threadId = 0;
    std::string text;                   // the run's script text (RunScript)
    StateLock *lock = nullptr;          // lock of the state the thread's run created; script thread only
    lua_State *closingState = nullptr;  // the run's state while its close is under way (CloseLock)
    std::atomic<bool> breakerStarted{false};
    ScriptRunRequest() { ++LiveRequests; }
    ~ScriptRunRequest() {
        CloseHandle(changed);
        --LiveRequests;
    }
};

namespace {

DWORD RequestSlot = TlsAlloc();

// Guards ScriptRunRequest::lock against the state's deletion, for arming from the GUI.
SRWLOCK ArmLock = SRWLOCK_INIT;

// ---- The engine's hook on the state's Lua threads (see the top of this file) ----------

bool CountWanted(StateLock *lk) {
    if (lk->waiters.load(std::memory_order_relaxed) != 0 || lk->exiting.load() || lk->countDemand.load() != 0)
        return true;
    ScriptRunRequest *r = lk->request;
    return r && r->command.load() != RUN_NONE;
}

// The mask the state wants on its threads now.
int EngineMask(StateLock *lk) {
    int mask = CountWanted(lk) ? LUA_MASKCOUNT : 0;
    if (lk->mainStarted.load() && BreakpointsPresent.load())
        mask |= LUA_MASKLINE | LUA_MASKCOUNT;
    return mask;
}

// Stock lua_sethook for the engine's hook, except that an empty mask keeps the hook in
// place (new coroutines copy it, and arming looks for it). The caller holds the state
// lock (or T runs nowhere) and hookLock.
void SetOwnHook(lua_State *T, int mask, int count) {
    if (isLua(T->ci))
        T->oldpc = T->ci->u.l.savedpc;
    T->hook = ScriptLineHook;
    T->basehookcount = count;
    T->hookcount = count;
    __atomic_store_n(&T->hookmask, static_cast<lu_byte>(mask), __ATOMIC_RELEASE);
}

// Any thread, holding hookLock: the count event at T's next instruction. A thread that
// has line or count events already meets its hook within RunGateInstructionCount
// instructions, and the interpreter writes its hook count meanwhile: left as it is; so
// is a script's own hook, which always has the count event.
void ArmThread(lua_State *T) {
    if (T->hook != ScriptLineHook)
        return;
    lu_byte mask = T->hookmask;
    if (mask & (LUA_MASKLINE | LUA_MASKCOUNT))
        return;
    T->hookcount = 1;
    __atomic_store_n(&T->hookmask, static_cast<lu_byte>(mask | LUA_MASKCOUNT), __ATOMIC_RELEASE);
}

void ArmHooks(StateLock *lk) {
    EnterCriticalSection(&lk->hookLock);
    ArmThread(lk->mainThread);
    for (int i = 0; i < lk->activeCount; ++i)
        ArmThread(lk->active[i].L);
    LeaveCriticalSection(&lk->hookLock);
}

// A thread that ends at its gate leaves the list of threads being run.
void DropActive(StateLock *lk, uintptr_t owner) {
    EnterCriticalSection(&lk->hookLock);
    int kept = 0;
    for (int i = 0; i < lk->activeCount; ++i)
        if (lk->active[i].owner != owner)
            lk->active[kept++] = lk->active[i];
    lk->activeCount = kept;
    LeaveCriticalSection(&lk->hookLock);
}

// Gives a lock parked with 'me' to the first queued thread, or frees it.
void HandOver(StateLock *lk, uintptr_t me) {
    EnterCriticalSection(&lk->queueLock);
    uintptr_t expected = me;
    if (lk->state.compare_exchange_strong(expected, 0)) {
        if (LockWaiter *w = lk->head) {
            lk->head = w->next;
            if (!lk->head)
                lk->tail = nullptr;
            w->linked = false;
            lk->waiters.fetch_sub(1);
            lk->state.store(w->self | HELD);
            SetEvent(w->granted);
        }
    }
    LeaveCriticalSection(&lk->queueLock);
}

// Takes a free or parked lock; false when it is held. The caller holds queueLock.
bool TakeUnheld(StateLock *lk, uintptr_t me) {
    for (;;) {
        uintptr_t s = lk->state.load();
        if (s & HELD)
            return false;
        if (lk->state.compare_exchange_strong(s, me | HELD))
            return true;
    }
}

// Queues w at the end; the caller holds queueLock.
void Link(StateLock *lk, LockWaiter *w) {
    w->next = nullptr;
    w->linked = true;
    if (lk->tail)
        lk->tail->next = w;
    else
        lk->head = w;
    lk->tail = w;
    lk->waiters.fetch_add(1);
}

// Takes w out of the queue; the caller holds queueLock.
void Unlink(StateLock *lk, LockWaiter *w) {
    if (!w->linked)
        return;
    LockWaiter **link = &lk->head, *previous = nullptr;
    while (*link != w) {
        previous = *link;
        link = &(*link)->next;
    }
    *link = w->next;
    if (lk->tail == w)
        lk->tail = previous;
    w->linked = false;
    lk->waiters.fetch_sub(1);
}

void AcquireSlow(StateLock *lk, uintptr_t me) {
    EnterCriticalSection(&lk->queueLock);
    if (TakeUnheld(lk, me)) {
        LeaveCriticalSection(&lk->queueLock);
        lk->level = 1;
        return;
    }
    LockWaiter w{me, CreateEventW(nullptr, FALSE, FALSE, nullptr), nullptr, false};
    Link(lk, &w);
    LeaveCriticalSection(&lk->queueLock);
    // The owner parks with a plain store and looks at the waiters without a fence, so
    // it can miss a waiter that queued at that very moment; the waiter then finds the
    // lock parked at its next look and takes it over. The running code gives the lock
    // up at its next hook call, armed here (again at each look: a hook that came just
    // before may have set the mask back).
    ArmHooks(lk);
    while (WaitForSingleObject(w.granted, 2) == WAIT_TIMEOUT) {
        ArmHooks(lk);
        EnterCriticalSection(&lk->queueLock);
        bool taken = lk->state.load() != (me | HELD) && TakeUnheld(lk, me);
        if (taken)
            Unlink(lk, &w);
        LeaveCriticalSection(&lk->queueLock);
        if (taken)
            break;
    }
    CloseHandle(w.granted);
    lk->level = 1;
}

bool HoldsScriptLock() { return reinterpret_cast<DWORD_PTR>(ScriptLock.OwningThread) == GetCurrentThreadId(); }

void ReleaseRequest(ScriptRunRequest *r) {
    if (r->refs.fetch_sub(1) == 1)
        delete r;
}

// The gate proper: the caller is the request's script thread at level 0 of lk (or has
// no state lock at all), and the request is not none.
void RunGate(ScriptRunRequest *r, StateLock *lk) {
    if (HoldsScriptLock())
        return;
    uintptr_t me = Self();
    if (lk && lk->state.load() == me)  // parked with us: let it go before waiting or ending
        HandOver(lk, me);
    for (;;) {
        long command = r->command.load();
        if (command == RUN_NONE)
            return;
        if (command == RUN_STOP) {
            if (lk)
                DropActive(lk, me);
            TlsSetValue(RequestSlot, nullptr);
            ReleaseRequest(r);
            --LiveThreads;
            ExitThread(0);
        }
        if (lk && lk->closing.load())  // a run whose script is over is not held
            return;
        WaitForSingleObject(r->changed, INFINITE);
    }
}

struct ThreadStart {
    ScriptRunRequest *request;
    LPTHREAD_START_ROUTINE proc;
    void *param;
};

DWORD WINAPI ScriptThreadStart(void *p) {
    ThreadStart start = *static_cast<ThreadStart *>(p);
    delete static_cast<ThreadStart *>(p);
    TlsSetValue(RequestSlot, start.request);
    DWORD result = start.proc(start.param);
    TlsSetValue(RequestSlot, nullptr);
    ReleaseRequest(start.request);
    --LiveThreads;
    return result;
}

// Lua switches hooks off inside a finalizer and inside a script's own debug hook, so
// code that loops there never meets the count hook and never reaches a safe point; and
// a script's own count hook may come only every 2^31 instructions. Once a run is told
// to stop, this thread switches hooks back on and brings every hook's count event to the
// next instruction, again and again (each finalizer and hook switches them off anew),
// until the script thread has ended: the hook then takes the thread to its gate, where
// it ends. (A script's own hook gets one last call: its first API call passes the gate.)
void BreakThread(lua_State *T) {
    T->allowhook = 1;
    if (T->hook == ScriptLineHook)
        ArmThread(T);
    else if (T->hook && (T->hookmask & LUA_MASKCOUNT))
        T->hookcount = 1;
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

// Starts the breaker once for a stopped request whose thread runs.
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

}  // namespace

// ---- The hooks of the Lua build ------------------------------------------------------

namespace {

inline void Enter(lua_State *L) {
    StateLock *lk = LockOf(L);
    if (!lk)
        return;
    uintptr_t me = Self();
    uintptr_t s = lk->state.load(std::memory_order_relaxed);
    if (s == (me | HELD)) {
        ++lk->level;
        return;
    }
    // From level 0: a safe point of the run's script thread.
    if (me == lk->gateThread && lk->request->command.load(std::memory_order_acquire) != RUN_NONE) {
        RunGate(lk->request, lk);
        s = lk->state.load(std::memory_order_relaxed);
    }
    if (s == me && lk->state.compare_exchange_strong(s, me | HELD, std::memory_order_acquire)) {
        lk->level = 1;
        return;
    }
    AcquireSlow(lk, me);
}

void TakeEndLine(StateLock *lk, lua_State *L);

inline void Leave(lua_State *L) {
    StateLock *lk = LockOf(L);
    if (!lk || --lk->level > 0)
        return;
    if (lk->endWatch.load(std::memory_order_relaxed) == L)
        TakeEndLine(lk, L);
    uintptr_t me = Self();
    lk->state.store(me, std::memory_order_release);  // park
    if (lk->waiters.load(std::memory_order_relaxed) != 0)
        HandOver(lk, me);
}

// ---- The GUI thread's wait (EnterStateLockWaiting) -----------------------------------
// The GUI thread answers the messages other threads send while it waits, and a handler
// of one may want the same lock again (an event of a monitor that ends): so a thread
// may wait for one lock in nested frames. Only the outermost wait queues; a nested one
// looks again and again. When the queue grants the lock to the outer wait, the state
// word names this thread while no level is taken yet, and a nested wait takes the lock
// in its stead; the outer wait, when it looks again, finds the lock parked with this
// thread or handed on, and takes it or queues anew.

struct WaitFrame {
    StateLock *lk;
    WaitFrame *outer;
};
thread_local WaitFrame *Waits = nullptr;

bool WaitsFurtherOut(StateLock *lk) {
    for (WaitFrame *f = Waits; f; f = f->outer)
        if (f->lk == lk)
            return true;
    return false;
}

// Takes the lock if it can be had now; the caller holds queueLock.
bool TakeNow(StateLock *lk, uintptr_t me) {
    if (lk->state.load() == (me | HELD) && lk->level == 0)  // granted to a wait of ours
        return true;
    return TakeUnheld(lk, me);
}

// Waits up to 2 ms for a sent message or the grant (null: none), and answers the sent
// messages. A grant is read from the state word; its event only wakes the wait.
void AnswerWhileWaiting(HANDLE granted) {
    DWORD count = granted ? 1 : 0;
    DWORD woke =
        MsgWaitForMultipleObjectsEx(count, granted ? &granted : nullptr, 2, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
    if (woke == WAIT_OBJECT_0 + count) {
        MSG m;  // peeking with nothing to remove delivers the sent messages
        PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

bool AcquireWaiting(lua_State *L, StateLock *lk, uintptr_t me, bool (*wait)(void *), void *ctx) {
    bool nested = WaitsFurtherOut(lk);
    LockWaiter w{me, nested ? nullptr : CreateEventW(nullptr, FALSE, FALSE, nullptr), nullptr, false};
    WaitFrame frame{lk, Waits};
    Waits = &frame;
    bool got = false, gaveUp = false;
    for (;;) {
        EnterCriticalSection(&lk->queueLock);
        got = TakeNow(lk, me);
        if (got)
            Unlink(lk, &w);
        else if (!nested && !w.linked)
            Link(lk, &w);  // first, or again after a nested wait took our grant
        LeaveCriticalSection(&lk->queueLock);
        if (got || gaveUp)
            break;
        ArmHooks(lk);
        AnswerWhileWaiting(w.granted);
        gaveUp = !wait(ctx);  // one more look at the lock before leaving
    }
    Waits = frame.outer;
    if (w.granted)
        CloseHandle(w.granted);
    if (!got)
        return false;
    lk->level = 1;
    if (gaveUp) {  // granted at the last moment: given back
        Leave(L);
        return false;
    }
    return true;
}

}  // namespace

extern "C" void ScriptStateLockEnter(lua_State *L) { Enter(L); }
extern "C" void ScriptStateLockLeave(lua_State *L) { Leave(L); }

extern "C" void ScriptStateLockCreate(lua_State *L) {
    // The collection's own state runs without a lock; a state made while the collection
    // could not be completed gets none either, and is refused (StateLockExists).
    if (CollectingHeldFunctions() || !CollectHeldFunctions()) {
        *static_cast<StateLock **>(lua_getextraspace(L)) = nullptr;
        return;
    }
    StateLock *lk = new (std::nothrow) StateLock;
    if (lk) {
        InitializeCriticalSection(&lk->queueLock);
        InitializeCriticalSection(&lk->hookLock);
        lk->serial = ++NextSerial;
        lk->mainThread = L;
        ++LiveStates;
    }
    *static_cast<StateLock **>(lua_getextraspace(L)) = lk;
}

// Called by lua_close with the lock held by the closing thread and nobody waiting.
extern "C" void ScriptStateLockDelete(lua_State *L) {
    StateLock *lk = LockOf(L);
    if (!lk)
        return;
    if (ScriptRunRequest *r = lk->request) {
        AcquireSRWLockExclusive(&CloseLock);  // the close is over: nobody may look at the state now
        if (r->closingState == lk->mainThread)
            r->closingState = nullptr;
        ReleaseSRWLockExclusive(&CloseLock);
        AcquireSRWLockExclusive(&ArmLock);
        if (r->lock == lk)
            r->lock = nullptr;
        ReleaseSRWLockExclusive(&ArmLock);
        ReleaseRequest(r);
    }
    DeleteCriticalSection(&lk->queueLock);
    DeleteCriticalSection(&lk->hookLock);
    delete lk;
    --LiveStates;
    *static_cast<StateLock **>(lua_getextraspace(L)) = nullptr;
}

// ---- Engine side ------------------------------------------------------------------------

bool StateLockExists(lua_State *L) { return LockOf(L) != nullptr; }

void AttachRunGate(lua_State *L, ScriptRunRequest *request) {
    StateLock *lk = LockOf(L);
    if (!lk || !request)
        return;
    request->refs.fetch_add(1);  // the state keeps its run's request until it is closed
    lk->request = request;
    lk->gateThread = Self();
    AcquireSRWLockExclusive(&ArmLock);
    lk->gateCommand.store(request->command.load());
    request->lock = lk;
    ReleaseSRWLockExclusive(&ArmLock);
}

void ReleaseStateLockPark(lua_State *L) {
    StateLock *lk = LockOf(L);
    uintptr_t me = Self();
    if (lk && lk->state.load() == me)
        HandOver(lk, me);
}

void EnterStateLock(lua_State *L) { ScriptStateLockEnter(L); }

bool EnterStateLockWaiting(lua_State *L, bool (*wait)(void *ctx), void *ctx) {
    StateLock *lk = LockOf(L);
    if (!lk)
        return true;
    uintptr_t me = Self();
    uintptr_t s = lk->state.load();
    if (s == (me | HELD) && lk->level > 0) {
        ++lk->level;
        return true;
    }
    if (s == me && lk->state.compare_exchange_strong(s, me | HELD)) {
        lk->level = 1;
        return true;
    }
    return AcquireWaiting(L, lk, me, wait, ctx);
}
void LeaveStateLock(lua_State *L) { ScriptStateLockLeave(L); }

unsigned StateSerial(lua_State *L) {
    StateLock *lk = L ? LockOf(L) : nullptr;
    return lk ? lk->serial : 0;
}

void MarkStateClosing(lua_State *L) {
    StateLock *lk = LockOf(L);
    if (!lk)
        return;
    lk->closing.store(true);
    if (ScriptRunRequest *r = lk->request) {
        AcquireSRWLockExclusive(&CloseLock);
        r->closingState = lk->mainThread;
        ReleaseSRWLockExclusive(&CloseLock);
    }
}

lua_State *TakeClosingState(ScriptRunRequest *request) {
    if (!request)
        return nullptr;
    AcquireSRWLockExclusive(&CloseLock);
    lua_State *L = request->closingState;
    request->closingState = nullptr;
    ReleaseSRWLockExclusive(&CloseLock);
    return L;
}

void SetStateExit(lua_State *L, double code) {
    StateLock *lk = LockOf(L);
    if (!lk || lk->exiting.load())
        return;
    lk->exitCode = code;
    lk->exiting.store(true);
    ArmHooks(lk);  // code that runs on another thread unwinds at its next instruction
}

bool StateExiting(lua_State *L, double *code) {
    StateLock *lk = LockOf(L);
    if (!lk || !lk->exiting.load(std::memory_order_acquire))
        return false;
    if (code)
        *code = lk->exitCode;
    return true;
}

long LiveScriptStates() { return LiveStates.load(); }
long LiveScriptRunRequests() { return LiveRequests.load(); }
long LiveScriptThreads() { return LiveThreads.load(); }

bool WaitForScriptThreads(DWORD timeoutMs) {
    ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (LiveThreads.load() > 0) {
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(5);
    }
    return true;
}

// ---- Requests ---------------------------------------------------------------------------

ScriptRunRequest *CreateScriptRunRequest() { return new ScriptRunRequest; }

void ReleaseScriptRunRequest(ScriptRunRequest *request) {
    if (request)
        ReleaseRequest(request);
}

HANDLE StartScriptThread(ScriptRunRequest *request, LPTHREAD_START_ROUTINE proc, void *param) {
    auto *start = new ThreadStart{request, proc, param};
    request->refs.fetch_add(1);
    ++LiveThreads;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, ScriptThreadStart, start, CREATE_SUSPENDED, &id);
    if (!thread) {
        delete start;
        ReleaseRequest(request);
        --LiveThreads;
        return nullptr;
    }
    request->threadId = id;
    ResumeThread(thread);
    return thread;
}

void SetScriptRunRequest(ScriptRunRequest *request, ScriptRunCommand command) {
    request->command.store(command);
    SetEvent(request->changed);
    AcquireSRWLockShared(&ArmLock);
    if (StateLock *lk = request->lock) {
        lk->gateCommand.store(command);
        if (command != RUN_NONE)
            ArmHooks(lk);
    }
    ReleaseSRWLockShared(&ArmLock);
    if (command == RUN_STOP)
        StartStopBreaker(request);
}

ScriptRunCommand GetScriptRunRequest(const ScriptRunRequest *request) {
    return static_cast<ScriptRunCommand>(request->command.load());
}

DWORD ScriptRunThreadId(const ScriptRunRequest *request) { return request->threadId; }

ScriptRunRequest *CurrentScriptRunRequest() { return static_cast<ScriptRunRequest *>(TlsGetValue(RequestSlot)); }

void PassRunGate() {
    ScriptRunRequest *r = CurrentScriptRunRequest();
    if (!r || r->command.load() == RUN_NONE)
        return;
    StateLock *lk = r->lock;
    if (lk && lk->state.load() == (Self() | HELD))  // inside the interpreter: not a safe point
        return;
    RunGate(r, lk);
}

// The script text of the calling thread's run, kept with its request (see RunScript).
std::string *RunTextStorage() {
    ScriptRunRequest *r = CurrentScriptRunRequest();
    return r ? &r->text : nullptr;
}

// ---- The API functions that stock Lua runs without the lock ---------------------------
// Compiled under a second name inside Lua's build (see lua_user.h); their public names
// hold the lock around the stock function.

namespace {
struct LeaveOnReturn {  // leaves the lock once the stock function has returned
    lua_State *L;
    ~LeaveOnReturn() { Leave(L); }
};
}  // namespace

#undef lua_absindex
#undef lua_gettop
#undef lua_type
#undef lua_iscfunction
#undef lua_isinteger
#undef lua_isnumber
#undef lua_isstring
#undef lua_isuserdata
#undef lua_rawequal
#undef lua_stringtonumber
#undef lua_tonumberx
#undef lua_tointegerx
#undef lua_tolstring
#undef lua_toboolean
#undef lua_rawlen
#undef lua_tocfunction
#undef lua_touserdata
#undef lua_tothread
#undef lua_topointer
#undef lua_upvalueid
#undef lua_upvaluejoin
#undef lua_checkstack
#undef lua_getglobal
#undef lua_setglobal
#undef lua_settop
#undef lua_status
#undef lua_sethook

// Each wrapper: the stock function under its second name, called with the lock held.
#define LOCKED(result, name, params, args) \
    result name##_unlocked params;         \
    result name params {                   \
        Enter(L);                          \
        LeaveOnReturn leave{L};            \
        return name##_unlocked args;       \
    }

extern "C" {
LOCKED(int, lua_absindex, (lua_State * L, int idx), (L, idx))
LOCKED(int, lua_gettop, (lua_State * L), (L))
LOCKED(int, lua_type, (lua_State * L, int idx), (L, idx))
LOCKED(int, lua_iscfunction, (lua_State * L, int idx), (L, idx))
LOCKED(int, lua_isinteger, (lua_State * L, int idx), (L, idx))
LOCKED(int, lua_isnumber, (lua_State * L, int idx), (L, idx))
LOCKED(int, lua_isstring, (lua_State * L, int idx), (L, idx))
LOCKED(int, lua_isuserdata, (lua_State * L, int idx), (L, idx))
LOCKED(int, lua_rawequal, (lua_State * L, int idx1, int idx2), (L, idx1, idx2))
LOCKED(size_t, lua_stringtonumber, (lua_State * L, const char *s), (L, s))
LOCKED(lua_Number, lua_tonumberx, (lua_State * L, int idx, int *isnum), (L, idx, isnum))
LOCKED(lua_Integer, lua_tointegerx, (lua_State * L, int idx, int *isnum), (L, idx, isnum))
LOCKED(const char *, lua_tolstring, (lua_State * L, int idx, size_t *len), (L, idx, len))
LOCKED(int, lua_toboolean, (lua_State * L, int idx), (L, idx))
LOCKED(size_t, lua_rawlen, (lua_State * L, int idx), (L, idx))
LOCKED(lua_CFunction, lua_tocfunction, (lua_State * L, int idx), (L, idx))
LOCKED(void *, lua_touserdata, (lua_State * L, int idx), (L, idx))
LOCKED(lua_State *, lua_tothread, (lua_State * L, int idx), (L, idx))
LOCKED(const void *, lua_topointer, (lua_State * L, int idx), (L, idx))
LOCKED(void *, lua_upvalueid, (lua_State * L, int fidx, int n), (L, fidx, n))
LOCKED(void, lua_upvaluejoin, (lua_State * L, int fidx1, int n1, int fidx2, int n2), (L, fidx1, n1, fidx2, n2))
// These read L->ci, L->top or the global state before their own lock: error() calls
// lua_settop holding no level of the lock while a callback may have its frame on the stack.
LOCKED(int, lua_checkstack, (lua_State * L, int n), (L, n))
LOCKED(int, lua_getglobal, (lua_State * L, const char *name), (L, name))
LOCKED(void, lua_setglobal, (lua_State * L, const char *name), (L, name))
LOCKED(void, lua_settop, (lua_State * L, int idx), (L, idx))
LOCKED(int, lua_status, (lua_State * L), (L))
}

// A script may call debug.sethook. In a state where the engine has installed its hook,
// every hook of a script keeps the count event: it is what lets the run gate pause or
// stop a loop that calls nothing. Removing the hook puts the engine's back.
extern "C" void lua_sethook_unlocked(lua_State *L, lua_Hook func, int mask, int count);
extern "C" void lua_sethook(lua_State *L, lua_Hook func, int mask, int count) {
    Enter(L);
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
    uintptr_t me = Self();
    Enter(L);  // a safe point: a stop may end the thread here, with nothing listed yet
    EnterCriticalSection(&lk->hookLock);
    bool listed = lk->activeCount < ActiveMax;
    if (listed)
        lk->active[lk->activeCount++] = {L, me};
    if (L->hook == ScriptLineHook)  // unlisted (nested too deep): the count event all along
        SetOwnHook(L, EngineMask(lk) | (listed ? 0 : LUA_MASKCOUNT), RunGateInstructionCount);
    LeaveCriticalSection(&lk->hookLock);
    Leave(L);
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

// ---- Hooks and lines, engine side -------------------------------------------------------

void RefreshStateHook(lua_State *L) {
    StateLock *lk = LockOf(L);
    if (!lk)
        return;
    Enter(L);  // a safe point of the script thread, as the lock after the hook is
    EnterCriticalSection(&lk->hookLock);
    if (L->hook == ScriptLineHook) {
        int mask = EngineMask(lk);
        if (L->hookmask != mask || L->basehookcount != RunGateInstructionCount)
            SetOwnHook(L, mask, RunGateInstructionCount);
    }
    LeaveCriticalSection(&lk->hookLock);
    Leave(L);
}

extern "C" void (*const VtEngineHook)(lua_State *, lua_Debug *) = ScriptLineHook;

StateLockGiven::StateLockGiven(lua_State *L) : L_(L) {
    VtLevels saved = VtRelease(L, nullptr);
    level_ = saved.level;
    holdBase_ = saved.holdBase;
}

StateLockGiven::~StateLockGiven() { VtRetake(L_, VtLevels{level_, holdBase_}); }

void ArmStateHooks(lua_State *L) {
    if (StateLock *lk = L ? LockOf(L) : nullptr)
        ArmHooks(lk);
}

void SetBreakpointsPresent(bool present) { BreakpointsPresent.store(present); }

void StartMainLineEvents(lua_State *L) {
    StateLock *lk = LockOf(L);
    if (!lk)
        return;
    Enter(L);
    lk->mainStarted.store(true);
    EnterCriticalSection(&lk->hookLock);
    if (L->hook == ScriptLineHook)
        SetOwnHook(L, EngineMask(lk), RunGateInstructionCount);
    LeaveCriticalSection(&lk->hookLock);
    Leave(L);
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
    if (L->hook == ScriptLineHook && (L->hookmask != mask || L->basehookcount != RunGateInstructionCount))
        SetOwnHook(L, mask, RunGateInstructionCount);
    LeaveCriticalSection(&lk->hookLock);
}

namespace {

// The line of the innermost Lua function on T, 0 when there is none.
int InnermostLine(lua_State *T) {
    for (CallInfo *ci = T->ci; ci && ci != &T->base_ci; ci = ci->previous) {
        if (!isLua(ci))
            continue;
        Proto *p = clLvalue(ci->func)->p;
        int pc = pcRel(ci->u.l.savedpc, p);
        return pc >= 0 && pc < p->sizecode && p->lineinfo ? p->lineinfo[pc] : 0;
    }
    return 0;
}

// At the main thread's last leave of the lock after _main returned: the line of the
// instruction _main returned by, read from its call record (kept in the main thread's
// list of records; one freed meanwhile is unlinked, and a record that is no longer
// _main's points outside its code).
void TakeEndLine(StateLock *lk, lua_State *L) {
    if (Self() != lk->gateThread || L->ci != &L->base_ci)
        return;
    lk->endWatch.store(nullptr);
    CallInfo *ci = L->base_ci.next;
    const Proto *p = static_cast<const Proto *>(lk->mainProto);
    if (!ci || !p || !(ci->callstatus & CIST_LUA) || !p->lineinfo)
        return;
    ptrdiff_t pc = ci->u.l.savedpc - p->code - 1;
    if (pc >= 0 && pc < p->sizecode)
        CurrentScriptLine = p->lineinfo[pc];
}

}  // namespace

void WatchMainEnd(lua_State *L, int funcIndex) {
    StateLock *lk = LockOf(L);
    if (!lk || lua_type(L, funcIndex) != LUA_TFUNCTION || lua_iscfunction(L, funcIndex))
        return;
    const auto *closure = static_cast<const LClosure *>(lua_topointer(L, funcIndex));
    lk->mainProto = closure->p;
    lk->endCallSlot = reinterpret_cast<void *volatile *>(&L->ci);
    lk->endBaseCall = &L->base_ci;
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
    return InnermostLine(T ? T : lk->mainThread);
}
