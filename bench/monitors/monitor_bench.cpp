// Monitor benchmark on the real main dialog (in-process harness), watching the fixture:
// 1. CPU use: the program's processor time while the eight text monitors and the pixel
//    monitor watch windows that do not change, for 10 s, beside the same 10 s of a run
//    that only sleeps (baseline). Goal: under 2 % of one core. The program runs as a
//    user has it: console in view, no test spy hooks; the pixel monitor, whose position
//    lines go to the console ten times a second, is measured once more with the console
//    out of view.
// 2. Latency: the time from a title change of the fixture (the command's send) to the
//    start of the text monitor's callback, for changes at random moments of the polling
//    period, beside what polling alone gives (a change waits for the next read: uniform
//    over one period). Goal: within one 100 ms period plus 5 ms.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "automation/desktop_workers.h"
#include "automation/monitor_slots.h"
#include "bench/common/bench_marks.h"
#include "engine/script_libraries.h"
#include "fixture_client.h"
#include "gui_harness.h"
#include "ui/controls.h"

extern "C" {
#include "lauxlib.h"
#include "lua.h"
}

using vt_test::GuiHarness;

namespace {

using bench::Now;
std::atomic<double> &lastMark = bench::LastMark;

double ProcessSeconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto s = [](FILETIME f) { return (static_cast<double>(f.dwHighDateTime) * 4294967296.0 + f.dwLowDateTime) / 1e7; };
    return s(kernel) + s(user);
}

std::wstring Literal(HWND h) { return std::to_wstring(static_cast<long>(reinterpret_cast<LONG_PTR>(h))); }

void Start(GuiHarness &gui, const std::wstring &script) {
    gui.console().ClearOutputText();
    gui.SetEditorText(script);
    gui.ClickToolButton(ID_TB_RUN);
}

void Stop(GuiHarness &gui) {
    gui.ClickToolButton(ID_TB_STOP);
    WaitForDesktopWorkers(5000);
}

// Handles messages until the time is up, waiting for them as the program's own loop
// does (the harness's PumpFor looks every 20 ms, which costs more than a monitor).
void WaitForMessages(GuiHarness &gui, double seconds) {
    double until = Now() + seconds;
    for (double left = seconds; left > 0; left = until - Now()) {
        gui.Pump();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left * 1000) + 1, QS_ALLINPUT);
    }
    gui.Pump();
}

double ThreadSeconds(HANDLE thread) {
    FILETIME created, exited, kernel, user;
    if (!thread || !GetThreadTimes(thread, &created, &exited, &kernel, &user))
        return 0;
    auto s = [](FILETIME f) { return (static_cast<double>(f.dwHighDateTime) * 4294967296.0 + f.dwLowDateTime) / 1e7; };
    return s(kernel) + s(user);
}

// The monitor threads' own time, summed.
double MonitorSeconds() {
    double total = 0;
    for (HANDLE h : MonitorThreadHandles)
        total += ThreadSeconds(h);
    return total;
}

double lastMonitorShare = 0, lastGuiShare = 0;

// Share of one core the process used over `seconds`; the monitor threads' and the GUI
// thread's shares are kept in lastMonitorShare and lastGuiShare.
double CpuShare(GuiHarness &gui, double seconds) {
    WaitForMessages(gui, 0.5);  // past the starts
    double cpu0 = ProcessSeconds(), mon0 = MonitorSeconds(), gui0 = ThreadSeconds(GetCurrentThread()), t0 = Now();
    WaitForMessages(gui, seconds);
    double wall = Now() - t0;
    lastMonitorShare = (MonitorSeconds() - mon0) / wall * 100;
    lastGuiShare = (ThreadSeconds(GetCurrentThread()) - gui0) / wall * 100;
    return (ProcessSeconds() - cpu0) / wall * 100;
}

// A window of this process whose text the benchmark sets directly, and that notes when
// a monitor reads it (a read of a window of this process asks its thread).
std::string timedText = "start";
std::vector<double> readTimes;
LRESULT CALLBACK TimedTextProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_GETTEXTLENGTH)
        return static_cast<LRESULT>(timedText.size());
    if (msg == WM_GETTEXT && wp > 0) {
        readTimes.push_back(Now());
        size_t n = std::min(static_cast<size_t>(wp) - 1, timedText.size());
        memcpy(reinterpret_cast<char *>(lp), timedText.data(), n);
        reinterpret_cast<char *>(lp)[n] = 0;
        return static_cast<LRESULT>(n);
    }
    return DefWindowProcA(h, msg, wp, lp);
}

