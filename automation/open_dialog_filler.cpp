// The file-open-dialog filler and its four window functions.
#include "automation/open_dialog_filler.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "automation/child_windows.h"
#include "automation/desktop_workers.h"
#include "automation/waits.h"
#include "engine/callback_slots.h"
#include "engine/event_codes.h"
#include "engine/fixed_texts.h"
#include "engine/library_waits.h"
#include "engine/main_window.h"
#include "engine/message_texts.h"
#include "engine/number_args.h"
#include "engine/run_gate.h"
#include "engine/run_workers.h"
#include "engine/state_calls.h"
#include "ui/clock.h"
#include "ui/text.h"

extern "C" {
#include "lauxlib.h"
}

HANDLE FillOpenDlgThreadHandle = nullptr;
CRITICAL_SECTION FillOpenDlgLock;

namespace {

struct CreateFillOpenDlgLock {
    CreateFillOpenDlgLock() { InitializeCriticalSection(&FillOpenDlgLock); }
} FillOpenDlgLockCreated;

constexpr size_t FieldBytes = 255;  // a text field: at most 254 bytes and its zero
// How long the filler waits for the dialog to take one of its messages: a dialog that
// hangs, or that shows a message box of its own, does not keep the filler for ever.
constexpr UINT DialogAnswerMs = 5000;

struct FillOpenDlgParams {
    char title[FieldBytes];
    char text[FieldBytes];
    int pressOpen;
    int timeoutMs;
    int callbackGiven;
};

struct Filler {
    FillOpenDlgParams params{};
    int installedRef = -1;  // entry 7 as this start set it
    LONG serial = 0;        // WorkerRunSerial of the run that started it
    // Under FillOpenDlgLock:
    bool ended = false;
    bool held = false;
    const char *noticeText = nullptr;  // the notice while it is being sent
    bool noticeOwed = false;           // from the exit's start until its notice is sent or dropped
};

Filler *CurrentFiller = nullptr;                                 // set exactly while FillOpenDlgThreadHandle is
std::vector<Filler *> *LiveFillers = new std::vector<Filler *>;  // every filler thread alive
CONDITION_VARIABLE FillerChanged = CONDITION_VARIABLE_INIT;      // an end or hold request changed

// Manual-reset: set while no filler is current.
HANDLE NoCurrentFiller() {
    static HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    return event;
}

// Auto-reset: set whenever a filler's notice has been sent or dropped.
HANDLE NoticeSettled() {
    static HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    return event;
}

// Caller holds FillOpenDlgLock. A notice is still to come that this thread can wait for:
// not the one whose callback it is running (that filler waits for the callback).
bool NoticeAwaitedLocked() {
    for (const Filler *f : *LiveFillers)
        if (f->noticeOwed && !(f->noticeText && InSentTextDispatch(f->noticeText)))
            return true;
    return false;
}

// Caller holds FillOpenDlgLock.
bool RunsLocked() {
    DWORD code = 0;
    return FillOpenDlgThreadHandle && GetExitCodeThread(FillOpenDlgThreadHandle, &code) && code == STILL_ACTIVE;
}

// Caller holds FillOpenDlgLock: the current filler is current no more.
void DropCurrentLocked() {
    if (FillOpenDlgThreadHandle)
        CloseHandle(FillOpenDlgThreadHandle);
    FillOpenDlgThreadHandle = nullptr;
    CurrentFiller = nullptr;
    if (HANDLE none = NoCurrentFiller())
        SetEvent(none);
}

// Caller holds FillOpenDlgLock. A filler of a run that has ended is ended too.
bool EndedLocked(const Filler *f) { return f->ended || f->serial != WorkerRunSerial; }

// Pauses for ms milliseconds; waits while held (looking at the run every 100 ms, as Stop
// does not release a hold); false once the filler is ended. The end and hold requests
// take effect here, between the filler's steps.
bool Proceed(Filler *f, DWORD ms) {
    ULONGLONG until = ui::SteadyWholeMs() + ms;
    EnterCriticalSection(&FillOpenDlgLock);
    for (;;) {
        if (EndedLocked(f))
            break;
        if (f->held) {
            SleepConditionVariableCS(&FillerChanged, &FillOpenDlgLock, 100);
            continue;
        }
        ULONGLONG now = ui::SteadyWholeMs();
        if (now >= until)
            break;
        SleepConditionVariableCS(&FillerChanged, &FillOpenDlgLock, static_cast<DWORD>(until - now));
    }
    bool go = !EndedLocked(f);
    LeaveCriticalSection(&FillOpenDlgLock);
    return go;
}

// Releases the handle if it still names this filler.
void ReleaseHandle(Filler *f) {
    EnterCriticalSection(&FillOpenDlgLock);
    if (CurrentFiller == f)
        DropCurrentLocked();
    LeaveCriticalSection(&FillOpenDlgLock);
}

// The filler's thread is done with everything of ours.
DWORD Finish(Filler *f) {
    ReleaseHandle(f);
    EnterCriticalSection(&FillOpenDlgLock);
    LiveFillers->erase(std::remove(LiveFillers->begin(), LiveFillers->end(), f), LiveFillers->end());
    LeaveCriticalSection(&FillOpenDlgLock);
    delete f;
    LeaveDesktopWorker();
    return 0;
}

// An exit with its notice. Exit 1 sends its notice before it releases the handle, so
// inside the callback of a time-out the filler still counts as running. The notice is
// owed from the start of the exit, so that a wait for the filler also waits for it.
DWORD Exit(Filler *f, int code, const char *text) {
    bool releaseFirst = code != 1;
    EnterCriticalSection(&FillOpenDlgLock);
    f->noticeOwed = true;
    LeaveCriticalSection(&FillOpenDlgLock);
    if (releaseFirst)
        ReleaseHandle(f);
    if (Proceed(f, 0)) {
        EnterCriticalSection(&FillOpenDlgLock);
        f->noticeText = text;
        LeaveCriticalSection(&FillOpenDlgLock);
        if (HWND main = MainWindow)
            SendTextMessage(main, WM_SCRIPT_EVENT, text, (EVENT_FILLOPENDLG_CALLBACK << 8) | code);
        EnterCriticalSection(&FillOpenDlgLock);
        f->noticeText = nullptr;
        // Only the callback this start installed is removed: one that its own callback
        // installed for a new filler stays.
        if (!EndedLocked(f) && f->params.callbackGiven)
            ClearEventCallbackIfHolds(EVENT_FILLOPENDLG_CALLBACK, f->installedRef);
        LeaveCriticalSection(&FillOpenDlgLock);
    }
    EnterCriticalSection(&FillOpenDlgLock);
    f->noticeOwed = false;
    LeaveCriticalSection(&FillOpenDlgLock);
    if (HANDLE settled = NoticeSettled())
        SetEvent(settled);
    return Finish(f);
}

// One message to a control of the dialog, after the end and hold requests.
enum class Sent { Answered, Unanswered, Ended };
Sent SendToDialog(Filler *f, HWND control, UINT message, LPARAM lParam) {
    if (!Proceed(f, 0))
        return Sent::Ended;
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutA(control, message, 0, lParam, SMTO_NORMAL, DialogAnswerMs, &answer))
        return Sent::Unanswered;
    return Sent::Answered;
}

