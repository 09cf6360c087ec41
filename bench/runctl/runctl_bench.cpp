// Run-control benchmark on the real main dialog (in-process harness):
// 1. Event latency: a worker thread posts WM_SCRIPT_EVENT, as a monitor does, and
//    measures until the script's callback starts, while _main spins in a tight Lua loop
//    and while it sleeps in sys.Sleep. Baseline: the same post to a plain window of the
//    GUI thread (the message loop's own floor).
// 2. Console: 100,000 short lines printed from _main (lines a second, all of them in
//    the console in order), how soon after the burst the console shows its last line
//    and holds the focus, how often it repaints during the burst, how fast a thread of
//    another sender gets its blocking sends answered meanwhile; the same for 16,000
//    pieces of 50 bytes printed without line ends (one line of 800 KB); the short lines
//    appended on the GUI thread itself; and the memory that ten runs of 2 MB each leave behind.
//    The figures can be saved and shown beside a saved baseline (another build's run);
//    VT_BENCH_PAINTS=1 also lists the console's paints during the burst.
// The harness's spy hooks are removed first: under Wine every message of a hooked
// thread costs a round trip to the server, which the program itself does not pay.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Scintilla.h"
#include "bench/common/bench_marks.h"
#include "engine/event_codes.h"
#include "engine/main_window.h"
#include "engine/message_texts.h"
#include "engine/script_libraries.h"
#include "gui_harness.h"
#include "ui/controls.h"

extern "C" {
#include "lauxlib.h"
#include "lua.h"
}

using vt_test::GuiHarness;

namespace {

using bench::Now;
using bench::SysMark;
std::atomic<double> &lastMark = bench::LastMark;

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
    std::vector<std::pair<double, double>> answers;  // (sent at, ms until answered)
    // The answers to sends made between from and to.
    std::vector<double> Between(double from, double to) const {
        std::vector<double> ms;
        for (auto &a : answers)
            if (a.first >= from && a.first <= to)
                ms.push_back(a.second);
        return ms;
    }
};
DWORD WINAPI ProbeLoop(void *p) {
    auto *prober = static_cast<Prober *>(p);
    while (!prober->stop) {
        double t0 = Now();
        DWORD_PTR r;
        SendMessageTimeoutW(prober->target, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &r);
        prober->answers.push_back({t0, (Now() - t0) * 1000});
        Sleep(5);
    }
    return 0;
}

// What the console shows, watched from inside its window procedure: every paint, and
// the first moment after `watchFrom` at which it is drawn with its last text line in
// view and holds the focus.
struct ConsoleWatch {
    std::vector<double> paints;
    std::atomic<double> watchFrom{1e300};
    double shown = 0;
};
ConsoleWatch Watch;

bool LastLineInView(HWND c) {
    if (!IsWindowVisible(c))
        return false;
    LRESULT lines = SendMessageW(c, SCI_GETLINECOUNT, 0, 0);
    LRESULT first = SendMessageW(c, SCI_GETFIRSTVISIBLELINE, 0, 0);
    LRESULT onScreen = SendMessageW(c, SCI_LINESONSCREEN, 0, 0);
    return first + onScreen >= lines - 1;  // the document ends with a line end
}

// A plain window-procedure subclass: the common controls' subclassing finds its data
// through a window property, which costs a round trip to the server per message.
WNDPROC ConsoleProc = nullptr;
LRESULT CALLBACK WatchConsole(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT r = CallWindowProcW(ConsoleProc, h, msg, wp, lp);
    double now = Now();
    if (msg == WM_PAINT)
        Watch.paints.push_back(now);
    if ((msg == WM_PAINT || msg == WM_SETFOCUS) && !Watch.shown && now >= Watch.watchFrom.load() && GetFocus() == h &&
        LastLineInView(h))
        Watch.shown = now;
    return r;
}

// Times that the script stamps with sys.Stamp() (script thread) in order.
CRITICAL_SECTION StampLock;
std::vector<double> Stamps;
int SysStamp(lua_State *) {
    EnterCriticalSection(&StampLock);
    Stamps.push_back(Now());
    if (Stamps.size() == 2)  // the burst's end: from now on the console is watched
        Watch.watchFrom = Stamps[1];
    LeaveCriticalSection(&StampLock);
    return 0;
}

