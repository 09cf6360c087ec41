// The run gate: pause, resume and stop of a spinning script through its request, the
// state lock offered to other threads meanwhile, and a teardown that cannot hang.
#include <gtest/gtest.h>

#include <cstdio>

#include "engine/script_locks.h"
#include "engine/script_state.h"
#include "engine/state_lock.h"
#include "tests/engine/script_helpers.h"
#include "tests/support/host/test_host.h"

extern "C" {
#include "lua.h"
}

namespace {

// True when a fresh thread can take and leave L's state lock within the time given.
bool OtherThreadGetsLock(lua_State *L, DWORD timeoutMs) {
    HANDLE t = CreateThread(
        nullptr, 0,
        [](void *p) -> DWORD {
            EnterStateLock(static_cast<lua_State *>(p));
            LeaveStateLock(static_cast<lua_State *>(p));
            return 0;
        },
        L, 0, nullptr);
    bool ok = WaitForSingleObject(t, timeoutMs) == WAIT_OBJECT_0;
    CloseHandle(t);
    return ok;
}

class GateTest : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override { InstallTestLibraries(); }
    TestHost host;
};

TEST_P(GateTest, SpinningScriptIsPausedResumedAndStopped) {
    HostRun run = host.Start(GetParam());
    ASSERT_TRUE(PumpUntil([] { return TestSignals[0] > 0; }, 10000));

    // Another thread gets the state lock again and again while the script spins.
    DWORD start = GetTickCount();
    lua_Integer later = 0;
    for (int i = 0; i < 200; ++i)
        later = ReadCounter();
    EXPECT_LT(GetTickCount() - start, 5000u);
    // ...and the script is not starved by it: it goes on counting (on a loaded
    // machine it may not have been scheduled during the 200 quick reads).
    EXPECT_TRUE(PumpUntil([&] { return ReadCounter() > later; }, 5000));

    run.Request(RUN_PAUSE);
    DWORD took = MillisecondsUntilCounterStops(5000);
    EXPECT_LT(took, 5000u);
    printf("paused within %lu ms (sampled every 20 ms)\n", static_cast<unsigned long>(took));
    lua_Integer paused = ReadCounter();
    PumpFor(100);
    EXPECT_EQ(ReadCounter(), paused);
    EXPECT_FALSE(run.Ended());

    run.Request(RUN_NONE);
    EXPECT_TRUE(PumpUntil([&] { return ReadCounter() > paused; }, 5000));

    run.Request(RUN_STOP);
    ASSERT_TRUE(run.Wait(5000));
    // The stopped thread holds nothing: not ScriptLock, not the state lock.
    ASSERT_NE(ScriptState, nullptr);
    EXPECT_TRUE(TryEnterCriticalSection(&ScriptLock));
    LeaveCriticalSection(&ScriptLock);
    EXPECT_TRUE(OtherThreadGetsLock(ScriptState, 5000));
    EXPECT_EQ(TestSignals[1], 0);  // nothing after the loop ran
    // What Stop does with the state: abandon it.
    EnterCriticalSection(&ScriptLock);
    ScriptState = nullptr;
    LeaveCriticalSection(&ScriptLock);
}

INSTANTIATE_TEST_SUITE_P(TopLevelAndMain, GateTest,
                         ::testing::Values("n = 0 sys.Signal(0) while true do n = n + 1 end sys.Signal(1)",
                                           "function _main()\n"
                                           "  n = 0\n"
                                           "  sys.Signal(0)\n"
                                           "  while true do n = n + 1 end\n"
                                           "  sys.Signal(1)\n"
                                           "end",
                                           // A script that removes the hooks, or sets one
                                           // without a count, still gives safe points.
                                           "debug.sethook() n = 0 sys.Signal(0) "
                                           "while true do n = n + 1 end sys.Signal(1)",
                                           "function _main() debug.sethook(function() end, 'c') "
                                           "n = 0 sys.Signal(0) while true do n = n + 1 end "
                                           "sys.Signal(1) end"));

