// Run control on the real main dialog: Run, Pause, Resume and Stop wherever the script
// is, Stop followed at once by Run, breakpoints placed in the editor's margin, the user
// flag, and the run callbacks' error lines.
#include <gtest/gtest.h>

#include "Scintilla.h"
#include "automation/open_dialog_filler.h"
#include "engine/callback_slots.h"
#include "engine/event_codes.h"
#include "engine/main_window.h"
#include "engine/message_texts.h"
#include "engine/run_workers.h"
#include "engine/runner.h"
#include "engine/script_locks.h"
#include "engine/script_state.h"
#include "runctl_support.h"
#include "shell/run_control.h"
#include "ui/controls.h"

using vt_test::GuiHarness;
using namespace runctl;

static const wchar_t kRunCallbacks[] =
    L"function OnEventPauseProgram() print('<P>') end\r\n"
    L"function OnEventResumeProgram() print('<R>') end\r\n"
    L"function OnEventStopProgram() print('<S>') end\r\n"
    L"n = 0\r\n";

class RunControl : public ::testing::Test {
protected:
    void SetUp() override {
        dlg = &gui.Start();
        InstallHold();
    }
    // The counter n stops moving: read it, let the script have time, read it again.
    bool Frozen() {
        double before = ScriptGlobal("n");
        gui.PumpFor(150);
        return before >= 0 && ScriptGlobal("n") == before;
    }
    // The new run has cleared the console and printed exactly this.
    bool ConsoleIs(const std::string &text) {
        return gui.PumpUntil([&] { return gui.ConsoleText() == text; });
    }
    bool Moves() {
        double before = ScriptGlobal("n");
        return gui.PumpUntil([&] { return ScriptGlobal("n") > before; });
    }
    GuiHarness gui;
    CMainDlg *dlg = nullptr;
};

