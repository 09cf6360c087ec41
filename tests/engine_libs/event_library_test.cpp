// The event library: slots, the immediate call, code names, the one-shot timer.
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include "engine/callback_slots.h"
#include "engine/event_codes.h"
#include "engine/event_library.h"
#include "engine/main_window.h"
#include "engine/script_libraries.h"
#include "engine/script_state.h"
#include "engine/sync_timer.h"
#include "engine_libs/filler_exit_texts.h"
#include "engine_libs/lib_fixture.h"
#include "tests/support/host/test_window.h"

extern "C" {
#include "lauxlib.h"
#include "lua.h"
}

using EventLibrary = LibTest;

static int TimerEvents(const TestHost &host) {
    int n = 0;
    for (auto &e : host.events)
        n += e.code == SyncCallBackEventCode;
    return n;
}

TEST_F(EventLibrary, NotifyRunsTheCallbackBeforeItReturns) {
    EXPECT_EQ(Output("local n = 0"
                     " event.Assign(EVENT_USER, function() n = n + 1 end)"
                     " event.Notify(EVENT_USER) print('{,}', n)"
                     " event.Notify(100.9) print('{,}', n)"  // codes are truncated
                     " event.Assign(EVENT_USER, nil) event.Notify(EVENT_USER) print('{,}', n)"
                     " event.Assign(EVENT_USER, function() n = n + 10 end) event.Unassign(EVENT_USER)"
                     " event.Notify(EVENT_USER) print(n)"),
              "1222");
}

TEST_F(EventLibrary, NotifyReportsAFailingCallbackAndGoesOn) {
    EXPECT_EQ(Output("event.Assign(100, function() error('secret') end) event.Notify(100)"
                     " event.Assign(101, 5) event.Notify(101)"  // not a function
                     " event.Assign(102) event.Notify(102)"     // a reference to the code itself
                     " event.Assign(0, function() error() end) event.Notify(0)"
                     " print('after')"),
              "Interrupt[100] error\r\nInterrupt[101] error\r\nInterrupt[102] error\r\nInterrupt[0] error\r\nafter");
}

TEST_F(EventLibrary, CodesOutsideTheTableAreIgnored) {
    // 255 has no slot; a negative code is a large one.
    EXPECT_EQ(Output("local hit = false local f = function() hit = true end"
                     " event.Assign(255, f) event.Assign(-1, f) event.Assign(1e10 + 0.5, f)"
                     " event.Notify(255) event.Notify(300) event.Notify(-1) event.Unassign(255) event.Unassign(-100)"
                     " print(hit)"),
              "0");
    EXPECT_NE(Output("event.Notify('x')").find("bad argument #1"), std::string::npos);
    EXPECT_NE(Output("event.SyncCallBack(1.5, print)").find("number has no integer representation"), std::string::npos);
}

TEST_F(EventLibrary, NamesOfCodes) {
    EXPECT_EQ(Output("print('{;}', event.StringOfInterruptCode(EVENT_FILLOPENDLG_CALLBACK),"
                     " event.StringOfInterruptCode(EVENT_MAIN_WINDOW_MOVED),"
                     " event.StringOfInterruptCode(EVENT_MAIN_WINDOW_SIZED),"
                     " event.StringOfInterruptCode(10), event.StringOfInterruptCode(-7))"),
              "Interrupt of The Fill OpenDlg Thread Exit;Interrupt of MainWindow moved;"
              "Interrupt of MainWindow size changed;Invalid Interrupt Code;Invalid Interrupt Code");
    // Code 9 is unknown: the text of code 6.
    const int codes[] = {0, 1, 2, 3, 4, 5, 6, 6};
    std::string expected = FillerExitTextList(codes);
    EXPECT_EQ(Output("local s = '' for _, c in ipairs({0, 1, 2, 3, 4, 5, 6, 9}) do"
                     " s = s .. event.StringOfFillOpendlgCallBackExitCode(c) .. '|' end print(s)"),
              expected);
}

