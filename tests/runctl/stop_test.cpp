// Stop on the real main dialog wherever the run is: inside one long library call that
// keeps the state lock, in code where Lua switches hooks off, in callbacks that nest,
// in a message box of a callback. The toolbar goes back to Idle at once, the program
// answers throughout, the next run works, and what the stopped run held (its memory,
// its open files) goes back once its thread has ended.
#include <gtest/gtest.h>
#include <windows.h>
#include <psapi.h>

#include <fstream>
#include <sstream>
#include <string>

#include "runctl_support.h"
#include "shell/run_control.h"
#include "ui/controls.h"
#include "ui/text.h"

using vt_test::GuiHarness;
using namespace runctl;

namespace {

// A message box of the program's process with this caption, or null.
HWND FindBox(const wchar_t *caption) {
    HWND box = FindWindowW(L"#32770", caption);
    DWORD pid = 0;
    if (box)
        GetWindowThreadProcessId(box, &pid);
    return pid == GetCurrentProcessId() ? box : nullptr;
}

size_t CommittedBytes() {
    PROCESS_MEMORY_COUNTERS c{sizeof c};
    GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c);
    return c.PagefileUsage;
}

std::wstring TempFolder() {
    wchar_t path[MAX_PATH];
    GetTempPathW(MAX_PATH, path);
    std::wstring folder = std::wstring(path) + L"vt_stop_test";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

std::string ReadFile(const std::wstring &path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class Stop : public ::testing::Test {
protected:
    void SetUp() override {
        dlg = &gui.Start();
        InstallHold();
    }
    void TearDown() override {
        ReleaseHold(0);
        gui.PumpUntil([] { return AbandonedStateCount() == 0; }, 20000);
    }
    bool Idle(DWORD ms = 10000) {
        return gui.PumpUntil([&] { return RunState(*dlg) == "Idle"; }, ms);
    }
    // Lets a script waiting in sys.Hold(1) go on, clicks Stop as the user does delayMs
    // later (the GUI thread may be stuck by then), and returns how long the toolbar took to show Idle
    // (the program answering sends throughout), or a large number.
    DWORD StopTakes(DWORD delayMs = 0) {
        ToolbarWatch idle(dlg->toolBar);
        AnswerWatch watch(dlg->hwnd(), 1000);
        DWORD clicked = 0;
        {
            LaterClick click(dlg->toolBar, ID_TB_STOP, delayMs);
            ReleaseHold(1);  // a script waiting in sys.Hold(1) goes on
            gui.PumpUntil([&] { return click.clicked() && idle.idleAt() != 0; }, 20000);
            clicked = click.clickedAt();
        }
        EXPECT_EQ(watch.unanswered(), 0) << "the program stopped answering";
        return idle.idleAt() ? idle.idleAt() - clicked : 99999;
    }
    // The stopped thread ends, its state is given back, and a next run works.
    void ExpectAllBack(HANDLE stoppedThread) {
        EXPECT_TRUE(ThreadEnds(gui, stoppedThread, 20000)) << "the stopped thread lives on";
        CloseHandle(stoppedThread);
        EXPECT_TRUE(gui.PumpUntil([] { return AbandonedStateCount() == 0; }, 10000)) << "its state was not given back";
        StartScript(gui, L"function _main() print('ok') return 0 end");
        EXPECT_TRUE(ConsoleHas(gui, "ok\r\n---")) << gui.ConsoleText().substr(0, 300);
        EXPECT_TRUE(Idle());
    }
    GuiHarness gui;
    CMainDlg *dlg = nullptr;
};

// A bound far above what Stop takes (a few milliseconds) and far below the freezes it
// guards against (seconds, or for ever).
constexpr DWORD StopBoundMs = 1500;

struct StopCase {
    const char *name;
    const wchar_t *script;
    DWORD settleMs;  // before the click: a timer fires, a callback gets going
};

TEST_F(Stop, EndsTheRunAtOnceWhereverItIs) {
    // Each script prints "go" and waits in sys.Hold(1) until the test is ready to click
    // (the GUI thread may get stuck from then on), then goes where Stop must reach it.
    const StopCase cases[] = {
        {"inside one long library call", L"function _main() print('go') sys.Hold(1) sys.HeldHold(0) end", 0},
        {"a timer firing during a long library call",
         L"function _main() print('go') sys.Hold(1) event.SyncCallBack(200, function() print('tick') end)"
         L" sys.HeldHold(0) end",
         500},
        {"callbacks that a callback causes, one after another",
         L"event.Assign(101, function() n = (n or 0) + 1 end)\r\n"
         L"event.Assign(100, function() while true do sys.SendMessage(MAIN_HWND, 0x46C, 0, 101 << 8) end end)\r\n"
         L"function _main() print('go') sys.Hold(1) sys.SendMessage(MAIN_HWND, 0x46C, 0, 100 << 8) end",
         400},
        {"a finalizer that loops",
         L"function _main() setmetatable({}, {__gc = function() while true do end end}) print('go') sys.Hold(1)"
         L" collectgarbage() end",
         300},
        {"a debug hook of the script that loops",
         L"function _main() print('go') sys.Hold(1) debug.sethook(function() while true do end end, 'l')\r\n"
         L"  local x = 1\r\nend",
         300},
        {"a count hook of the script every 2^31 instructions",
         L"function _main() debug.sethook(function() end, '', 0x7fffffff) print('go') sys.Hold(1) while true do end "
         L"end",
         300},
    };
    for (const StopCase &c : cases) {
        SCOPED_TRACE(c.name);
        InstallHold();
        StartScript(gui, c.script);
        ASSERT_TRUE(ConsoleHas(gui, "go"));
        HANDLE thread = DuplicateScriptThread(*dlg);
        DWORD took = StopTakes(c.settleMs);
        EXPECT_LE(took, StopBoundMs) << gui.ConsoleText().substr(0, 400);
        printf("[ stop    ] %s: %lu ms\n", c.name, took);
        EXPECT_EQ(gui.ConsoleText().find("tick"), std::string::npos) << "a callback of the stopped run ran";
        ReleaseHold(0);
        ExpectAllBack(thread);
    }
}

// A pause asked while the script thread is inside a long library call shows at once and
// waits for the call with the program answering (OnEventPauseProgram needs the state),
// and Stop still ends the run at once.
TEST_F(Stop, PauseDuringALongLibraryCallKeepsTheProgramAnswering) {
    StartScript(gui,
                L"function OnEventPauseProgram() print('<P>') end\r\n"
                L"function _main() print('go') sys.Hold(1) sys.HeldHold(0) end");
    ASSERT_TRUE(ConsoleHas(gui, "go"));
    HANDLE thread = DuplicateScriptThread(*dlg);
    {
        ToolbarWatch bar(dlg->toolBar);
        AnswerWatch watch(dlg->hwnd(), 1000);
        LaterClick pause(dlg->toolBar, ID_TB_PAUSE, 200), stop(dlg->toolBar, ID_TB_STOP, 1200);
        ReleaseHold(1);
        EXPECT_TRUE(gui.PumpUntil([&] { return stop.clicked() && bar.idleAt() != 0; }, 20000));
        EXPECT_NE(bar.pausedAt(), 0u);
        EXPECT_LT(bar.pausedAt(), stop.clickedAt());
        EXPECT_LE(bar.idleAt() - stop.clickedAt(), StopBoundMs);
        EXPECT_EQ(watch.unanswered(), 0);
    }
    ReleaseHold(0);
    ExpectAllBack(thread);
}

// A message box that a callback opened goes with Stop, so that its modal loop does not
// keep the stopped callback (and the next run with it) until the user answers. One that
// the script thread opened stands alone, and the next run is free.
TEST_F(Stop, EndsTheMessageBoxesOfTheRunsCallbacks) {
    StartScript(gui,
                L"function _main() print('go') sys.Hold(1)"
                L" event.SyncCallBack(10, function() sys.MsgBox('from a callback', 'vt-box', 0) end)"
                L" while true do sys.Sleep(5) end end");
    ASSERT_TRUE(ConsoleHas(gui, "go"));
    HANDLE thread = DuplicateScriptThread(*dlg);
    {
        // The box's modal loop runs the program from the callback on: the test looks for
        // the box from another thread.
        volatile DWORD boxSeen = 0;
        volatile LONG done = 0;
        struct Look {
            volatile DWORD *seen;
            volatile LONG *done;
        } look{&boxSeen, &done};
        HANDLE looker = CreateThread(
            nullptr, 0,
            [](void *p) -> DWORD {
                auto *l = static_cast<Look *>(p);
                while (!*l->done && !*l->seen) {
                    if (FindBox(L"vt-box"))
                        *l->seen = GetTickCount();
                    Sleep(5);
                }
                return 0;
            },
            &look, 0, nullptr);
        EXPECT_LE(StopTakes(800), StopBoundMs);
        InterlockedExchange(&done, 1);
        WaitForSingleObject(looker, 10000);
        CloseHandle(looker);
        EXPECT_NE(boxSeen, 0u) << "no box was opened";
    }
    EXPECT_TRUE(gui.PumpUntil([] { return FindBox(L"vt-box") == nullptr; })) << "the callback's box stayed";
    ExpectAllBack(thread);

    StartScript(gui, L"function _main() print('go') sys.MsgBox('from the script', 'vt-box2', 0) end");
    ASSERT_TRUE(ConsoleHas(gui, "go"));
    thread = DuplicateScriptThread(*dlg);
    ASSERT_TRUE(gui.PumpUntil([] { return FindBox(L"vt-box2") != nullptr; }));
    EXPECT_LE(StopTakes(), StopBoundMs);
    StartScript(gui, L"function _main() print('ok') return 0 end");
    EXPECT_TRUE(ConsoleHas(gui, "ok\r\n---")) << gui.ConsoleText().substr(0, 300);
    EXPECT_TRUE(Idle());
    PostMessageW(FindBox(L"vt-box2"), WM_COMMAND, IDOK, 0);
    ExpectAllBack(thread);
}

// The stopped run's files are flushed and closed once its thread has ended, as if the
// run had closed them: their text is on disk, and they can be removed.
TEST_F(Stop, FlushesAndClosesTheFilesOfTheRun) {
    std::wstring folder = TempFolder();
    std::wstring written = folder + L"\\written.txt", output = folder + L"\\output.txt", read = folder + L"\\read.txt";
    { std::ofstream(read.c_str()) << "one\ntwo\n"; }
    std::string dir = ui::WideToAnsi(folder);
    for (char &ch : dir)
        if (ch == '\\')
            ch = '/';
    std::wstring script = L"local dir = '" + ui::AnsiToWide(dir) +
                          L"'\r\n"
                          L"function _main()\r\n"
                          L"  local f = io.open(dir .. '/written.txt', 'w')\r\n"
                          L"  for i = 1, 100 do f:write('line ', i, '\\n') end\r\n"
                          L"  io.output(dir .. '/output.txt') io.write('through io.output\\n')\r\n"
                          L"  local lines = io.lines(dir .. '/read.txt') lines()\r\n"
                          L"  print('go') while true do sys.Sleep(5) end\r\n"
                          L"end";
    StartScript(gui, script);
    ASSERT_TRUE(ConsoleHas(gui, "go"));
    HANDLE thread = DuplicateScriptThread(*dlg);
    EXPECT_LE(StopTakes(), StopBoundMs);
    ExpectAllBack(thread);
    std::string text = ReadFile(written);  // written in text mode: lines end with CR LF
    EXPECT_EQ(text.substr(0, 8), "line 1\r\n");
    EXPECT_NE(text.find("line 100\r\n"), std::string::npos) << text.size() << " bytes";
    EXPECT_EQ(ReadFile(output), "through io.output\r\n");
    for (const std::wstring &path : {written, output, read})
        EXPECT_TRUE(DeleteFileW(path.c_str())) << "still open: error " << GetLastError();
    RemoveDirectoryW(folder.c_str());
}

// A stopped run's pipe is closed without waiting for its command, and leaves nothing
// behind that a later pipe could take for its own: the next run's command tells its own
// exit code.
TEST_F(Stop, ClosesThePipesOfTheRunWithoutWaitingForTheirCommands) {
    StartScript(gui,
                L"function _main() pipe = io.popen('ping -n 10 127.0.0.1') print('go') while true do sys.Sleep(5) end "
                L"end");
    ASSERT_TRUE(ConsoleHas(gui, "go"));
    HANDLE thread = DuplicateScriptThread(*dlg);
    EXPECT_LE(StopTakes(), StopBoundMs);
    ExpectAllBack(thread);
    StartScript(gui,
                L"function _main() local pipe = io.popen('cmd /c exit 3') print(pipe:read('a'), pipe:close()) end");
    EXPECT_TRUE(ConsoleHas(gui, "nilexit3\r\n---")) << gui.ConsoleText().substr(0, 300);
    EXPECT_TRUE(Idle());
}

// Each stopped run's memory goes back to the system once its thread has ended (here a
// while after the Stop, inside one long library call), not at the next Run, and not
// piled up run after run.
TEST_F(Stop, GivesBackTheMemoryOfTheRun) {
    StartScript(gui, L"function _main() local t = {} for i = 1, 1000 do t[i] = {i} end return 0 end");
    ASSERT_TRUE(Idle());
    size_t before = CommittedBytes();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        InstallHold();
        std::wstring go = L"go" + std::to_wstring(i);
        StartScript(gui,
                    L"function _main() s = string.rep('x', 300 * 1024 * 1024) t = {}"
                    L" for i = 1, 200000 do t[i] = {i} end print('" +
                        go + L"') sys.HeldHold(0) end");
        ASSERT_TRUE(ConsoleHas(gui, ui::WideToAnsi(go), 30000));
        EXPECT_GT(CommittedBytes(), before + (250u << 20));
        HANDLE thread = DuplicateScriptThread(*dlg);
        EXPECT_LE(StopTakes(), StopBoundMs);
        gui.PumpFor(100);
        EXPECT_GT(CommittedBytes(), before + (250u << 20)) << "given back while its thread may still use it";
        ReleaseHold(0);
        EXPECT_TRUE(ThreadEnds(gui, thread));
        CloseHandle(thread);
        EXPECT_TRUE(gui.PumpUntil([&] { return CommittedBytes() < before + (100u << 20); }, 10000))
            << (CommittedBytes() >> 20) << " MB committed, " << (before >> 20) << " MB before";
    }
}

}  // namespace