// Where the script is when the buttons are pressed: sleeping in a library call, spinning
// in top-level code (no line hook there), spinning in _main (line hook on).
TEST_F(RunControl, PauseResumeAndStopWhereverTheScriptIs) {
    struct Case {
        const char *name;
        const wchar_t *body;
    } cases[] = {
        {"in sys.Sleep", L"function _main() print('go') while true do sys.Sleep(5) n = n + 1 end end"},
        {"spinning at top level", L"print('go') while true do n = n + 1 end"},
        {"spinning in _main", L"function _main() print('go') while true do n = n + 1 end end"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StartScript(gui, std::wstring(kRunCallbacks) + c.body);
        EXPECT_EQ(RunState(*dlg), "Running");
        ASSERT_TRUE(ConsoleIs("go"));
        ASSERT_TRUE(Moves());

        gui.ClickToolButton(ID_TB_PAUSE);
        EXPECT_EQ(RunState(*dlg), "Paused");
        EXPECT_TRUE(ConsoleHas(gui, "go<P>", 0));
        EXPECT_TRUE(Frozen());

        gui.ClickToolButton(ID_TB_RESUME);
        EXPECT_EQ(RunState(*dlg), "Running");
        EXPECT_TRUE(ConsoleHas(gui, "go<P><R>", 0));
        EXPECT_TRUE(Moves());

        HANDLE thread = DuplicateScriptThread(*dlg);
        gui.ClickToolButton(ID_TB_STOP);
        EXPECT_EQ(RunState(*dlg), "Idle");
        EXPECT_EQ(ScriptState, nullptr);
        EXPECT_TRUE(ThreadEnds(gui, thread));
        CloseHandle(thread);
        gui.PumpFor(50);
        EXPECT_EQ(gui.ConsoleText(), "go<P><R><S>");

        // Stop while paused: the waiting thread wakes and ends.
        StartScript(gui, std::wstring(kRunCallbacks) + c.body);
        ASSERT_TRUE(ConsoleIs("go"));
        gui.ClickToolButton(ID_TB_PAUSE);
        thread = DuplicateScriptThread(*dlg);
        gui.ClickToolButton(ID_TB_STOP);
        EXPECT_EQ(RunState(*dlg), "Idle");
        EXPECT_TRUE(ThreadEnds(gui, thread));
        CloseHandle(thread);
        EXPECT_EQ(gui.ConsoleText(), "go<P><S>");
    }
}

// A callback runs on the GUI thread; from inside it the script pauses (event 100) or
// stops (event 101) its own run through the toolbar's commands. Stop unwinds the
// callback that sent it, as any callback under way: nothing after the command runs.
TEST_F(RunControl, PauseAndStopFromInsideACallback) {
    std::wstring script = std::wstring(kRunCallbacks) +
                          L"local function press(id) print('[in]') sys.SendMessage(MAIN_HWND, 0x111, id, 0) "
                          L"print('[out]') end\r\n"
                          L"event.Assign(EVENT_USER, function() press(32781) end)\r\n"
                          L"event.Assign(EVENT_USER + 1, function() press(32783) end)\r\n"
                          L"function _main() print('go') while true do n = n + 1 end end\r\n";
    StartScript(gui, script);
    ASSERT_TRUE(ConsoleHas(gui, "go"));
    PostMessageW(dlg->hwnd(), WM_SCRIPT_EVENT, 0, EVENT_USER << 8);
    ASSERT_TRUE(ConsoleHas(gui, "go[in]<P>[out]"));
    EXPECT_EQ(RunState(*dlg), "Paused");
    EXPECT_TRUE(Frozen());

    gui.ClickToolButton(ID_TB_RESUME);
    EXPECT_TRUE(Moves());
    HANDLE thread = DuplicateScriptThread(*dlg);
    PostMessageW(dlg->hwnd(), WM_SCRIPT_EVENT, 0, (EVENT_USER + 1) << 8);
    ASSERT_TRUE(ConsoleHas(gui, "<R>[in]<S>"));
    EXPECT_EQ(RunState(*dlg), "Idle");
    gui.PumpFor(50);
    EXPECT_EQ(gui.ConsoleText().find("<S>[out]"), std::string::npos);
    EXPECT_TRUE(ThreadEnds(gui, thread));
    CloseHandle(thread);
    EXPECT_EQ(gui.ConsoleText().find("Return Code"), std::string::npos);
}

// Commands whose button is disabled do nothing, also when a script sends them: a second
// Run beside the current one would leave a run that no Stop reaches.
TEST_F(RunControl, CommandsOfDisabledButtonsAreIgnored) {
    HANDLE first = nullptr;
    StartScript(gui,
                L"function _main()\r\n"
                L"  for _, id in ipairs({32777, 32785}) do sys.SendMessage(MAIN_HWND, 0x111, id, 0) end\r\n"
                L"  print('once') sys.Hold(0) return 0\r\n"
                L"end\r\n");
    first = dlg->ScriptThreadHandle;
    ASSERT_TRUE(ConsoleHas(gui, "once"));
    EXPECT_EQ(dlg->ScriptThreadHandle, first);
    EXPECT_EQ(RunState(*dlg), "Running");
    ReleaseHold(0);
    EXPECT_TRUE(gui.PumpUntil([&] { return RunState(*dlg) == "Idle"; }));
    EXPECT_TRUE(ConsoleHas(gui, "once\r\n---", 0));
    PostMessageW(dlg->hwnd(), WM_COMMAND, ID_TB_STOP, 0);  // Idle: nothing to stop
    gui.Pump();
    EXPECT_EQ(RunState(*dlg), "Idle");
}

// Stop while the old thread is stuck in a library call, then Run at once: the new run
// goes to its end; when the old call returns, its thread ends without a word and without
// touching the toolbar, the editor or the monitor flags of the new run.
TEST_F(RunControl, StopThenRunAtOnceLeavesTheNewRunAlone) {
    StartScript(gui, L"function _main() print('A') sys.Hold(0) print('A after') end");
    ASSERT_TRUE(ConsoleHas(gui, "A"));
    HANDLE old = DuplicateScriptThread(*dlg);
    gui.ClickToolButton(ID_TB_STOP);
    StartScript(gui, L"function _main()\r\n print('B')\r\n sys.Hold(1)\r\n return 7\r\nend\r\n");
    ASSERT_TRUE(ConsoleHas(gui, "B"));
    MonitorRunFlags[0] = true;  // as a monitor of the new run would have set it
    HWND editor = gui.editor().editorWindow;
    SendMessageW(editor, SCI_GOTOLINE, 0, 0);

    ReleaseHold(0);
    EXPECT_TRUE(ThreadEnds(gui, old));
    CloseHandle(old);
    gui.PumpFor(100);
    EXPECT_EQ(RunState(*dlg), "Running");
    EXPECT_TRUE(MonitorRunFlags[0]);
    EXPECT_EQ(SendMessageW(editor, SCI_LINEFROMPOSITION, SendMessageW(editor, SCI_GETCURRENTPOS, 0, 0), 0), 0);
    EXPECT_EQ(gui.ConsoleText().find("A after"), std::string::npos);

    ReleaseHold(1);
    ASSERT_TRUE(gui.PumpUntil([&] { return RunState(*dlg) == "Idle"; }));
    EXPECT_TRUE(ConsoleHas(gui, "Return Code =7", 0));
    EXPECT_FALSE(MonitorRunFlags[0]);
    // The editor shows the line the run executed last: "return 7" on line 4.
    EXPECT_EQ(SendMessageW(editor, SCI_LINEFROMPOSITION, SendMessageW(editor, SCI_GETCURRENTPOS, 0, 0), 0), 3);
}

// Stop puts back everything the run shares with other threads: slots, monitor flags and
// events, a pending one-shot timer, and a running file-open-dialog filler (held at Pause,
// released at Resume, ended at Stop).
static int fillerHeld, fillerReleased, fillerEnded;

TEST_F(RunControl, PauseAndStopActOnTheWorkersOfTheRun) {
    fillerHeld = fillerReleased = fillerEnded = 0;
    HoldFillOpenDlgThreadHook = [] { ++fillerHeld; };
    ReleaseFillOpenDlgThreadHook = [] { ++fillerReleased; };
    EndFillOpenDlgThreadHook = [] { ++fillerEnded; };
    StartScript(gui,
                L"event.SyncCallBack(400, function() print('fired') end)\r\n"
                L"function _main() print('go') while true do sys.Sleep(5) end end");
    ASSERT_TRUE(ConsoleHas(gui, "go"));
    FillOpenDlgThreadHandle = GetCurrentThread();  // a filler "runs"
    MonitorRunFlags[2] = MonitorRunFlags[8] = true;
    gui.ClickToolButton(ID_TB_PAUSE);
    EXPECT_EQ(EventCallbackInSlot(SyncCallBackEventCode), -1);
    gui.ClickToolButton(ID_TB_RESUME);
    EXPECT_NE(EventCallbackInSlot(SyncCallBackEventCode), -1);
    EXPECT_EQ(fillerHeld, 1);
    EXPECT_EQ(fillerReleased, 1);

    gui.ClickToolButton(ID_TB_STOP);
    EXPECT_EQ(fillerEnded, 1);
    FillOpenDlgThreadHandle = nullptr;
    HoldFillOpenDlgThreadHook = ReleaseFillOpenDlgThreadHook = EndFillOpenDlgThreadHook = nullptr;
    EXPECT_FALSE(MonitorRunFlags[2]);
    EXPECT_FALSE(MonitorRunFlags[8]);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(WaitForSingleObject(MonitorExitEvents[i], 0), WAIT_OBJECT_0) << i;
        EXPECT_EQ(WaitForSingleObject(MonitorStartedEvents[i], 0), WAIT_OBJECT_0) << i;
    }
    EXPECT_EQ(EventCallbackInSlot(SyncCallBackEventCode), -1);
    gui.PumpFor(600);  // past the timer's delay: cancelled, it never fires
    EXPECT_EQ(gui.ConsoleText(), "go");
}

