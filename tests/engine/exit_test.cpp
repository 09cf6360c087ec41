// The end of the program: the breakpoint list and the engine's locks are released only
// once no script thread is left, since a stopped thread may still run its line hook
// once before it reaches its gate; one that stays alive keeps them for the process's end.
// (This program deletes the locks at its end: it holds this one test.)
#include <gtest/gtest.h>

#include "engine/runner.h"
#include "engine/script_state.h"
#include "engine/state_lock.h"
#include "tests/engine/script_helpers.h"
#include "tests/support/host/test_host.h"

namespace {

HANDLE HoldEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);

int Hold(lua_State *) {
    WaitForSingleObject(HoldEvent, 30000);
    return 0;
}

const luaL_Reg HoldingSys[] = {{"Signal", script_helpers::Signal}, {"Hold", Hold}, {nullptr, nullptr}};

// A run whose thread is held inside a library call, then told to stop.
HostRun StartHeldAndStop(TestHost &host) {
    ResetEvent(HoldEvent);
    TestSignals[0] = 0;
    HostRun run = host.Start("function _main()\n  sys.Signal(0)\n  sys.Hold()\n  local x = 1\nend");
    EXPECT_TRUE(PumpUntil([] { return TestSignals[0] > 0; }, 10000));
    run.Request(RUN_STOP);
    return run;
}

TEST(ProgramExit, ReleasesTheEngineOnlyOnceNoScriptThreadIsLeft) {
    ScriptLibraryFunctions[LIB_SYS] = HoldingSys;
    TestHost host;
    EnterCriticalSection(&BreakpointLinesLock);
    BreakpointLines = {4};
    LeaveCriticalSection(&BreakpointLinesLock);

    // A thread still alive when the wait is over: nothing is released.
    HostRun first = StartHeldAndStop(host);
    EXPECT_FALSE(ReleaseScriptEngine(200));
    EXPECT_EQ(BreakpointLines, std::vector<int>{4});
    SetEvent(HoldEvent);
    ASSERT_TRUE(first.Wait(10000));

    // A thread that ends within the wait: the exit waits for it, then releases.
    HostRun second = StartHeldAndStop(host);
    HANDLE releaser = CreateThread(
        nullptr, 0,
        [](void *) -> DWORD {
            Sleep(300);
            SetEvent(HoldEvent);
            return 0;
        },
        nullptr, 0, nullptr);
    DWORD start = GetTickCount();
    EXPECT_TRUE(ReleaseScriptEngine(10000));
    EXPECT_GE(GetTickCount() - start, 250u);
    EXPECT_EQ(WaitForSingleObject(second.thread(), 5000), WAIT_OBJECT_0);
    EXPECT_EQ(LiveScriptThreads(), 0);
    EXPECT_TRUE(BreakpointLines.empty());
    WaitForSingleObject(releaser, 5000);
    CloseHandle(releaser);
}

}  // namespace
