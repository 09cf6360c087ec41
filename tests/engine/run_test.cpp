// A whole run: console lines, the Return Code line, breakpoints and the state's life.
#include <gtest/gtest.h>

#include "engine/callback_slots.h"
#include "engine/event_codes.h"
#include "engine/run_gate.h"
#include "engine/run_workers.h"
#include "engine/runner.h"
#include "engine/script_locks.h"
#include "engine/script_state.h"
#include "engine/state_lock.h"
#include "tests/engine/script_helpers.h"
#include "tests/support/host/test_host.h"

#include <regex>

namespace {

// The return code follows the equals sign with no space, because ReturnLine joins the code
// straight onto this text.
const std::string Tail = "\r\n----------------------------------------------------------------\r\nReturn Code =";
const std::string Took = "(\xBA\xC4\xCA\xB1 ";   // GBK
const std::string Ms = "\xBA\xC1\xC3\xEB)\r\n";  // GBK

// The console with the elapsed milliseconds replaced by '#', and the number found.
std::string Normalize(std::string console, long long *elapsed = nullptr) {
    // Text without the time marker, such as the output of a script that fails to load, comes back
    // unchanged. In that case elapsed is not written either, so a caller can preset it to a value
    // that shows no time was found.
    size_t at = console.find(Took);
    if (at != std::string::npos) {
        size_t begin = at + Took.size(), end = console.find(Ms, begin);
        if (end != std::string::npos) {
            // The digits have to be read before the replacement below overwrites them.
            if (elapsed)
                *elapsed = std::stoll(console.substr(begin, end - begin));
            console.replace(begin, end - begin, "#");
        }
    }
    return console;
}

// The '#' is the same placeholder that Normalize writes, so ReturnLine("5") equals a normalized
// console whose run took any number of milliseconds.
std::string ReturnLine(const char *code) { return Tail + code + Took + "#" + Ms; }

class RunTest : public ::testing::Test {
protected:
    // BreakpointLines is a global that outlives a test, so lines set by an earlier one are dropped
    // here, under the lock that guards the list.
    void SetUp() override {
        InstallTestLibraries();
        EnterCriticalSection(&BreakpointLinesLock);
        BreakpointLines.clear();
        LeaveCriticalSection(&BreakpointLinesLock);
    }
    // Replaces the whole list rather than adding to it. The vector is taken by value, so only a
    // move happens while the lock is held.
    void SetBreakpoints(std::vector<int> lines) {
        EnterCriticalSection(&BreakpointLinesLock);
        BreakpointLines = std::move(lines);
        LeaveCriticalSection(&BreakpointLinesLock);
    }
    TestHost host;
};

// A failure while loading or in the top-level code ends the console without a Return Code line.
// Once that code has succeeded, the line is expected even if _main is missing or fails. Floats are
// expected with six significant digits and a three-digit exponent, so 1234567 reads 1.23457e+006.
TEST_F(RunTest, ConsoleBytesOfEachKindOfScript) {
    struct Case {
        const char *name, *script;
        std::string console;
    } cases[] = {
        {"syntax error", "x = = 1", "\r\n\r\nSyntax Error:Line 1: unexpected symbol near '='"},
        {"error in top-level code", "local a = 1\nerror('boom')", "\r\n\r\nSyntax Error:Line 2: boom"},
        {"no _main", "x = 1", "\r\nattempt to call a nil value" + ReturnLine("0")},
        {"integer", "function _main() return 5 end", ReturnLine("5")},
        {"float", "function _main() return 2.5 end", ReturnLine("2.5")},
        {"numeric string", "function _main() return '7' end", ReturnLine("7")},
        {"nothing", "function _main() end", ReturnLine("0")},
        {"boolean", "function _main() return true end", ReturnLine("0")},
        {"large number", "function _main() return 1234567 end", ReturnLine("1.23457e+006")},
        {"small number", "function _main() return 0.00001 end", ReturnLine("1e-005")},
        {"_main gets 0.0", "function _main(x) return math.type(x) == 'float' and x == 0 and 1 or 2 end",
         ReturnLine("1")},
        {"error with position", "function _main()\n  error('bad')\nend", "\r\nLine 2: bad" + ReturnLine("0")},
        {"error without position", "function _main() error('plain', 0) end", "\r\nplain" + ReturnLine("0")},
        {"number as error", "function _main() error(42) end", "\r\n42" + ReturnLine("0")},
        {"nil error object", "function _main() error(nil) end", "\r\n" + ReturnLine("0")},
        {"table error object", "function _main() error({}) end", "\r\n" + ReturnLine("0")},
        {"script output before the tail", "function _main() sys.Print('hi') return 1 end", "hi" + ReturnLine("1")},
        {"OnEventPreRunProgram error, run goes on",
         "function OnEventPreRunProgram()\n error('pre')\nend\nfunction _main() return 3 end",
         "\r\n\r\nOnEventPreRunProgram ERROR:Line 2: pre" + ReturnLine("3")},
        // After a failed _main the code is what is left on top: the chunk's last result,
        // since a defined OnEventPreRunProgram leaves nothing above it.
        {"failed _main reads the chunk's results",
         "function OnEventPreRunProgram() end\nfunction _main() error('x', 0) end\nreturn 'a', 42",
         "\r\nx" + ReturnLine("42")},
        {"a missing OnEventPreRunProgram leaves its nil on top", "function _main() error('x', 0) end\nreturn 42",
         "\r\nx" + ReturnLine("0")},
    };
    for (const Case &c : cases) {
        // None of the expected texts contains this string, so a case passes only if the run clears
        // the console before writing to it.
        host.console = "left from before";
        // The counter runs on across the cases, so each one compares with its own starting value
        // and expects exactly one clear, also for scripts that fail to load.
        int clears = host.clears;
        std::string console = host.Run(c.script);
        EXPECT_EQ(Normalize(console), c.console) << c.name;
        EXPECT_EQ(host.clears, clears + 1) << c.name;
        EXPECT_EQ(ScriptState, nullptr) << c.name;
    }
}

TEST_F(RunTest, ElapsedTimeCountsOnlyMain) {
    // If no time is found in the console, this -1 stays and fails the lower bound below.
    long long elapsed = -1;
    Normalize(host.Run("sys.Sleep(600)\n"
                       "function OnEventPreRunProgram() sys.Sleep(600) end\n"
                       "function _main() sys.Sleep(300) end"),
              &elapsed);
    // Only the 300 ms sleep in _main should count. The lower bound leaves 10 ms for timer
    // granularity; the upper one leaves room for a slow machine, yet is below the 1500 ms that all
    // three sleeps add up to.
    EXPECT_GE(elapsed, 290);
    EXPECT_LT(elapsed, 1200);
}

TEST_F(RunTest, BreakpointsFireOnlyFromMainOnAndReportTheLine) {
    const char *script =
        "local a = 1\n"                      // 1: top level
        "function OnEventPreRunProgram()\n"  // 2
        "  local b = 2\n"                    // 3: pre-run
        "end\n"                              // 4
        "function _main()\n"                 // 5
        "  local c = 3\n"                    // 6
        "  local d = 4\n"                    // 7: breakpoint
        "  return c + d\n"                   // 8: last line executed
        "end\n";
    SetBreakpoints({1, 3, -1, 7});
    int stateDuringBreak = 0;
    // Adds 1 for a break that finds a live state and 0 for one that does not.
    host.onBreak = [&] { stateDuringBreak += ScriptState != nullptr; };
    std::string console = host.Run(script);
    // The 7 here is c + d, 3 + 4, and shows that the script went on after the break.
    EXPECT_EQ(Normalize(console), ReturnLine("7"));
    EXPECT_EQ(host.breakLines, std::vector<LONG>({7}));
    EXPECT_EQ(stateDuringBreak, 1);  // the hook waited for the break to be handled
    EXPECT_EQ(CurrentScriptLine, 8);
}

TEST_F(RunTest, BreakpointInACallbackFiresOnTheHostThread) {
    // Posting only queues a message, so _main loops in short sleeps until the callback has run and
    // set the global hits, which is nil before that.
    const char *script =
        "function cb()\n"             // 1
        "  hits = (hits or 0) + 1\n"  // 2: breakpoint
        "end\n"
        "function _main()\n"
        "  event.Assign(100, cb)\n"
        "  event.Post(100)\n"
        "  while (hits or 0) == 0 do sys.Sleep(5) end\n"
        "  return hits\n"
        "end\n";
    SetBreakpoints({2});
    // 0 is never a valid thread id, so the comparison at the end fails if no break arrives.
    DWORD breakThread = 0;
    host.onBreak = [&] { breakThread = GetCurrentThreadId(); };
    std::string console = host.Run(script);
    EXPECT_EQ(Normalize(console), ReturnLine("1"));
    EXPECT_EQ(host.breakLines, std::vector<LONG>({2}));
    EXPECT_EQ(breakThread, GetCurrentThreadId());
}

TEST_F(RunTest, EveryRunGetsAFreshStateAndEndsClean) {
    // The first script leaves as much behind as it can: a new global, a library table set to nil
    // and two assigned callback slots.
    std::string first = host.Run(
        "leftover = 1\n"
        "sys = nil\n"
        "function _main() event.Assign(7, function() end) event.Assign(100, print) return 1 end");
    EXPECT_EQ(Normalize(first), ReturnLine("1"));
    EXPECT_EQ(ScriptState, nullptr);
    // -1 marks an empty slot. The assertion stops at the first slot still filled instead of
    // reporting a failure for every code.
    for (int code = 0; code < EventCodeCount; ++code)
        ASSERT_EQ(EventCallbackInSlot(code), -1) << code;
    for (int i = 0; i < 9; ++i) {
        // A zero timeout only polls, so both events must already be signaled when Run returns.
        EXPECT_EQ(WaitForSingleObject(MonitorExitEvents[i], 0), WAIT_OBJECT_0) << i;
        EXPECT_EQ(WaitForSingleObject(MonitorStartedEvents[i], 0), WAIT_OBJECT_0) << i;
    }

    std::string second = host.Run(
        "function _main()\n"
        "  local ok = leftover == nil and type(sys) == 'table' and type(sys.Print) == 'function'\n"
        "  ok = ok and math.type(APP1_STRING) == 'float' and APP1_STRING == 0\n"
        "  ok = ok and type(keyboard) == 'table' and type(usb) == 'table' and type(string.rep) == 'function'\n"
        "  ok = ok and type(debug.traceback) == 'function' and type(utf8.char) == 'function'\n"
        "  ok = ok and print == prt and clear == cls and type(RGB) == 'function' and type(RECT) == 'function'\n"
        "  return ok and 1 or 0\n"
        "end");
    EXPECT_EQ(Normalize(second), ReturnLine("1"));
}

TEST_F(RunTest, ALibraryGlobalDefinedByTheScriptReplacesTheTableOnlyAfterwards) {
    // The local keeps the library table reachable after the global is overwritten. Finding Print
    // in it shows that the table was filled before the top-level code ran.
    std::string console = host.Run(
        "local registered = sys\n"
        "sys = 5\n"
        "function _main() return (type(registered.Print) == 'function' and sys == 5) and 1 or 0 end");
    EXPECT_EQ(Normalize(console), ReturnLine("1"));
}

// Stopped before its state exists, the run closes the state it had just made and ends;
// neither the state nor the request is left behind.
TEST_F(RunTest, ARunStoppedBeforeItsStateExistsNeverPublishesIt) {
    // Both counts are compared with these starting values at the end, so objects that were already
    // alive do not matter.
    long states = LiveScriptStates(), requests = LiveScriptRunRequests();
    ScriptRunRequest *request = CreateScriptRunRequest();
    // The stop is set before the thread is created, so the run finds it from the start and the
    // outcome does not depend on timing.
    SetScriptRunRequest(request, RUN_STOP);
    int clears = host.clears;
    struct Param {
        volatile LONG returned = 0;
    } param;
    HANDLE thread = StartScriptThread(
        request,
        [](void *p) -> DWORD {
            RunScript("function _main() end");
            InterlockedExchange(&static_cast<Param *>(p)->returned, 1);  // never reached
            return 0;
        },
        &param);
    ASSERT_NE(thread, nullptr);
    // The checks below look at globals and a local that the thread can change, so they have to
    // wait until it has ended.
    ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(ScriptState, nullptr);
    EXPECT_EQ(host.clears, clears);  // the run never reached its console
    // Together with the finished wait, a 0 here means that the thread ended inside RunScript
    // instead of returning from it.
    EXPECT_EQ(param.returned, 0);
    // A critical section belongs to a thread, so this attempt from the test thread fails if the
    // ended thread still held the lock.
    EXPECT_TRUE(TryEnterCriticalSection(&ScriptLock));
    LeaveCriticalSection(&ScriptLock);
    CloseHandle(thread);
    // The test gives up the request it created before the live requests are counted.
    ReleaseScriptRunRequest(request);
    EXPECT_EQ(LiveScriptStates(), states);
    EXPECT_EQ(LiveScriptRunRequests(), requests);
}

}  // namespace