// The first window below the dialog that the walk finds, or null.
HWND FindControl(HWND dialog, const char *classPattern, const char *textPattern) {
    ControlRecordList found;
    try {
        WalkChildWindows(GetWindow(dialog, GW_CHILD), 0, classPattern, textPattern, found);
    } catch (const std::bad_alloc &) {
    }
    return found.empty() ? nullptr : found.front().Hwnd;
}

DWORD WINAPI FillOpenDlgThread(void *param) {
    auto *f = static_cast<Filler *>(param);
    const FillOpenDlgParams &p = f->params;
    std::wstring title = ui::ToWide(ui::CodePage::Ansi, p.title);
    if (title.empty())
        title = L"打开";
    ULONGLONG t0 = ui::SteadyWholeMs();
    long long timeout = p.timeoutMs, passes = std::max(timeout, 1LL);
    HWND found = nullptr;
    for (;;) {
        if (!Proceed(f, 0))
            return Finish(f);
        found = FindWindowExW(nullptr, nullptr, nullptr, title.c_str());
        if (!Proceed(f, 10))
            return Finish(f);
        --passes;
        // The time-out is tested before the find: a dialog found after it has passed
        // still ends with code 1.
        if (static_cast<long long>(ui::SteadyWholeMs() - t0) > timeout) {
            std::string text =
                FixedText::FillerTimeoutOpen + std::to_string(p.timeoutMs) + FixedText::FillerTimeoutClose;
            return Exit(f, 1, text.c_str());
        }
        if (IsWindow(found) || passes == 0)
            break;
    }
    if (!IsWindow(found))
        return Exit(f, 3, FixedText::FillerNoDialog);
    if (!Proceed(f, 500))  // lets the dialog finish building
        return Finish(f);

    HWND box = FindControl(found, "^.{4}$", "");
    if (!box)
        return Exit(f, 4, FixedText::FillerNoEdit);
    // A dialog that does not take the text (or the click) in time has not been filled
    // (or opened): the filler ends with the exit of that step.
    Sent typed = SendToDialog(f, box, WM_SETTEXT, reinterpret_cast<LPARAM>(p.text));
    if (typed == Sent::Ended)
        return Finish(f);
    if (typed == Sent::Unanswered)
        return Exit(f, 4, FixedText::FillerNoEdit);
    if (!p.pressOpen)
        return Exit(f, 0, FixedText::FillerFilled);

    if (!Proceed(f, 0))
        return Finish(f);
    HWND open = FindControl(found, "Button", FixedText::OpenButtonPattern);
    if (!open)
        return Exit(f, 5, FixedText::FillerNoButton);
    Sent pressed = SendToDialog(f, open, WM_LBUTTONDOWN, 0);
    if (pressed == Sent::Answered)
        pressed = SendToDialog(f, open, WM_LBUTTONUP, 0);
    if (pressed == Sent::Ended)
        return Finish(f);
    if (pressed == Sent::Unanswered)
        return Exit(f, 5, FixedText::FillerNoButton);
    return Exit(f, 0, FixedText::FillerPressed);
}

}  // namespace

