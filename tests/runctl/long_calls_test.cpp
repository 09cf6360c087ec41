// One long library call (a pattern search that backtracks, gsub and gmatch over 100 MB, a
// sort of millions, a 900 MB string.rep, a concat of millions of pieces), run through
// the real main dialog in _main and in a timer callback, behaves as a long Lua loop
// does. In _main: a timer that falls due meanwhile gets in, Pause calls
// OnEventPauseProgram at once and holds the run (the thread burns nothing), Resume lets
// the call go on to its correct result, Stop calls OnEventStopProgram and ends the call
// with its thread at once. In a callback: the window answers throughout, an event that
// another thread sends meanwhile gets in, Pause and Resume are dropped as during any
// long callback, and Stop ends the callback at once. No order of Pause, Resume and Stop
// takes the program down.
//
// The sweep program (VT_FULL_SWEEP) plays every order; the quick one the three that
// matter most.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "engine/event_codes.h"
#include "engine/main_window.h"
#include "runctl_support.h"
#include "shell/run_control.h"
#include "ui/controls.h"

using vt_test::GuiHarness;
using namespace runctl;

namespace {

// Each call is made by a Lua function of a size n that builds the call's input and
// returns the call, a function whose result (a string) the script prints. At size n a
// call runs for one to a few seconds here.
struct LongCall {
    const char *name;
    const wchar_t *make;
    long long n;
    const char *result;  // the call's result
};

const LongCall kCalls[] = {
    {"a Lua loop, for reference", L"return function() local k = 0 for i = 1, n do k = k + 1 end return k end",
     600000000, "600000000"},
    {"a quadratic .- search",
     L"local s = string.rep('a', n) return function() return tostring(s:find('.-b')) end", 30000, "nil"},
    {"a find that backtracks exponentially",
     L"local s, p = string.rep('a', n), string.rep('a?', n) .. string.rep('a', n) .. 'b'\r\n"
     L"return function() return tostring(s:find(p)) end",
     22, "nil"},
    {"gsub over 100 MB",
     L"local s = string.rep('ab', n)\r\n"
     L"return function() local r, k = s:gsub('b', 'c') return #r .. ' ' .. k .. ' ' .. r:sub(-4) end",
     50000000, "100000000 50000000 acac"},
    {"gmatch over 100 MB",
     L"local s = string.rep('ab', n) .. '7'\r\n"
     L"return function() local k = 0 for d in s:gmatch('%d') do k = k + d end return tostring(k) end",
     50000000, "7"},
    {"table.sort of five million numbers",
     L"local t = {} for i = 1, n do t[i] = i * 7919 % n end\r\n"
     L"return function() table.sort(t) return t[1] .. ' ' .. t[n] .. ' ' .. t[n // 2] end",
     5000000, "0 4999999 2499999"},
    {"table.sort with a Lua comparator",
     L"local t = {} for i = 1, n do t[i] = i * 7919 % n end\r\n"
     L"return function() table.sort(t, function(a, b) return a > b end) return t[1] .. ' ' .. t[n] end",
     2000000, "1999999 0"},
    {"string.rep of 900 MB",
     L"return function() local ok, s = pcall(string.rep, 'a', n) return tostring(ok) .. ' ' .. s:sub(1, 19) end",
     900000000, "false not enough memory"},
    {"table.concat of ten million pieces",
     L"local t = {} for i = 1, n do t[i] = i % 1000 end\r\n"
     L"return function() local s = table.concat(t, ',') return #s .. ' ' .. s:sub(1, 12) end",
     10000000, "38899999 1,2,3,4,5,6,"},
};

void PrintTo(const LongCall &c, std::ostream *os) { *os << c.name; }

// What the user does once the call has begun, each click at its time after that. An
// order that ends in Stop has the script repeat the call until then.
struct Order {
    const char *name;
    const char *clicks;  // P Pause, R Resume, S Stop
    DWORD at[3];
};

const Order kOrders[] = {
    {"an event, Pause, Resume", "PR", {500, 1100}},
    {"Pause, Resume, Stop", "PRS", {500, 1000, 1500}},
    {"Stop", "S", {500}},
#ifdef VT_FULL_SWEEP
    {"an event alone", "", {}},
    {"Pause, then Stop", "PS", {500, 1500}},
#endif
};

// The marks the script sets (sys.Mark). The event that falls due during the call: in
// _main a timer armed as the call begins; in a timer callback (where a timer armed
// meanwhile counts from the callback's end) event 100, which the test sends from another
// thread as a timer does.
enum Mark { CallBegins = 1, EventCalled, PauseCalled, ResumeCalled, StopCalled, CallEnds };
constexpr DWORD EventDueMs = 200;

// A bound far above what a timer, Pause or Stop takes to get in (a quarter of a second
// at most) and far below what a long call holds them up (seconds, or for ever).
constexpr DWORD BoundMs = 1000;

// The input is made by the top-level code, on the script thread: making it is no part
// of what is measured (a table of millions grows in steps that each take a while).
std::wstring Script(const LongCall &c, bool inCallback, bool repeat) {
    std::wstring call = std::wstring(L"  print('go') sys.Mark(1)") +
                        (inCallback ? L"" : L" event.SyncCallBack(200, function() sys.Mark(2) end)") + L"\r\n" +
                        (repeat ? L"  while true do call() end\r\n"
                                : L"  local r = call()\r\n  sys.Mark(6) print('result=' .. r .. '.')\r\n");
    std::wstring script = L"event.Assign(100, function() sys.Mark(2) end)\r\n"
                          L"function OnEventPauseProgram() sys.Mark(3) end\r\n"
                          L"function OnEventResumeProgram() sys.Mark(4) end\r\n"
                          L"function OnEventStopProgram() sys.Mark(5) end\r\n"
                          L"local function make(n)\r\n" +
                          std::wstring(c.make) + L"\r\nend\r\nlocal call = make(" + std::to_wstring(c.n) +
                          L")\r\n";
    if (inCallback)
        return script + L"function _main()\r\n event.SyncCallBack(10, function()\r\n" + call +
               L" end)\r\n while true do sys.Sleep(5) end\r\nend";
    return script + L"function _main()\r\n" + call + L"end";
}

ULONGLONG CpuMs(HANDLE thread) {
    FILETIME created, ended, kernel, user;
    if (!GetThreadTimes(thread, &created, &ended, &kernel, &user))
        return 0;
    auto ms = [](const FILETIME &f) { return ((ULONGLONG)f.dwHighDateTime << 32 | f.dwLowDateTime) / 10000; };
    return ms(kernel) + ms(user);
}

// From another thread: event 100 sent as a timer sends its event, once it is due.
DWORD WINAPI SendEventWhenDue(void *dialog) {
    while (!MarkedAt(CallBegins))
        Sleep(2);
    Sleep(EventDueMs);
    DWORD_PTR result = 0;
    SendMessageTimeoutW(static_cast<HWND>(dialog), WM_SCRIPT_EVENT, 0, EVENT_USER << 8, SMTO_NORMAL, 120000, &result);
    return 0;
}

// From another thread: once the call has begun, the order's clicks at their times; the
// script thread's processor time while the run is paused; the end of the script thread.
class Player {
public:
    Player(CMainDlg &dlg, HANDLE scriptThread, const Order &order, bool sendEvent)
        : dlg_(dlg),
          buttons_{ui::ToolButtonRect(dlg.toolBar, ID_TB_PAUSE), ui::ToolButtonRect(dlg.toolBar, ID_TB_RESUME),
                   ui::ToolButtonRect(dlg.toolBar, ID_TB_STOP)},
          script_(scriptThread),
          order_(order),
          sender_(sendEvent ? CreateThread(nullptr, 0, SendEventWhenDue, dlg.hwnd(), 0, nullptr) : nullptr),
          thread_(CreateThread(nullptr, 0, Run, this, 0, nullptr)) {}
    ~Player() {
        InterlockedExchange(&quit_, 1);
        WaitForSingleObject(thread_, 60000);
        CloseHandle(thread_);
        if (sender_) {
            WaitForSingleObject(sender_, 120000);
            CloseHandle(sender_);
        }
    }
    bool done() const { return done_ != 0; }
    DWORD clickedAt(char c) const { return c == 'P' ? at_[0] : c == 'R' ? at_[1] : at_[2]; }
    long long pausedCpuMs() const { return pausedCpu_; }
    DWORD threadEndedAt() const { return ended_; }

private:
    void WaitUntil(DWORD tick) {
        while (!quit_ && (LONG)(GetTickCount() - tick) < 0)
            Sleep(2);
    }
    void Play() {
        DWORD start = GetTickCount();
        while (!quit_ && !MarkedAt(CallBegins) && GetTickCount() - start < 120000)
            Sleep(2);
        DWORD begun = MarkedAt(CallBegins);
        if (!begun)
            return;
        for (size_t i = 0; order_.clicks[i]; ++i) {
            char c = order_.clicks[i];
            WaitUntil(begun + order_.at[i]);
            if (c == 'R' && i > 0 && order_.clicks[i - 1] == 'P' && pausedFrom_)
                pausedCpu_ = static_cast<long long>(CpuMs(script_)) - static_cast<long long>(pausedFromCpu_);
            int button = c == 'P' ? 0 : c == 'R' ? 1 : 2;
            at_[button] = GetTickCount();
            PostToolbarClick(dlg_.toolBar, buttons_[button]);
            if (c == 'P') {  // the processor time the thread takes from 150 ms after the pause callback
                DWORD until = begun + order_.at[i + 1] - 200;
                while (!quit_ && !MarkedAt(PauseCalled) && (LONG)(GetTickCount() - until) < 0)
                    Sleep(2);
                if (MarkedAt(PauseCalled) && (LONG)(GetTickCount() + 150 - until) < 0) {
                    Sleep(150);
                    pausedFrom_ = GetTickCount();
                    pausedFromCpu_ = CpuMs(script_);
                }
            }
        }
    }
    static DWORD WINAPI Run(void *p) {
        auto *self = static_cast<Player *>(p);
        self->Play();
        InterlockedExchange(&self->done_, 1);
        // The script thread's end, up to a while after the clicks.
        if (WaitForSingleObject(self->script_, 15000) == WAIT_OBJECT_0)
            self->ended_ = GetTickCount();
        return 0;
    }
    CMainDlg &dlg_;
    RECT buttons_[3];  // Pause, Resume, Stop
    HANDLE script_;
    const Order &order_;
    volatile DWORD at_[3] = {};
    DWORD pausedFrom_ = 0;
    ULONGLONG pausedFromCpu_ = 0;
    volatile long long pausedCpu_ = -1;
    volatile DWORD ended_ = 0;
    volatile LONG done_ = 0, quit_ = 0;
    HANDLE sender_, thread_;
};

// Milliseconds from a to b, -1 when either never came.
long Since(DWORD a, DWORD b) { return a && b ? static_cast<long>(b - a) : -1; }

class LongCalls : public ::testing::TestWithParam<LongCall> {
protected:
    void SetUp() override {
        dlg = &gui.Start();
        InstallHold();
    }
    bool Idle(DWORD ms) {
        return gui.PumpUntil([&] { return RunState(*dlg) == "Idle"; }, ms);
    }
    bool HasResult() { return gui.ConsoleText().find("result=") != std::string::npos; }
    void Play(bool inCallback, const Order &order);
    GuiHarness gui;
    CMainDlg *dlg = nullptr;
};

void LongCalls::Play(bool inCallback, const Order &order) {
    const LongCall &c = GetParam();
    const char *where = inCallback ? "callback" : "_main";
    SCOPED_TRACE(std::string(where) + ", " + order.name);
    ClearMarks();
    bool stops = std::string(order.clicks).find('S') != std::string::npos;
    StartScript(gui, Script(c, inCallback, stops));
    HANDLE thread = DuplicateScriptThread(*dlg);
    ASSERT_NE(thread, nullptr);
    DWORD back = 0;
    long pausedCpu;
    DWORD clickP, clickR, clickS, idleAt, endedAt;
    LONG unanswered;
    {
        AnswerWatch watch(dlg->hwnd(), BoundMs);
        ToolbarWatch bar(dlg->toolBar);
        Player player(*dlg, thread, order, inCallback);
        // In a callback the test's own loop runs the call: it is back once the call is over.
        bool over = gui.PumpUntil(
            [&] { return player.done() && (stops ? RunState(*dlg) == "Idle" : HasResult()); }, 180000);
        back = GetTickCount();
        EXPECT_TRUE(over) << gui.ConsoleText().substr(0, 300);
        if (!stops && inCallback) {  // the run goes on in _main: ended here
            gui.ClickToolButton(ID_TB_STOP);
            EXPECT_TRUE(Idle(10000));
        }
        EXPECT_TRUE(Idle(60000));
        gui.PumpUntil([&] { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }, 20000);
        gui.PumpFor(50);
        clickP = player.clickedAt('P');
        clickR = player.clickedAt('R');
        clickS = player.clickedAt('S');
        pausedCpu = static_cast<long>(player.pausedCpuMs());
        idleAt = bar.idleAt();
        endedAt = player.threadEndedAt();
        unanswered = watch.unanswered();
    }
    CloseHandle(thread);
    std::string console = gui.ConsoleText();
    long late = Since(MarkedAt(CallBegins), MarkedAt(EventCalled)) - static_cast<long>(EventDueMs);
    long pause = Since(clickP, MarkedAt(PauseCalled)), resume = Since(clickR, MarkedAt(ResumeCalled));
    long stopCb = Since(clickS, MarkedAt(StopCalled)), toIdle = Since(clickS, idleAt);
    long ended = Since(clickS, endedAt), callBack = Since(clickS, back);
    printf("[ measure ] %s | %s | %s | event late %ld | pause %ld (cpu while paused %ld) | resume %ld | stop: "
           "callback %ld, idle %ld, thread %ld, call back %ld\n",
           c.name, where, order.name, MarkedAt(EventCalled) ? late : -1, pause, pausedCpu, resume, stopCb, toIdle,
           ended, inCallback ? callBack : -1);
    fflush(stdout);

    EXPECT_EQ(unanswered, 0) << "the program stopped answering";
    // The event is due before the first click; one that comes while the run is paused
    // is dropped, so only a run that is not paused must have had it.
    if (MarkedAt(EventCalled)) {
        EXPECT_LE(late, (long)BoundMs) << "the event waited for the call";
    } else {
        EXPECT_NE(std::string(order.clicks).find('P'), std::string::npos) << "the event's callback never ran";
    }
    if (!stops) {
        EXPECT_NE(console.find("result=" + std::string(c.result) + "."), std::string::npos) << console.substr(0, 300);
    } else {
        EXPECT_NE(MarkedAt(StopCalled), 0u) << "OnEventStopProgram was not called";
        EXPECT_LE(stopCb, (long)BoundMs);
        EXPECT_LE(toIdle, (long)BoundMs);
        if (inCallback) {
            EXPECT_LE(callBack, (long)BoundMs) << "the callback went on after Stop";
        } else {
            EXPECT_TRUE(ended >= 0 && ended <= (long)BoundMs) << "the stopped thread went on: " << ended << " ms";
        }
    }
    if (inCallback) {  // Pause and Resume clicked during a long callback are dropped, as during any
        EXPECT_EQ(MarkedAt(PauseCalled), 0u);
        return;
    }
    if (clickP) {
        EXPECT_TRUE(pause >= 0 && pause <= (long)BoundMs) << "OnEventPauseProgram: " << pause << " ms";
        if (pausedCpu >= 0) {
            EXPECT_LE(pausedCpu, 100) << "the paused run went on";
        }
    }
    if (clickR) {
        EXPECT_TRUE(resume >= 0 && resume <= (long)BoundMs) << "OnEventResumeProgram: " << resume << " ms";
        if (!stops) {
            EXPECT_GT(Since(MarkedAt(ResumeCalled), MarkedAt(CallEnds)), 0) << "the call was over before Resume";
        }
    }
}

TEST_P(LongCalls, InMainAsALongLoopDoes) {
    for (const Order &order : kOrders)
        Play(false, order);
    StartScript(gui, L"function _main() print('ok') return 0 end");
    EXPECT_TRUE(ConsoleHas(gui, "ok\r\n---")) << gui.ConsoleText().substr(0, 300);
}

TEST_P(LongCalls, InATimerCallbackAsALongLoopDoes) {
    for (const Order &order : kOrders)
        Play(true, order);
    StartScript(gui, L"function _main() print('ok') return 0 end");
    EXPECT_TRUE(ConsoleHas(gui, "ok\r\n---")) << gui.ConsoleText().substr(0, 300);
}

INSTANTIATE_TEST_SUITE_P(Calls, LongCalls, ::testing::ValuesIn(kCalls),
                         [](const auto &info) { return std::to_string(info.index); });

}  // namespace