TEST_F(EventLibrary, MonitorEntriesRaiseUntilTheMonitorsAreInstalled) {
    for (const char *name : {"TextChanged", "PixelColorChanged", "MonitorClose"}) {
        std::string out = Output(std::string("event.") + name + "(0, 0, '', 11, print)");
        EXPECT_NE(out.find(std::string("event.") + name + " is not available"), std::string::npos) << out;
    }
    // Installed functions take their place from the next state on.
    lua_CFunction saved[3] = {EventLibraryFunctions[3].func, EventLibraryFunctions[4].func,
                              EventLibraryFunctions[5].func};
    SetEventMonitorFunctions([](lua_State *) { return 0; }, [](lua_State *) { return 0; },
                             [](lua_State *) { return 0; });
    EXPECT_EQ(Output("event.TextChanged() event.PixelColorChanged() event.MonitorClose() print('ok')"), "ok");
    SetEventMonitorFunctions(saved[0], saved[1], saved[2]);
}

TEST_F(EventLibrary, TimerFiresOnceAfterItsDelayAndEmptiesItsSlot) {
    GoWindow go;
    DWORD start = GetTickCount();
    HostRun run =
        host.Start(Script("local n, got = 0"
                          " print(event.SyncCallBack(1000, function(a) n = n + 1 got = a"
                          " sys.SendMessage(" +
                          go.Handle() +
                          ", 0x8007, 0, 0) end))"
                          " while sys.SendMessage(" +
                          go.Handle() +
                          ", 0x8006, 0, 0) == 0 do sys.Sleep(5) end"
                          " print('{,}', '', math.type(got), got, n)"));
    ASSERT_TRUE(PumpUntil([&] { return TimerEvents(host) == 1 && LiveSyncCallBackThreads() == 0; }, 20000));
    EXPECT_GE(go.stamp - start, 990u);
    EXPECT_EQ(host.events.back().sub, 1000 & 0xFF);
    EXPECT_EQ(EventCallbackInSlot(SyncCallBackEventCode), -1);
    EXPECT_EQ(SyncCallBackThreadHandle, nullptr);
    EXPECT_TRUE(ScriptState != nullptr);  // the run is still waiting for the go-ahead
    go.value = 1;
    ASSERT_TRUE(run.Wait());
    EXPECT_EQ(host.console.substr(0, host.console.find("\r\n---")), "1,integer,232,1");
    EXPECT_EQ(TimerEvents(host), 1);
}

TEST_F(EventLibrary, AReplacedTimerNeverFires) {
    GoWindow go;
    DWORD start = GetTickCount();
    HostRun run =
        host.Start(Script("event.SyncCallBack(1000, function(a) first = a end)"
                          " sys.Sleep(100)"
                          " event.SyncCallBack(1001, function(a) second = a"
                          " sys.SendMessage(" +
                          go.Handle() +
                          ", 0x8007, 0, 0) end)"
                          " while sys.SendMessage(" +
                          go.Handle() +
                          ", 0x8006, 0, 0) == 0 do sys.Sleep(5) end"
                          " print('{,}', first, second)"));
    ASSERT_TRUE(PumpUntil([&] { return TimerEvents(host) == 1 && LiveSyncCallBackThreads() == 0; }, 20000));
    EXPECT_GE(go.stamp - start, 1090u);
    EXPECT_EQ(host.events.back().sub, 1001 & 0xFF);
    PumpFor(300);
    go.value = 1;
    ASSERT_TRUE(run.Wait());
    EXPECT_EQ(host.console.substr(0, host.console.find("\r\n---")), "nil,233");
    EXPECT_EQ(TimerEvents(host), 1);
}

TEST_F(EventLibrary, ATimerCallbackCanArmTheNextTimer) {
    // The firing timer's thread ends after the new one is armed: it must leave the new
    // slot alone, or the chain would stop after the first call.
    EXPECT_EQ(Output("local n = 0"
                     " local function tick(a) n = n + 1 if n < 4 then event.SyncCallBack(20 + n, tick) end end"
                     " event.SyncCallBack(20, tick)"
                     " for i = 1, 2000 do if n == 4 then break end sys.Sleep(5) end print(n)"),
              "4");
    std::vector<int> subs;
    for (auto &e : host.events)
        subs.push_back(e.sub);
    EXPECT_EQ(subs, (std::vector<int>{20, 21, 22, 23}));
}

