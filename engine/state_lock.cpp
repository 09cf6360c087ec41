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
#include "engine/state_lock.h"

#include "engine/run_gate.h"
#include "engine/runner.h"
#include "engine/shared.h"

#include <atomic>
#include <string>

extern "C" {
#include "lstate.h"
#include "lua.h"
#include "lua_user.h"
}

namespace {

constexpr uintptr_t HELD = 1;

struct LockWaiter {
    uintptr_t self;
    HANDLE granted;
    LockWaiter *next;
};

struct StateLock {
    std::atomic<uintptr_t> state{0};
    int level = 0;  // written by the owner only
    std::atomic<long> waiters{0};
    CRITICAL_SECTION queueLock;  // guards the queue and every transfer away from a parked owner
    LockWaiter *head = nullptr, *tail = nullptr;
    uintptr_t gateThread = 0;  // the run's script thread; 0: no gate
    ScriptRunRequest *request = nullptr;
    int engineHookMask = 0;  // mask the engine last installed with ScriptLineHook; 0: none yet
    unsigned serial = 0;
    lua_State *mainThread = nullptr;
    std::atomic<bool> closing{false};  // the run's script is over; the state is being closed
    std::atomic<bool> exiting{false};  // os.exit was called
    double exitCode = 0;
};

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
    std::string text;           // the run's script text (RunScript)
    StateLock *lock = nullptr;  // lock of the state the thread's run created; script thread only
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

// Gives a lock parked with 'me' to the first queued thread, or frees it.
void HandOver(StateLock *lk, uintptr_t me) {
    EnterCriticalSection(&lk->queueLock);
    uintptr_t expected = me;
    if (lk->state.compare_exchange_strong(expected, 0)) {
        if (LockWaiter *w = lk->head) {
            lk->head = w->next;
            if (!lk->head)
                lk->tail = nullptr;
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

void AcquireSlow(StateLock *lk, uintptr_t me) {
    EnterCriticalSection(&lk->queueLock);
    lk->waiters.fetch_add(1);
    if (TakeUnheld(lk, me)) {
        lk->waiters.fetch_sub(1);
        LeaveCriticalSection(&lk->queueLock);
        lk->level = 1;
        return;
    }
    LockWaiter w{me, CreateEventW(nullptr, FALSE, FALSE, nullptr), nullptr};
    if (lk->tail)
        lk->tail->next = &w;
    else
        lk->head = &w;
    lk->tail = &w;
    LeaveCriticalSection(&lk->queueLock);
    // The owner parks with a plain store and looks at the waiters without a fence, so
    // it can miss a waiter that queued at that very moment; the waiter then finds the
    // lock parked at its next look and takes it over.
    while (WaitForSingleObject(w.granted, 2) == WAIT_TIMEOUT) {
        EnterCriticalSection(&lk->queueLock);
        bool taken = lk->state.load() != (me | HELD) && TakeUnheld(lk, me);
        if (taken) {
            LockWaiter **link = &lk->head, *previous = nullptr;
            while (*link != &w) {
                previous = *link;
                link = &(*link)->next;
            }
            *link = w.next;
            if (lk->tail == &w)
                lk->tail = previous;
            lk->waiters.fetch_sub(1);
        }
        LeaveCriticalSection(&lk->queueLock);
        if (taken)
            break;
    }
    CloseHandle(w.granted);
    lk->level = 1;
}

bool HoldsScriptLock() {
    return reinterpret_cast<DWORD_PTR>(ScriptLock.OwningThread) == GetCurrentThreadId();
}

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

// A finalizer runs with the debug hook switched off (the collector's rule), so one that
// loops in plain Lua code never reaches a safe point. While a stopped run's state is
// being closed, this thread switches the hook back on, again and again (each finalizer
// switches it off anew), until the script thread has ended or the close is over: the
// count hook then brings the thread to its gate, where it ends.
DWORD WINAPI BreakClosingState(void *p) {
    auto *r = static_cast<ScriptRunRequest *>(p);
    HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, r->threadId);
    for (;;) {
        AcquireSRWLockExclusive(&CloseLock);
        lua_State *L = r->closingState;
        if (L)
            L->allowhook = 1;
        ReleaseSRWLockExclusive(&CloseLock);
        if (!L || !thread || WaitForSingleObject(thread, 2) != WAIT_TIMEOUT)
            break;
    }
    if (thread)
        CloseHandle(thread);
    ReleaseRequest(r);
    return 0;
}

// Starts the breaker once for a stopped request whose state is being closed.
void BreakCloseOfStoppedRun(ScriptRunRequest *r) {
    if (r->command.load() != RUN_STOP)
        return;
    AcquireSRWLockShared(&CloseLock);
    bool closing = r->closingState != nullptr;
    ReleaseSRWLockShared(&CloseLock);
    if (!closing || r->breakerStarted.exchange(true))
        return;
    r->refs.fetch_add(1);
    HANDLE breaker = CreateThread(nullptr, 0, BreakClosingState, r, 0, nullptr);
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

inline void Leave(lua_State *L) {
    StateLock *lk = LockOf(L);
    if (!lk || --lk->level > 0)
        return;
    uintptr_t me = Self();
    lk->state.store(me, std::memory_order_release);  // park
    if (lk->waiters.load(std::memory_order_relaxed) != 0)
        HandOver(lk, me);
}

}  // namespace

extern "C" void ScriptStateLockEnter(lua_State *L) { Enter(L); }
extern "C" void ScriptStateLockLeave(lua_State *L) { Leave(L); }

extern "C" void ScriptStateLockCreate(lua_State *L) {
    StateLock *lk = new (std::nothrow) StateLock;
    if (lk) {
        InitializeCriticalSection(&lk->queueLock);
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
        if (r->lock == lk)
            r->lock = nullptr;
        ReleaseRequest(r);
    }
    DeleteCriticalSection(&lk->queueLock);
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
    request->lock = lk;
}

void ReleaseStateLockPark(lua_State *L) {
    StateLock *lk = LockOf(L);
    uintptr_t me = Self();
    if (lk && lk->state.load() == me)
        HandOver(lk, me);
}

void EnterStateLock(lua_State *L) { ScriptStateLockEnter(L); }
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
        BreakCloseOfStoppedRun(r);  // a stop that came just before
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
    if (command == RUN_STOP)
        BreakCloseOfStoppedRun(request);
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
struct Held {  // leaves the lock once the stock function has returned
    lua_State *L;
    ~Held() { Leave(L); }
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
#undef lua_sethook

// Each wrapper: the stock function under its second name, called with the lock held.
#define LOCKED(result, name, params, args) \
    result name##_unlocked params;         \
    result name params {                   \
        Enter(L);                          \
        Held held{L};                      \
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
}

// A script may call debug.sethook. In a state where the engine has installed its hook,
// every hook keeps the count event: it is what lets the run gate pause or stop a loop
// that calls nothing, and what makes the interpreter reload its stack pointer after a
// callback of the GUI thread moved the stack. Removing the hook puts the engine's back.
extern "C" void lua_sethook_unlocked(lua_State *L, lua_Hook func, int mask, int count);
extern "C" void lua_sethook(lua_State *L, lua_Hook func, int mask, int count) {
    Enter(L);
    Held held{L};
    if (StateLock *lk = LockOf(L)) {
        if (func == ScriptLineHook) {
            lk->engineHookMask = mask;
        } else if (lk->engineHookMask) {
            if (!func || !mask) {
                func = ScriptLineHook;
                mask = lk->engineHookMask;
                count = RunGateInstructionCount;
            } else if (!(mask & LUA_MASKCOUNT) || count <= 0) {
                mask |= LUA_MASKCOUNT;
                count = RunGateInstructionCount;
            }
        }
    }
    lua_sethook_unlocked(L, func, mask, count);
}