// Figures of one run, saved and compared by name.
struct Figure {
    std::string name;
    double value;
    bool higherIsBetter;
    const char *goal;
};

std::vector<Figure> LoadFigures(const char *path) {
    std::vector<Figure> figures;
    FILE *f = path ? fopen(path, "r") : nullptr;
    if (!f)
        return figures;
    char name[128];
    double value;
    while (fscanf(f, "%127s %lf", name, &value) == 2)
        figures.push_back({name, value, true, ""});
    fclose(f);
    return figures;
}

void PrintFigures(const std::vector<Figure> &now, const std::vector<Figure> &before) {
    printf("%-34s %14s %14s %9s   %s\n", "", "this run", "baseline", "ratio", "goal");
    for (const Figure &f : now) {
        const Figure *b = nullptr;
        for (const Figure &x : before)
            if (x.name == f.name)
                b = &x;
        if (!b) {
            printf("%-34s %14.3f %14s %9s   %s\n", f.name.c_str(), f.value, "-", "", f.goal);
        } else if (b->value != 0 && f.value != 0) {
            double better = f.higherIsBetter ? f.value / b->value : b->value / f.value;
            printf("%-34s %14.3f %14.3f %8.2fx   %s\n", f.name.c_str(), f.value, b->value, better, f.goal);
        } else {
            printf("%-34s %14.3f %14.3f %9s   %s\n", f.name.c_str(), f.value, b->value, "", f.goal);
        }
    }
    printf("(ratio: how many times better than the baseline)\n");
}

// Committed private memory of the process (what its heaps hold), summed over its
// regions: Wine reports no private bytes in the process's memory counters.
double CommittedPrivateBytes() {
    double total = 0;
    MEMORY_BASIC_INFORMATION region;
    const char *p = nullptr;
    while (VirtualQuery(p, &region, sizeof region) == sizeof region) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
            total += static_cast<double>(region.RegionSize);
        const char *next = static_cast<const char *>(region.BaseAddress) + region.RegionSize;
        if (next <= p)
            break;
        p = next;
    }
    return total;
}

// The console's lines 0..n-1 read "line 1" ... "line n".
bool AllLinesInOrder(const std::string &text, int n) {
    size_t pos = 0;
    char expected[32];
    for (int i = 1; i <= n; ++i) {
        int len = snprintf(expected, sizeof expected, "line %d\r\n", i);
        if (text.compare(pos, len, expected) != 0)
            return false;
        pos += len;
    }
    return true;
}

// Each 50-byte piece of the long-line burst: its number, then filler.
const wchar_t kPiece[] = L"('%06d,'):format(i) .. ('x'):rep(43)";
std::string Piece(int i) {
    char number[16];
    snprintf(number, sizeof number, "%06d,", i);
    return number + std::string(43, 'x');
}
// How many of the pieces 1..n stand at the console's start, in order and nothing else
// between them.
int PiecesInOrder(const std::string &text, int n) {
    int i = 1;
    for (size_t pos = 0; i <= n && text.compare(pos, 50, Piece(i)) == 0; pos += 50)
        ++i;
    return i - 1;
}
// A burst that has not ended by then is stopped: the figures cover what got through.
const double kBurstCapSeconds = 120;

int StampCount() {
    EnterCriticalSection(&StampLock);
    int n = static_cast<int>(Stamps.size());
    LeaveCriticalSection(&StampLock);
    return n;
}

// One burst of prints from _main, stamped before and after, and what the console and
// the GUI thread did meanwhile.
struct Burst {
    bool finished = false;
    double seconds = 0;       // between the stamps
    double stoppedAfter = 0;  // when stopped at the cap: seconds from the first stamp
    double shownAfterMs = 0;  // burst end to the last line in view with the focus
    double repaintsPerSecond = 0;
    double longestPaintGapMs = 0;
    Stats answers{};
    std::string text;  // the console's text afterwards
    void AddFigures(std::vector<Figure> &figures, const std::string &prefix, bool goals) const {
        figures.push_back({prefix + "shown_after_burst_ms", shownAfterMs, false,
                           goals ? "goal: <= 100 (last line in view, focus)" : ""});
        figures.push_back({prefix + "repaints_per_s_in_burst", repaintsPerSecond, true, goals ? "goal: >= 10" : ""});
        figures.push_back({prefix + "longest_paint_gap_ms", longestPaintGapMs, false, goals ? "goal: <= 100" : ""});
        figures.push_back({prefix + "gui_answer_p99_ms", answers.p99, false, "blocking send from another thread"});
        figures.push_back({prefix + "gui_answer_max_ms", answers.max, false, ""});
    }
};