TEST_F(EventLibrary, SleepInMainLetsATimerCallbackRun) {
    EXPECT_EQ(Output("event.SyncCallBack(30, function(a) got = a end)"
                     " for i = 1, 2000 do sys.Sleep(5) if got then break end end print(got)"),
              "30");
}

TEST_F(EventLibrary, NoTimerOfOneRunFiresInTheNext) {
    // The first timer is replaced, the second cancelled by the teardown: neither fires,
    // not even into the next run, which begins while the second would still be pending
    // and fills slot 20 itself.
    host.events.clear();
    host.Run(
        Script("event.SyncCallBack(-1, function() print('stale') end)"
               " event.SyncCallBack(300, function() print('stale') end)"));
    EXPECT_EQ(Output("event.Assign(20, function() print('wrong') end) sys.Sleep(600)"), "");
    EXPECT_EQ(TimerEvents(host), 0);
    EXPECT_TRUE(PumpUntil([] { return LiveSyncCallBackThreads() == 0; }, 10000));
}

// A slot holds a registry reference: a number that names a value only in the state that
// made it. Code of an earlier run that still goes on once the next run has begun (a
// stopped run's teardown) can fill a slot then; in the new state that number names one
// of the new run's own functions, which neither event.Notify nor an event's dispatch may
// call for the stale slot.
TEST_F(EventLibrary, ASlotFilledByAnotherStateCallsNothingInTheRunningOne) {
    lua_State *old = luaL_newstate();  // the earlier run's state
    ASSERT_TRUE(old);
    int staleRef = -1, oldStateReads = -1;
    host.onMessage = [&](UINT msg, WPARAM, LPARAM) {
        if (msg != WM_USER + 300)
            return;
        staleRef = EventCallbackInSlot(EVENT_USER + 1);  // the running state's own callback
        SetEventCallback(old, EVENT_USER, staleRef);
        oldStateReads = EventCallbackOf(old, EVENT_USER);
    };
    std::string hostWindow = std::to_string((long long)(LONG_PTR)host.window());
    EXPECT_EQ(Output("local calls = 0"
                     " event.Assign(EVENT_USER + 1, function() calls = calls + 1 end)"
                     " sys.SendMessage(" +
                     hostWindow + ", " + std::to_string(WM_USER + 300) +
                     ", 0, 0)"
                     " event.Notify(EVENT_USER)"
                     " sys.SendMessage(" +
                     hostWindow + ", " + std::to_string(WM_SCRIPT_EVENT) +
                     ", 0, EVENT_USER << 8)"
                     " print(calls)"),
              "0");
    EXPECT_NE(staleRef, -1);
    EXPECT_EQ(oldStateReads, staleRef);  // the slot is good for the state that filled it
    lua_close(old);
}

static int ThreadsOfThisProcess() {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 te{sizeof te};
    int n = 0;
    for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te))
        n += te.th32OwnerProcessID == GetCurrentProcessId();
    CloseHandle(snap);
    return n;
}

// Committed private memory of the process, by walking its address space.
static size_t PrivateBytes() {
    size_t total = 0;
    MEMORY_BASIC_INFORMATION mbi;
    for (char *p = nullptr; VirtualQuery(p, &mbi, sizeof mbi) == sizeof mbi;
         p = static_cast<char *>(mbi.BaseAddress) + mbi.RegionSize) {
        if (mbi.State == MEM_COMMIT && mbi.Type == MEM_PRIVATE)
            total += mbi.RegionSize;
    }
    return total;
}

