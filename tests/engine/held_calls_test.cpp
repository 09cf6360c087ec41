// The pure library functions run with the state lock kept, and call the API without
// it. Whatever runs beneath them must still see the lock as before: a library call that
// waits lets the host thread in, an error or a yield that unwinds through them leaves
// nothing held, and a callback of the host thread keeps the lock for its whole call.
#include <gtest/gtest.h>

#include <string>

#include "engine/event_codes.h"
#include "engine/held_calls.h"
#include "engine/main_window.h"
#include "engine/script_state.h"
#include "engine/state_lock.h"
#include "tests/engine/script_helpers.h"
#include "tests/support/host/test_host.h"

extern "C" {
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
}

namespace {

// The C function an expression yields, in a state with the standard libraries.
const void *FunctionOf(lua_State *L, const std::string &expression) {
    lua_settop(L, 0);
    if (luaL_dostring(L, ("return " + expression).c_str()) != LUA_OK)
        return nullptr;
    return reinterpret_cast<const void *>(lua_tocfunction(L, 1));
}

TEST(HeldCalls, OnlyThePureLibraryFunctionsAreHeld) {
    lua_State *L = luaL_newstate();
    luaL_openlibs(L);
    // Every function of the libraries that call the API without the lock must be held.
    for (const char *library : {"string", "table", "math", "utf8"}) {
        lua_getglobal(L, library);
        lua_pushnil(L);
        while (lua_next(L, -2)) {
            if (lua_iscfunction(L, -1)) {
                EXPECT_TRUE(IsHeldFunction(reinterpret_cast<const void *>(lua_tocfunction(L, -1))))
                    << library << "." << lua_tostring(L, -2);
            }
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    for (const char *held : {"string.gmatch('', '')", "utf8.codes('')", "ipairs({})", "tostring", "next", "select"})
        EXPECT_TRUE(IsHeldFunction(FunctionOf(L, held))) << held;
    for (const char *free : {"print", "pcall", "xpcall", "error", "pairs", "load", "require", "collectgarbage",
                             "coroutine.wrap", "coroutine.yield", "io.read", "os.execute", "debug.sethook"}) {
        const void *f = FunctionOf(L, free);
        ASSERT_NE(f, nullptr) << free;
        EXPECT_FALSE(IsHeldFunction(f)) << free;
    }
    lua_close(L);
}

// The test thread takes the state lock while the script thread waits in sys.Rendezvous
// (which signals 2 and returns once 3 is signalled). True when it got the lock before a
// watchdog released the script thread after 20 s; either way the run goes on.
bool HostGetsTheLockDuringTheWait() {
    if (!PumpUntil([] { return TestSignals[2] > 0; }, 20000))
        return false;
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE watchdog = CreateThread(
        nullptr, 0,
        [](void *event) -> DWORD {
            if (WaitForSingleObject(event, 20000) == WAIT_TIMEOUT)
                InterlockedExchange(&TestSignals[3], 1);
            return 0;
        },
        done, 0, nullptr);
    ReadCounter();
    bool before = InterlockedCompareExchange(&TestSignals[3], 1, 0) == 0;
    SetEvent(done);
    WaitForSingleObject(watchdog, INFINITE);
    CloseHandle(watchdog);
    CloseHandle(done);
    return before;
}

struct Beneath {
    const char *name, *call;  // a call that reaches sys.Rendezvous beneath a held function
};

const Beneath Waits[] = {
    {"a comparator of table.sort", "table.sort({3, 1, 2}, function(a, b) sys.Rendezvous() return a < b end)"},
    {"a replacement function of string.gsub", "string.gsub('abc', '%w', function(c) sys.Rendezvous() end)"},
    {"a __tostring called by tostring (which uses the locking API)",
     "tostring(setmetatable({}, {__tostring = function() sys.Rendezvous() return '' end}))"},
    {"a C function as the __index of a table that table.concat reads",
     "pcall(table.concat, setmetatable({}, {__index = sys.Rendezvous}), ',', 1, 1)"},
    {"a comparator inside a coroutine",
     "coroutine.wrap(function() table.sort({3, 1, 2}, function(a, b) sys.Rendezvous() return a < b end) end)()"},
};

void PrintTo(const Beneath &b, std::ostream *os) { *os << b.name; }

class HeldWait : public ::testing::TestWithParam<Beneath> {
protected:
    void SetUp() override { InstallTestLibraries(); }
    TestHost host;
};

TEST_P(HeldWait, LetsTheHostThreadTakeTheLock) {
    HostRun run = host.Start(std::string("function _main()\n  ") + GetParam().call + "\n  sys.Signal(1)\nend\n");
    EXPECT_TRUE(HostGetsTheLockDuringTheWait());
    ASSERT_TRUE(run.Wait(20000));
    EXPECT_EQ(TestSignals[1], 1) << host.console;
}

INSTANTIATE_TEST_SUITE_P(Calls, HeldWait, ::testing::ValuesIn(Waits),
                         [](const auto &info) { return std::to_string(info.index); });

// Errors raised in held functions, in Lua code and in locking-API calls beneath them,
// and a yield refused beneath one, on the script thread and in a callback of the host
// thread: each is caught, and afterwards a wait of the script thread still lets the host
// thread in (no level of the lock, and no hold, is left behind).
TEST(HeldCalls, ErrorsAndYieldsThroughThemLeaveNothingHeld) {
    InstallTestLibraries();
    TestHost host;
    HostRun run = host.Start(
        "local function fails(f, ...) local ok, message = pcall(f, ...) assert(not ok) return message end\n"
        "local raising = setmetatable({}, {__tostring = function() return nil .. 1 end})\n"
        "event.Assign(100, function()\n"
        "  assert(fails(string.rep):find('bad argument #1', 1, true))\n"
        "  sys.Signal(5)\n"
        "  tostring(raising)  -- the callback's own call catches it\n"
        "end)\n"
        "function _main()\n"
        "  assert(fails(string.rep):find('bad argument #1', 1, true))\n"
        "  assert(fails(table.sort, {3, 2, 1}, function() error('in a comparator') end):find('in a comparator'))\n"
        "  assert(fails(tostring, raising):find('concatenate a nil value', 1, true))\n"
        "  assert(fails(string.gsub, 'a', 'a', function() error('in gsub') end):find('in gsub'))\n"
        "  assert(fails(string.format, '%d', 'x'):find('number expected', 1, true))\n"
        "  local co = coroutine.wrap(function() table.sort({3, 2, 1}, function() coroutine.yield() end) end)\n"
        "  assert(fails(co):find('attempt to yield across a C-call boundary', 1, true))\n"
        "  event.Post(100)\n"
        "  while sys.Signaled(5) == 0 do end\n"
        "  sys.Rendezvous()\n"
        "  sys.Signal(1)\n"
        "end\n");
    EXPECT_TRUE(HostGetsTheLockDuringTheWait());
    ASSERT_TRUE(run.Wait(20000));
    EXPECT_EQ(TestSignals[1], 1) << host.console;
}

// A loop of API calls inside one held call (here one that would not end) still lets
// the host thread take the lock, and a stop end the thread.
TEST(HeldCalls, ALongLoopInsideOneLetsTheLockAndAStopIn) {
    InstallTestLibraries();
    TestHost host;
    HostRun run = host.Start(
        "function _main() n = 1 sys.Signal(0) table.move({}, 1, math.maxinteger - 1, 2, {}) sys.Signal(1) end\n");
    ASSERT_TRUE(PumpUntil([] { return TestSignals[0] > 0; }, 20000));
    PumpFor(50);
    EXPECT_EQ(ReadCounter(), 1);
    run.Request(RUN_STOP);
    EXPECT_TRUE(run.Wait(20000));
    EXPECT_EQ(TestSignals[1], 0);
}

// Milliseconds until the host thread has the state lock, as the GUI thread takes it
// (limitMs when it gives up).
DWORD LockWaitMs(DWORD limitMs) {
    struct Limit {
        DWORD start, limit;
    } limit{GetTickCount(), limitMs};
    DWORD took = limitMs;
    EnterCriticalSection(&ScriptLock);
    auto keepWaiting = [](void *p) {
        auto *l = static_cast<Limit *>(p);
        return GetTickCount() - l->start < l->limit;
    };
    if (lua_State *L = ScriptState; L && EnterStateLockWaiting(L, keepWaiting, &limit)) {
        took = GetTickCount() - limit.start;
        LeaveStateLock(L);
    }
    LeaveCriticalSection(&ScriptLock);
    return took;
}

// One long library call of each kind of loop that keeps the lock (each runs for seconds
// on its input, which the script makes first): the host thread gets the lock within a
// bound while the call goes on, and a stop ends the thread within a bound, before the
// call is over.
TEST(HeldCalls, ALongCallOfEachKindLetsTheLockAndAStopIn) {
    const struct {
        const char *name, *input, *call;
    } kinds[] = {
        {"a plain find whose candidates fail late", "string.rep('a', 2^20), string.rep('a', 2^19) .. 'b'",
         "a:find(b, 1, true)"},
        {"a bracket class of 64 KB in a repetition", "string.rep('a', 2^10), '[' .. string.rep('b', 2^16) .. 'a]*c'",
         "a:find(b)"},
        {"a back reference", "string.rep('a', 2^14)", "a:find('(a*)%1c')"},
        {"%b that never closes, from every start", "string.rep('(', 2^17)", "a:find('%b()')"},
        {"string.upper of 256 MB", "string.rep('a', 2^28)", "a:upper()"},
        {"string.reverse of 256 MB", "string.rep('a', 2^28)", "a:reverse()"},
        {"%q of 64 MB of line ends", "string.rep('\\n', 2^26)", "string.format('%q', a)"},
        {"a format string of 128 MB", "string.rep('x', 2^27)", "string.format(a)"},
        {"gsub with a replacement of 128 MB", "string.rep('x', 2^27)", "string.gsub('a', 'a', a)"},
        {"string.pack's padding of 512 MB", "'c' .. (1 << 29)", "string.pack(a, '')"},
        {"string.packsize of a format of 256 MB", "string.rep('b', 2^28)", "string.packsize(a)"},
    };
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.name);
        InstallTestLibraries();
        TestHost host;
        HostRun run = host.Start(std::string("function _main() local a, b = ") + kind.input + "\n" +
                                 "sys.Signal(0) local r = " + kind.call + " sys.Signal(1) end\n");
        ASSERT_TRUE(PumpUntil([] { return TestSignals[0] > 0; }, 30000)) << host.console;
        PumpFor(100);
        DWORD took = LockWaitMs(20000);
        EXPECT_LE(took, 500u) << "the host thread waited for the call";
        run.Request(RUN_STOP);
        DWORD stopped = GetTickCount();
        EXPECT_TRUE(run.Wait(1000)) << "the stop waited for the call";
        printf("[ kind    ] %s: lock %lu ms, stop %lu ms\n", kind.name, took, GetTickCount() - stopped);
        EXPECT_EQ(TestSignals[1], 0) << "the call was over before the stop";
        run.Wait(120000);
    }
}

// A callback of the host thread holds the lock for its whole call, also while a held
// function beneath it calls functions that wait: the spinning script thread does not
// move meanwhile.
TEST(HeldCalls, AHostCallbackKeepsTheLockBeneathThem) {
    InstallTestLibraries();
    TestHost host;
    HostRun run = host.Start(
        "event.Assign(100, function()\n"
        "  local before = n\n"
        "  table.sort({5, 4, 3, 2, 1}, function(a, b)\n"
        "    sys.Sleep(2)\n"
        "    tostring(setmetatable({}, {__tostring = function() sys.Sleep(2) return '' end}))\n"
        "    return a < b\n"
        "  end)\n"
        "  if n ~= before then sys.Signal(4) end\n"
        "  sys.Signal(5)\n"
        "end)\n"
        "function _main() n = 0 sys.Signal(0) while true do n = n + 1 end end\n");
    ASSERT_TRUE(PumpUntil([] { return TestSignals[0] > 0; }, 20000));
    for (int i = 0; i < 5; ++i)
        PostMessageW(host.window(), WM_SCRIPT_EVENT, 0, EVENT_USER << 8);
    EXPECT_TRUE(PumpUntil([] { return TestSignals[5] >= 5; }, 20000));
    EXPECT_EQ(TestSignals[4], 0);
    run.Request(RUN_STOP);
    EXPECT_TRUE(run.Wait(20000));
}

}  // namespace
