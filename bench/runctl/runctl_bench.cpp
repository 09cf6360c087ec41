// Run-control benchmark on the real main dialog (in-process harness):
// 1. Event latency: a worker thread posts WM_SCRIPT_EVENT, as a monitor does, and
//    measures until the script's callback starts, while _main spins in a tight Lua loop
//    and while it sleeps in sys.Sleep. Baseline: the same post to a plain window of the
//    GUI thread (the message loop's own floor).
// 2. Console throughput: 100,000 print lines against a thread that appends the same
//    lines to the console's editing window directly with blocking sends and scrolls to
//    the end as the console does (the limit of a design in which each line crosses to
//    the GUI thread and is shown), with the GUI's answer time to a blocking send measured
//    meanwhile. The same appends without scrolling show what the scrolling costs.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Scintilla.h"
#include "engine/script_libraries.h"
#include "engine/shared.h"
#include "gui_harness.h"
#include "ui/controls.h"

extern "C" {
#include "lauxlib.h"
#include "lua.h"
}

using vt_test::GuiHarness;

namespace {

LARGE_INTEGER Freq;
double Now() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / Freq.QuadPart;
}

std::atomic<double> lastMark{0};

int SysMark(lua_State *) {
    lastMark.store(Now());
    return 0;
}

void InstallMark() {
    static std::vector<luaL_Reg> functions;
    for (const luaL_Reg *r = ScriptLibraryFunctions[LIB_SYS]; r && r->name; ++r)
        functions.push_back(*r);
    functions.push_back({"Mark", SysMark});
    functions.push_back({nullptr, nullptr});
    ScriptLibraryFunctions[LIB_SYS] = functions.data();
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

// Posts `count` events to target from a worker thread, each after the previous one has
// been marked, and returns the latencies in milliseconds. The GUI thread pumps meanwhile.
struct Poster {
    HWND target;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    int count;
    std::vector<double> latencies;
    std::atomic<bool> done{false};
};

DWORD WINAPI PostLoop(void *p) {
    auto *poster = static_cast<Poster *>(p);
    for (int i = 0; i < poster->count; ++i) {
        Sleep(1 + i % 3);
        double before = lastMark.load();
        double t0 = Now();
        PostMessageW(poster->target, poster->msg, poster->wp, poster->lp);
        double deadline = t0 + 2.0;
        while (lastMark.load() == before && Now() < deadline)
            YieldProcessor();
        poster->latencies.push_back((lastMark.load() - t0) * 1000);
    }
    poster->done = true;
    return 0;
}

std::vector<double> MeasureEvents(GuiHarness &gui, HWND target, UINT msg, LPARAM lp, int count) {
    Poster poster{target, msg, 0, lp, count, {}, {}};
    HANDLE t = CreateThread(nullptr, 0, PostLoop, &poster, 0, nullptr);
    gui.PumpUntil([&] { return poster.done.load(); }, 600000);
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    return poster.latencies;
}

LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_APP + 7) {
        lastMark.store(Now());
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

void PrintLatency(const char *name, const Stats &s, const Stats &base, const char *goal) {
    printf("%-28s median %7.3f ms  p99 %7.3f ms  max %7.3f ms   p99 %6.1fx baseline   %s\n", name, s.median, s.p99,
           s.max, base.p99 > 0 ? s.p99 / base.p99 : 0.0, goal);
}

void RunUntilIdle(GuiHarness &gui) {
    gui.PumpUntil([&] { return ui::IsToolButtonEnabled(gui.dialog().toolBar, ID_TB_RUN); }, 600000);
}

// Answer time of the GUI thread to a blocking send, sampled every few milliseconds.
struct Prober {
    HWND target;
    std::atomic<bool> stop{false};
    std::vector<double> answers;
};
DWORD WINAPI ProbeLoop(void *p) {
    auto *prober = static_cast<Prober *>(p);
    while (!prober->stop) {
        double t0 = Now();
        DWORD_PTR r;
        SendMessageTimeoutW(prober->target, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &r);
        prober->answers.push_back((Now() - t0) * 1000);
        Sleep(5);
    }
    return 0;
}

struct DirectAppend {
    HWND console;
    int lines;
    bool scroll;
    std::atomic<bool> done{false};
};
DWORD WINAPI AppendLoop(void *p) {
    auto *job = static_cast<DirectAppend *>(p);
    char line[32];
    for (int i = 1; i <= job->lines; ++i) {
        int n = snprintf(line, sizeof line, "line %d\r\n", i);
        SendMessageW(job->console, SCI_APPENDTEXT, n, reinterpret_cast<LPARAM>(line));
        if (job->scroll)
            SendMessageW(job->console, SCI_SCROLLTOEND, 0, 0);
    }
    job->done = true;
    return 0;
}

}  // namespace

