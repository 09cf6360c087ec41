// No script takes the program down, freezes it or reaches into the next run, run
// through the real main dialog: globals behind a raising metatable, callbacks that loop
// or sleep for ever on the GUI thread, made-up notifications, os.exit, slots and timers
// set at a run's end, Pause and Stop while a state is being closed.
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <cstdlib>
#include <string>

#include "engine/event_codes.h"
#include "engine/main_window.h"
#include "engine/state_lock.h"
#include "runctl_support.h"
#include "shell/run_control.h"

using vt_test::GuiHarness;
using namespace runctl;

namespace {

const std::string ReturnCode = "\r\n----------------------------------------------------------------\r\nReturn Code =";

class Reliability : public ::testing::Test {
protected:
    void SetUp() override { dlg = &gui.Start(); }
    bool IdleWithin(DWORD ms) {
        return gui.PumpUntil([&] { return RunState(*dlg) == "Idle"; }, ms);
    }
    // A following run of print("ok") works as any run does.
    void NextRunWorks() {
        StartScript(gui, L"function _main() print('ok') return 0 end");
        EXPECT_TRUE(ConsoleHas(gui, "ok" + ReturnCode + "0"));
        EXPECT_TRUE(IdleWithin(5000));
    }
    GuiHarness gui;
    CMainDlg *dlg = nullptr;
};

// A "strict globals" metatable raises for every name the script did not define. The
// program's own look-ups of the run's globals read them raw, inside protected calls:
// none reaches Lua's panic function, and a missing function is just missing.
TEST_F(Reliability, StrictGlobalsReachNoPanic) {
    const std::wstring strict =
        L"setmetatable(_G, {__index = function(t, k) error('undefined global ' .. k, 2) end,"
        L" __newindex = function(t, k, v) rawset(t, k, v) end})\r\n";
    StartScript(gui, strict + L"function _main() print('go') return 2 end");
    EXPECT_TRUE(ConsoleHas(gui, "go" + ReturnCode + "2"));
    EXPECT_TRUE(IdleWithin(5000));

    StartScript(gui, strict + L"x = 1");  // no _main: Lua's error for calling nil
    EXPECT_TRUE(ConsoleHas(gui, "\r\nattempt to call a nil value" + ReturnCode + "0"));
    EXPECT_TRUE(IdleWithin(5000));

    // Pause, Resume, the user flag and Stop look for their callbacks: none is defined.
    StartScript(gui, strict + L"function _main() print('go') while true do sys.Sleep(5) end end");
    ASSERT_TRUE(ConsoleHas(gui, "go"));
    for (UINT command : {ID_TB_PAUSE, ID_TB_RESUME, ID_TB_USERFLAG, ID_TB_USERFLAG, ID_TB_STOP})
        gui.ClickToolButton(command);
    EXPECT_EQ(RunState(*dlg), "Idle");
    EXPECT_EQ(gui.ConsoleText(), "go");

    // A raising metatable on the error object or a callback table is the script's own
    // error, reported where the run reports errors.
    StartScript(gui, L"function _main() error(setmetatable({}, {__tostring = function() error('t') end})) end");
    EXPECT_TRUE(ConsoleHas(gui, "\r\n" + ReturnCode + "0"));
    StartScript(
        gui,
        L"function OnEventPreRunProgram() print(setmetatable({}, {__len = function() error('len') end})) end\r\n"
        L"function _main() return 1 end");
    EXPECT_TRUE(ConsoleHas(gui, "\r\n\r\nOnEventPreRunProgram ERROR:Line 1: len" + ReturnCode + "1"));
    EXPECT_TRUE(IdleWithin(5000));
    NextRunWorks();
}

// A callback that never returns runs on the GUI thread; once it has run a short while the
// window keeps answering and the Stop button gets through; Stop unwinds the callback
// within 500 ms (a pcall in the loop cannot hold it) and the next run is normal.
TEST_F(Reliability, StopEndsACallbackThatNeverReturns) {
    struct Case {
        const char *name;
        const wchar_t *script;
        UINT press;  // the command that starts the callback (0: an event, posted once the Stop click is set up)
    } cases[] = {
        {"event callback",
         L"event.Assign(100, function() print('[cb]') while true do pcall(function() while true do end end) end "
         L"end)\r\n"
         L"function _main() print('go') while true do sys.Sleep(5) end end",
         0},
        {"timer callback",
         L"event.Assign(100, function() event.SyncCallBack(10, function() print('[cb]') while true do end end) end)\r\n"
         L"function _main() print('go') while true do sys.Sleep(5) end end",
         0},
        {"OnEventPauseProgram",
         L"function OnEventPauseProgram() print('[cb]') while true do end end\r\n"
         L"function _main() print('go') while true do sys.Sleep(5) end end",
         ID_TB_PAUSE},
        {"timer callback in sys.Sleep(-1)",
         L"event.Assign(100, function() event.SyncCallBack(10, function() print('[cb]') sys.Sleep(-1) end) end)\r\n"
         L"function _main() print('go') while true do sys.Sleep(5) end end",
         0},
        // Lua switches hooks off inside a finalizer and inside a debug hook.
        {"a finalizer of a timer callback that loops and collects",
         L"event.Assign(100, function() event.SyncCallBack(10, function() print('[cb]')"
         L" setmetatable({}, {__gc = function() while true do collectgarbage() end end}) collectgarbage() end) end)\r\n"
         L"function _main() print('go') while true do sys.Sleep(5) end end",
         0},
        {"a debug hook of a timer callback that loops",
         L"event.Assign(100, function() event.SyncCallBack(10, function() print('[cb]')\r\n"
         L"  debug.sethook(function() while true do end end, 'l')\r\n"
         L"  local x = 1\r\n"
         L"end) end)\r\n"
         L"function _main() print('go') while true do sys.Sleep(5) end end",
         0},
        {"finalizers of _main that loop, run by a callback's collection step",
         L"event.Assign(100, function() print('[cb]') collectgarbage('restart') for i = 1, 1e8 do local t = {i} end "
         L"end)\r\n"
         L"function _main() collectgarbage('stop')"
         L" for i = 1, 3 do setmetatable({}, {__gc = function() while true do end end}) end"
         L" print('go') while true do sys.Sleep(5) end end",
         0},
        {"a callback that loops under a line hook of the script",
         L"event.Assign(100, function() print('[cb]') while true do end end)\r\n"
         L"function _main() debug.sethook(function() end, 'l') print('go') while true do sys.Sleep(5) end end",
         0},
        {"a callback that loops under a count hook of the script every 2^31 instructions",
         L"event.Assign(100, function() print('[cb]') while true do end end)\r\n"
         L"function _main() debug.sethook(function() end, '', 0x7fffffff) print('go') while true do sys.Sleep(5) end "
         L"end",
         0},
        // The first Stop calls OnEventStopProgram; the second ends it (once the stopped
        // script thread has ended).
        {"a finalizer of OnEventStopProgram that loops and sleeps",
         L"function OnEventStopProgram() print('[cb]') sys.Sleep(200)"
         L" setmetatable({}, {__gc = function() while true do sys.Sleep(1) end end}) collectgarbage() end\r\n"
         L"function _main() print('go') while true do sys.Sleep(5) end end",
         ID_TB_STOP},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FreezeGuard guard(c.name);
        StartScript(gui, c.script);
        ASSERT_TRUE(ConsoleHas(gui, "go"));
        {
            AnswerWatch watch(dlg->hwnd());
            LaterClick stop(dlg->toolBar, ID_TB_STOP, 900);
            if (c.press)
                gui.ClickToolButton(c.press);
            else
                PostMessageW(dlg->hwnd(), WM_SCRIPT_EVENT, 0, EVENT_USER << 8);
            ASSERT_TRUE(gui.PumpUntil([&] { return stop.clicked() && RunState(*dlg) == "Idle"; }, 10000));
            EXPECT_LT(GetTickCount() - stop.clickedAt(), 500u);
            gui.PumpFor(100);
            EXPECT_GT(watch.sends(), 10);
            EXPECT_EQ(watch.unanswered(), 0);
        }
        EXPECT_NE(gui.ConsoleText().find("go[cb]"), std::string::npos) << gui.ConsoleText();
        NextRunWorks();
    }
}

// WM_NOTIFY with a null or made-up header, and WM_COMMAND with odd numbers: from the script
// thread, from a callback on the GUI thread itself, and from another process. None is
// read as a notification of ours; the program goes on.
std::wstring OddMessages(HWND editorView) {
    std::wstring view = std::to_wstring(reinterpret_cast<UINT_PTR>(editorView));
    return L"local function odd()\r\n"
           L"  for _, h in ipairs({MAIN_HWND, " +
           view +
           L"}) do\r\n"
           L"    for _, lp in ipairs({0, 0x12345, MAIN_HWND, -1}) do sys.SendMessage(h, 0x4E, 0, lp) end\r\n"
           L"  end\r\n"
           L"  for _, wp in ipairs({0, 0xFFFFFFFF, 1, 2, 1010}) do sys.SendMessage(MAIN_HWND, 0x111, wp, 0x12345) "
           L"end\r\n"
           L"end\r\n";
}

TEST_F(Reliability, MadeUpNotificationsAndCommandsAreDropped) {
    HWND view = gui.editor().hwnd();
    StartScript(gui, OddMessages(view) +
                         L"event.Assign(100, function() odd() print('[cb]') end)\r\n"
                         L"function _main() odd() print('go') while true do sys.Sleep(5) end end");
    ASSERT_TRUE(ConsoleHas(gui, "go"));
    PostMessageW(dlg->hwnd(), WM_SCRIPT_EVENT, 0, EVENT_USER << 8);
    ASSERT_TRUE(ConsoleHas(gui, "go[cb]"));

    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --send-odd " +
                           std::to_wstring(reinterpret_cast<UINT_PTR>(dlg->hwnd())) + L" " +
                           std::to_wstring(reinterpret_cast<UINT_PTR>(view));
    STARTUPINFOW si{sizeof si};
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    CloseHandle(pi.hThread);
    EXPECT_TRUE(ThreadEnds(gui, pi.hProcess, 30000));
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(RunState(*dlg), "Running");
    gui.ClickToolButton(ID_TB_STOP);
    EXPECT_EQ(gui.ConsoleText(), "go[cb]");
    NextRunWorks();
}

// os.exit ends the run as if _main had returned the code; the program, and the text in
// the editor, stay.
TEST_F(Reliability, OsExitEndsTheRunNotTheProgram) {
    std::wstring script = L"function _main() print('a') os.exit(3) print('b') end";
    StartScript(gui, script);
    EXPECT_TRUE(ConsoleHas(gui, "a" + ReturnCode + "3"));
    EXPECT_TRUE(IdleWithin(5000));
    EXPECT_EQ(gui.EditorText(), "function _main() print('a') os.exit(3) print('b') end");
    EXPECT_FALSE(gui.Ended());
    NextRunWorks();
}

// What a run sets at its end (OnEventStopProgram after Stop emptied the slots, a
// finalizer during the teardown) never reaches the next run: its slots start empty, no
// timer or monitor of the last run goes on, and a slot is used only with the state that
// made it.
TEST_F(Reliability, SlotsAndTimersSetAtARunsEndDoNotReachTheNext) {
    const wchar_t *next =
        L"event.Assign(101, function() print('[101]') end)\r\n"
        L"function _main() print('B') while true do sys.Sleep(5) end end";
    StartScript(
        gui,
        L"function OnEventStopProgram()\r\n"
        L"  event.Assign(100, function() print('[stale 100]') end)\r\n"
        L"  event.SyncCallBack(300, function() print('[stale timer]') end)\r\n"
        L"  event.TextChanged(MAIN_HWND, TEXT_CHANGED, '', MONITOR_1, function() print('[stale monitor]') end)\r\n"
        L"end\r\n"
        L"function _main() print('A') while true do sys.Sleep(5) end end");
    ASSERT_TRUE(ConsoleHas(gui, "A"));
    gui.ClickToolButton(ID_TB_STOP);
    // The next run watches the same window with a callback of its own; it changes the
    // window's text itself, and a monitor of the last run would report it there.
    StartScript(gui, L"event.Assign(MONITOR_1, function() print('[11]') end)\r\n" + std::wstring(next));
    ASSERT_TRUE(ConsoleHas(gui, "B"));
    PostMessageW(dlg->hwnd(), WM_SCRIPT_EVENT, 0, EVENT_USER << 8);
    SetWindowTextW(dlg->hwnd(), L"changed by the next run");
    gui.PumpFor(600);  // past the stale timer's delay and a monitor's turns
    EXPECT_EQ(gui.ConsoleText(), "B");
    gui.ClickToolButton(ID_TB_STOP);
    dlg->UpdateTitle();

    StartScript(gui,
                L"keep = setmetatable({}, {__gc = function()\r\n"
                L"  event.Assign(100, function() print('[stale 100]') end)\r\n"
                L"  event.SyncCallBack(300, function() print('[stale timer]') end)\r\n"
                L"end})\r\n"
                L"function _main() return 0 end");
    ASSERT_TRUE(IdleWithin(5000));
    StartScript(gui, next);
    ASSERT_TRUE(ConsoleHas(gui, "B"));
    PostMessageW(dlg->hwnd(), WM_SCRIPT_EVENT, 0, EVENT_USER << 8);
    PostMessageW(dlg->hwnd(), WM_SCRIPT_EVENT, 0, (EVENT_USER + 1) << 8);
    ASSERT_TRUE(ConsoleHas(gui, "B[101]"));
    gui.PumpFor(600);
    EXPECT_EQ(gui.ConsoleText(), "B[101]");
    gui.ClickToolButton(ID_TB_STOP);
}

// While the state is being closed (its finalizers run, the toolbar still shows Running):
// Pause does not hold the run, and Stop ends the thread promptly whatever the
// finalizers do; the half-closed state is freed once the thread has ended.
TEST_F(Reliability, PauseAndStopWhileTheStateIsBeingClosed) {
    StartScript(gui,
                L"keep = setmetatable({}, {__gc = function() for i = 1, 4 do print('g') sys.Sleep(100) end end})\r\n"
                L"function _main() return 0 end");
    ASSERT_TRUE(ConsoleHas(gui, "Return Code"));
    gui.ClickToolButton(ID_TB_PAUSE);
    EXPECT_TRUE(IdleWithin(5000));
    EXPECT_NE(gui.ConsoleText().find("gggg"), std::string::npos);

    long states = LiveScriptStates();
    struct Case {
        const char *name;
        const wchar_t *finalizer;
    } cases[] = {
        {"a loop of plain Lua code", L"while true do end"},
        {"a loop of library calls", L"while true do sys.Sleep(1) end"},
        {"finalizers that each loop a little", L"local t = os.clock() while os.clock() - t < 0.2 do end"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StartScript(gui, L"keep = {} for i = 1, 20 do keep[i] = setmetatable({}, {__gc = function() " +
                             std::wstring(c.finalizer) + L" end}) end\r\nfunction _main() return 0 end");
        ASSERT_TRUE(ConsoleHas(gui, "Return Code"));
        gui.PumpFor(50);  // inside the finalizers now
        EXPECT_EQ(RunState(*dlg), "Running");
        HANDLE thread = DuplicateScriptThread(*dlg);
        gui.ClickToolButton(ID_TB_STOP);
        EXPECT_TRUE(ThreadEnds(gui, thread, 500));
        CloseHandle(thread);
        NextRunWorks();  // Run frees the states of ended stopped runs
        EXPECT_EQ(LiveScriptStates(), states);
        EXPECT_EQ(AbandonedStateCount(), 0u);
    }
}

// Whether a process of this name (any case) runs.
bool ProcessRuns(const wchar_t *name) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W pe{sizeof pe};
    bool found = false;
    for (BOOL ok = Process32FirstW(snap, &pe); ok && !found; ok = Process32NextW(snap, &pe))
        found = _wcsicmp(pe.szExeFile, name) == 0;
    CloseHandle(snap);
    return found;
}

// A run's end waits for nothing the script left behind: an error message of hundreds of
// megabytes is shown by its first part and its size (the console would take tens of
// seconds over it, the program not answering meanwhile), and a pipe left open on a
// command that runs on is closed without waiting for the command (the run is over while
// the command still runs). A pipe the script closes still waits for its command.
TEST_F(Reliability, TheEndOfARunWaitsForNothingTheScriptLeft) {
    struct Case {
        const char *name;
        const wchar_t *script;
        std::string console;       // the console's beginning
        const wchar_t *stillRuns;  // a command that runs on after the run (null: none)
    } cases[] = {
        {"an error message of 300 MB", L"function _main() print('go') error(string.rep('x', 300 * 1024 * 1024), 0) end",
         "go\r\n" + std::string(1 << 20, 'x') + "\r\n... (314572800 bytes in all)" + ReturnCode + "0", nullptr},
        {"a pipe left open on a command of several seconds",
         L"function _main() local done = io.popen('cmd /c exit 3') print(done:read('a'), done:close())"
         L" pipe = io.popen('ping -n 10 127.0.0.1') print('go') return 0 end",
         "nilexit3go" + ReturnCode + "0", L"ping.exe"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FreezeGuard guard(c.name);
        StartScript(gui, c.script);
        ASSERT_TRUE(ConsoleHas(gui, "go"));
        {
            AnswerWatch watch(dlg->hwnd(), 1000);
            EXPECT_TRUE(IdleWithin(30000));
            EXPECT_EQ(watch.unanswered(), 0);
        }
        std::string console = gui.ConsoleText();
        EXPECT_EQ(console.rfind(c.console, 0), 0u) << console.size() << " bytes: " << console.substr(0, 100);
        if (c.stillRuns) {  // it may still be starting
            EXPECT_TRUE(gui.PumpUntil([&] { return ProcessRuns(c.stillRuns); }, 5000))
                << "the run's end waited for the command";
        }
        NextRunWorks();
    }
}

// The child side of the other-process test: sends and posts the odd messages.
int SendOdd(HWND main, HWND view) {
    const UINT_PTR odd[][2] = {{WM_NOTIFY, 0}, {WM_NOTIFY, 0x12345}, {WM_NOTIFY, 0xFFFFFFFF}};
    for (HWND target : {main, view})
        for (const auto &m : odd) {
            DWORD_PTR result = 0;
            SendMessageTimeoutW(target, static_cast<UINT>(m[0]), 0, m[1], SMTO_BLOCK, 10000, &result);
            PostMessageW(target, static_cast<UINT>(m[0]), 0, m[1]);
        }
    for (WPARAM wp : {WPARAM(0), WPARAM(0xFFFFFFFF), WPARAM(1010)}) {
        DWORD_PTR result = 0;
        SendMessageTimeoutW(main, WM_COMMAND, wp, 0x12345, SMTO_BLOCK, 10000, &result);
    }
    DWORD_PTR result = 0;  // the posts are handled before this send returns
    SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_BLOCK, 10000, &result);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 4 && std::string(argv[1]) == "--send-odd")
        return SendOdd(reinterpret_cast<HWND>(static_cast<UINT_PTR>(_strtoui64(argv[2], nullptr, 10))),
                       reinterpret_cast<HWND>(static_cast<UINT_PTR>(_strtoui64(argv[3], nullptr, 10))));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