Burst MeasurePrintBurst(GuiHarness &gui, Prober &prober, const std::wstring &body, double capSeconds) {
    gui.SetEditorText(L"function _main() sys.Stamp() " + body + L" sys.Stamp() sys.Sleep(500) return 0 end");
    EnterCriticalSection(&StampLock);
    Stamps.clear();
    LeaveCriticalSection(&StampLock);
    Watch.paints.clear();
    Watch.shown = 0;
    Watch.watchFrom = 1e300;
    gui.ClickToolButton(ID_TB_RUN);
    gui.PumpUntil([&] { return StampCount() > 0; }, 60000);
    Burst b;
    double start = Stamps.empty() ? Now() : Stamps[0];
    double cap = start + capSeconds;
    gui.PumpUntil([&] { return StampCount() > 1 || Now() > cap; }, static_cast<DWORD>(capSeconds * 1000) + 60000);
    b.finished = StampCount() > 1;
    if (!b.finished) {
        b.stoppedAfter = Now() - start;
        gui.ClickToolButton(ID_TB_STOP);
    }
    RunUntilIdle(gui);
    double end = b.finished ? Stamps[1] : start + b.stoppedAfter;
    b.seconds = b.finished ? end - start : 0;
    b.answers = Summarise(prober.Between(start, end));
    int paints = 0;
    double lastPaint = start, maxGap = 0;
    for (double t : Watch.paints)
        if (t > start && t < end) {
            ++paints;
            maxGap = std::max(maxGap, t - lastPaint);
            lastPaint = t;
        }
    maxGap = std::max(maxGap, end - lastPaint);
    if (getenv("VT_BENCH_PAINTS")) {
        for (double t : Watch.paints)
            fprintf(stderr, "paint at %.1f ms\n", (t - start) * 1000);
        fprintf(stderr, "burst end at %.1f ms\n", (end - start) * 1000);
    }
    b.repaintsPerSecond = end > start ? paints / (end - start) : 0;
    b.longestPaintGapMs = maxGap * 1000;
    b.shownAfterMs = b.finished && Watch.shown ? (Watch.shown - end) * 1000 : 0;
    b.text = gui.ConsoleText();
    return b;
}

// Event latency while _main spins and while it sleeps, beside a plain window's.
void MeasureEventLatency(GuiHarness &gui, CMainDlg &dlg) {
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
}

}  // namespace

