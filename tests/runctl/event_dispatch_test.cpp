// Event dispatch on the real main dialog: every code's arguments while Running, events
// dropped while Paused, Idle or without a callback (monitor text copies freed in every
// case), messages with made-up text pointers from a script and from another process,
// and many Run/Stop cycles of a busy script.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/main_window.h"
#include "engine/message_texts.h"
#include "runctl_support.h"
#include "shell/run_control.h"

using vt_test::GuiHarness;
using namespace runctl;

static const wchar_t kShowEvents[] =
    L"function show(code) return function(...)\r\n"
    L"  local s = '[' .. code\r\n"
    L"  for i = 1, select('#', ...) do s = s .. ' ' .. tostring((select(i, ...))) end\r\n"
    L"  print(s .. ']')\r\n"
    L"end end\r\n"
    L"for _, c in ipairs({7, 8, 9, 11, 18, 19, 100, 254}) do event.Assign(c, show(c)) end\r\n"
    L"n = 0\r\n";

class EventDispatch : public ::testing::Test {
protected:
    void SetUp() override { dlg = &gui.Start(); }
    void Post(int code, int sub = 0, WPARAM wp = 0) {
        PostMessageW(dlg->hwnd(), WM_SCRIPT_EVENT, wp, (code << 8) | sub);
    }
    void PostText(int code, int sub, const char *text) {
        Post(code, sub, reinterpret_cast<WPARAM>(NewPostedText(text)));
    }
    GuiHarness gui;
    CMainDlg *dlg = nullptr;
};