// The GUI thread keeps answering blocking sends while it waits for ScriptLock: here a
// worker holds the lock, as a teardown does while it ends a worker of the run, and sends
// to the dialog before it lets go, while the GUI thread waits in Stop.
static DWORD WINAPI HoldScriptLockAndSend(void *p) {
    auto *job = static_cast<std::pair<HWND, HANDLE> *>(p);
    EnterCriticalSection(&ScriptLock);
    SetEvent(job->second);
    Sleep(100);
    DWORD_PTR result = 0;
    LRESULT answered = SendMessageTimeoutW(job->first, WM_STOP_QUERY, 0, 0, SMTO_NORMAL, 5000, &result);
    LeaveCriticalSection(&ScriptLock);
    return answered != 0;
}

TEST_F(RunControl, TheGuiAnswersSendsWhileItWaitsForScriptLock) {
    StartScript(gui, L"function _main() print('go') while true do sys.Sleep(5) end end");
    ASSERT_TRUE(ConsoleHas(gui, "go"));
    std::pair<HWND, HANDLE> job{dlg->hwnd(), CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    HANDLE worker = CreateThread(nullptr, 0, HoldScriptLockAndSend, &job, 0, nullptr);
    WaitForSingleObject(job.second, 5000);
    gui.ClickToolButton(ID_TB_STOP);  // waits for ScriptLock
    EXPECT_EQ(RunState(*dlg), "Idle");
    WaitForSingleObject(worker, 10000);
    DWORD answered = 0;
    GetExitCodeThread(worker, &answered);
    EXPECT_EQ(answered, 1u);
    CloseHandle(worker);
    CloseHandle(job.second);
}

// A stopped run's state is freed once its thread has ended, and its finalizers, code of
// the stopped run, never run: they would act on the next run's window.
TEST_F(RunControl, AStoppedRunsStateIsFreedWithoutItsFinalizers) {
    StartScript(gui,
                L"keep = setmetatable({}, {__gc = function() sys.RunFlag(0, 1, 'gc!') end})\r\n"
                L"function _main() print('A') while true do sys.Sleep(5) end end");
    ASSERT_TRUE(ConsoleHas(gui, "A"));
    HANDLE old = DuplicateScriptThread(*dlg);
    gui.ClickToolButton(ID_TB_STOP);
    EXPECT_TRUE(ThreadEnds(gui, old));
    CloseHandle(old);
    StartScript(gui, L"collectgarbage() function _main() print('B') return 0 end");
    ASSERT_TRUE(ConsoleHas(gui, "Return Code"));
    EXPECT_EQ(AbandonedStateCount(), 0u);
    EXPECT_EQ(UserFlagState, 0);
}

TEST_F(RunControl, StopEndsALongSleepAtOnceAndTheNextRunStarts) {
    StartScript(gui, L"function _main() print('zz') sys.Sleep(60000) print('woke') end");
    ASSERT_TRUE(ConsoleHas(gui, "zz"));
    gui.PumpFor(50);  // inside the sleep
    HANDLE thread = DuplicateScriptThread(*dlg);
    gui.ClickToolButton(ID_TB_STOP);
    EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);  // far from the sleep's 60 s
    CloseHandle(thread);

    StartScript(gui, L"function _main() print('next') return 3 end");
    EXPECT_TRUE(ConsoleHas(gui, "Return Code =3"));
    EXPECT_EQ(gui.ConsoleText().find("woke"), std::string::npos);
    EXPECT_TRUE(gui.PumpUntil([&] { return RunState(*dlg) == "Idle"; }));
}