// However often a script re-arms, one timer thread serves it, memory stays level, and
// only the last arm fires, once.
TEST_F(EventLibrary, ReArmingInATightLoopKeepsOneTimerThread) {
    GoWindow go;
    int threadsBefore = ThreadsOfThisProcess();
    size_t memoryBefore = PrivateBytes();
    HostRun run =
        host.Start(Script("local fired = 0"
                          " for i = 1, 5000 do event.SyncCallBack(100000, function() fired = -100 end) end"
                          " event.SyncCallBack(30, function() fired = fired + 1 end)"
                          " sys.SendMessage(" +
                          go.Handle() +
                          ", 0x8007, 0, 0)"
                          " while sys.SendMessage(" +
                          go.Handle() +
                          ", 0x8006, 0, 0) == 0 do sys.Sleep(5) end"
                          " print(fired)"));
    ASSERT_TRUE(PumpUntil([&] { return go.stamp != 0; }, 30000));
    EXPECT_LE(LiveSyncCallBackThreads(), 1);
    // The script thread and one timer thread (and the watch of the GUI thread's calls, when
    // the timer's callback is the first call of this program: it stays for the program).
    EXPECT_LE(ThreadsOfThisProcess(), threadsBefore + 3);
    EXPECT_LT((double)PrivateBytes() - (double)memoryBefore, 64.0 * (1 << 20));
    EXPECT_TRUE(PumpUntil([&] { return TimerEvents(host) == 1; }, 10000));  // the last arm fired
    PumpFor(200);                                                           // and nothing after it
    go.value = 1;
    ASSERT_TRUE(run.Wait());
    EXPECT_EQ(host.console.substr(0, host.console.find("\r\n---")), "1");
    EXPECT_TRUE(PumpUntil([] { return LiveSyncCallBackThreads() == 0; }, 5000));
}

// The dispatcher's view of a timer message: only the message of the current arm names a
// callback. A newer arm that comes while the message waits for the GUI thread makes the
// message stale, however short the gap.
namespace {
struct DispatchProbe {
    bool rearmFirst = false;
    std::vector<int> refs;
};
DispatchProbe *Probe = nullptr;

LRESULT CALLBACK ProbeProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_SCRIPT_EVENT && Probe) {
        if (Probe->rearmFirst)
            ArmSyncCallBackTimer(nullptr, 7, 60000);
        Probe->refs.push_back(SyncCallBackEventRef(wp));
        Probe->refs.push_back(SyncCallBackEventRef(0));  // any other sender's message
        return 0;
    }
    return DefWindowProcW(h, msg, wp, lp);
}
}  // namespace

TEST(SyncCallBackDispatch, OnlyTheCurrentArmsMessageNamesACallback) {
    TestHost host;  // the process-wide locks
    HINSTANCE instance = RegisterTestWindowClass(L"VtLibProbe", ProbeProc);
    HWND probeWindow = CreateWindowW(L"VtLibProbe", L"", 0, 0, 0, 1, 1, nullptr, nullptr, instance, nullptr);
    MainWindow = probeWindow;

    DispatchProbe probe;
    Probe = &probe;
    ArmSyncCallBackTimer(nullptr, 5, 10);
    ASSERT_TRUE(PumpUntil([] { return LiveSyncCallBackThreads() == 0; }, 10000));
    EXPECT_EQ(probe.refs, (std::vector<int>{5, -1}));
    EXPECT_EQ(EventCallbackInSlot(SyncCallBackEventCode), -1);

    probe.refs.clear();
    probe.rearmFirst = true;
    ArmSyncCallBackTimer(nullptr, 6, 10);
    ASSERT_TRUE(PumpUntil([&] { return probe.refs.size() == 2 && LiveSyncCallBackThreads() == 1; }, 10000));
    EXPECT_EQ(probe.refs, (std::vector<int>{-1, -1}));
    EXPECT_EQ(EventCallbackInSlot(SyncCallBackEventCode), 7);  // the newer arm's slot is left alone
    CancelSyncCallBackTimer();
    EXPECT_TRUE(PumpUntil([] { return LiveSyncCallBackThreads() == 0; }, 10000));
    EXPECT_EQ(probe.refs.size(), 2u);  // the cancelled arm never sent

    Probe = nullptr;
    MainWindow = host.window();
    DestroyWindow(probeWindow);
    ClearEventCallbacks();
}
