// Run control: Run, Pause, Resume, Stop, the user flag and the script thread, and the
// small messages a run sends to the main dialog (break, goto line, redraw, status).
//
// Every run has its own ScriptRunRequest (engine/run_gate.h); the dialog keeps the
// current one. Pause and Stop only ask: the script thread pauses or ends at its next
// safe point, never from outside. A stopped request stays stopped: nothing here turns
// it back into none or pause, so a late break or resume cannot revive a stopped run.
#include "shell/run_control.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Scintilla.h"
#include "automation/open_dialog_filler.h"
#include "bridge/settings_dialog.h"
#include "engine/callback_slots.h"
#include "engine/event_codes.h"
#include "engine/main_window.h"
#include "engine/message_texts.h"
#include "engine/run_gate.h"
#include "engine/run_workers.h"
#include "engine/runner.h"
#include "engine/script_locks.h"
#include "engine/script_state.h"
#include "engine/state_lock.h"
#include "engine/state_memory.h"
#include "shell/ids.h"
#include "shell/long_call_pump.h"
#include "shell/main_dlg.h"
#include "shell/script_editor.h"
#include "ui/controls.h"
#include "ui/sync.h"
#include "ui/text.h"

extern "C" {
#include "lua.h"
}

// ---- Run state ------------------------------------------------------------------------

void SetScriptRunState(HWND toolbar, ScriptRunState state) {
    ui::EnableToolButton(toolbar, ID_TB_RUN, state == ScriptRunState::Idle);
    ui::EnableToolButton(toolbar, ID_TB_PAUSE, state == ScriptRunState::Running);
    ui::EnableToolButton(toolbar, ID_TB_RESUME, state == ScriptRunState::Paused);
    ui::EnableToolButton(toolbar, ID_TB_STOP, state != ScriptRunState::Idle);
}

ScriptRunState GetScriptRunState(HWND toolbar) {
    if (ui::IsToolButtonEnabled(toolbar, ID_TB_RUN))
        return ScriptRunState::Idle;
    if (ui::IsToolButtonEnabled(toolbar, ID_TB_RESUME) && !ui::IsToolButtonEnabled(toolbar, ID_TB_PAUSE))
        return ScriptRunState::Paused;
    return ScriptRunState::Running;
}

static bool Stopped(ScriptRunRequest *request) { return !request || GetScriptRunRequest(request) == RUN_STOP; }

// ---- Abandoned states ---------------------------------------------------------------------
// Stop abandons its run's state, since the stopped thread may still be inside a library
// function that uses it. Once that thread has ended nothing can reach the state any
// more, and it is given back whole (its heap, its open files), without running any of
// its code: its finalizers are code of a stopped run, which must not run any more (they
// could print into the console of a later run). A timer looks for ended threads while
// abandoned states are left, so that their memory and files go back as soon as the
// thread has ended, not at the next Run.

struct AbandonedState {
    lua_State *L;  // null: the run had no state yet, or its close was under way
    HANDLE thread;
    ScriptRunRequest *request;  // kept until the state's lock is gone: the lock refers to it
};
static std::vector<AbandonedState> abandonedStates;

constexpr UINT_PTR EndedStatesTimer = 0x7601;
constexpr UINT EndedStatesTimerMs = 20;

static void CloseEndedStates() {
    if (GuiStateCalls > 0)  // a callback of ours may still be on an abandoned state's stack
        return;
    for (auto it = abandonedStates.begin(); it != abandonedStates.end();) {
        if (WaitForSingleObject(it->thread, 0) != WAIT_OBJECT_0) {
            ++it;
            continue;
        }
        // A run stopped while its state was being closed left it half-closed.
        lua_State *closing = TakeClosingState(it->request);
        if (lua_State *L = it->L ? it->L : closing)
            DiscardScriptLuaState(L);
        CloseHandle(it->thread);
        ReleaseScriptRunRequest(it->request);
        it = abandonedStates.erase(it);
    }
}