// Breakpoints placed by clicks in the marker margin pause the run on their line and show
// it in the editor; Resume runs on to the next one.
TEST_F(RunControl, MarginBreakpointsPauseOnTheirLines) {
    gui.PostHotKey('E');  // the editor's page
    gui.SetEditorText(
        L"function _main()\r\n"
        L"  print('1')\r\n"
        L"  print('2')\r\n"
        L"  print('3')\r\n"
        L"  print('4')\r\n"
        L"  return 0\r\n"
        L"end\r\n"
        L"function OnEventPauseProgram() print('<P>') end\r\n");
    gui.ClickEditorMargin(1, 2);  // line 3
    gui.ClickEditorMargin(1, 4);  // line 5
    HWND editor = gui.editor().editorWindow;
    auto caretLine = [&] {
        return SendMessageW(editor, SCI_LINEFROMPOSITION, SendMessageW(editor, SCI_GETCURRENTPOS, 0, 0), 0) + 1;
    };
    SendMessageW(editor, SCI_GOTOLINE, 0, 0);
    gui.ClickToolButton(ID_TB_RUN);

    ASSERT_TRUE(gui.PumpUntil([&] { return RunState(*dlg) == "Paused"; }));
    EXPECT_EQ(CurrentScriptLine, 3);
    EXPECT_EQ(caretLine(), 3);
    gui.PumpFor(100);
    EXPECT_EQ(gui.ConsoleText(), "1<P>");

    gui.ClickToolButton(ID_TB_RESUME);
    ASSERT_TRUE(gui.PumpUntil([&] { return RunState(*dlg) == "Paused" && CurrentScriptLine == 5; }));
    EXPECT_EQ(caretLine(), 5);
    EXPECT_EQ(gui.ConsoleText(), "1<P>23<P>");

    gui.ClickToolButton(ID_TB_RESUME);
    ASSERT_TRUE(gui.PumpUntil([&] { return RunState(*dlg) == "Idle"; }));
    EXPECT_NE(gui.ConsoleText().find("1<P>23<P>4"), std::string::npos);
    EXPECT_NE(gui.ConsoleText().find("Return Code =0"), std::string::npos);
}