// Optional argument: the number of console lines (100,000 when absent).
int main(int argc, char **argv) {
    QueryPerformanceFrequency(&Freq);
    GuiHarness gui;
    CMainDlg &dlg = gui.Start();
    InstallMark();
    const int events = 1000;

    // Baseline: a plain window of the GUI thread.
    WNDCLASSW wc{};
    wc.lpfnWndProc = PlainProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"RunctlBenchPlain";
    RegisterClassW(&wc);
    HWND plain = CreateWindowW(L"RunctlBenchPlain", L"", 0, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
    MeasureEvents(gui, plain, WM_APP + 7, 0, events / 4);  // warm-up
    Stats base = Summarise(MeasureEvents(gui, plain, WM_APP + 7, 0, events));

    const wchar_t *assign = L"event.Assign(EVENT_USER, function() sys.Mark() end)\r\n";
    gui.SetEditorText(std::wstring(assign) + L"function _main() local n = 0 while true do n = n + 1 end end");
    gui.ClickToolButton(ID_TB_RUN);
    gui.PumpFor(300);
    Stats spinning = Summarise(MeasureEvents(gui, dlg.hwnd(), WM_SCRIPT_EVENT, EVENT_USER << 8, events));
    gui.ClickToolButton(ID_TB_STOP);

    gui.SetEditorText(std::wstring(assign) + L"function _main() while true do sys.Sleep(1000) end end");
    gui.ClickToolButton(ID_TB_RUN);
    gui.PumpFor(300);
    Stats sleeping = Summarise(MeasureEvents(gui, dlg.hwnd(), WM_SCRIPT_EVENT, EVENT_USER << 8, events));
    gui.ClickToolButton(ID_TB_STOP);
    gui.PumpFor(200);

    printf("event latency, %d events each (post from a worker thread to callback start)\n", events);
    PrintLatency("baseline: plain window", base, base, "");
    PrintLatency("_main spinning", spinning, base, "goal: p99 < 20 ms");
    PrintLatency("_main in sys.Sleep", sleeping, base, "goal: p99 < 5 ms");

    // Console throughput.
    const int lines = argc > 1 ? atoi(argv[1]) : 100000;
    HWND console = gui.console().consoleWindow;
    // On the GUI thread itself: no thread switch per line.
    gui.console().ClearOutputText();
    double sameStart = Now();
    for (int i = 1; i <= lines; ++i) {
        char line[32];
        int n = snprintf(line, sizeof line, "line %d\r\n", i);
        SendMessageW(console, SCI_APPENDTEXT, n, reinterpret_cast<LPARAM>(line));
    }
    double sameThread = Now() - sameStart;
    Prober prober{dlg.hwnd()};
    HANDLE probe = CreateThread(nullptr, 0, ProbeLoop, &prober, 0, nullptr);

    auto appendDirectly = [&](bool scroll, Stats &answers) {
        gui.console().ClearOutputText();
        prober.answers.clear();
        DirectAppend job{console, lines, scroll};
        double start = Now();
        HANDLE appender = CreateThread(nullptr, 0, AppendLoop, &job, 0, nullptr);
        gui.PumpUntil([&] { return job.done.load(); }, 900000);
        double seconds = Now() - start;
        WaitForSingleObject(appender, INFINITE);
        CloseHandle(appender);
        answers = Summarise(prober.answers);
        prober.answers.clear();
        return seconds;
    };
    Stats directAnswers, unscrolledAnswers;
    double unscrolled = appendDirectly(false, unscrolledAnswers);
    double direct = appendDirectly(true, directAnswers);
    double t0;

    gui.SetEditorText(L"function _main() for i = 1, " + std::to_wstring(lines) +
                      L" do print('line ' .. i .. '\\r\\n') end return 0 end");
    t0 = Now();
    gui.ClickToolButton(ID_TB_RUN);
    RunUntilIdle(gui);
    double printed = Now() - t0;
    Stats printAnswers = Summarise(prober.answers);
    prober.stop = true;
    gui.PumpUntil([&] { return WaitForSingleObject(probe, 0) == WAIT_OBJECT_0; }, 20000);
    CloseHandle(probe);
    long consoleLines = static_cast<long>(SendMessageW(console, SCI_GETLINECOUNT, 0, 0));

    printf("\nconsole throughput, %d lines\n", lines);
    printf("%-28s %8.3f s  %9.0f lines/s\n", "append on the GUI thread", sameThread, lines / sameThread);
    printf("%-28s %8.3f s  %9.0f lines/s   GUI answer p99 %7.3f ms, max %7.3f ms\n", "direct append, no scrolling",
           unscrolled, lines / unscrolled, unscrolledAnswers.p99, unscrolledAnswers.max);
    printf("%-28s %8.3f s  %9.0f lines/s   GUI answer p99 %7.3f ms, max %7.3f ms\n", "baseline: append + scroll",
           direct, lines / direct, directAnswers.p99, directAnswers.max);
    printf("%-28s %8.3f s  %9.0f lines/s   GUI answer p99 %7.3f ms, max %7.3f ms   %.2fx baseline (goal: < 2x)\n",
           "print from a script", printed, lines / printed, printAnswers.p99, printAnswers.max, printed / direct);
    printf("console lines after the run: %ld\n", consoleLines);
    return 0;
}
