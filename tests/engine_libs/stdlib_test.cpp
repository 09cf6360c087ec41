// The standard library as a script state has it: os.exit ends the run, not the program;
// no way of loading code takes a binary chunk.
#include <gtest/gtest.h>

#include "engine/script_state.h"
#include "engine/state_calls.h"
#include "engine_libs/lib_fixture.h"

namespace {

using StandardLibrary = LibTest;

// Tests where a script's standard library departs from stock Lua. Whole scripts go through
// host.Run, and UpToElapsed cuts the console before the elapsed time so that the rest can be
// compared exactly; plain bodies go through Output, which wraps them in _main. The tests cover how
// os.exit ends a run, the refusal of binary chunks, a table of debug library calls that must be
// refused or stay harmless, and a globals table replaced through the registry.
const std::string Tail = "\r\n----------------------------------------------------------------\r\nReturn Code =";

// The console of a whole script, up to the elapsed time of its Return Code line.
std::string UpToElapsed(const std::string &console) { return console.substr(0, console.find("(")); }

// A number becomes the return code as it is, true and a missing argument give 0, and false gives
// 1. Top-level code and OnEventPreRunProgram come before _main, so there the console must not show
// 'main'. In the loop of pcalls not even the first print(i) may run, which shows that the exit
// passes through pcall instead of being returned by it as an error.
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
        {"OnEventPreRunProgram", "function OnEventPreRunProgram() os.exit(5) end function _main() print('main') end",
         Tail + "5"},
        // A pcall, a coroutine or a loop of pcalls cannot hold it.
        {"under pcall", "function _main() pcall(os.exit, 6) print('after') return 1 end", Tail + "6"},
        {"pcall in a loop", "function _main() for i = 1, 10 do pcall(function() os.exit(8) end) print(i) end end",
         Tail + "8"},
        {"in a coroutine", "function _main() coroutine.wrap(function() os.exit(9) end)() print('after') end",
         Tail + "9"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UpToElapsed(host.Run(c.script)), c.console) << c.name;
    // A code with a fraction is an ordinary argument error and does not exit the run with a
    // rounded number.
    EXPECT_NE(host.Run("function _main() os.exit(1.5) end").find("number has no integer representation"),
              std::string::npos);
    // The last run above ended in an error, and it too must leave no script state behind.
    EXPECT_EQ(ScriptState, nullptr);
}

// A callback on the host's thread calls os.exit while the script sleeps: the callback
// ends there, the sleep ends early, and the run ends with the code.
TEST_F(StandardLibrary, OsExitInACallbackEndsTheRun) {
    // The callback is due after 50 ms and the sleep would take 20 seconds, so finishing within 10
    // seconds proves that the sleep was cut short.
    DWORD start = GetTickCount();
    std::string console = host.Run(
        "function _main()\n"
        "  event.SyncCallBack(50, function() os.exit(7) print('cb after') end)\n"
        "  sys.Sleep(20000)\n"
        "  print('main after')\n"
        "end");
    // The console starts with the tail, so neither the print after os.exit nor the one after the
    // sleep has run.
    EXPECT_EQ(UpToElapsed(console), Tail + "7");
    EXPECT_LT(GetTickCount() - start, 10000u);
}

