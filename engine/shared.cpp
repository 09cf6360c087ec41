// Storage of the process-wide state declared in shared.h.
#include "engine/shared.h"

#include "engine/state_lock.h"

#include <climits>
#include <cstring>
#include <new>
#include <unordered_map>
#include <unordered_set>

HWND MainWindow = nullptr;
CRITICAL_SECTION ScriptLock;
CRITICAL_SECTION WorkerThreadLocks[10];
lua_State *volatile ScriptState = nullptr;
volatile int EventCallbackTable[EventCodeCount];
volatile bool MonitorRunFlags[9];
HANDLE MonitorThreadHandles[9];
HANDLE MonitorExitEvents[9];
HANDLE MonitorStartedEvents[9];
volatile LONG CurrentScriptLine = 0;
std::vector<int> BreakpointLines;
CRITICAL_SECTION BreakpointLinesLock;
volatile LONG UserFlagState = 0;
AppSlot AppSlots[4];
CRITICAL_SECTION AppSlotsLock;
volatile BYTE ViewSplitRowPercent = 50;
volatile BYTE ViewSplitColumnPercent = 50;
HANDLE FillOpenDlgThreadHandle = nullptr;
CRITICAL_SECTION FillOpenDlgLock;
volatile bool EnumControlErrorShown = false;
void (*EndFillOpenDlgThreadHook)() = nullptr;
void (*HoldFillOpenDlgThreadHook)() = nullptr;
void (*ReleaseFillOpenDlgThreadHook)() = nullptr;
void (*CancelSyncCallBackTimerHook)() = nullptr;
volatile LONG WorkerRunSerial = 0;

void AdvanceWorkerRunSerial() { InterlockedIncrement(&WorkerRunSerial); }

void SetAllMonitorEvents() {
    for (HANDLE event : MonitorExitEvents)
        if (event)
            SetEvent(event);
    for (HANDLE event : MonitorStartedEvents)
        if (event)
            SetEvent(event);
}

bool FillOpenDlgThreadRuns() {
    EnterCriticalSection(&FillOpenDlgLock);
    bool runs = FillOpenDlgThreadHandle != nullptr;
    LeaveCriticalSection(&FillOpenDlgLock);
    return runs;
}

void StopRunWorkers(int monitorFlags) {
    AdvanceWorkerRunSerial();  // first: a start that races with this sees it at its commit
    ClearEventCallbackTable();
    if (FillOpenDlgThreadRuns() && EndFillOpenDlgThreadHook)
        EndFillOpenDlgThreadHook();
    if (CancelSyncCallBackTimerHook)
        CancelSyncCallBackTimerHook();
    for (int i = 0; i < monitorFlags && i < 9; ++i)
        MonitorRunFlags[i] = false;
}

// The serial beside each reference, and the reference it was written with; they change
// together under SlotLock, so a reader never pairs one state's reference with another
// state's serial. A slot whose reference differs from the one written with its serial
// was written directly (not through SetEventCallback): its state is not known, and it
// is taken as the reader's.
static unsigned EventCallbackSerial[EventCodeCount];
static int EventCallbackWritten[EventCodeCount];
static SRWLOCK SlotLock = SRWLOCK_INIT;

void ClearEventCallbackTable() {
    AcquireSRWLockExclusive(&SlotLock);
    for (int code = 0; code < EventCodeCount; ++code) {
        EventCallbackTable[code] = -1;
        EventCallbackWritten[code] = INT_MIN;  // no reference: a direct write after this is one
    }
    ReleaseSRWLockExclusive(&SlotLock);
}

void SetEventCallback(lua_State *L, unsigned code, int ref) {
    if (code >= EventCodeCount)
        return;
    AcquireSRWLockExclusive(&SlotLock);
    EventCallbackSerial[code] = StateSerial(L);
    EventCallbackWritten[code] = ref;
    EventCallbackTable[code] = ref;
    ReleaseSRWLockExclusive(&SlotLock);
}

int EventCallbackOf(lua_State *L, unsigned code) {
    if (code >= EventCodeCount)
        return -1;
    AcquireSRWLockShared(&SlotLock);
    int ref = EventCallbackTable[code];
    bool ours = ref != -1 && (ref != EventCallbackWritten[code] || EventCallbackSerial[code] == StateSerial(L));
    ReleaseSRWLockShared(&SlotLock);
    return ours ? ref : -1;
}

// Locks and events that live for the whole program. The critical sections that guard
// plain data (breakpoints, slots, the filler handle) are created here as well, so that
// they exist before any thread can touch that data.
void CreateScriptLocks() {
    InitializeCriticalSection(&ScriptLock);
    for (auto &cs : WorkerThreadLocks)
        InitializeCriticalSection(&cs);
    InitializeCriticalSection(&BreakpointLinesLock);
    InitializeCriticalSection(&AppSlotsLock);
    InitializeCriticalSection(&FillOpenDlgLock);
    for (int i = 0; i < 9; ++i) {
        MonitorExitEvents[i] = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        MonitorStartedEvents[i] = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    }
}