TEST(RunGate, ALibraryFunctionPassesTheGateAfterItsWait) {
    InstallTestLibraries();
    TestHost host;
    const char *script = "function _main() sys.Signal(0) sys.SleepThenGate(300) sys.Signal(1) end";

    HostRun paused = host.Start(script);
    paused.Request(RUN_PAUSE);  // comes during the wait: held inside the function
    PumpFor(600);
    EXPECT_EQ(TestSignals[15], 0);
    paused.Request(RUN_NONE);
    ASSERT_TRUE(paused.Wait(5000));
    EXPECT_EQ(TestSignals[15], 1);
    EXPECT_EQ(TestSignals[1], 1);

    InstallTestLibraries();
    HostRun stopped = host.Start(script);
    ASSERT_TRUE(PumpUntil([] { return TestSignals[0] > 0; }, 5000));  // inside the function now
    stopped.Request(RUN_STOP);
    ASSERT_TRUE(stopped.Wait(5000));
    EXPECT_EQ(TestSignals[15], 0);  // ended inside the gate, not after it
    EXPECT_EQ(TestSignals[1], 0);
    EnterCriticalSection(&ScriptLock);
    ScriptState = nullptr;
    LeaveCriticalSection(&ScriptLock);
}

TEST(RunGate, AStopDuringAPlainLibraryCallEndsTheThreadWhenItReturns) {
    InstallTestLibraries();
    TestHost host;
    HostRun run = host.Start("function _main() sys.Rendezvous() sys.Signal(1) end");
    RendezvousRelease release;
    ASSERT_TRUE(PumpUntil([] { return TestSignals[2] > 0; }, 5000));
    run.Request(RUN_STOP);
    PumpFor(50);
    EXPECT_FALSE(run.Ended());  // still inside the call, holding nothing
    EXPECT_TRUE(OtherThreadGetsLock(ScriptState, 5000));
    InterlockedIncrement(&TestSignals[3]);  // the call returns
    ASSERT_TRUE(run.Wait(5000));
    EXPECT_EQ(TestSignals[1], 0);
    EnterCriticalSection(&ScriptLock);
    ScriptState = nullptr;
    LeaveCriticalSection(&ScriptLock);
}

// A request reaches its own run's thread and no other: two runs' threads wait at their
// gates on a pause; stopping one ends that thread there (it never gets past the gate)
// while the other still waits, until its own request lets it go on. A thread that is no
// script thread passes the gate whatever any request says.
TEST(RunGate, RequestsAreAtomicAndIdentifyTheirThread) {
    struct Passed {
        volatile LONG count = 0;
    };
    auto atTheGate = [](void *p) -> DWORD {
        PassRunGate();
        InterlockedIncrement(&static_cast<Passed *>(p)->count);
        return 0;
    };
    ScriptRunRequest *a = CreateScriptRunRequest(), *b = CreateScriptRunRequest();
    SetScriptRunRequest(a, RUN_PAUSE);
    SetScriptRunRequest(b, RUN_PAUSE);
    Passed passedA, passedB;
    HANDLE threadA = StartScriptThread(a, atTheGate, &passedA);
    HANDLE threadB = StartScriptThread(b, atTheGate, &passedB);
    EXPECT_EQ(WaitForSingleObject(threadA, 200), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(threadB, 0), WAIT_TIMEOUT);

    SetScriptRunRequest(a, RUN_STOP);
    EXPECT_EQ(WaitForSingleObject(threadA, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(passedA.count, 0);
    EXPECT_EQ(WaitForSingleObject(threadB, 200), WAIT_TIMEOUT);

    SetScriptRunRequest(b, RUN_NONE);
    EXPECT_EQ(WaitForSingleObject(threadB, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(passedB.count, 1);
    PassRunGate();  // this thread is no script thread: it goes on
    CloseHandle(threadA);
    CloseHandle(threadB);
    ReleaseScriptRunRequest(a);
    ReleaseScriptRunRequest(b);
}

// A finalizer that prints during the teardown, while the host keeps dispatching events
// (each dispatch takes ScriptLock first): the run ends and every line arrives.
TEST(Teardown, PrintingFinalizersDuringAStreamOfEvents) {
    InstallTestLibraries();
    TestHost host;
    EventStream events(host.window());
    HostRun run = host.Start(
        "function _main()\n"
        "  event.Assign(100, function() hits = (hits or 0) + 1 end)\n"
        "  keep = {}\n"
        "  for i = 1, 300 do keep[i] = setmetatable({}, {__gc = function() sys.Print('g') end}) end\n"
        "  while (hits or 0) < 20 do sys.Sleep(1) end\n"
        "  return 1\n"
        "end");
    bool ended = run.Wait(30000);
    events.Stop();
    ASSERT_TRUE(ended);
    size_t printed = 0;
    for (char c : host.console)
        printed += c == 'g';
    EXPECT_EQ(printed, 300u);
    EXPECT_EQ(ScriptState, nullptr);
    PumpFor(50);
}

}  // namespace