// The file cases compare only the words 'binary chunk', because loadfile, dofile and require put
// different text around them. If the words are missing, the 'or' prints the whole message, so a
// failure shows what came instead.
TEST_F(StandardLibrary, NoFunctionLoadsABinaryChunk) {
    const std::string binary = "attempt to load a binary chunk (mode is 't')";
    // Three ways in: a plain dump, a dump with its 31st byte changed and mode 'b' asked for, and a
    // reader function that hands over the dump once and then nil. The second must still report
    // mode 't', so the script's own mode argument does not count, and the damaged content must not
    // lead to a different error.
    EXPECT_EQ(Output("local dump = string.dump(function() return 1 end)\n"
                     "local bad = dump:sub(1, 30) .. string.char((dump:byte(31) + 7) % 256) .. dump:sub(32)\n"
                     "print('{;}', select(2, load(dump)), select(2, load(bad, 'x', 'b')),\n"
                     "      select(2, load(function() local d = dump dump = nil return d end)))\n"),
              binary + ";" + binary + ";" + binary);
    // Source text must still load and run.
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

// The debug library cannot change what C code keeps for itself and uses unchecked, nor
// hand it out: each of these ended the process before. Every script goes on after the
// refusal and a collection.
struct DebugCase {
    // The body runs after TmpFile, so it can use tmp. The output is the console text before ';ok'.
    // The expected texts rely on this print joining its arguments without a separator, hence the
    // ';' arguments, and on true being shown as 1.
    const char *name, *body, *output;
};

// GoogleTest finds this overload by its name and argument type; without it a failing case would be
// shown as the raw bytes of the struct.
void PrintTo(const DebugCase &c, std::ostream *os) { *os << c.name; }

// Two lines are written and the file is closed, so a body that reads tmp gets 'a' first.
const char *const TmpFile =
    "local tmp = os.getenv('TEMP') .. '\\\\vt_debug_case.txt'\n"
    "local f = io.open(tmp, 'w') f:write('a\\nb\\n') f:close()\n";

// Levels shift by one under pcall: 0 is debug.setlocal, 1 pcall, 2 the calling function and 3 its
// caller. So bodies look with getlocal at 2 and write with setlocal at 3. In the loop case n ends
// at 12, three passes for each of four loops: refused writes leave the first two alone, the new
// limit 3 ends the third, and step 4.5 makes the fourth run 1, 5.5, 10. The hook counts 3 lines,
// the one that clears it included.
const DebugCase DebugCases[] = {
    {"an upvalue of io.lines' iterator",
     "local it = io.lines(tmp)\n"
     "print(select(2, pcall(debug.setupvalue, it, 1, 0)), ';', it())",
     "bad argument #1 to 'debug.setupvalue' (the upvalues of a C function cannot be changed);a"},
    {"an upvalue of string.gmatch's iterator, read and changed",
     "local it = string.gmatch('ab', '.')\n"
     "print(select('#', debug.getupvalue(it, 3)), select(2, pcall(debug.setupvalue, it, 3, 'x')), ';', it())",
     "0bad argument #1 to 'debug.setupvalue' (the upvalues of a C function cannot be changed);a"},
    {"the stock loader behind load, read from its upvalue and from its reader's caller",
     "local up = debug.getupvalue(load, 1)\n"
     "local caller load(function() caller = debug.getinfo(2, 'f').func end)\n"
     "local dump = string.dump(function() return 1 end)\n"
     "print(tostring(up), ';', select(2, caller(dump, 'x', 'b')))",
     "nil;attempt to load a binary chunk (mode is 't')"},
    {"a local of string.gsub's frame (its buffer)",
     "local e\n"
     "string.gsub(string.rep('ab', 3000), 'a', function()\n"
     "  for i = 1, 8 do e = e or select(2, pcall(debug.setlocal, 3, i, 0)) end\n"  // 3: gsub under pcall
     "  collectgarbage() return 'xyz' end)\n"
     "string.gsub('a', 'a', function() print(e, ';', debug.getlocal(2, 1)) end)",
     "bad argument #1 to 'debug.setlocal' (the locals of a C function cannot be changed);nil"},
    {"a local of a suspended coroutine's C frame",
     "local co = coroutine.create(function(s) coroutine.yield(s) end)\n"
     "coroutine.resume(co, string.rep('c', 5000))\n"
     "print(select(2, pcall(debug.setlocal, co, 0, 1, 0)), ';', debug.getlocal(co, 0, 1), ';', (debug.getlocal(co, 1, "
     "1)))",
     "bad argument #2 to 'debug.setlocal' (the locals of a C function cannot be changed);nil;s"},
    {"a temporary of a table constructor",
     "local function f() for i = 1, 10 do local n, v = debug.getlocal(2, i)\n"
     "  if type(v) == 'table' then print(select(2, pcall(debug.setlocal, 3, i, 12345))) end end end\n"
     "local t = {f(), 2, 3} print(';', #t)",
     "bad argument #2 to 'debug.setlocal' (the interpreter's temporaries cannot be changed);3"},
    {"the control values of numeric for loops, and of generic ones (checked where used)",
     "local function set(name, v) for n = 1, 50 do if debug.getlocal(2, n) == name then\n"
     "  return select(2, pcall(debug.setlocal, 3, n, v)) end end end\n"
     "local n = 0\n"
     "for i = 1, 3 do if i == 1 then print(set('(for index)', {}), ';', set('(for limit)', 2.5), ';',"
     " set('(for step)', 0.5), ';') end n = n + 1 end\n"
     "for x = 1.0, 3 do if x == 1 then print(set('(for index)', 1), ';', set('(for step)', 2), ';') end n = n + 1 end\n"
     "for i = 1, 10 do if i == 2 then set('(for limit)', 3) end n = n + 1 end\n"
     "for x = 1, 10, 0.5 do if x == 1 then set('(for step)', 4.5) end n = n + 1 end\n"
     "local function try(f) return (select(2, pcall(f)):gsub('^.-:%d+: ', '')) end\n"
     "print(n, ';', try(function() for k in pairs({1, 2}) do set('(for generator)', 5) end end), ';',\n"
     "  try(function() for k in next, {1, 2} do set('(for state)', 5) end end), ';',\n"
     "  try(function() for k in next, {1, 2} do set('(for control)', {}) end end))",
     "bad argument #3 to 'debug.setlocal' (an integer expected: the loop counts in integers);"
     "bad argument #3 to 'debug.setlocal' (an integer expected: the loop counts in integers);"
     "bad argument #3 to 'debug.setlocal' (an integer expected: the loop counts in integers);"
     "bad argument #3 to 'debug.setlocal' (a float expected: the loop counts in floats);"
     "bad argument #3 to 'debug.setlocal' (a float expected: the loop counts in floats);"
     "12;attempt to call a number value;bad argument #1 to 'for iterator' (table expected, got number);"
     "invalid key to 'next'"},
    {"a hook of the script, as debug.gethook reports it and as it is called",
     "local lines = 0\n"
     "local function hook(event, line) lines = lines + 1 end\n"
     "debug.sethook(hook, 'l')\n"
     "local found, mask = debug.gethook()\n"
     "local a = 1\n"
     "debug.sethook()\n"
     "print(found == hook, ';', mask, ';', lines)",
     "1;l;3"},
    {"the registry's entries of the libraries",
     "local r = debug.getregistry()\n"
     "for _, k in ipairs({'FILE*', 'LUABOX', '_IO_output', '_LOADED'}) do print(select(2, pcall(function() r[k] = "
     "12345 end)):match(': (.*)'), ';') end\n"
     "debug.sethook(function() end, 'c') debug.sethook()\n"
     "for k in pairs(r) do if type(k) == 'userdata' then print(select(2, pcall(function() r[k] = 0 end)):match(': "
     "(.*)'), ';') break end end\n"
     "io.write('') print(io.open(tmp):read('l'), #string.rep('x', 5000))",
     "registry entry 'FILE*' belongs to a library: it cannot be changed;"
     "registry entry 'LUABOX' belongs to a library: it cannot be changed;"
     "registry entry '_IO_output' belongs to a library: it cannot be changed;"
     "registry entry '_LOADED' belongs to a library: it cannot be changed;"
     "registry entries under userdata keys belong to the libraries: they cannot be changed;a5000"},
    {"the registry's reference slots and the globals",
     "local r = debug.getregistry()\n"
     "r[1000] = 'x' r[2] = r[2] print(r[1000], ';', r == debug.getregistry(), ';', rawequal(r[2], _G))",
     "x;1;1"},
    {"the string buffers' finalizer called by a script",
     "local gc = debug.getregistry().LUABOX.__gc\n"
     "print(select(2, pcall(gc)), ';', select(2, pcall(gc, io.stdout)))",
     "bad argument #1 to '?' (a string buffer expected);bad argument #1 to '?' (a string buffer expected)"},
    {"a library's metatable given to another value",
     "local light = debug.upvalueid(function() return tmp end, 1)\n"
     "print(select(2, pcall(debug.setmetatable, light, getmetatable(io.stdout))), ';',\n"
     "      select(2, pcall(io.close, light)), ';', io.type(debug.setmetatable(io.stdout, getmetatable(io.stdout))))",
     "bad argument #2 to 'debug.setmetatable' (a library's metatable stays with that library's values);"
     "bad argument #1 to 'io.close' (FILE* expected, got light userdata);file"},
};

// GoogleTest builds a new fixture for each case, so each script gets its own TestHost and recorded
// messages.
class DebugLibrary : public LibTest, public ::testing::WithParamInterface<DebugCase> {};

// The collections after the body make Lua walk its live objects and run finalizers, so a value
// damaged by the body would show up here instead of in a later test. The second one can free
// objects that the first only finalized. ';ok' proves that the script got through both; an error
// would put its line text in the console instead.
TEST_P(DebugLibrary, RefusesWhatCrashedTheProgram) {
    EXPECT_EQ(Output(std::string(TmpFile) + GetParam().body + "\ncollectgarbage() collectgarbage() print(';ok')"),
              std::string(GetParam().output) + ";ok");
}

// Test names may not hold spaces or punctuation, which the case names do, so the index names the
// test and PrintTo supplies the readable name.
INSTANTIATE_TEST_SUITE_P(Cases, DebugLibrary, ::testing::ValuesIn(DebugCases),
                         [](const auto &info) { return std::to_string(info.index); });

// A script that replaces the globals in the registry: the run ends with an error line
// (top-level code), and a run callback of the program finds none (as Stop calls it).
TEST_F(StandardLibrary, GlobalsReplacedInTheRegistry) {
    // Slot 2 of the registry holds the globals. The chunk reaches its globals through its own
    // _ENV, which still refers to the old table, so defining _main works; the run then finds a
    // number in the slot and reports it without calling _main.
    EXPECT_EQ(UpToElapsed(host.Run("debug.getregistry()[2] = 0\nfunction _main() print('main') end")),
              "\r\nthe table of globals has been replaced by a number value" + Tail + "0");
    // Here the slot changes while _main is already running. print and sys are still found through
    // _ENV, and the long sleep keeps the run alive for the checks below.
    HostRun run = host.Start(
        "function OnEventStopProgram() print('stop') end\n"
        "function _main() debug.getregistry()[2] = 0 print('go') sys.Sleep(20000) end");
    // 'go' is printed after the replacement, so once it shows, the slot is known to hold 0.
    ASSERT_TRUE(PumpUntil([&] { return host.console.find("go") != std::string::npos; }, 20000));
    // With no globals table to look in, the callback counts as skipped even though the script
    // defined it.
    EXPECT_EQ(CallRunCallback("OnEventStopProgram"), StateCall::Skipped);
    run.Request(RUN_STOP);
    EXPECT_TRUE(run.Wait(20000));
    // Nothing follows 'go': 'stop' was never printed, and a stopped run adds no Return Code line
    // here.
    EXPECT_EQ(host.console, "go");
}

}  // namespace
