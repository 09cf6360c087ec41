// The record of a state lock and of a run's request, and what the files of the lock
// (state_lock.h lists them) share among themselves. Nothing else includes this.
#pragma once
#include <windows.h>

#include <atomic>
#include <string>

#include <cstddef>

#include "engine/run_gate.h"

extern "C" {
#include "lua_user.h"  // first, as in the Lua build: its lock hooks replace Lua's defaults
#include "lua.h"
}

// State word: 0 free, T parked with thread T, T|TAKEN taken by T (T: VtSelf()).
constexpr uintptr_t TAKEN = VT_TAKEN;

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
    void *volatile *endCallSlot = nullptr;       // where endWatch keeps its current call record
    void *endBaseCall = nullptr;                 // endWatch's base call record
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
    // The hooks (state_hooks.cpp). hookLock guards every write of the engine to the hook
    // fields of the state's Lua threads and the list of threads being run.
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

inline StateLock *LockOf(lua_State *L) { return *static_cast<StateLock **>(lua_getextraspace(L)); }
inline VtStateLockHead *HeadOf(StateLock *lk) { return reinterpret_cast<VtStateLockHead *>(lk); }

struct ScriptRunRequest {
    std::atomic<long> command{RUN_NONE};
    std::atomic<long> refs{1};
    HANDLE changed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    DWORD threadId = 0;
    std::string text;                   // the run's script text (RunScript)
    StateLock *lock = nullptr;          // lock of the state the thread's run created; script thread only
    lua_State *closingState = nullptr;  // the run's state while its close is under way (CloseLock)
    std::atomic<bool> breakerStarted{false};
    ScriptRunRequest();
    ~ScriptRunRequest();
};

// Leaves a level of the lock when it goes (the wrappers of the API hold one around the
// stock function).
struct LeaveOnReturn {
    lua_State *L;
    ~LeaveOnReturn() { VtUnlock(L); }
};

// ---- state_lock.cpp ---------------------------------------------------------------------
// Gives a lock parked with 'me' to the first queued thread, or frees it.
void HandOver(StateLock *lk, uintptr_t me);

// ---- run_gate.cpp -----------------------------------------------------------------------
// Guards ScriptRunRequest::lock against the state's deletion, for arming from other threads.
extern SRWLOCK ArmLock;
// Guards ScriptRunRequest::closingState, so that a state whose close is under way is
// never freed while another thread looks at it.
extern SRWLOCK CloseLock;
// The gate proper: the caller is the request's script thread at level 0 of lk (or has
// no state lock at all), and the request is not none.
void RunGate(ScriptRunRequest *r, StateLock *lk);
void ReleaseRequest(ScriptRunRequest *r);

// ---- state_hooks.cpp --------------------------------------------------------------------
// Whether the running code is wanted at its next count event (and at its next poll point,
// held_polls.cpp): a thread waits for the lock, a pause or stop is asked, a call of the
// GUI thread is under way, or the state exits.
bool CountWanted(StateLock *lk);
// The mask the state wants on its threads now.
int EngineMask(StateLock *lk);
// Stock lua_sethook for the engine's hook, except that an empty mask keeps the hook in
// place (new coroutines copy it, and arming looks for it). The caller holds the state
// lock (or T runs nowhere) and hookLock.
void SetOwnHook(lua_State *T, int mask, int count);
// Any thread: the count event at the next instruction of every Lua thread being run.
void ArmHooks(StateLock *lk);
// A thread that ends at its gate leaves the list of threads being run.
void DropActive(StateLock *lk, uintptr_t owner);
// Once a run is stopped: hooks back on, until its script thread has ended.
void StartStopBreaker(ScriptRunRequest *r);
// At the main thread's last leave of the lock while _main's end is watched.
void TakeEndLine(StateLock *lk, lua_State *L);