// Abandons a run's state: given back once its thread has ended.
static void Abandon(HWND dialog, lua_State *L, HANDLE thread, ScriptRunRequest *request) {
    abandonedStates.push_back({L, thread, request});
    CloseEndedStates();
    if (!abandonedStates.empty() && dialog)
        SetTimer(dialog, EndedStatesTimer, EndedStatesTimerMs, nullptr);
}

bool CMainDlg::OnEndedStatesTimer(UINT_PTR id) {
    if (id != EndedStatesTimer)
        return false;
    CloseEndedStates();
    if (abandonedStates.empty())
        KillTimer(hwnd_, EndedStatesTimer);
    return true;
}

size_t AbandonedStateCount() { return abandonedStates.size(); }

// ---- The script thread ------------------------------------------------------------------

// The editor's text in the ANSI code page; a blocking send that the GUI thread answers.
static std::string ReadEditorTextA(HWND editor) {
    if (!editor || !IsWindow(editor))
        return std::string();
    int length = GetWindowTextLengthW(editor);
    std::wstring text(static_cast<size_t>(std::max(length, 0)) + 1, L'\0');
    int got = GetWindowTextW(editor, &text[0], static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(std::max(got, 0)));
    return ui::WideToAnsi(text);
}

// The thread of one run; its parameter is the editor window. A run that Stop ended
// either never returns from RunScript (it ends at a safe point) or finds its request
// stopped afterwards; either way it leaves the toolbar, the editor and the monitor
// flags to whatever run came after it.
static DWORD WINAPI ScriptThreadProc(void *editor) {
    RunScript(ReadEditorTextA(static_cast<HWND>(editor)));
    ScriptRunRequest *request = CurrentScriptRunRequest();
    if (Stopped(request))
        return 0;
    if (HWND main = MainWindow)
        SendMessageW(main, WM_RUN_FINISHED, reinterpret_cast<WPARAM>(request), 0);
    return 0;
}

// ---- Commands -------------------------------------------------------------------------------

// Each command acts only while its button is enabled: a WM_COMMAND that a script sends
// with sys.SendMessage must not start a second run beside the current one (it could
// never be stopped) or resume a run that is not paused.
static bool Offered(HWND toolbar, UINT command) { return ui::IsToolButtonEnabled(toolbar, command); }

void CMainDlg::OnRun() {
    if (!Offered(toolBar, ID_TB_RUN))
        return;
    LongStateCallPump = PumpDuringLongCall;
    CloseEndedStates();
    SetScriptRunState(toolBar, ScriptRunState::Running);
    if (editorView)
        editorView->SyncBreakpointLines();
    EnterCriticalSection(&BreakpointLinesLock);
    BreakpointLines.erase(std::remove(BreakpointLines.begin(), BreakpointLines.end(), -1), BreakpointLines.end());
    LeaveCriticalSection(&BreakpointLinesLock);

    ReleaseScriptRunRequest(RunRequest);
    RunRequest = CreateScriptRunRequest();
    if (ScriptThreadHandle)
        CloseHandle(ScriptThreadHandle);
    HWND editor = editorView ? editorView->editorWindow : nullptr;
    ScriptThreadHandle = StartScriptThread(RunRequest, ScriptThreadProc, editor);
    if (!ScriptThreadHandle) {
        // No thread, no run: back to Idle rather than showing a run that never ends.
        SetScriptRunRequest(RunRequest, RUN_STOP);
        SetScriptRunState(toolBar, ScriptRunState::Idle);
    }
}

LRESULT CMainDlg::OnRunFinished(WPARAM wp, LPARAM) {
    if (!RunRequest || wp != reinterpret_cast<WPARAM>(RunRequest) || Stopped(RunRequest))
        return 0;
    SetScriptRunState(toolBar, ScriptRunState::Idle);
    if (editorView && editorView->editorWindow)
        SendMessageW(editorView->editorWindow, SCI_GOTOLINE, static_cast<WPARAM>(CurrentScriptLine - 1), 0);
    for (auto &flag : MonitorRunFlags)
        flag = false;
    return 0;
}

