// Requests, the run gate and script threads: how a run's script thread is paused and
// ended, and how a run's end is marked (its state closing, os.exit).
#include "engine/run_gate.h"

#include "engine/script_locks.h"
#include "engine/state_lock.h"
#include "engine/state_lock_parts.h"

SRWLOCK ArmLock = SRWLOCK_INIT;
SRWLOCK CloseLock = SRWLOCK_INIT;

namespace {

std::atomic<long> LiveRequests{0}, LiveThreads{0};

DWORD RequestSlot = TlsAlloc();

bool HoldsScriptLock() { return reinterpret_cast<DWORD_PTR>(ScriptLock.OwningThread) == GetCurrentThreadId(); }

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

}  // namespace

ScriptRunRequest::ScriptRunRequest() { ++LiveRequests; }

ScriptRunRequest::~ScriptRunRequest() {
    CloseHandle(changed);
    --LiveRequests;
}

void ReleaseRequest(ScriptRunRequest *r) {
    if (r->refs.fetch_sub(1) == 1)
        delete r;
}

void RunGate(ScriptRunRequest *r, StateLock *lk) {
    if (HoldsScriptLock())
        return;
    uintptr_t me = VtSelf();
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
        if (lk && lk->closing.load())  // a run whose script is over does not pause
            return;
        WaitForSingleObject(r->changed, INFINITE);
    }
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
    // The lock's fast path (VtTryLock) reads the copy in the lock, the gate the request:
    // the copy is written first, so that a script thread that has seen the request (a
    // library wait that ends on Stop) cannot take the lock past its gate. ArmLock, held
    // across both, keeps AttachRunGate from copying between them.
    AcquireSRWLockShared(&ArmLock);
    StateLock *lk = request->lock;
    if (lk)
        lk->gateCommand.store(command);
    request->command.store(command);
    SetEvent(request->changed);
    if (lk && command != RUN_NONE)
        ArmHooks(lk);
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
    if (lk && lk->state.load() == (VtSelf() | TAKEN))  // inside the interpreter: not a safe point
        return;
    RunGate(r, lk);
}

// ---- The gate of a state ----------------------------------------------------------------

void AttachRunGate(lua_State *L, ScriptRunRequest *request) {
    StateLock *lk = LockOf(L);
    if (!lk || !request)
        return;
    request->refs.fetch_add(1);  // the state keeps its run's request until it is closed
    lk->request = request;
    lk->gateThread = VtSelf();
    AcquireSRWLockExclusive(&ArmLock);
    lk->gateCommand.store(request->command.load());
    request->lock = lk;
    ReleaseSRWLockExclusive(&ArmLock);
}

// The script text of the calling thread's run, kept with its request (see RunScript).
std::string *RunTextStorage() {
    ScriptRunRequest *r = CurrentScriptRunRequest();
    return r ? &r->text : nullptr;
}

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

// ---- The end of a run -------------------------------------------------------------------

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

bool StateClosing(lua_State *L) {
    StateLock *lk = LockOf(L);
    return lk && lk->closing.load();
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
