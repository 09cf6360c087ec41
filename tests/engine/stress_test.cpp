// Thousands of callbacks from the host thread into a state whose _main churns the
// garbage collector and recurses: every callback runs whole, between two safe points
// of the script; script code never runs inside a callback, nor a callback inside
// script code (nor inside a coroutine of the script), and every callback is counted once.
#include <gtest/gtest.h>

#include "engine/event_codes.h"
#include "engine/script_state.h"
#include "engine/state_calls.h"
#include "tests/engine/script_helpers.h"
#include "tests/support/host/test_host.h"

#include <cstdio>

extern "C" {
#include "lua.h"
}

namespace {

const char *Script = R"(
scriptAdds, calls, overlaps = 0, 0, 0
inCallback = false
local function rec(n)
  if n == 0 then return 0 end
  local t = {n, tostring(n)}
  return 1 + rec(n - 1)
end
function cb(depth)
  inCallback = true
  local before = scriptAdds
  local parts = {}
  for i = 1, 8 do parts[#parts + 1] = tostring(i) .. "-" .. depth end
  rec(depth)
  if scriptAdds ~= before then overlaps = overlaps + 1 end
  calls = calls + 1
  inCallback = false
end
function _main()
  event.Assign(9, cb)
  sys.Signal(0)
  while sys.Signaled(1) == 0 do
    for i = 1, 20 do
      if inCallback then overlaps = overlaps + 1 end
      local t = {i, string.rep("x", i) .. tostring(i), {}}
      scriptAdds = scriptAdds + 1
      rec(30 + i * 3)
      if inCallback then overlaps = overlaps + 1 end
      scriptAdds = scriptAdds + 1
    end
    coroutine.wrap(function(d) rec(d) coroutine.yield() rec(d) end)(25)
    collectgarbage("step")
  end
  sys.Print(string.format("%d %d %d", calls, scriptAdds, overlaps))
  return 0
end
)";

TEST(StateLockStress, CallbacksAndScriptNeverInterleave) {
    InstallTestLibraries();
    TestHost host;
    HostRun run = host.Start(Script);
    ASSERT_TRUE(PumpUntil([] { return TestSignals[0] > 0; }, 10000));
    const int total = 5000;
    int succeeded = 0;
    for (int i = 0; i < total; ++i) {
        int depth = 1 + (i * 37) % 250;  // deep ones grow the stack the script is parked on
        succeeded += CallEventCallback(EVENT_MAIN_WINDOW_SIZED, depth, 0, nullptr) == StateCall::Returned;
        if (i % 500 == 0)
            PumpFor(1);
    }
    InterlockedExchange(&TestSignals[1], 1);
    ASSERT_TRUE(run.Wait(60000));
    EXPECT_EQ(succeeded, total);

    long long calls = -1, scriptAdds = -1, overlaps = -1;
    ASSERT_EQ(sscanf(host.console.c_str(), "%lld %lld %lld", &calls, &scriptAdds, &overlaps), 3) << host.console;
    EXPECT_EQ(calls, total);
    EXPECT_GT(scriptAdds, 0);
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(ScriptState, nullptr);
}

}  // namespace

// States are built, and library functions make their many API calls, while another thread
// floods the host with events: the host's calls take the lock at every one of those calls,
// and a callback must never find the script thread's values on its stack, nor the script
// thread find a callback's values on its own.
TEST(StateLockStress, StatesBuiltAndLibraryCallsUnderAFloodOfEvents) {
    InstallTestLibraries();
    TestHost host;
    EventStream events(host.window());
    const char *script = R"(
local t = {}
for i = 1, 3000 do t[i] = (i * 7919) % 3001 end
event.Assign(100, function() local u = {} for i = 1, 20 do u[i] = string.format("%d", i) end table.sort(u) end)
table.sort(t, function(a, b) return a > b end)
local parts = {}
for i = 1, 200 do parts[#parts + 1] = string.format("%d:%s", t[i], tostring(i)):gsub("%d", "x") end
function _main()
  sys.Print(string.format("%d %d %d", t[1], t[3000], #table.concat(parts)))
  return 0
end
)";
    int good = 0;
    const int runs = 60;
    for (int i = 0; i < runs; ++i) {
        host.console.clear();
        HostRun run = host.Start(script);
        if (!run.Wait(60000))
            break;
        good += host.console.find("3000 1 ") != std::string::npos;
    }
    events.Stop();
    EXPECT_EQ(good, runs) << host.console;
    EXPECT_EQ(ScriptState, nullptr);
    PumpFor(50);
}