struct Stats {
    double median, p99, max;
};
Stats Summarise(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    if (ms.empty())
        return {0, 0, 0};
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)], ms.back()};
}

}  // namespace

int main(int argc, char **argv) {
    fixture::Process app;
    if (!app.Start(L"--title still --pos 700 80")) {
        printf("the fixture did not start\n");
        return 1;
    }
    GuiHarness gui;
    gui.Start();
    // As the program runs for a user: no test spy hooks (each would make every message
    // the GUI thread sends a round trip), and the console in view (the Control Panel).
    gui.StopSpying();
    gui.PostHotKey('E');
    bench::ExtendSysLibrary({{"Mark", bench::SysMark}});  // after the harness has installed the libraries
    std::wstring windows =
        L"main = " + Literal(app.main) + L"\r\nstatic = " + Literal(app.Item(FixtureStaticId)) + L"\r\n";

    // 1. CPU use. A second argument "pixel" measures only the pixel monitor.
    bool pixelOnly = argc > 2 && strcmp(argv[2], "pixel") == 0;
    if (pixelOnly) {
        Start(gui, windows +
                       L"function _main()\r\n"
                       L"  event.PixelColorChanged(main, 250, 160, function() end)\r\n"
                       L"  while true do sys.Sleep(1000) end\r\n"
                       L"end\r\n");
        double pixel = CpuShare(gui, 10);
        Stop(gui);
        printf("pixel monitor (with its lines)    %6.2f %%: the monitor thread %5.2f %%, the GUI thread %5.2f %%\n",
               pixel, lastMonitorShare, lastGuiShare);
        return 0;
    }
    Start(gui, windows + L"function _main() while true do sys.Sleep(1000) end end\r\n");
    double idle = CpuShare(gui, 10);
    double idleGui = lastGuiShare;
    Stop(gui);
    Start(gui, windows +
                   L"function _main()\r\n"
                   L"  for c = MONITOR_1, MONITOR_8 do event.TextChanged(c % 2 == 0 and main or static, "
                   L"TEXT_CHANGED, '', c, function() end) end\r\n"
                   L"  event.PixelColorChanged(main, 250, 160, function() end)\r\n"
                   L"  while true do sys.Sleep(1000) end\r\n"
                   L"end\r\n");
    double watching = CpuShare(gui, 10);
    double watchingMonitors = lastMonitorShare, watchingGui = lastGuiShare;
    Stop(gui);
    // The two kinds apart.
    Start(gui, windows +
                   L"function _main()\r\n"
                   L"  for c = MONITOR_1, MONITOR_8 do event.TextChanged(c % 2 == 0 and main or static, "
                   L"TEXT_CHANGED, '', c, function() end) end\r\n"
                   L"  while true do sys.Sleep(1000) end\r\n"
                   L"end\r\n");
    double texts = CpuShare(gui, 10);
    double textsMonitors = lastMonitorShare, textsGui = lastGuiShare;
    Stop(gui);
    Start(gui, windows +
                   L"function _main()\r\n"
                   L"  event.PixelColorChanged(main, 250, 160, function() end)\r\n"
                   L"  while true do sys.Sleep(1000) end\r\n"
                   L"end\r\n");
    double pixel = CpuShare(gui, 10);
    double pixelMonitors = lastMonitorShare, pixelGui = lastGuiShare;
    Stop(gui);
    // The same with the console out of view (the editor's page in front).
    gui.PostHotKey('E');
    Start(gui, windows +
                   L"function _main()\r\n"
                   L"  event.PixelColorChanged(main, 250, 160, function() end)\r\n"
                   L"  while true do sys.Sleep(1000) end\r\n"
                   L"end\r\n");
    double pixelHidden = CpuShare(gui, 10);
    double pixelHiddenGui = lastGuiShare;
    Stop(gui);
    gui.PostHotKey('E');
    printf("CPU use over 10 s, %% of one core\n");
    printf("  baseline: run sleeping            %6.2f %%\n", idle);
    printf("      of which the GUI thread %5.2f %%\n", idleGui);
    printf("  8 text monitors + pixel monitor   %6.2f %%   (+%.2f %% over baseline; goal: under 2 %%)\n", watching,
           watching - idle);
    printf("      of which the monitor threads %5.2f %%, the GUI thread %5.2f %%\n", watchingMonitors, watchingGui);
    printf("  8 text monitors                   %6.2f %%   (+%.2f %%)\n", texts, texts - idle);
    printf("      of which the monitor threads %5.2f %%, the GUI thread %5.2f %%\n", textsMonitors, textsGui);
    printf("  pixel monitor (with its lines)    %6.2f %%   (+%.2f %%)\n", pixel, pixel - idle);
    printf("      of which the monitor thread  %5.2f %%, the GUI thread %5.2f %%\n", pixelMonitors, pixelGui);
    printf("  the same, console out of view     %6.2f %%   (+%.2f %%), the GUI thread %5.2f %%\n", pixelHidden,
           pixelHidden - idle, pixelHiddenGui);

    // 2. Latency of a title change.
    const int changes = argc > 1 ? atoi(argv[1]) : 200;
    Start(gui, windows +
                   L"function _main()\r\n"
                   L"  event.TextChanged(main, TEXT_CHANGED, '', MONITOR_1, function() sys.Mark() end)\r\n"
                   L"  while true do sys.Sleep(1000) end\r\n"
                   L"end\r\n");
    gui.PumpFor(300);
    std::vector<double> latencies, applied, sends;
    srand(11);
    for (int i = 0; i < changes; ++i) {
        WaitForMessages(gui, (rand() % 100) / 1000.0);  // a random moment of the polling period
        double before = lastMark.load(), t0 = Now();
        fixture::SendCommand(app.main, FixtureSetTitle, "change " + std::to_string(i));
        double t1 = Now();
        sends.push_back((t1 - t0) * 1000);
        if (!gui.PumpUntil([&] { return lastMark.load() != before; }, 2000))
            continue;
        latencies.push_back((lastMark.load() - t0) * 1000);
        applied.push_back((lastMark.load() - t1) * 1000);
    }
    Stop(gui);
    Stats s = Summarise(latencies), a = Summarise(applied), send = Summarise(sends);
    printf(
        "title change to callback start, %zu of %d changes (the change command, a send to the fixture\n"
        "that sets its title, takes median %.3f ms, p99 %.3f ms itself)\n",
        latencies.size(), changes, send.median, send.p99);
    printf("  baseline: polling alone (uniform over 100 ms)  median  50.000 ms  p99  99.000 ms\n");
    printf("  from the command's send                        median %7.3f ms  p99 %7.3f ms  max %7.3f ms\n", s.median,
           s.p99, s.max);
    printf("  from the command's return (title set)          median %7.3f ms  p99 %7.3f ms  max %7.3f ms\n", a.median,
           a.p99, a.max);
    printf("  p99 from the send %.2fx the period; goal: within 105 ms\n", s.p99 / 100);

    // Where the time goes: the same on a window of this process, whose reads are seen.
    WNDCLASSA wc{};
    wc.lpfnWndProc = TimedTextProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = "VtBenchTimedText";
    RegisterClassA(&wc);
    HWND timed = CreateWindowA("VtBenchTimedText", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
    Start(gui, L"w = " + Literal(timed) +
                   L"\r\nfunction _main()\r\n"
                   L"  event.TextChanged(w, TEXT_CHANGED, '', MONITOR_1, function() sys.Mark() end)\r\n"
                   L"  while true do sys.Sleep(1000) end\r\n"
                   L"end\r\n");
    WaitForMessages(gui, 0.3);
    std::vector<double> direct, periods, dispatch;
    for (int i = 0; i < changes; ++i) {
        WaitForMessages(gui, (rand() % 100) / 1000.0);
        double before = lastMark.load(), t0 = Now();
        timedText = "change " + std::to_string(i);
        readTimes.clear();
        if (!gui.PumpUntil([&] { return lastMark.load() != before; }, 2000) || readTimes.empty())
            continue;
        direct.push_back((lastMark.load() - t0) * 1000);
        dispatch.push_back((lastMark.load() - readTimes.back()) * 1000);
    }
    readTimes.clear();
    WaitForMessages(gui, 3);
    for (size_t i = 1; i < readTimes.size(); ++i)
        periods.push_back((readTimes[i] - readTimes[i - 1]) * 1000);
    Stop(gui);
    Stats d = Summarise(direct), p = Summarise(periods), q = Summarise(dispatch);
    printf("the same on a window of this process, whose reads are timed:\n");
    printf("  text set to callback start                     median %7.3f ms  p99 %7.3f ms  max %7.3f ms\n", d.median,
           d.p99, d.max);
    printf("  one polling period (read to read)              median %7.3f ms  p99 %7.3f ms  max %7.3f ms\n", p.median,
           p.p99, p.max);
    printf("  the read that saw it to callback start         median %7.3f ms  p99 %7.3f ms  max %7.3f ms\n", q.median,
           q.p99, q.max);
    return 0;
}
