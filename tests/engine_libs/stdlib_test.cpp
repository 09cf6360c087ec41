// The standard library as a script state has it: os.exit ends the run, not the program;
// no way of loading code takes a binary chunk.
#include <gtest/gtest.h>

#include "engine_libs/lib_fixture.h"

namespace {

using StandardLibrary = LibTest;

const std::string Tail = "\r\n----------------------------------------------------------------\r\nReturn Code =";

// The console of a whole script, up to the elapsed time of its Return Code line.
std::string UpToElapsed(const std::string &console) { return console.substr(0, console.find("(")); }

TEST_F(StandardLibrary, OsExitEndsTheRunWithItsCodeWhereverItIsCalled) {
    struct Case {
        const char *name, *script;
        std::string console;
    } cases[] = {
        {"in _main", "function _main() print('a') os.exit(3) print('b') end", "a" + Tail + "3"},
        {"true", "function _main() os.exit(true) end", Tail + "0"},
        {"false", "function _main() os.exit(false) end", Tail + "1"},
        {"no code", "function _main() os.exit() end", Tail + "0"},
        {"top-level code", "print('t') os.exit(4) function _main() print('main') end", "t" + Tail + "4"},
        {"OnEventPreRunProgram",
         "function OnEventPreRunProgram() os.exit(5) end function _main() print('main') end", Tail + "5"},
        // A pcall, a coroutine or a loop of pcalls cannot hold it.
        {"under pcall", "function _main() pcall(os.exit, 6) print('after') return 1 end", Tail + "6"},
        {"pcall in a loop",
         "function _main() for i = 1, 10 do pcall(function() os.exit(8) end) print(i) end end", Tail + "8"},
        {"in a coroutine",
         "function _main() coroutine.wrap(function() os.exit(9) end)() print('after') end", Tail + "9"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UpToElapsed(host.Run(c.script)), c.console) << c.name;
    EXPECT_NE(host.Run("function _main() os.exit(1.5) end").find("number has no integer representation"),
              std::string::npos);
    EXPECT_EQ(ScriptState, nullptr);
}

// A callback on the host's thread calls os.exit while the script sleeps: the callback
// ends there, the sleep ends early, and the run ends with the code.
TEST_F(StandardLibrary, OsExitInACallbackEndsTheRun) {
    DWORD start = GetTickCount();
    std::string console = host.Run("function _main()\n"
                                   "  event.SyncCallBack(50, function() os.exit(7) print('cb after') end)\n"
                                   "  sys.Sleep(20000)\n"
                                   "  print('main after')\n"
                                   "end");
    EXPECT_EQ(UpToElapsed(console), Tail + "7");
    EXPECT_LT(GetTickCount() - start, 10000u);
}

TEST_F(StandardLibrary, NoFunctionLoadsABinaryChunk) {
    const std::string binary = "attempt to load a binary chunk (mode is 't')";
    EXPECT_EQ(Output("local dump = string.dump(function() return 1 end)\n"
                     "local bad = dump:sub(1, 30) .. string.char((dump:byte(31) + 7) % 256) .. dump:sub(32)\n"
                     "print('{;}', select(2, load(dump)), select(2, load(bad, 'x', 'b')),\n"
                     "      select(2, load(function() local d = dump dump = nil return d end)))\n"),
              binary + ";" + binary + ";" + binary);
    EXPECT_EQ(Output("print(load('return 41 + 1')())"), "42");

    // The same through a file: loadfile, dofile and require.
    EXPECT_EQ(Output("local dir = os.getenv('TEMP') .. '\\\\'\n"
                     "local f = io.open(dir .. 'vt_binary_chunk.lua', 'wb')\n"
                     "f:write(string.dump(function() return 1 end)) f:close()\n"
                     "local _, e1 = loadfile(dir .. 'vt_binary_chunk.lua')\n"
                     "local _, e2 = pcall(dofile, dir .. 'vt_binary_chunk.lua')\n"
                     "package.path = dir .. '?.lua'\n"
                     "local _, e3 = pcall(require, 'vt_binary_chunk')\n"
                     "os.remove(dir .. 'vt_binary_chunk.lua')\n"
                     "print('{;}', e1:match('binary chunk') or e1, e2:match('binary chunk') or e2,"
                     " e3:match('binary chunk') or e3)"),
              "binary chunk;binary chunk;binary chunk");
}

}  // namespace