// Arguments: [lines] [--console] [--pieces N] [--baseline FILE] [--save FILE]. Lines: how
// many lines the console parts print (100,000 when absent); --pieces: how many 50-byte
// pieces the long-line burst prints (16,000, 800 KB, when absent); --console: the
// console parts only;
// --save writes the console figures to FILE; --baseline prints them beside the figures
// saved in FILE (another build's run), with the ratio.
int main(int argc, char **argv) {
    InitializeCriticalSection(&StampLock);
    int lines = 100000, longLinePieces = 16000;
    const char *baselinePath = nullptr, *savePath = nullptr;
    bool consoleOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--console"))
            consoleOnly = true;
        else if (!strcmp(argv[i], "--pieces") && i + 1 < argc)
            longLinePieces = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--baseline") && i + 1 < argc)
            baselinePath = argv[++i];
        else if (!strcmp(argv[i], "--save") && i + 1 < argc)
            savePath = argv[++i];
        else
            lines = atoi(argv[i]);
    }
    GuiHarness gui;
    CMainDlg &dlg = gui.Start();
    gui.StopSpying();
    bench::ExtendSysLibrary({{"Mark", SysMark}, {"Stamp", SysStamp}});
    if (!consoleOnly)
        MeasureEventLatency(gui, dlg);

    // Console throughput, with the console in view (the Control Panel page).
    gui.PostHotKey('E');
    std::vector<Figure> figures;
    HWND console = gui.console().consoleWindow;
    ConsoleProc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(console, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WatchConsole)));
    Prober prober{dlg.hwnd()};
    HANDLE probe = CreateThread(nullptr, 0, ProbeLoop, &prober, 0, nullptr);

    // print from _main: a burst of short lines, then a burst of 50-byte pieces without
    // line ends, which all go onto one line.
    std::wstring n = std::to_wstring(lines);
    Burst shortLines = MeasurePrintBurst(gui, prober, L"for i = 1, " + n + L" do print('line ' .. i .. '\\r\\n') end",
                                         kBurstCapSeconds);
    bool inOrder = AllLinesInOrder(shortLines.text, lines);
    figures.push_back({"print_lines_per_s", shortLines.seconds > 0 ? lines / shortLines.seconds : 0, true,
                       "goal: >= 20000"});
    shortLines.AddFigures(figures, "", true);

    std::wstring pieces = std::to_wstring(longLinePieces);
    Burst longLine = MeasurePrintBurst(gui, prober, L"for i = 1, " + pieces + L" do print(" + kPiece + L") end",
                                       kBurstCapSeconds);
    int piecesShown = PiecesInOrder(longLine.text, longLinePieces);
    double longSeconds = longLine.finished ? longLine.seconds : longLine.stoppedAfter;
    figures.push_back({"long_line_pieces_per_s", longSeconds > 0 ? piecesShown / longSeconds : 0, true,
                       "50-byte pieces, no line end; goal: near print_lines_per_s"});
    longLine.AddFigures(figures, "long_line_", false);
    prober.stop = true;
    gui.PumpUntil([&] { return WaitForSingleObject(probe, 0) == WAIT_OBJECT_0; }, 20000);
    CloseHandle(probe);

    // Appends on the GUI thread itself (a direct call, as an event callback's print).
    gui.console().ClearOutputText();
    double sameStart = Now();
    for (int i = 1; i <= lines; ++i) {
        char line[32];
        snprintf(line, sizeof line, "line %d\r\n", i);
        SendTextMessage(dlg.hwnd(), WM_SCRIPT_OUTPUT, line, OUTPUT_APPEND << 8);
    }
    double sameThread = Now() - sameStart;
    gui.PumpFor(300);
    figures.push_back({"gui_thread_lines_per_s", lines / sameThread, true, ""});

    // Memory: ten runs that print 2 MB each; every run clears the console first.
    gui.SetEditorText(
        L"function _main() local chunk = string.rep(string.rep('x', 98) .. '\\r\\n', 1000) "
        L"for i = 1, 20 do print(chunk) end return 0 end");
    double memBefore = CommittedPrivateBytes();
    for (int run = 0; run < 10; ++run) {
        gui.ClickToolButton(ID_TB_RUN);
        RunUntilIdle(gui);
    }
    gui.PumpFor(300);
    double memAfter = CommittedPrivateBytes();
    long consoleLines = static_cast<long>(SendMessageW(console, SCI_GETLINECOUNT, 0, 0));
    // What one undo brings back after the console is cleared, as the next run clears it.
    SendMessageW(dlg.hwnd(), WM_SCRIPT_OUTPUT, 0, OUTPUT_CLEAR << 8);
    SendMessageW(console, SCI_UNDO, 0, 0);
    LRESULT lengthUndone = SendMessageW(console, SCI_GETLENGTH, 0, 0);
    SendMessageW(dlg.hwnd(), WM_SCRIPT_OUTPUT, 0, OUTPUT_CLEAR << 8);
    figures.push_back({"memory_growth_10_runs_mb", (memAfter - memBefore) / 1048576.0, false, "2 MB a run"});
    figures.push_back({"bytes_back_by_undo_after_clear", static_cast<double>(lengthUndone), false, "goal: 0"});
    SetWindowLongPtrW(console, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ConsoleProc));

    printf(
        "\nconsole, %d lines of print from _main (all in the console in order: %s; lines after the ten runs "
        "of 2 MB: %ld)\n",
        lines, inOrder ? "yes" : "NO", consoleLines);
    printf("console, %d pieces of 50 bytes on one line: %d in the console in order, %s\n", longLinePieces,
           piecesShown, longLine.finished ? "all printed" : "stopped at the time cap");
    std::vector<Figure> before = LoadFigures(baselinePath);
    PrintFigures(figures, before);
    if (savePath) {
        if (FILE *f = fopen(savePath, "w")) {
            for (const Figure &fig : figures)
                fprintf(f, "%s %.6f\n", fig.name.c_str(), fig.value);
            fclose(f);
        }
    }
    return 0;
}