// A breakpoint on a line of an event callback: the hook hits on the GUI thread, the run
// pauses, the callback itself runs to its end, and the script thread stays held. The
// script spins, so the event comes while the script thread is inside its count hook.
TEST_F(RunControl, ABreakpointInsideACallbackPausesTheRun) {
    gui.PostHotKey('E');
    gui.SetEditorText(
        L"function _main()\r\n"
        L"  event.Assign(100, function()\r\n"
        L"    print('[cb')\r\n"
        L"    print(']')\r\n"
        L"  end)\r\n"
        L"  print('go')\r\n"
        L"  while true do n = n + 1 end\r\n"
        L"end\r\n"
        L"function OnEventPauseProgram() print('<P>') end\r\n"
        L"n = 0\r\n");
    gui.ClickEditorMargin(1, 2);  // line 3
    gui.ClickToolButton(ID_TB_RUN);
    ASSERT_TRUE(ConsoleHas(gui, "go"));
    PostMessageW(dlg->hwnd(), WM_SCRIPT_EVENT, 0, EVENT_USER << 8);
    ASSERT_TRUE(ConsoleHas(gui, "go<P>[cb]"));  // paused on line 3, and the callback went on
    EXPECT_EQ(RunState(*dlg), "Paused");
    EXPECT_TRUE(Frozen());
    gui.ClickToolButton(ID_TB_RESUME);
    EXPECT_TRUE(Moves());
    gui.ClickToolButton(ID_TB_STOP);
}

static int FlagImage(CMainDlg &dlg) {
    TBBUTTONINFOW info{sizeof info, TBIF_IMAGE};
    SendMessageW(dlg.toolBar, TB_GETBUTTONINFOW, ID_TB_USERFLAG, reinterpret_cast<LPARAM>(&info));
    return info.iImage;
}

static std::wstring FlagCaption(CMainDlg &dlg) {
    wchar_t text[64] = {};
    SendMessageW(dlg.toolBar, TB_GETBUTTONTEXTW, ID_TB_USERFLAG, reinterpret_cast<LPARAM>(text));
    return text;
}

// The user flag button toggles image, caption and sys.RunFlag in every state, and
// calls OnEventFlagChanged only while Running.
TEST_F(RunControl, UserFlagTogglesAndCallsTheScriptOnlyWhileRunning) {
    gui.ClickToolButton(ID_TB_USERFLAG);  // Idle
    EXPECT_EQ(UserFlagState, 1);
    EXPECT_EQ(FlagImage(*dlg), 10);
    EXPECT_EQ(FlagCaption(*dlg), L"Freeze");
    gui.ClickToolButton(ID_TB_USERFLAG);
    EXPECT_EQ(UserFlagState, 0);
    EXPECT_EQ(FlagImage(*dlg), 9);
    EXPECT_EQ(FlagCaption(*dlg), L"Go");

    StartScript(gui,
                L"function OnEventFlagChanged() print(sys.RunFlag() and '[go]' or '[frozen]') end\r\n"
                L"function _main() print('go') while true do sys.Sleep(5) end end");
    ASSERT_TRUE(ConsoleHas(gui, "go"));
    gui.ClickToolButton(ID_TB_USERFLAG);
    EXPECT_TRUE(ConsoleHas(gui, "go[frozen]", 0));
    gui.ClickToolButton(ID_TB_USERFLAG);
    EXPECT_TRUE(ConsoleHas(gui, "go[frozen][go]", 0));

    // Paused: the flag toggles without a script call, and the button is enabled again
    // (sys.RunFlag may have disabled it; its command still arrives, as a WM_COMMAND).
    gui.ClickToolButton(ID_TB_PAUSE);
    ui::EnableToolButton(dlg->toolBar, ID_TB_USERFLAG, false);
    gui.MenuCommand(ID_TB_USERFLAG);
    EXPECT_EQ(UserFlagState, 1);
    EXPECT_TRUE(ui::IsToolButtonEnabled(dlg->toolBar, ID_TB_USERFLAG));
    gui.ClickToolButton(ID_TB_STOP);
    EXPECT_EQ(gui.ConsoleText(), "go[frozen][go]");
    gui.ClickToolButton(ID_TB_USERFLAG);
    EXPECT_EQ(UserFlagState, 0);
}

