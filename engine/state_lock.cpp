// The state lock: taking it, parking it, handing it over, and the GUI thread's wait.
//
// The lock is recursive and keeps its owner: when the owner leaves the last level and
// nobody waits, the lock stays "parked" with it, and the owner takes it back with one
// compare-and-swap, no wait and no system call (VtTryLock, lua_user.h: the one fast path,
// inline in the Lua build and here alike). A thread that wants the lock takes a parked
// lock over at once; when the lock is taken it queues, and the owner hands the lock to
// the first queued thread as soon as it leaves its last level. So the GUI thread gets
// the lock at the script thread's next hook call, native call or collection check point,
// and the script thread cannot take it back in between.
#include "engine/state_lock.h"

#include "engine/held_calls.h"
#include "engine/state_lock_parts.h"

#include <new>

namespace {

std::atomic<unsigned> NextSerial{0};
std::atomic<long> LiveStates{0};

// Takes a free or parked lock; false when it is taken. The caller holds queueLock.
bool TakeFreeOrParked(StateLock *lk, uintptr_t me) {
    for (;;) {
        uintptr_t s = lk->state.load();
        if (s & TAKEN)
            return false;
        if (lk->state.compare_exchange_strong(s, me | TAKEN))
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
    if (TakeFreeOrParked(lk, me)) {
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
        bool taken = lk->state.load() != (me | TAKEN) && TakeFreeOrParked(lk, me);
        if (taken)
            Unlink(lk, &w);
        LeaveCriticalSection(&lk->queueLock);
        if (taken)
            break;
    }
    CloseHandle(w.granted);
    lk->level = 1;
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
    if (lk->state.load() == (me | TAKEN) && lk->level == 0)  // granted to a wait of ours
        return true;
    return TakeFreeOrParked(lk, me);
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
        if (got || gaveUp)
            Unlink(lk, &w);  // a wait that ends leaves nothing of its frame in the queue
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
        VtUnlock(L);
        return false;
    }
    return true;
}

}  // namespace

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
            lk->state.store(w->self | TAKEN);
            SetEvent(w->granted);
        }
    }
    LeaveCriticalSection(&lk->queueLock);
}

// ---- The hooks of the Lua build ------------------------------------------------------

// VtLock's slow path: the caller neither has the lock nor could take it back parked.
extern "C" void ScriptStateLockEnter(lua_State *L) {
    StateLock *lk = LockOf(L);
    if (!lk)
        return;
    uintptr_t me = VtSelf();
    // From level 0: a safe point of the run's script thread.
    if (me == lk->gateThread && lk->request->command.load(std::memory_order_acquire) != RUN_NONE)
        RunGate(lk->request, lk);
    uintptr_t parked = me;
    if (lk->state.compare_exchange_strong(parked, me | TAKEN, std::memory_order_acquire)) {
        lk->level = 1;
        return;
    }
    AcquireSlow(lk, me);
}

// VtUnlock's slow path: the caller leaves its last level while someone waits or _main's
// end line may be due.
extern "C" void ScriptStateLockLeave(lua_State *L) {
    StateLock *lk = LockOf(L);
    if (!lk)
        return;
    lk->level = 0;
    if (lk->endWatch.load(std::memory_order_relaxed) == L)
        TakeEndLine(lk, L);
    uintptr_t me = VtSelf();
    lk->state.store(me, std::memory_order_release);  // park
    if (lk->waiters.load(std::memory_order_relaxed) != 0)
        HandOver(lk, me);
}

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

// Called by lua_close with the lock taken by the closing thread and nobody waiting, and
// by DiscardScriptLuaState for a state no thread runs any more.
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

void ReleaseStateLockPark(lua_State *L) {
    StateLock *lk = LockOf(L);
    uintptr_t me = VtSelf();
    if (lk && lk->state.load() == me)
        HandOver(lk, me);
}

void EnterStateLock(lua_State *L) { VtLock(L); }
void LeaveStateLock(lua_State *L) { VtUnlock(L); }

bool EnterStateLockWaiting(lua_State *L, bool (*wait)(void *ctx), void *ctx) {
    StateLock *lk = LockOf(L);
    if (!lk)
        return true;
    uintptr_t me = VtSelf();
    return VtTryLock(HeadOf(lk), me) || AcquireWaiting(L, lk, me, wait, ctx);
}

unsigned StateSerial(lua_State *L) {
    StateLock *lk = L ? LockOf(L) : nullptr;
    return lk ? lk->serial : 0;
}

long LiveScriptStates() { return LiveStates.load(); }

StateLockGiven::StateLockGiven(lua_State *L) : L_(L) {
    VtLevels saved = VtRelease(L, nullptr);
    level_ = saved.level;
    holdBase_ = saved.holdBase;
}

StateLockGiven::~StateLockGiven() { VtRetake(L_, VtLevels{level_, holdBase_}); }
