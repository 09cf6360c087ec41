// Helpers of the run-control tests.
#include "runctl_support.h"

#include <tlhelp32.h>

#include <cstdio>

#include <vector>

#include "engine/held_calls.h"
#include "engine/script_libraries.h"
#include "engine/script_locks.h"
#include "engine/script_state.h"
#include "engine/state_lock.h"
#include "ui/controls.h"

extern "C" {
#include "lauxlib.h"
#include "lua.h"
}

namespace runctl {

// Drives and watches a script run from the test's side. Scripts wait in native functions that
// InstallHold adds to the sys library and go on when the test sets the matching event; ticks they
// note come back through a shared array. Other functions read the run's state from the toolbar,
// from Lua globals or from the process's threads. The watch and click classes each own a thread
// that starts in the constructor and works on the object itself, so each destructor waits for that
// thread before the members go.
std::string RunState(CMainDlg &dlg) {
    auto on = [&](UINT id) { return ui::IsToolButtonEnabled(dlg.toolBar, id); };
    bool run = on(ID_TB_RUN), pause = on(ID_TB_PAUSE), resume = on(ID_TB_RESUME), stop = on(ID_TB_STOP);
    if (run && !pause && !resume && !stop)
        return "Idle";
    if (!run && pause && !resume && stop)
        return "Running";
    if (!run && !pause && resume && stop)
        return "Paused";
    return "?";
}

double ScriptGlobal(const char *name) {
    double value = -1;
    // ScriptLock is taken before the state lock and released after it, so the state cannot be
    // swapped between reading the pointer and locking it by code that takes ScriptLock.
    EnterCriticalSection(&ScriptLock);
    if (lua_State *L = ScriptState) {
        EnterStateLock(L);
        lua_getglobal(L, name);
        // lua_isnumber also accepts a string that converts, so a global '5' reads as 5; a global
        // that really is -1 looks the same as a missing one.
        if (lua_isnumber(L, -1))
            value = lua_tonumber(L, -1);
        lua_pop(L, 1);
        LeaveStateLock(L);
    }
    LeaveCriticalSection(&ScriptLock);
    return value;
}

// The caller owns the copy and must close it; without a script thread, or if duplication fails, it
// is null.
HANDLE DuplicateScriptThread(CMainDlg &dlg) {
    HANDLE copy = nullptr;
    if (dlg.ScriptThreadHandle)
        DuplicateHandle(GetCurrentProcess(), dlg.ScriptThreadHandle, GetCurrentProcess(), &copy, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
    return copy;
}

static HANDLE holds[2];
static volatile DWORD marks[16];

// Native code that waits: the thread holds no lock here, as in any library call.
static int SysHold(lua_State *L) {
    lua_Integer i = luaL_checkinteger(L, 1);
    // The index is masked to two events, so Hold(3) waits on the same one as Hold(1). Without a
    // release the wait ends after a minute and the script goes on.
    WaitForSingleObject(holds[i & 1], 60000);
    return 0;
}

// The same wait with the state lock kept, as a long pure library call keeps it (a
// pattern search that backtracks for seconds): nothing else may use the state meanwhile.
static int SysHeldHold(lua_State *L) {
    lua_Integer i = luaL_checkinteger(L, 1);
    WaitForSingleObject(holds[i & 1], 60000);
    lua_pushboolean(L, 1);
    return 1;
}

// Notes the tick at which the script got here.
static int SysMark(lua_State *L) {
    lua_Integer i = luaL_checkinteger(L, 1);
    marks[i & 15] = GetTickCount();
    return 0;
}

void InstallHold() {
    // Static because the library table keeps a pointer into this vector: it must outlive the call
    // and must not grow once data() has been taken.
    static std::vector<luaL_Reg> functions;
    if (functions.empty()) {
        for (const luaL_Reg *r = ScriptLibraryFunctions[LIB_SYS]; r && r->name; ++r)
            functions.push_back(*r);
        functions.push_back({"Hold", SysHold});
        functions.push_back({"HeldHold", SysHeldHold});
        functions.push_back({"Mark", SysMark});
        // The end marker comes last, since readers of such a table stop at the null name, as the
        // copying loop above does.
        functions.push_back({nullptr, nullptr});
        AddHeldFunction(SysHeldHold);
        ScriptLibraryFunctions[LIB_SYS] = functions.data();
        // Manual-reset events stay set, so a release that comes before the script reaches its wait
        // is not lost; the ResetEvent below arms them again on each call.
        for (HANDLE &h : holds)
            h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    for (HANDLE h : holds)
        ResetEvent(h);
    ClearMarks();
}

void ReleaseHold(int i) { SetEvent(holds[i & 1]); }

DWORD MarkedAt(int i) { return marks[i & 15]; }

void ClearMarks() {
    for (volatile DWORD &m : marks)
        m = 0;
}

void StartScript(vt_test::GuiHarness &gui, const std::wstring &script) {
    gui.SetEditorText(script);
    gui.ClickToolButton(ID_TB_RUN);
}

// Searches the whole console text on each try, so text already there before the call counts too.
bool ConsoleHas(vt_test::GuiHarness &gui, const std::string &text, DWORD timeoutMs) {
    return gui.PumpUntil([&] { return gui.ConsoleText().find(text) != std::string::npos; }, timeoutMs);
}

bool ThreadEnds(vt_test::GuiHarness &gui, HANDLE thread, DWORD timeoutMs) {
    // A zero wait only polls, which leaves the GUI thread free to pump messages the ending thread
    // may depend on.
    return gui.PumpUntil([&] { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }, timeoutMs);
}

int ThreadsOfThisProcess() {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE)
        return -1;
    // Thread32First fails unless dwSize is filled in. The snapshot covers the threads of the whole
    // system, hence the owner check in the loop.
    THREADENTRY32 te{sizeof te};
    int n = 0;
    DWORD pid = GetCurrentProcessId();
    for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te))
        if (te.th32OwnerProcessID == pid)
            ++n;
    CloseHandle(snap);
    return n;
}

