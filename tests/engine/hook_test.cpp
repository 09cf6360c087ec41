// The engine's hook on demand: a run that nobody asks anything of runs without hook
// events, so pause, stop, the lock and breakpoints must reach code wherever it runs
// (coroutines that were created before, a long library call that calls back into Lua,
// callbacks of the host thread), and the editor's line is taken from the frame at a
// pause, an error and the end of _main.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/main_window.h"
#include "engine/runner.h"
#include "engine/script_locks.h"
#include "engine/script_state.h"
#include "engine/state_lock.h"
#include "tests/engine/script_helpers.h"
#include "tests/support/host/test_host.h"

extern "C" {
#include "lua.h"
}

namespace {

void AbandonState() {
    EnterCriticalSection(&ScriptLock);
    ScriptState = nullptr;
    LeaveCriticalSection(&ScriptLock);
}

void SetBreakpointsDuringRun(const std::vector<int> &lines) {
    EnterCriticalSection(&BreakpointLinesLock);
    BreakpointLines = lines;
    LeaveCriticalSection(&BreakpointLinesLock);
    BreakpointLinesChanged();
}

struct Spin {
    const char *name, *script;
    int line;  // the line the script spins on (CurrentScriptLine after a pause in _main)
};

// Each script counts n where it spins (signals 0 first, 1 if it ever gets past).
const Spin Spins[] = {
    {"a coroutine made at top level, resumed from _main",
     "co = coroutine.wrap(function()\n"
     "  n = 0 sys.Signal(0)\n"
     "  while true do n = n + 1 end\n"
     "end)\n"
     "function _main() co() sys.Signal(1) end\n",
     3},
    {"a coroutine inside a coroutine",
     "function _main()\n"
     "  local inner = coroutine.create(function() n = 0 sys.Signal(0)\n"
     "    while true do n = n + 1 end end)\n"
     "  coroutine.wrap(function() coroutine.resume(inner) end)()\n"
     "  sys.Signal(1)\n"
     "end\n",
     3},
    {"a long table.sort with a Lua comparator",
     "function _main()\n"
     "  n = 0 local t = {} for i = 1, 300000 do t[i] = (i * 7919) % 300007 end sys.Signal(0)\n"
     "  table.sort(t, function(a, b) n = n + 1 for k = 1, 30 do end return a < b end)\n"
     "  sys.Signal(1)\n"
     "end\n",
     3},
};

class HookOnDemand : public ::testing::TestWithParam<Spin> {
protected:
    void SetUp() override {
        InstallTestLibraries();
        SetBreakpointsDuringRun({});
    }
    TestHost host;
};

// Another thread gets the lock while the code spins; a pause holds it (and the line is
// the one it spins on), a resume lets it go on, a stop ends the thread where it is.
TEST_P(HookOnDemand, PauseResumeStopAndTheLockReachTheSpinningCode) {
    HostRun run = host.Start(GetParam().script);
    ASSERT_TRUE(PumpUntil([] { return TestSignals[0] > 0; }, 10000));
    lua_Integer first = ReadCounter();
    EXPECT_TRUE(PumpUntil([&] { return ReadCounter() > first; }, 5000));

    run.Request(RUN_PAUSE);
    TakePausedLine();
    EXPECT_EQ(CurrentScriptLine, GetParam().line);
    ASSERT_LT(MillisecondsUntilCounterStops(5000), 5000u);
    lua_Integer paused = ReadCounter();
    PumpFor(100);
    EXPECT_EQ(ReadCounter(), paused);

    run.Request(RUN_NONE);
    EXPECT_TRUE(PumpUntil([&] { return ReadCounter() > paused; }, 5000));

    PumpFor(100);  // long enough for the hooks armed by the reads above to be taken back
    run.Request(RUN_STOP);
    ASSERT_TRUE(run.Wait(5000));
    EXPECT_EQ(TestSignals[1], 0);
    AbandonState();
}

INSTANTIATE_TEST_SUITE_P(Spins, HookOnDemand, ::testing::ValuesIn(Spins),
                         [](const auto &info) { return std::to_string(info.index); });

// Breakpoints set while the script runs: hit in a callback of the host thread while the
// script thread sleeps in a library call, and in a coroutine made before they were set
// (while it is being resumed again and again); removed again, they no longer hit.
TEST(HookOnDemandBreakpoints, SetDuringTheRunTheyHitInCallbacksAndCoroutines) {
    InstallTestLibraries();
    TestHost host;
    SetBreakpointsDuringRun({});
    const char *script =
        "co = coroutine.wrap(function()\n"  // 1
        "  while true do\n"                 // 2
        "    inCo = (inCo or 0) + 1\n"      // 3: breakpoint
        "    coroutine.yield()\n"           // 4
        "  end\n"                           // 5
        "end)\n"                            // 6
        "function cb()\n"                   // 7
        "  inCb = (inCb or 0) + 1\n"        // 8: breakpoint
        "end\n"                             // 9
        "function _main()\n"                // 10
        "  event.Assign(100, cb)\n"         // 11
        "  sys.Signal(0)\n"                 // 12
        "  sys.Rendezvous()\n"              // 13
        "  while sys.Signaled(1) == 0 do co() sys.Sleep(5) end\n"
        "end\n";
    HostRun run = host.Start(script);
    RendezvousRelease release;
    ASSERT_TRUE(PumpUntil([] { return TestSignals[2] > 0; }, 10000));  // inside the library call now

    SetBreakpointsDuringRun({8});
    PostMessageW(host.window(), WM_SCRIPT_EVENT, 0, 100 << 8);
    ASSERT_TRUE(PumpUntil([&] { return !host.breakLines.empty(); }, 10000));
    EXPECT_EQ(host.breakLines, std::vector<LONG>({8}));

    SetBreakpointsDuringRun({3});
    InterlockedIncrement(&TestSignals[3]);
    host.breakLines.clear();
    ASSERT_TRUE(PumpUntil([&] { return !host.breakLines.empty(); }, 5000));
    EXPECT_EQ(host.breakLines.back(), 3);

    SetBreakpointsDuringRun({});
    PumpFor(50);
    host.breakLines.clear();
    PostMessageW(host.window(), WM_SCRIPT_EVENT, 0, 100 << 8);
    PumpFor(100);
    EXPECT_TRUE(host.breakLines.empty());

    InterlockedIncrement(&TestSignals[1]);
    ASSERT_TRUE(run.Wait(10000));
}

// A pause asked for at a breakpoint holds the script before the line runs, as the break
// comes: nothing of the line, nor of the lines after it, runs while it is paused.
TEST(HookOnDemandBreakpoints, APauseAtTheBreakHoldsTheScriptBeforeTheLine) {
    InstallTestLibraries();
    TestHost host;
    SetBreakpointsDuringRun({5});
    HostRun run = host.Start(
        "function _main()\n"  // 1
        "  n = 0\n"           // 2
        "  sys.Signal(0)\n"   // 3
        "  while true do\n"   // 4
        "    n = n + 1\n"     // 5: breakpoint
        "  end\n"
        "end\n");
    host.onBreak = [&] { run.Request(RUN_PAUSE); };
    ASSERT_TRUE(PumpUntil([&] { return !host.breakLines.empty(); }, 10000));
    PumpFor(100);
    EXPECT_EQ(ReadCounter(), 0);
    EXPECT_EQ(host.breakLines, std::vector<LONG>({5}));
    host.onBreak = nullptr;
    SetBreakpointsDuringRun({});
    run.Request(RUN_STOP);
    EXPECT_TRUE(run.Wait(10000));
    AbandonState();
}

// The run's last line, without line events: the line _main returned by, or the line
// of the innermost Lua function at an error (in a function _main called, in a C
// function, with an error object that carries no position).
TEST(HookOnDemandLines, TheEndLineComesFromTheFrame) {
    InstallTestLibraries();
    TestHost host;
    SetBreakpointsDuringRun({});
    struct Case {
        const char *script;
        int line;
    } const cases[] = {
        {"function _main()\n"
         "  local a = 1\n"
         "  if a == 1 then\n"
         "    return 2\n"
         "  end\n"
         "  return 3\n"
         "end\n",
         4},
        {"function _main()\n"
         "  local a = 1\n"
         "end\n",
         3},
        {"local function f(x)\n"
         "  local y = x + 1\n"
         "  error({})\n"
         "end\n"
         "function _main()\n"
         "  f(1)\n"
         "  return 0\n"
         "end\n",
         3},
        {"function _main()\n"
         "  local t = {}\n"
         "  return string.rep(t)\n"
         "end\n",
         3},
        {"co = coroutine.wrap(function() coroutine.yield() end)\n"
         "function _main()\n"
         "  co()\n"
         "  co()\n"
         "  return co()\n"
         "end\n",
         5},
    };
    for (const Case &c : cases) {
        CurrentScriptLine = 0;
        host.Run(c.script);
        EXPECT_EQ(CurrentScriptLine, c.line) << c.script;
    }
}

}  // namespace