bool FillOpenDlgThreadRuns() {
    EnterCriticalSection(&FillOpenDlgLock);
    bool runs = FillOpenDlgThreadHandle != nullptr;
    LeaveCriticalSection(&FillOpenDlgLock);
    return runs;
}

void EndFillOpenDlgThread() {
    EnterCriticalSection(&FillOpenDlgLock);
    if (CurrentFiller) {
        CurrentFiller->ended = true;
        DropCurrentLocked();
    }
    LeaveCriticalSection(&FillOpenDlgLock);
    WakeAllConditionVariable(&FillerChanged);
}

void HoldFillOpenDlgThread() {
    EnterCriticalSection(&FillOpenDlgLock);
    for (Filler *f : *LiveFillers)
        f->held = true;
    LeaveCriticalSection(&FillOpenDlgLock);
}

void ReleaseFillOpenDlgThread() {
    EnterCriticalSection(&FillOpenDlgLock);
    for (Filler *f : *LiveFillers)
        f->held = false;
    LeaveCriticalSection(&FillOpenDlgLock);
    WakeAllConditionVariable(&FillerChanged);
}

// window.FillOpenDlg(title, text, pressOpen, timeout [, callback]): 1.0 when a filler
// was started, 0.0 when refused.
int WinFillOpenDlg(lua_State *L) {
    int argc = lua_gettop(L);
    size_t titleLength = 0, textLength = 0;
    const char *title = luaL_checklstring(L, 1, &titleLength);
    const char *text = luaL_checklstring(L, 2, &textLength);
    int pressOpen = CheckIntegerInt32(L, 3);
    int timeoutMs = CheckIntegerInt32(L, 4);
    // A title or text that does not fit the filler's fields is refused, not cut: a cut
    // path would open some other file.
    if (titleLength >= FieldBytes || textLength >= FieldBytes) {
        lua_pushnumber(L, 0.0);
        return 1;
    }
    int ref = -1;
    if (argc == 5) {
        lua_pushvalue(L, 5);
        ref = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    // The run this start belongs to; a Stop that came before it ends the script thread
    // here, one that comes later makes the start give up.
    LONG serial = WorkerRunSerial;
    PassRunGate();

    auto *f = new (std::nothrow) Filler;
    if (f) {
        memcpy(f->params.title, title, titleLength);
        memcpy(f->params.text, text, textLength);
        f->params.pressOpen = pressOpen;
        f->params.timeoutMs = timeoutMs;
        f->params.callbackGiven = argc == 5;
        f->installedRef = ref;
        f->serial = serial;
    }
    bool busy = false, started = false;
    EnterCriticalSection(&FillOpenDlgLock);
    SetEventCallback(L, EVENT_FILLOPENDLG_CALLBACK, ref);  // also when refused
    busy = RunsLocked();
    if (!busy && f && serial == WorkerRunSerial && EnterDesktopWorker()) {
        if (HANDLE thread = CreateThread(nullptr, 0, FillOpenDlgThread, f, CREATE_SUSPENDED, nullptr)) {
            FillOpenDlgThreadHandle = thread;
            CurrentFiller = f;
            LiveFillers->push_back(f);
            if (HANDLE none = NoCurrentFiller())
                ResetEvent(none);
            ResumeThread(thread);
            started = true;
        } else {
            LeaveDesktopWorker();
        }
    }
    LeaveCriticalSection(&FillOpenDlgLock);
    if (!started)
        delete f;
    // The refusal reaches the callback before this call returns.
    HWND main = MainWindow;
    if (busy && main && EventCallbackInSlot(EVENT_FILLOPENDLG_CALLBACK) != -1)
        SendTextMessage(main, WM_SCRIPT_EVENT, FixedText::FillerBusy, (EVENT_FILLOPENDLG_CALLBACK << 8) | 2);
    lua_pushnumber(L, started ? 1.0 : 0.0);
    return 1;
}

int WinFillOpenDlgCancel(lua_State *) {
    EndFillOpenDlgThread();
    return 0;
}

// Caller holds FillOpenDlgLock. A filler that a wait would wait for is held (Pause): it
// makes no step until Resume, which a callback that waits for it would hold up.
bool AwaitedFillerHeldLocked() {
    for (const Filler *f : *LiveFillers)
        if (f->held && (f == CurrentFiller || f->noticeOwed))
            return true;
    return false;
}

// Waits until no filler runs and the notice of one that ended has reached its callback
// (exits other than the time-out release the filler before they send their notice, and a
// script that ends its run right after this wait must not lose it). A wait inside the
// callback of a filler's own notice (on the GUI thread) does not wait for that filler: it
// waits for the callback to return. A wait in a callback for a held filler returns at
// once, and any wait ends when its run is stopped.
int WinWaitingPreFillOpenDlg(lua_State *L) {
    bool inCallback = InStateCall();
    for (;;) {
        EnterCriticalSection(&FillOpenDlgLock);
        HANDLE thread = RunsLocked() ? DuplicateOwnHandle(FillOpenDlgThreadHandle) : nullptr;
        bool waitsForUs = CurrentFiller && CurrentFiller->noticeText && InSentTextDispatch(CurrentFiller->noticeText);
        bool noticeAwaited = !thread && NoticeAwaitedLocked();
        bool held = inCallback && AwaitedFillerHeldLocked();
        LeaveCriticalSection(&FillOpenDlgLock);
        if (held || (!noticeAwaited && (!thread || waitsForUs))) {
            if (thread)
                CloseHandle(thread);
            return 0;
        }
        HANDLE waits[2] = {thread, NoCurrentFiller()};
        DWORD count = thread ? (waits[1] ? 2 : 1) : 0;
        if (noticeAwaited) {
            waits[0] = NoticeSettled();
            count = waits[0] ? 1 : 0;
        }
        // A callback looks again now and then: a Pause that its wait lets in holds the
        // filler without waking the wait.
        DWORD r = LibraryWait(L, count, waits, inCallback || noticeAwaited ? 50 : INFINITE);
        if (thread)
            CloseHandle(thread);
        if (r == LibraryWaitStopped || r == WAIT_FAILED)
            return 0;
    }
}

int WinIsPreFillOpenDlgThreadStillWorking(lua_State *L) {
    EnterCriticalSection(&FillOpenDlgLock);
    bool runs = RunsLocked();
    LeaveCriticalSection(&FillOpenDlgLock);
    lua_pushnumber(L, runs ? 1.0 : 0.0);
    return 1;
}