int SettledThreadCount(vt_test::GuiHarness &gui) {
    const DWORD stillFor = 300, atMost = 10000;
    int count = ThreadsOfThisProcess();
    DWORD start = GetTickCount(), since = start;
    // Each change restarts the 300 ms of calm: a thread ending at 200 ms puts the earliest return
    // near 500 ms. After 10 s the latest count is returned even if it still changes. Unsigned
    // subtraction stays right when the tick counter wraps.
    while (GetTickCount() - since < stillFor && GetTickCount() - start < atMost) {
        gui.PumpFor(20);
        int now = ThreadsOfThisProcess();
        if (now != count) {
            count = now;
            since = GetTickCount();
        }
    }
    return count;
}

AnswerWatch::AnswerWatch(HWND window, DWORD limitMs)
    : window_(window), limitMs_(limitMs), thread_(CreateThread(nullptr, 0, Run, this, 0, nullptr)) {}

AnswerWatch::~AnswerWatch() {
    InterlockedExchange(&done_, 1);
    // This wait does not answer sent messages, so when it runs on the window's own thread a send
    // in flight ends by its time-out of limitMs.
    WaitForSingleObject(thread_, 10000);
    CloseHandle(thread_);
}

DWORD WINAPI AnswerWatch::Run(void *p) {
    auto *self = static_cast<AnswerWatch *>(p);
    while (!self->done_) {
        DWORD_PTR result = 0;
        InterlockedIncrement(&self->sends_);
        // Zero means a time-out or a failed send, and both count as unanswered.
        if (!SendMessageTimeoutW(self->window_, WM_NULL, 0, 0, SMTO_NORMAL, self->limitMs_, &result))
            InterlockedIncrement(&self->unanswered_);
        Sleep(50);
    }
    return 0;
}

ToolbarWatch::ToolbarWatch(HWND toolbar)
    : toolbar_(toolbar), thread_(CreateThread(nullptr, 0, Run, this, 0, nullptr)) {}

ToolbarWatch::~ToolbarWatch() {
    InterlockedExchange(&done_, 1);
    WaitForSingleObject(thread_, 10000);
    CloseHandle(thread_);
}

bool ToolbarWatch::Enabled(UINT command) {
    DWORD_PTR enabled = 0;
    // No answer within 100 ms reads as not enabled, so the loop in Run simply asks again.
    return SendMessageTimeoutW(toolbar_, TB_ISBUTTONENABLED, command, 0, SMTO_NORMAL, 100, &enabled) && enabled;
}

DWORD WINAPI ToolbarWatch::Run(void *p) {
    auto *self = static_cast<ToolbarWatch *>(p);
    // Watching ends at the first sight of Run enabled, so the object has to be created while a
    // script is running; on an idle toolbar idleAt_ would be set at once.
    while (!self->done_ && !self->idleAt_) {
        if (!self->pausedAt_ && self->Enabled(ID_TB_RESUME))
            self->pausedAt_ = GetTickCount();
        if (self->Enabled(ID_TB_RUN))
            self->idleAt_ = GetTickCount();
        Sleep(5);
    }
    return 0;
}

// Only the pointer to the text is kept, so the string must live as long as the guard; a literal
// does.
FreezeGuard::FreezeGuard(const char *what, DWORD limitMs)
    : what_(what),
      limitMs_(limitMs),
      done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      thread_(CreateThread(nullptr, 0, Run, this, 0, nullptr)) {}

FreezeGuard::~FreezeGuard() {
    SetEvent(done_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    CloseHandle(done_);
}

DWORD WINAPI FreezeGuard::Run(void *p) {
    auto *self = static_cast<FreezeGuard *>(p);
    if (WaitForSingleObject(self->done_, self->limitMs_) == WAIT_TIMEOUT) {
        printf("FROZEN: %s did not come back within %lu ms\n", self->what_, self->limitMs_);
        // TerminateProcess does not flush stdio buffers, so without this the message could be
        // lost.
        fflush(stdout);
        TerminateProcess(GetCurrentProcess(), 3);
    }
    return 0;
}

LaterClick::LaterClick(HWND toolbar, UINT command, DWORD delayMs)
    : toolbar_(toolbar),
      button_(ui::ToolButtonRect(toolbar, command)),
      delayMs_(delayMs),
      thread_(CreateThread(nullptr, 0, Run, this, 0, nullptr)) {}

// The click is not cancelled: leaving the scope early still waits out the delay and the posting.
LaterClick::~LaterClick() {
    WaitForSingleObject(thread_, 30000);
    CloseHandle(thread_);
}

void PostToolbarClick(HWND toolbar, const RECT &button) {
    LPARAM at = MAKELPARAM((button.left + button.right) / 2, (button.top + button.bottom) / 2);
    PostMessageW(toolbar, WM_MOUSEMOVE, 0, at);
    PostMessageW(toolbar, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(toolbar, WM_LBUTTONUP, 0, at);
}

DWORD WINAPI LaterClick::Run(void *p) {
    auto *self = static_cast<LaterClick *>(p);
    Sleep(self->delayMs_);
    // Taken before posting, so times measured from it include the delivery of the click.
    self->clickedAt_ = GetTickCount();
    PostToolbarClick(self->toolbar_, self->button_);
    return 0;
}

}  // namespace runctl
