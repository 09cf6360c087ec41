// Reliability of the monitors: a script starts and closes all nine monitors 500 times
// while the fixture's title keeps changing and the pixel monitor writes its lines; every
// end notice reaches its callback, and the process is left with the threads and the
// memory it had before.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "automation/desktop_workers.h"
#include "engine/message_texts.h"
#include "gui_script.h"
#include "runctl/runctl_support.h"
#include "support/fixture/fixture_client.h"

using namespace gui_script;

namespace {

// Committed private memory of the process, by walking its address space.
size_t PrivateBytes() {
    size_t total = 0;
    MEMORY_BASIC_INFORMATION mbi;
    for (char *p = nullptr; VirtualQuery(p, &mbi, sizeof mbi) == sizeof mbi && mbi.RegionSize;
         p = static_cast<char *>(mbi.BaseAddress) + mbi.RegionSize)
        if (mbi.State == MEM_COMMIT && mbi.Type == MEM_PRIVATE)
            total += mbi.RegionSize;
    return total;
}

TEST(MonitorStress, FiveHundredCyclesOfAllNineMonitorsLeaveNothingBehind) {
    fixture::Process app;
    ASSERT_TRUE(app.Start(L"--title t --pos 700 80"));
    vt_test::GuiHarness gui;
    gui.Start();
    // Runs `cycles` start/close cycles of all nine monitors and returns the callbacks'
    // count, or -1 when the run did not end.
    auto run = [&](int cycles) {
        gui.console().ClearOutputText();
        runctl::StartScript(
            gui, L"main = " + Literal(app.main) +
                     L"\r\ncount = 0\r\n"
                     L"function seen() count = count + 1 end\r\n"
                     L"function _main()\r\n"
                     L"  for i = 1, " +
                     std::to_wstring(cycles) +
                     L" do\r\n"
                     L"    for c = MONITOR_1, MONITOR_8 do event.TextChanged(main, TEXT_CHANGED, '', c, seen) end\r\n"
                     L"    event.PixelColorChanged(main, 250, 160, seen)\r\n"
                     L"    for c = MONITOR_1, MONITOR_PIXEL do event.MonitorClose(c) end\r\n"
                     L"  end\r\n"
                     L"  print('<done ' .. count .. '>')\r\n"
                     L"  return 0\r\n"
                     L"end\r\n");
        int title = 0;
        bool ended = gui.PumpUntil(
            [&] {
                fixture::SendCommand(app.main, FixtureSetTitle, "t" + std::to_string(++title));
                gui.ClearSpy();
                return gui.ConsoleText().find("Return Code =0") != std::string::npos;
            },
            240000);
        std::vector<std::string> done = Tagged(gui.ConsoleText(), "done");
        EXPECT_TRUE(WorkersGone(gui));
        return ended && done.size() == 1 ? std::stol(done[0]) : -1L;
    };
    ASSERT_GE(run(20), 20 * 9);  // warm-up: the system's own threads and caches
    int threadsBefore = runctl::SettledThreadCount(gui);
    size_t memoryBefore = PrivateBytes();

    DWORD t0 = GetTickCount();
    long seen = run(500);
    DWORD spent = GetTickCount() - t0;
    EXPECT_GE(seen, 500 * 9);  // every end notice, and the hits on top
    gui.PumpUntil([&] { return runctl::ThreadsOfThisProcess() <= threadsBefore; });
    int threadsAfter = runctl::SettledThreadCount(gui);
    size_t memoryAfter = PrivateBytes();
    printf("500 cycles in %lu ms, %ld callbacks; threads %d -> %d; private memory %.1f -> %.1f MB\n",
           static_cast<unsigned long>(spent), seen, threadsBefore, threadsAfter, memoryBefore / 1048576.0,
           memoryAfter / 1048576.0);
    EXPECT_EQ(threadsAfter, threadsBefore);
    EXPECT_LT((static_cast<double>(memoryAfter) - memoryBefore) / 1048576.0, 4.0);
    EXPECT_EQ(LivePostedTexts(), 0);
    EXPECT_EQ(LiveDesktopWorkers(), 0);
}

}  // namespace