void CMainDlg::OnPause() {
    if (!Offered(toolBar, ID_TB_PAUSE) || Stopped(RunRequest))
        return;
    SetScriptRunState(toolBar, ScriptRunState::Paused);
    TakeEventCallbacks(SavedEventCallbacks);
    if (FillOpenDlgThreadRuns() && HoldFillOpenDlgThreadHook)
        HoldFillOpenDlgThreadHook();
    SetScriptRunRequest(RunRequest, RUN_PAUSE);
    TakePausedLine();
    SendMessageW(hwnd_, WM_EDITOR_GOTO_LINE, 0, static_cast<LPARAM>(CurrentScriptLine) << 8);
    CallRunCallback("OnEventPauseProgram");
}

void CMainDlg::OnResume() {
    if (!Offered(toolBar, ID_TB_RESUME) || Stopped(RunRequest))
        return;
    SetScriptRunState(toolBar, ScriptRunState::Running);
    RestoreEventCallbacks(SavedEventCallbacks);
    if (FillOpenDlgThreadRuns() && ReleaseFillOpenDlgThreadHook)
        ReleaseFillOpenDlgThreadHook();
    SetScriptRunRequest(RunRequest, RUN_NONE);
    CallRunCallback("OnEventResumeProgram");
}

// How long Stop waits for the state lock to call OnEventStopProgram. The script thread
// gives the lock up at its next instruction or poll point, within microseconds, unless
// one step moves a great deal of memory: a string of 100 MB made or a buffer grown to it
// takes a quarter of a second where fresh pages come slowly. Longer than that the
// callback is skipped, so that Stop still ends the run within half a second as the user
// sees it.
constexpr DWORD StopCallbackLockWaitMs = 400;

// Everything the run shares with other threads goes back to its idle value, the run is
// told to end, and the state is abandoned, not closed: the stopped thread may still be
// inside a library function that uses it. Callbacks under way on this thread (Stop can
// come from inside one: the pump of a long one, a script's own command) are unwound.
// A Stop from inside OnEventStopProgram only unwinds: the run is being stopped already.
void CMainDlg::OnStop() {
    if (!Offered(toolBar, ID_TB_STOP))
        return;
    InterruptStateCalls();
    if (Stopped(RunRequest))
        return;
    // The request first: a library function of the run that sees the workers reset
    // afterwards also sees that its run is stopped.
    SetScriptRunRequest(RunRequest, RUN_STOP);
    StopRunWorkers(MonitorFlagsToClear::AllMonitors);
    HANDLE thread = ScriptThreadHandle;  // the dialog forgets it; an abandoned state keeps it
    ScriptThreadHandle = nullptr;
    EnterScriptLockOnGuiThread();
    lua_State *L = ScriptState;
    CallRunCallback("OnEventStopProgram", StopCallbackLockWaitMs);
    SetScriptRunState(toolBar, ScriptRunState::Idle);
    ScriptState = nullptr;
    LeaveCriticalSection(&ScriptLock);
    SetAllMonitorEvents();
    if (thread) {
        Abandon(hwnd_, L, thread, RunRequest);
        RunRequest = nullptr;
    }
}

void CMainDlg::EndRunOnClose() {
    InterruptStateCalls();
    if (!RunRequest)
        return;
    bool underWay = !Stopped(RunRequest);
    SetScriptRunRequest(RunRequest, RUN_STOP);
    HANDLE thread = ScriptThreadHandle;
    ScriptThreadHandle = nullptr;
    lua_State *L = nullptr;
    if (underWay) {
        StopRunWorkers(MonitorFlagsToClear::AllMonitors);
        EnterScriptLockOnGuiThread();
        L = ScriptState;
        ScriptState = nullptr;
        LeaveCriticalSection(&ScriptLock);
        SetAllMonitorEvents();
    }
    if (thread)
        Abandon(hwnd_, L, thread, RunRequest);
    else
        ReleaseScriptRunRequest(RunRequest);
    RunRequest = nullptr;
}