// sys.RunFlag from a script: flag, enable and caption, with the defaults for an empty one.
TEST_F(RunControl, RunFlagFromAScriptSetsTheButton) {
    StartScript(gui,
                L"function _main()\r\n"
                L"  sys.RunFlag(0, 0, '')\r\n"
                L"  print(sys.RunFlag() and '[T]' or '[F]')\r\n"
                L"  sys.Hold(0)\r\n"
                L"  sys.RunFlag(1, 1, '\x6D4B\x8BD5')\r\n"
                L"  print(sys.RunFlag() and '[T]' or '[F]')\r\n"
                L"end\r\n");
    ASSERT_TRUE(ConsoleHas(gui, "[F]"));
    EXPECT_EQ(FlagImage(*dlg), 10);
    EXPECT_EQ(FlagCaption(*dlg), L"停步");
    EXPECT_FALSE(ui::IsToolButtonEnabled(dlg->toolBar, ID_TB_USERFLAG));
    ReleaseHold(0);
    ASSERT_TRUE(ConsoleHas(gui, "[F][T]"));
    EXPECT_EQ(FlagImage(*dlg), 9);
    EXPECT_EQ(FlagCaption(*dlg), L"\x6D4B\x8BD5");
    EXPECT_TRUE(ui::IsToolButtonEnabled(dlg->toolBar, ID_TB_USERFLAG));
    ASSERT_TRUE(gui.PumpUntil([&] { return RunState(*dlg) == "Idle"; }));

    // An empty caption with flag 1 gives the other default.
    StartScript(gui, L"function _main() sys.RunFlag(1) end");
    ASSERT_TRUE(gui.PumpUntil([&] { return RunState(*dlg) == "Idle"; }));
    EXPECT_EQ(FlagCaption(*dlg), L"走起");
}

// An error in a run callback is one console line with the function's name; the state
// change of the button stands and the run goes on.
TEST_F(RunControl, RunCallbackErrorsAreReportedAndTheRunGoesOn) {
    StartScript(gui,
                L"function OnEventPauseProgram() error('p') end\r\n"
                L"function OnEventResumeProgram() error({}) end\r\n"
                L"function OnEventFlagChanged() error(42) end\r\n"
                L"OnEventStopProgram = 5\r\n"
                L"function _main() print('go') while true do sys.Sleep(5) end end");
    ASSERT_TRUE(ConsoleHas(gui, "go"));
    gui.ClickToolButton(ID_TB_PAUSE);
    EXPECT_EQ(RunState(*dlg), "Paused");
    gui.ClickToolButton(ID_TB_RESUME);
    EXPECT_EQ(RunState(*dlg), "Running");
    gui.ClickToolButton(ID_TB_USERFLAG);
    gui.ClickToolButton(ID_TB_USERFLAG);
    gui.ClickToolButton(ID_TB_STOP);
    EXPECT_EQ(RunState(*dlg), "Idle");
    std::string out = gui.ConsoleText();
    EXPECT_NE(out.find("go\r\n\r\nOnEventPauseProgram ERROR:Line 1: p\r\n\r\nOnEventResumeProgram ERROR:"
                       "\r\n\r\nOnEventFlagChanged ERROR:42\r\n\r\nOnEventFlagChanged ERROR:42"
                       "\r\n\r\nOnEventStopProgram ERROR:attempt to call a number value"),
              std::string::npos)
        << out;
}

// Status text and view redraw: texts are taken only from our own senders.
TEST_F(RunControl, StatusTextAndViewRedraw) {
    std::string text = "\xB2\xE2\xCA\xD4";  // GBK
    RegisterSentText(text.c_str());
    SendMessageW(dlg->hwnd(), WM_STATUS_TEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    UnregisterSentText(text.c_str());
    wchar_t shown[32] = {};
    GetDlgItemTextW(dlg->hwnd(), IDC_STATUS, shown, 32);
    EXPECT_STREQ(shown, L"\x6D4B\x8BD5");
    // A number no sender of ours registered is left alone (it would crash if read).
    SendMessageW(dlg->hwnd(), WM_STATUS_TEXT, 0, 0x1234);
    GetDlgItemTextW(dlg->hwnd(), IDC_STATUS, shown, 32);
    EXPECT_STREQ(shown, L"\x6D4B\x8BD5");

    HWND view = dlg->views[2]->hwnd();
    ValidateRect(view, nullptr);
    SendMessageW(dlg->hwnd(), WM_VIEW_REDRAW, 0, 2);
    RECT dirty{};
    EXPECT_TRUE(GetUpdateRect(view, &dirty, FALSE));
    ValidateRect(view, nullptr);
    SendMessageW(dlg->hwnd(), WM_VIEW_REDRAW, 0, 4);
    EXPECT_FALSE(GetUpdateRect(view, &dirty, FALSE));
}