// The script spins in _main the whole time: events get the state lock at its next count
// hook, however tight the loop.
TEST_F(EventDispatch, EventsReachTheirCallbacksOnlyWhileRunning) {
    StartScript(gui, std::wstring(kShowEvents) +
                         L"event.SyncCallBack(20, show(20))\r\n"
                         L"function _main() print('go') while true do n = n + 1 end end\r\n");
    ASSERT_TRUE(ConsoleHas(gui, "go"));
    ASSERT_TRUE(ConsoleHas(gui, "[20 20]"));  // the one-shot timer: the low byte of its delay

    std::string filler = "C:\\a.txt";
    struct Case {
        std::function<void()> send;
        const char *line;
    } cases[] = {
        {[&] { SendTextMessage(dlg->hwnd(), WM_SCRIPT_EVENT, filler.c_str(), (7 << 8) | 2); }, "[7 2 C:\\a.txt]"},
        {[&] { Post(7, 0, 0); }, "[7 0 nil]"},
        {[&] { Post(8, 5); }, "[8 5]"},
        {[&] { Post(9); }, "[9 0]"},
        {[&] { PostText(11, 4, "hit"); }, "[11 4 hit]"},
        {[&] { PostText(18, 7, "("); }, "[18 7 (]"},
        {[&] { Post(19, 0, RGB(1, 2, 3)); }, "[19 1 3 2]"},  // red, blue, green
        {[&] { Post(100, 9); }, "[100]"},
        {[&] { Post(254); }, "[254]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        c.send();
        EXPECT_TRUE(ConsoleHas(gui, std::string("]") + c.line, 5000));
    }
    EXPECT_EQ(LivePostedTexts(), 0);

    // No callback in the slot, code 0 or 255: nothing happens, the copy is freed.
    std::string before = gui.ConsoleText();
    PostText(12, 4, "no slot");
    Post(0);
    Post(255);
    gui.PumpFor(100);
    EXPECT_EQ(gui.ConsoleText(), before);
    EXPECT_EQ(LivePostedTexts(), 0);

    // Paused: dropped, not queued; after Resume only later events arrive.
    gui.ClickToolButton(ID_TB_PAUSE);
    PostText(11, 4, "while paused");
    Post(100);
    gui.PumpFor(100);
    EXPECT_EQ(gui.ConsoleText(), before);
    EXPECT_EQ(LivePostedTexts(), 0);
    gui.ClickToolButton(ID_TB_RESUME);
    gui.PumpFor(100);
    EXPECT_EQ(gui.ConsoleText(), before);
    PostText(11, 5, "later");
    EXPECT_TRUE(ConsoleHas(gui, "][11 5 later]"));

    // Idle after Stop: dropped.
    gui.ClickToolButton(ID_TB_STOP);
    before = gui.ConsoleText();
    PostText(11, 4, "after stop");
    Post(100);
    gui.PumpFor(100);
    EXPECT_EQ(gui.ConsoleText(), before);
    EXPECT_EQ(LivePostedTexts(), 0);
}

// Assign in OnEventPauseProgram is lost at Resume (the saved slots come back); one in
// OnEventResumeProgram stays.
TEST_F(EventDispatch, ResumeRestoresTheSlotsSavedAtPause) {
    StartScript(gui,
                std::wstring(kShowEvents) +
                    L"function OnEventPauseProgram() event.Assign(100, show('p')) event.Assign(101, show('p')) end\r\n"
                    L"function OnEventResumeProgram() event.Assign(102, show('r')) end\r\n"
                    L"function _main() print('go') while true do sys.Sleep(5) end end\r\n");
    ASSERT_TRUE(ConsoleHas(gui, "go"));
    gui.ClickToolButton(ID_TB_PAUSE);
    gui.ClickToolButton(ID_TB_RESUME);
    Post(100);
    Post(101);
    Post(102);
    EXPECT_TRUE(ConsoleHas(gui, "go[100][r]"));
    gui.ClickToolButton(ID_TB_STOP);
}

// The numbers a script or another process can put into a message: none of them is read
// as a text of ours, none is freed, and the program goes on.
static const UINT kMadeUp[][3] = {
    // message, wParam, lParam
    {WM_SCRIPT_EVENT, 0x12345, (11 << 8) | 4},
    {WM_SCRIPT_EVENT, 0x12345, (7 << 8) | 1},
    {WM_USERFLAG_SET, 0x12345, (0 << 8) | 0},
    {WM_STATUS_TEXT, 0, 0x12345},
};

TEST_F(EventDispatch, MadeUpTextPointersFromAScriptAreIgnored) {
    std::wstring sends;
    for (const auto &m : kMadeUp)
        sends += L"sys.SendMessage(MAIN_HWND, " + std::to_wstring(m[0]) + L", " + std::to_wstring(m[1]) + L", " +
                 std::to_wstring(m[2]) + L")\r\n";
    StartScript(gui, std::wstring(kShowEvents) + L"function _main()\r\n" + sends + L"print('alive') return 0 end\r\n");
    ASSERT_TRUE(ConsoleHas(gui, "Return Code =0"));
    EXPECT_EQ(gui.ConsoleText().find("["), std::string::npos);  // no callback ran
    EXPECT_NE(gui.ConsoleText().find("alive"), std::string::npos);
    EXPECT_EQ(UserFlagState, 0);
}

TEST_F(EventDispatch, MadeUpTextPointersFromAnotherProcessAreIgnored) {
    StartScript(gui,
                std::wstring(kShowEvents) + L"function _main() print('go') while true do sys.Sleep(5) end end\r\n");
    ASSERT_TRUE(ConsoleHas(gui, "go"));
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command =
        L"\"" + std::wstring(self) + L"\" --send-made-up " + std::to_wstring(reinterpret_cast<UINT_PTR>(dlg->hwnd()));
    STARTUPINFOW si{sizeof si};
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    CloseHandle(pi.hThread);
    EXPECT_TRUE(ThreadEnds(gui, pi.hProcess, 30000));  // a process handle is waited for the same way
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(code, 0u);
    gui.PumpFor(100);
    EXPECT_EQ(gui.ConsoleText(), "go");
    EXPECT_EQ(UserFlagState, 0);
    Post(100);
    EXPECT_TRUE(ConsoleHas(gui, "go[100]"));  // still dispatching
    gui.ClickToolButton(ID_TB_STOP);
}

// Committed private memory of the process, by walking its address space (the process
// counters are not filled in on every system).
static size_t PrivateBytes() {
    size_t total = 0;
    MEMORY_BASIC_INFORMATION mbi;
    for (char *p = nullptr; VirtualQuery(p, &mbi, sizeof mbi) == sizeof mbi;
         p = static_cast<char *>(mbi.BaseAddress) + mbi.RegionSize) {
        if (mbi.State == MEM_COMMIT && mbi.Type == MEM_PRIVATE)
            total += mbi.RegionSize;
        if (mbi.RegionSize == 0)
            break;
    }
    return total;
}

// Run and Stop again and again on a script that spins, prints and takes events: no hang,
// no thread left behind, memory bounded.
TEST_F(EventDispatch, TwoHundredRunStopCyclesLeaveNothingBehind) {
    gui.SetEditorText(
        L"event.Assign(100, function(sub) print('e') end)\r\n"
        L"function _main() print('go') while true do n = (n or 0) + 1 if n % 200000 == 0 then "
        L"print('.') end end end\r\n");
    std::vector<HANDLE> threads;
    auto cycle = [&] {
        gui.console().ClearOutputText();  // so that only this run's lines count
        gui.ClickToolButton(ID_TB_RUN);
        if (!gui.PumpUntil([&] { return gui.ConsoleText().compare(0, 2, "go") == 0; }, 10000))
            return false;
        Post(100);
        Post(100);
        if (!ConsoleHas(gui, "e", 10000))
            return false;
        threads.push_back(DuplicateScriptThread(*dlg));
        gui.ClickToolButton(ID_TB_STOP);
        return RunState(*dlg) == "Idle";
    };
    auto joinAll = [&] {
        bool all = true;
        for (HANDLE t : threads) {
            all = ThreadEnds(gui, t) && all;
            CloseHandle(t);
        }
        threads.clear();
        return all;
    };
    for (int i = 0; i < 20; ++i)  // warm-up: the system's own threads and caches
        ASSERT_TRUE(cycle());
    ASSERT_TRUE(joinAll());
    int threadsBefore = SettledThreadCount(gui);
    size_t memoryBefore = PrivateBytes();

    size_t memoryHalfway = 0;
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(cycle()) << "cycle " << i;
        if (i == 99)
            memoryHalfway = PrivateBytes();
    }
    ASSERT_TRUE(joinAll());
    gui.PumpUntil([&] { return ThreadsOfThisProcess() <= threadsBefore; });
    EXPECT_EQ(SettledThreadCount(gui), threadsBefore);
    // A stopped run's state is freed once its thread has ended: the heap reaches its
    // high-water mark in the first hundred cycles and stays there (an abandoned state
    // per Stop would add some 6 MB per hundred).
    auto mb = [](size_t from, size_t to) { return (static_cast<double>(to) - from) / (1 << 20); };
    size_t memoryAfter = PrivateBytes();
    printf("private memory %.1f MB; grew %.1f MB in cycles 1-100, %.1f MB in 101-200\n", memoryAfter / 1048576.0,
           mb(memoryBefore, memoryHalfway), mb(memoryHalfway, memoryAfter));
    EXPECT_LT(mb(memoryHalfway, memoryAfter), 3.0);
    EXPECT_LT(mb(memoryBefore, memoryAfter), 16.0);
    EXPECT_LE(AbandonedStateCount(), 1u);
}

// The child side of the other-process test: sends and posts every made-up message.
static int SendMadeUp(HWND target) {
    for (const auto &m : kMadeUp) {
        DWORD_PTR result = 0;
        SendMessageTimeoutW(target, m[0], m[1], m[2], SMTO_BLOCK, 10000, &result);
        PostMessageW(target, m[0], m[1], m[2]);
    }
    DWORD_PTR result = 0;  // the posts are handled before this send returns
    SendMessageTimeoutW(target, WM_NULL, 0, 0, SMTO_BLOCK, 10000, &result);
    return 0;
}

int main(int argc, char **argv) {
    if (argc == 3 && std::string(argv[1]) == "--send-made-up")
        return SendMadeUp(reinterpret_cast<HWND>(static_cast<UINT_PTR>(_strtoui64(argv[2], nullptr, 10))));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