// ---- The user flag ------------------------------------------------------------------------

static void SetUserFlagButton(HWND toolbar, int image, const std::wstring &caption) {
    TBBUTTONINFOW info{sizeof info, TBIF_IMAGE | TBIF_TEXT};
    info.iImage = image;
    info.pszText = const_cast<wchar_t *>(caption.c_str());
    SendMessageW(toolbar, TB_SETBUTTONINFOW, ID_TB_USERFLAG, reinterpret_cast<LPARAM>(&info));
}

void CMainDlg::OnUserFlag() {
    if (UserFlagState != 0) {
        SetUserFlagButton(toolBar, 9, L"Go");
        UserFlagState = 0;
    } else {
        SetUserFlagButton(toolBar, 10, L"Freeze");
        UserFlagState = 1;
    }
    if (!ScriptState)
        return;
    if (ui::IsToolButtonEnabled(toolBar, ID_TB_RUN) || !ui::IsToolButtonEnabled(toolBar, ID_TB_PAUSE)) {
        ui::EnableToolButton(toolBar, ID_TB_USERFLAG, true);
        return;
    }
    CallRunCallback("OnEventFlagChanged");
}

LRESULT CMainDlg::OnUserFlagSet(WPARAM wp, LPARAM lp) {
    if (wp && !IsSentText(wp))
        return 0;  // a caption none of our senders made: not ours to read
    int flag = (lp >> 8) & 0xFF, enable = lp & 0xFF;
    std::wstring caption = wp ? ui::AnsiToWide(reinterpret_cast<const char *>(wp)) : std::wstring();
    if (flag != 0) {
        SetUserFlagButton(toolBar, 9, caption.empty() ? L"走起" : caption);
        UserFlagState = 0;
    } else {
        SetUserFlagButton(toolBar, 10, caption.empty() ? L"停步" : caption);
        UserFlagState = 1;
    }
    ui::EnableToolButton(toolBar, ID_TB_USERFLAG, enable != 0);
    return 0;
}

// The bridge's non-volatile settings dialog, modal. Enabled in every run state; the
// dialog's result is not used.
void CMainDlg::OnSetting() {
    CParaSetting dialog;
    dialog.DoModal(hwnd_);
}

// ---- Messages of a run ---------------------------------------------------------------------

LRESULT CMainDlg::OnScriptBreak(WPARAM, LPARAM) {
    if (ui::IsToolButtonEnabled(toolBar, ID_TB_PAUSE))
        OnPause();
    return 0;
}

LRESULT CMainDlg::OnEditorGotoLine(WPARAM, LPARAM lp) {
    int line = static_cast<int>(static_cast<DWORD>(lp) >> 8);
    if (editorView && editorView->editorWindow && ::IsWindow(editorView->editorWindow)) {
        SendMessageW(editorView->editorWindow, SCI_GOTOLINE, static_cast<WPARAM>(line - 1), 0);
        if (IsWindowVisible(editorView->editorWindow))  // never into the hidden Control Panel
            SetFocus(editorView->editorWindow);
    }
    return 0;
}

LRESULT CMainDlg::OnViewRedraw(WPARAM, LPARAM lp) {
    if (lp >= 0 && lp <= 3 && views[lp] && views[lp]->IsWindow())
        InvalidateRect(views[lp]->hwnd(), nullptr, TRUE);
    return 0;
}

LRESULT CMainDlg::OnStatusText(WPARAM, LPARAM lp) {
    if (!IsSentText(static_cast<WPARAM>(lp)))
        return 0;
    SetDlgItemTextW(hwnd_, IDC_STATUS, ui::AnsiToWide(reinterpret_cast<const char *>(lp)).c_str());
    return 0;
}

LRESULT CMainDlg::OnStopQuery(WPARAM, LPARAM) {
    ui::IsToolButtonEnabled(toolBar, ID_TB_STOP);
    return 0;
}