void DeleteScriptLocks() {
    for (int i = 0; i < 9; ++i) {
        CloseHandle(MonitorExitEvents[i]);
        CloseHandle(MonitorStartedEvents[i]);
        MonitorExitEvents[i] = MonitorStartedEvents[i] = nullptr;
    }
    DeleteCriticalSection(&FillOpenDlgLock);
    DeleteCriticalSection(&AppSlotsLock);
    DeleteCriticalSection(&BreakpointLinesLock);
    for (auto &cs : WorkerThreadLocks)
        DeleteCriticalSection(&cs);
    DeleteCriticalSection(&ScriptLock);
}

// ---- Texts that main-window messages carry ---------------------------------------------
// Counts per address: two threads may send the same text at once.

namespace {
SRWLOCK TextRegistryLock = SRWLOCK_INIT;
std::unordered_map<const void *, int> &SentTexts() {
    static auto *texts = new std::unordered_map<const void *, int>;
    return *texts;
}
std::unordered_set<const void *> &PostedTexts() {
    static auto *texts = new std::unordered_set<const void *>;
    return *texts;
}
volatile LONG LivePosted = 0;
std::unordered_map<const void *, int> &DispatchedTexts() {
    static auto *texts = new std::unordered_map<const void *, int>;
    return *texts;
}
}  // namespace

void RegisterSentText(const char *text) {
    if (!text)
        return;
    AcquireSRWLockExclusive(&TextRegistryLock);
    ++SentTexts()[text];
    ReleaseSRWLockExclusive(&TextRegistryLock);
}

void UnregisterSentText(const char *text) {
    if (!text)
        return;
    AcquireSRWLockExclusive(&TextRegistryLock);
    auto it = SentTexts().find(text);
    if (it != SentTexts().end() && --it->second == 0)
        SentTexts().erase(it);
    ReleaseSRWLockExclusive(&TextRegistryLock);
}

bool IsSentText(WPARAM text) {
    AcquireSRWLockShared(&TextRegistryLock);
    bool known = text && SentTexts().count(reinterpret_cast<const void *>(text)) != 0;
    ReleaseSRWLockShared(&TextRegistryLock);
    return known;
}

LRESULT SendTextMessage(HWND target, UINT message, const char *text, LPARAM lParam) {
    RegisterSentText(text);
    LRESULT result = SendMessageW(target, message, reinterpret_cast<WPARAM>(text), lParam);
    UnregisterSentText(text);
    return result;
}

char *NewPostedText(const char *text) {
    size_t n = text ? strlen(text) : 0;
    char *copy = new (std::nothrow) char[n + 1];
    if (!copy)
        return nullptr;
    memcpy(copy, text ? text : "", n + 1);
    AcquireSRWLockExclusive(&TextRegistryLock);
    PostedTexts().insert(copy);
    ReleaseSRWLockExclusive(&TextRegistryLock);
    InterlockedIncrement(&LivePosted);
    return copy;
}

bool TakePostedText(WPARAM text) {
    AcquireSRWLockExclusive(&TextRegistryLock);
    bool ours = text && PostedTexts().erase(reinterpret_cast<const void *>(text)) != 0;
    ReleaseSRWLockExclusive(&TextRegistryLock);
    return ours;
}

void FreePostedText(char *text) {
    if (!text)
        return;
    TakePostedText(reinterpret_cast<WPARAM>(text));  // a sender whose post failed
    delete[] text;
    InterlockedDecrement(&LivePosted);
}

LONG LivePostedTexts() { return LivePosted; }

void BeginSentTextDispatch(const char *text) {
    if (!text)
        return;
    AcquireSRWLockExclusive(&TextRegistryLock);
    ++DispatchedTexts()[text];
    ReleaseSRWLockExclusive(&TextRegistryLock);
}

void EndSentTextDispatch(const char *text) {
    if (!text)
        return;
    AcquireSRWLockExclusive(&TextRegistryLock);
    auto it = DispatchedTexts().find(text);
    if (it != DispatchedTexts().end() && --it->second == 0)
        DispatchedTexts().erase(it);
    ReleaseSRWLockExclusive(&TextRegistryLock);
}

bool InSentTextDispatch(const char *text) {
    AcquireSRWLockShared(&TextRegistryLock);
    bool in = text && DispatchedTexts().count(text) != 0;
    ReleaseSRWLockShared(&TextRegistryLock);
    return in;
}
