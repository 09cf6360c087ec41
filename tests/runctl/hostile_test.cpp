// Scripts as a careless or hostile author writes them, each run through the real main
// dialog: every library misused (wrong types and counts, NaN and huge numbers, huge
// strings), metatables that raise, errors in __gc and __tostring, callbacks that loop
// or raise, coroutines across callbacks, memory exhaustion. After each one the program
// answers, a following run of print("ok") works, and the thread count is back to its
// level.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "engine/event_codes.h"
#include "engine/main_window.h"
#include "runctl_support.h"

using vt_test::GuiHarness;
using namespace runctl;

namespace {

// What is done to a running script, in order, each step coming from another thread as
// input does (a click gets through even while a callback runs long): E posts event 100,
// P R S U click Pause, Resume, Stop and UserFlag, W only waits. After the steps the run
// must have ended.
struct Hostile {
    // It names the row in the failure trace and in the timing line at the end of each pass. Since
    // the trace stays active through the following ok run, damage that shows only there is still
    // reported under this name.
    const char *name;
    // The whole chunk as it goes to StartScript. Some rows do their damage at top level, before
    // _main is called, so a row need not define _main as a function.
    const wchar_t *script;
    // It is read up to its terminating null, one letter per step. An empty string means that
    // nothing is clicked or posted, that "go" is not waited for, and that the run has to end by
    // itself. A letter without a branch in StepPlayer::Run only costs its 300 ms, which is how W
    // works, so a mistyped letter turns silently into a wait.
    const char *steps;
};

// Scripts print "go" where the steps may begin; a script that never does is given a
// moment instead.
const Hostile kScripts[] = {
    // sys and the global functions
    {"sys.Sleep with a string", L"function _main() sys.Sleep('x') end", ""},
    {"sys.Sleep(-1) for ever", L"function _main() print('go') sys.Sleep(-1) end", "S"},
    {"sys.Sleep with NaN and huge numbers", L"function _main() sys.Sleep(0/0) sys.Sleep(1e300) sys.Sleep(-1e300) end",
     ""},
    {"print of a megabyte", L"function _main() print(string.rep('x', 1 << 20)) end", ""},
    {"print of values that cannot print",
     L"function _main() print(print, coroutine.create(print), io.stdout, {print, {}, true}) end", ""},
    {"print of a table whose length raises",
     L"function _main() print(setmetatable({}, {__len = function() error('len') end})) end", ""},
    {"print of a table whose length is huge",
     L"function _main() print(setmetatable({}, {__len = function() return 1e100 end})) end", ""},
    {"sys.MsgBox with wrong types", L"function _main() sys.MsgBox({}, 1, 2) end", ""},
    {"sys.SendMessage with NaN and infinities", L"function _main() print(sys.SendMessage(0/0, 1/0, -1/0, 0/0)) end",
     ""},
    {"sys.SendMessage of made-up texts to the program",
     L"function _main() for _, m in ipairs({0x464, 0x468, 0x469, 0x46C}) do"
     L" sys.SendMessage(MAIN_HWND, m, 0x12345, 0x12345) sys.SendMessage(MAIN_HWND, m, -1, 11 << 8) end end",
     ""},
    {"sys.DrawViewText with NaN, a huge text and no colour",
     L"function _main() sys.DrawViewText(0/0, 'x', 1) sys.DrawViewText(1, string.rep('x', 1e6), 2)"
     L" sys.DrawViewText(1, 'x') end",
     ""},
    {"sys.RunFlag with an infinity and a huge caption",
     L"function _main() sys.RunFlag(1, 1, string.rep('c', 100000)) sys.RunFlag(1/0) end", ""},
    {"sys.SaveScreen to an impossible path", L"function _main() sys.SaveScreen(string.rep('a', 40000)) end", ""},
    {"RGB and RECT with nonsense",
     L"function _main() print(RGB(0/0, 1e300, -1/0), RECT(0/0, 1/0, 2^70, -2^70)) RGB() end", ""},
    // window, keyboard, mouse, app
    {"window functions with NaN and huge numbers",
     L"function _main() print(window.Show(MAIN_HWND, 1e300), window.FitView(MAIN_HWND, 0/0),"
     L" window.Size(MAIN_HWND, 0/0, 0, 1/0, 10), window.GetText(0/0), window.FindText(0/0, 0, '', '')) end",
     ""},
    {"window functions with wrong types and counts",
     L"function _main() print(window.Visible(), window.Enable(1, 2, 3), window.Size()) window.GetRect({}) end", ""},
    {"window.Size with a table whose length raises",
     L"function _main() window.Size(MAIN_HWND, setmetatable({}, {__len = function() error('len') end})) end", ""},
    {"window functions of the filler", L"function _main() window.FillOpenDlg() end", ""},
    {"window texts of a megabyte",
     L"function _main() print(window.FindText(0, 0, string.rep('c', 1e6), string.rep('t', 1e6)))"
     L" print(window.GetText(MAIN_HWND)) end",
     ""},
    {"keyboard and mouse with nonsense",
     L"function _main() keyboard.Text('', 1e300) mouse.Move(0/0, 1/0) mouse.WindowClick(0/0, 0/0) keyboard.Press('x') "
     L"end",
     ""},
    {"app functions with huge texts",
     L"function _main() print(app.AppShellExecute(string.rep('a', 40000), ''), app.AppExecute(string.rep('a', 40000)),"
     L" app.AppClose(0/0), app.AppKill({0/0, 1/0, 'x', {}})) end",
     ""},
    {"app.AppKill with a table whose length raises",
     L"function _main() app.AppKill(setmetatable({}, {__len = function() error('len') end})) end", ""},
    {"usb functions with NaN, huge numbers and odd tables, no bridge attached",
     L"function _main() local t = setmetatable({}, {__len = function() error('len') end})\r\n"
     L"  for _, f in ipairs({function() return usb.I2cRead(0/0, 1e300, 1/0) end,"
     L" function() return usb.I2cWrite(0x50, {1, 2, 0/0}, 1e300) end, function() return usb.EEPROMRead(0/0, 1e9) end,"
     L" function() return usb.EEPROMWrite(t, 0) end, function() return usb.OpenByIndex(-1/0) end,"
     L" function() return usb.SmbusBlockWrite(0x50, 1, 300, {}) end, function() return usb.ErrorCode2String(0/0) end,"
     L" function() return usb.SetSpeed(1e300) end}) do print(pcall(f)) end\r\n"
     L"  usb.I2cRead('x') end",
     ""},
    // monitors and the filler
    {"monitors with NaN, odd modes and codes, bad and huge patterns",
     L"function _main() for _, f in ipairs({"
     L" function() return event.TextChanged(0/0, TEXT_CHANGED, '', MONITOR_1, print) end,"
     L" function() return event.TextChanged(MAIN_HWND, 99, '', MONITOR_1, print) end,"
     L" function() return event.TextChanged(MAIN_HWND, TEXT_LIKE, '(', MONITOR_2, print) end,"
     L" function() return event.TextChanged(MAIN_HWND, TEXT_LIKE, string.rep('a*', 10000), MONITOR_3, print) end,"
     L" function() return event.TextChanged(MAIN_HWND, TEXT_CHANGED, '', 0/0, print) end,"
     L" function() return event.PixelColorChanged(0/0, 1/0, 0/0, print) end,"
     L" function() return event.PixelColorChanged(MAIN_HWND, 0/0, 1, 2, print) end,"
     L" function() return event.MonitorClose(0/0) end, function() return event.MonitorClose(1e300) end})"
     L" do print(pcall(f)) end end",
     ""},
    {"every monitor left running when the run ends",
     L"function _main() for m = MONITOR_1, MONITOR_8 do event.TextChanged(MAIN_HWND, TEXT_CHANGED, '', m, print) end"
     L" event.PixelColorChanged(MAIN_HWND, 1, 1, print) end",
     ""},
    {"a monitor callback that loops",
     L"function _main() event.TextChanged(MAIN_HWND, TEXT_CHANGED, '', MONITOR_1, function() while true do end end)"
     L" print('go') window.SetText(MAIN_HWND, 'looping') while true do sys.Sleep(5) end end",
     "WS"},
    {"a monitor that restarts itself from its callback",
     L"local function again() event.TextChanged(MAIN_HWND, TEXT_CHANGED, '', MONITOR_1, again) end\r\n"
     L"function _main() again() print('go') for i = 1, 20 do window.SetText(MAIN_HWND, 't' .. i) sys.Sleep(20) end"
     L" while true do sys.Sleep(5) end end",
     "S"},
    {"EnumControl with NaN and bad and huge patterns",
     L"function _main() print(window.EnumControl(0/0, '', '')) print(window.EnumControl(MAIN_HWND, string.rep('(', "
     L"1000), ''))"
     L" print(window.EnumControl(MAIN_HWND, '', string.rep('.*', 5000))) window.EnumControl(MAIN_HWND) end",
     ""},
    {"the filler with nonsense and a callback that loops",
     L"function _main() print(pcall(window.FillOpenDlg, string.rep('t', 1e5), 'x', 1, 100))"
     L" print(pcall(window.FillOpenDlg, 'no such dialog', 'x', 0, 0/0))"
     L" window.FillOpenDlg('no such dialog', 'x', 0, 50, function() while true do end end)"
     L" print(window.isPreFillOpenDlgThreadStillWorking(), window.FillOpenDlgCancel()) print('go')"
     L" while true do sys.Sleep(5) end end",
     "WS"},
    // event
    {"event functions with nonsense codes",
     L"function _main() event.Assign(0/0, print) event.Assign(1e300, print) event.Notify(-1)"
     L" event.Unassign(2^70) print(event.StringOfInterruptCode(0/0)) event.SyncCallBack(1.5, print) end",
     ""},
    {"a timer whose callback is a string",
     L"function _main() event.SyncCallBack(10, 'not a function') sys.Sleep(100) end", ""},
    {"a timer pending for ever when the run ends", L"function _main() event.SyncCallBack(-1, print) end", ""},
    {"a timer that re-arms itself at once",
     L"function _main() local function tick() event.SyncCallBack(0, tick) end event.SyncCallBack(0, tick)"
     L" print('go') while true do sys.Sleep(5) end end",
     "WS"},
    {"event.Notify of itself",
     L"function _main() event.Assign(100, function() event.Notify(100) end) event.Notify(100) end", ""},
    {"a callback that raises, a callable table that raises",
     L"event.Assign(100, function() error('cb') end)\r\n"
     L"event.Assign(101, setmetatable({}, {__call = function() error('call') end}))\r\n"
     L"function _main() print('go') sys.SendMessage(MAIN_HWND, 0x46C, 0, 101 << 8) while true do sys.Sleep(5) end end",
     "ES"},
    {"a callback that loops",
     L"event.Assign(100, function() while true do end end)\r\n"
     L"function _main() print('go') while true do sys.Sleep(5) end end",
     "ES"},
    {"a callback that sleeps",
     L"event.Assign(100, function() sys.Sleep(1500) end)\r\n"
     L"function _main() print('go') while true do sys.Sleep(5) end end",
     "EWS"},
    {"a callback that yields",
     L"event.Assign(100, function() coroutine.yield(1) end)\r\n"
     L"function _main() print('go') while true do sys.Sleep(5) end end",
     "ES"},
    {"a coroutine resumed by the script and by callbacks",
     L"co = coroutine.wrap(function() while true do n = (n or 0) + 1 coroutine.yield() end end)\r\n"
     L"event.Assign(100, function() for i = 1, 1000 do co() end end)\r\n"
     L"function _main() print('go') while true do co() end end",
     "EEES"},
    {"a callback that resumes the coroutine the script is in",
     L"event.Assign(100, function() print(coroutine.resume(co)) end)\r\n"
     L"co = coroutine.create(function() print('go') while true do sys.Sleep(5) end end)\r\n"
     L"function _main() coroutine.resume(co) end",
     "ES"},
    {"OnEventStopProgram that loops",
     L"function OnEventStopProgram() while true do end end\r\n"
     L"function _main() print('go') while true do sys.Sleep(5) end end",
     "SS"},
    {"OnEventResumeProgram that raises and OnEventPauseProgram that loops",
     L"function OnEventResumeProgram() error('r') end\r\n"
     L"function OnEventPauseProgram() while true do end end\r\n"
     L"function _main() print('go') while true do sys.Sleep(5) end end",
     "PS"},
    {"OnEventFlagChanged that sleeps for ever",
     L"function OnEventFlagChanged() sys.Sleep(-1) end\r\n"
     L"function _main() print('go') while true do sys.Sleep(5) end end",
     "US"},
    // metatables, errors, finalizers
    {"strict globals",
     L"setmetatable(_G, {__index = function(t, k) error('undefined ' .. k) end})\r\n"
     L"function _main() print('go') while true do sys.Sleep(5) end end",
     "PRUUS"},
    {"_G that refuses new globals",
     L"setmetatable(_G, {__newindex = function() error('no') end})\r\n"
     L"function _main() end",
     ""},
    {"_main that is not a function", L"_main = setmetatable({}, {__call = function() error('call') end})", ""},
    {"error objects that are tables, nil and coroutines",
     L"function OnEventPreRunProgram() error(setmetatable({}, {__tostring = function() error('t') end})) end\r\n"
     L"function _main() error(coroutine.create(print)) end",
     ""},
    {"__gc that raises, during the run and the teardown",
     L"function _main() for i = 1, 2000 do setmetatable({}, {__gc = function() error('gc') end}) end"
     L" collectgarbage() keep = setmetatable({}, {__gc = function() error('at close') end}) end",
     ""},
    {"__gc that raises while callbacks come",
     L"collectgarbage('setpause', 0)\r\n"
     L"event.Assign(100, function() for i = 1, 100 do setmetatable({}, {__gc = function() error('gc') end}) end "
     L"end)\r\n"
     L"function _main() print('go') while true do local t = {} sys.Sleep(1) end end",
     "EEES"},
    {"__gc that prints at the close",
     L"for i = 1, 50 do setmetatable({}, {__gc = function() print('g') end}) end\r\n"
     L"function _main() end",
     ""},
    {"a debug hook that raises", L"function _main() debug.sethook(function() error('hook') end, 'l') local x = 1 end",
     ""},
    {"debug.sethook removed, then a loop", L"function _main() debug.sethook() print('go') while true do end end", "S"},
    {"deep recursion, in the script and in metamethods",
     L"local function f() return 1 + f() end\r\n"
     L"function _main() print(pcall(f)) local t = setmetatable({}, {}) getmetatable(t).__index = function(s, k) return "
     L"s[k] end"
     L" print(pcall(function() return t.x end)) error(string.format('%99999999d', 1)) end",
     ""},
    {"a malformed binary chunk",
     L"function _main() local d = string.dump(function() return 1 end) d = d:sub(1, 20) .. '\\255\\255\\255\\255' .. "
     L"d:sub(25)"
     L" print(load(d)) end",
     ""},
    {"os.exit in a callback",
     L"event.Assign(100, function() os.exit(9) end)\r\n"
     L"function _main() print('go') while true do sys.Sleep(5) end end",
     "E"},
    // long waits in callbacks
    {"OnEventPauseProgram waits for the filler that Pause holds",
     L"function OnEventPauseProgram() window.WaitingPreFillOpenDlg() print('[waited]') end\r\n"
     L"function _main() window.FillOpenDlg('no such dialog', 'x', 0, 20000) print('go') while true do sys.Sleep(5) end "
     L"end",
     "PRS"},
    {"a timer callback waits for a filler",
     L"function _main() window.FillOpenDlg('no such dialog', 'x', 0, 20000)"
     L" event.SyncCallBack(10, function() window.WaitingPreFillOpenDlg() end) print('go') while true do sys.Sleep(5) "
     L"end end",
     "WS"},
    {"a timer callback closes a monitor whose end callback sleeps",
     L"function _main() event.TextChanged(MAIN_HWND, TEXT_CHANGED, '', MONITOR_1, function(sub) sys.Sleep(20000) end)"
     L" event.SyncCallBack(10, function() event.MonitorClose(MONITOR_1) end) print('go') while true do sys.Sleep(5) "
     L"end end",
     "WS"},
    {"a timer callback types with long pauses",
     L"function _main() event.SyncCallBack(10, function() keyboard.Text('\\0\\0', 20000) end)"
     L" print('go') while true do sys.Sleep(5) end end",
     "WS"},
    // the state lock kept inside one library call, and code where Lua switches hooks off
    {"string.rep of nothing 1e18 times, as the whole script",
     L"print(#string.rep('', 1e18), #string.rep('', 1e18, ''))", ""},
    {"string.rep of nothing 1e18 times while a timer fires, and in the timer's callback",
     L"function _main() event.SyncCallBack(1, function() print(#string.rep('', 1e18)) end)"
     L" print(#string.rep('', 1e18)) print('go') while true do sys.Sleep(5) end end",
     "S"},
    {"a pattern search that backtracks while a timer fires, then Pause and Stop",
     L"function _main() event.SyncCallBack(50, print) print('go')"
     L" print(string.rep('a', 23):find(string.rep('a?', 23) .. string.rep('a', 23) .. 'b')) end",
     "PS"},
    {"callbacks that a callback causes, one after another",
     L"event.Assign(101, function() n = (n or 0) + 1 end)\r\n"
     L"event.Assign(100, function() while true do sys.SendMessage(MAIN_HWND, 0x46C, 0, 101 << 8) end end)\r\n"
     L"function _main() print('go') while true do sys.Sleep(5) end end",
     "ES"},
    {"a finalizer that loops",
     L"function _main() setmetatable({}, {__gc = function() while true do end end})"
     L" print('go') collectgarbage() end",
     "S"},
    {"a debug hook of the script that loops",
     L"function _main() print('go') debug.sethook(function() while true do end end, 'l')\r\n local x = 1\r\nend", "S"},
    {"a count hook of the script every 2^31 instructions",
     L"function _main() debug.sethook(function() end, '', 0x7fffffff) print('go') while true do end end", "S"},
    {"a finalizer of a callback that loops and collects",
     L"event.Assign(100, function()"
     L" setmetatable({}, {__gc = function() while true do collectgarbage() end end}) collectgarbage() end)\r\n"
     L"function _main() print('go') while true do sys.Sleep(5) end end",
     "ES"},
    {"a debug hook of a callback that loops",
     L"event.Assign(100, function() debug.sethook(function() while true do end end, 'l')\r\n"
     L" local x = 1\r\n end)\r\n"
     L"function _main() print('go') while true do sys.Sleep(5) end end",
     "ES"},
    {"finalizers of _main that loop, run by a collection step of callbacks",
     L"event.Assign(100, function() collectgarbage('restart') for i = 1, 1e6 do local t = {i} end end)\r\n"
     L"function _main() collectgarbage('stop') for i = 1, 3 do setmetatable({}, {__gc = function() while true do end"
     L" end}) end print('go') while true do sys.Sleep(5) end end",
     "ES"},
    {"a callback that loops under a count hook of the script every 2^31 instructions",
     L"event.Assign(100, function() while true do end end)\r\n"
     L"function _main() debug.sethook(function() end, '', 0x7fffffff) print('go') while true do sys.Sleep(5) end end",
     "ES"},
    {"a finalizer of OnEventStopProgram that loops and sleeps",
     L"function OnEventStopProgram() sys.Sleep(200)"
     L" setmetatable({}, {__gc = function() while true do sys.Sleep(1) end end}) collectgarbage() end\r\n"
     L"function _main() print('go') while true do sys.Sleep(5) end end",
     "SWS"},
    {"a pipe left open on a command that runs on",
     L"function _main() pipe = io.popen('ping -n 5 127.0.0.1') print('go') while true do sys.Sleep(5) end end", "S"},
    {"files left open",
     L"function _main() local f = io.open(os.getenv('TEMP') .. '/vt_hostile_1.txt', 'w')"
     L" f:write(string.rep('x', 892)) io.output(os.getenv('TEMP') .. '/vt_hostile_2.txt') io.write('y')"
     L" print('go') while true do sys.Sleep(5) end end",
     "S"},
    {"a message box of a callback",
     L"event.Assign(100, function() sys.MsgBox('x', 'y', 0) end)\r\n"
     L"function _main() print('go') while true do sys.Sleep(5) end end",
     "EWS"},
    {"600 MB, then Stop",
     L"function _main() print(pcall(string.rep, 'x', 600 * 1024 * 1024)) print('go')"
     L" while true do sys.Sleep(5) end end",
     "S"},
    // memory
    {"a string doubled until memory runs out", L"function _main() local s = 'x' while true do s = s .. s end end", ""},
    {"string.rep beyond any memory", L"function _main() print(#string.rep('x', 1e6):rep(1e5)) end", ""},
    {"tables that grow until memory runs out",
     L"function _main() local t = {} for i = 1, 1e9 do t[i] = string.rep('y', 1000) .. i end end", ""},
    // the debug library: what C code keeps for itself and uses unchecked
    {"the globals replaced in the registry by top-level code", L"debug.getregistry()[2] = 0\r\nfunction _main() end",
     ""},
    {"the globals replaced in the registry by _main, then the run callbacks",
     L"function OnEventStopProgram() print('stop') end\r\n"
     L"function _main() debug.getregistry()[2] = 0 print('go') while true do sys.Sleep(5) end end",
     "PRUS"},
    {"an upvalue of io.lines' iterator changed, then a collection",
     L"function _main() local name = os.getenv('TEMP') .. '\\\\vt_hostile.txt'"
     L" local f = io.open(name, 'w') f:write('a\\n') f:close() local it = io.lines(name)"
     L" print(pcall(debug.setupvalue, it, 1, 0)) collectgarbage() print(pcall(it)) end",
     ""},
    {"upvalues of string.gmatch's and coroutine.wrap's functions changed",
     L"function _main() local g, w = string.gmatch('ab', '.'), coroutine.wrap(print)"
     L" print(pcall(debug.setupvalue, g, 3, 'x'), pcall(debug.setupvalue, w, 1, 0)) collectgarbage() print(g(), "
     L"pcall(w)) end",
     ""},
    {"the locals of string.gsub's frame changed from its callback, then a collection",
     L"function _main() string.gsub(string.rep('ab', 3000), 'a', function()"
     L" for i = 1, 8 do pcall(debug.setlocal, 3, i, 0) end collectgarbage() return 'xyz' end)"
     L" string.gsub(string.rep('ab', 3000), 'a', function() debug.setlocal(2, 4, 0) end) end",
     ""},
    {"a local of a suspended coroutine's C frame changed",
     L"function _main() local co = coroutine.create(function(s) coroutine.yield(s) end)"
     L" coroutine.resume(co, string.rep('c', 5000)) print(pcall(debug.setlocal, co, 0, 1, 0)) collectgarbage()"
     L" print(coroutine.resume(co)) end",
     ""},
    {"the control values of numeric for loops changed",
     L"local function f() for n = 1, 6 do pcall(debug.setlocal, 3, n, {}) pcall(debug.setlocal, 3, n, 2.5) end end\r\n"
     L"function _main() local k = 0 for i = 1, 3 do f() k = k + i end for x = 1.0, 3.0 do f() end print(k) end",
     ""},
    {"a temporary of a table constructor changed",
     L"local function f() for i = 1, 10 do pcall(debug.setlocal, 3, i, 12345) end end\r\n"
     L"function _main() local t = {f(), 2, 3} print(#t) end",
     ""},
    {"the stock loader reached through load, fed a malformed binary chunk",
     L"function _main() local stock = debug.getupvalue(load, 1)"
     L" load(function() stock = stock or debug.getinfo(2, 'f').func end)"
     L" local d = string.dump(function(...) local t = {...} return t end)"
     L" for pos = 20, #d - 4, 3 do local f = stock(d:sub(1, pos) .. '\\127\\255\\255\\127' .. d:sub(pos + 5), 'x', 'b')"
     L" if f then pcall(f, 1, 2) end end end",
     ""},
    {"the registry's library entries replaced",
     L"function _main() local r = debug.getregistry()"
     L" for _, k in ipairs({'FILE*', 'LUABOX', '_IO_input', '_IO_output'}) do print(pcall(function() r[k] = 12345 "
     L"end)) end"
     L" debug.sethook(function() end, 'c') debug.sethook()"
     L" for k in pairs(r) do if type(k) == 'userdata' then print(pcall(function() r[k] = 0 end)) end end"
     L" print(pcall(io.open, 'x'), pcall(io.write, ''), #string.rep('x', 5000)) debug.sethook(function() end, 'l') end",
     ""},
    {"the string buffers' finalizer called by the script",
     L"function _main() local s = string.rep('x', 5000) local gc = debug.getregistry().LUABOX.__gc"
     L" print(pcall(gc), pcall(gc, io.stdout)) end",
     ""},
    {"io's metatable given to a light userdata",
     L"function _main() local light = debug.upvalueid(function() return _main end, 1)"
     L" print(pcall(debug.setmetatable, light, getmetatable(io.stdout))) print(pcall(io.close, light)) end",
     ""},
    {"the program's own function called from a callback",
     L"event.Assign(100, function() local body = debug.getinfo(2, 'f').func"
     L" print(pcall(body), pcall(body, debug.upvalueid(function() return body end, 1))) end)\r\n"
     L"function _main() print('go') while true do sys.Sleep(5) end end",
     "ES"},
};

// Plays a script's steps from another thread, 300 ms apart, while the GUI thread runs
// its loop (or a long callback).
class StepPlayer {
public:
    // The thread may run before the constructor returns, so everything Run reads must be set by
    // the time the body starts: dlg_ and steps_ come from the initializer list, done_ from its
    // default. Only thread_ is assigned later, and Run does not touch it. A new member that Run
    // uses has to be initialized ahead of CreateThread too.
    StepPlayer(CMainDlg &dlg, const char *steps) : dlg_(dlg), steps_(steps) {
        thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    }
    // Run works on this object through a raw pointer, and the test keeps players on its stack, so
    // the thread is waited for before the memory goes away. The wait does not pump messages and
    // would hold up the GUI thread. The test therefore pumps until done() first, and after that
    // the thread has nothing left but its return.
    ~StepPlayer() {
        WaitForSingleObject(thread_, 30000);
        CloseHandle(thread_);
    }
    // Polled from the GUI thread inside PumpUntil. True means that the steps have been sent, not
    // that the dialog has acted on them, which is why callers also ask for the Idle state. Idle
    // alone would not do either: with "SS" the first Stop may already end the run, and the second
    // click would then land in the next script's run.
    bool done() const { return done_ != 0; }

private:
    // CreateThread takes a plain function with this signature, so the method is static and gets
    // its object through the parameter.
    static DWORD WINAPI Run(void *p) {
        auto *self = static_cast<StepPlayer *>(p);
        for (const char *s = self->steps_; *s; ++s) {
            // The pause comes before the step, so even the first one leaves the script 300 ms
            // after "go", and each step has time to take effect before the next. For "EWS" the
            // event is posted at about 300 ms, nothing happens at 600, Stop is clicked at 900 and
            // done_ is set at 1200.
            Sleep(300);
            // Letters that are toolbar clicks become their command id. For E and W the result is
            // 0, which stands for no click, and the branch below then tells the two apart.
            UINT command = *s == 'P'   ? ID_TB_PAUSE
                           : *s == 'R' ? ID_TB_RESUME
                           : *s == 'S' ? ID_TB_STOP
                           : *s == 'U' ? ID_TB_USERFLAG
                                       : 0;
            // This runs on the player's thread while the GUI thread may be stuck in a looping
            // callback, so a step must not wait for the dialog. PostMessageW returns as soon as
            // the message is queued. The event code sits above the low byte of lParam and the
            // sub-code in it: event 100 with sub-code 0 is 100 << 8, or 25600. wParam is 0 because
            // no text goes along.
            if (command)
                LaterClick(self->dlg_.toolBar, command, 0);
            else if (*s == 'E')
                PostMessageW(self->dlg_.hwnd(), WM_SCRIPT_EVENT, 0, EVENT_USER << 8);
        }
        // The last step gets the same 300 ms as the others before the player counts as done, so
        // that a click or event still under way is not mistaken for a finished sequence. Without
        // steps there is nothing to wait for, and done_ is set at once.
        if (*self->steps_)
            Sleep(300);
        // The last access to the object from this thread, and it has to stay last. The interlocked
        // write makes the earlier work visible to the GUI thread before it can see the 1.
        InterlockedExchange(&self->done_, 1);
        return 0;
    }
    // Only a reference, so the dialog must outlive the player. It does, because it comes from the
    // fixture's gui while players live in inner blocks of the test body.
    CMainDlg &dlg_;
    // The pointer is kept and the text is not copied. The callers pass string literals, directly
    // or from the table, which last as long as the program.
    const char *steps_;
    // It goes from 0 to 1 once and is not reset, so a player serves for one sequence only. The
    // type is LONG because InterlockedExchange works on that.
    volatile LONG done_ = 0;
    // Owned here: opened in the constructor and closed in the destructor after the wait. Copying a
    // player would close the handle twice.
    HANDLE thread_;
};

// One dialog serves the whole test, and all rows of the table run in it one after another. That is
// what lets the test notice a script whose effects outlast its own run; a fresh dialog for each
// row would hide them.
class HostileScripts : public ::testing::Test {
protected:
    void SetUp() override { dlg = &gui.Start(); }
    // Waits up to ms milliseconds for the run to end and passes on what PumpUntil reports, so the
    // caller decides whether a timeout counts as a failure. Messages go on being handled during
    // the wait, so clicks and events that are still queued reach the dialog.
    bool Idle(DWORD ms) {
        return gui.PumpUntil([&] { return RunState(*dlg) == "Idle"; }, ms);
    }
    // The thread count is back at level: stopped runs' threads and the timer thread end.
    // (A stopped thread inside one long library call ends when the call does.)
    bool ThreadsBackTo(int level) {
        // The comparison is "at most", not "equal", because a thread that was counted in the level
        // may itself end later, and a lower count is no leak. With a level of 9, counts of 8 or 9
        // pass at once, while 10 is polled for up to 30 seconds before it fails.
        return gui.PumpUntil([&] { return ThreadsOfThisProcess() <= level; }, 30000);
    }
    GuiHarness gui;
    // Points into gui, is null until SetUp has started the dialog, and is not owned.
    CMainDlg *dlg = nullptr;
};

// Each row passes through the same stages: run the script under a watch while a player sends its
// steps, wait until both are finished, run a harmless script, then compare the thread count with
// the level taken at the start. The warm-up uses ASSERT because a level measured after a failed
// start would mean nothing. The loop uses EXPECT so that one bad row does not keep the later ones
// from running.
TEST_F(HostileScripts, NoneTakesTheProgramDownOrReachesTheNextRun) {
    // The quotient is the number of rows. The floor makes a table that was cut down by accident
    // fail here, instead of passing with little tested.
    ASSERT_GE(sizeof kScripts / sizeof kScripts[0], 40u);
    // The probe for leftovers. It has to define a global, call print and return, so a _G that
    // still refused new globals, or a registry whose globals entry had been replaced, would make
    // it fail.
    const std::wstring ok = L"function _main() print('ok') return 0 end";
    {
        // A first run with the same company (a watch, a player, a click, a trace) starts
        // what the system and the test framework keep for later ones.
        SCOPED_TRACE("warm-up");
        AnswerWatch watch(dlg->hwnd(), 2000);
        StartScript(gui, L"function _main() print('go') while true do sys.Sleep(5) end end");
        // The result is ignored on purpose: if "go" does not come, the Stop step follows anyway
        // and the assertion below decides.
        ConsoleHas(gui, "go");
        StepPlayer player(*dlg, "S");
        ASSERT_TRUE(gui.PumpUntil([&] { return player.done() && RunState(*dlg) == "Idle"; }, 10000));
    }
    // A second run, this time one that ends by itself, so the level is taken after both ways of
    // ending a run have been used once.
    StartScript(gui, ok);
    ASSERT_TRUE(Idle(10000));
    // Threads of the two runs may still be on their way out when the state is already Idle.
    // Counting them would set the level too high, and a script that leaves a thread behind could
    // then pass unnoticed.
    gui.PumpFor(500);
    // Measured once and not again for each row, so leaked threads add up instead of being absorbed
    // into a new level. The price is that a thread which stays makes the later rows fail as well;
    // the first failing row is the one to look at.
    int level = ThreadsOfThisProcess();
    for (const Hostile &h : kScripts) {
        SCOPED_TRACE(h.name);
        ULONGLONG started = GetTickCount64();
        {
            // The inner block ends the watch and the player before the thread count is compared.
            // Locals are destroyed in reverse order, so the player's thread has been waited for
            // while the watch still exists.
            AnswerWatch watch(dlg->hwnd(), 2000);
            StartScript(gui, h.script);
            // Steps sent before the script is under way would test the start of a run and not the
            // script. The result is not checked: after 5 seconds the steps are played anyway, so a
            // script stuck ahead of its print still gets its Stop.
            if (*h.steps)
                ConsoleHas(gui, "go", 5000);
            StepPlayer player(*dlg, h.steps);
            // For a row without steps the player is done almost at once, and the condition comes
            // down to the run ending by itself. The 30 seconds leave room for scripts that fill
            // memory or sit in one long library call. The message shows only the first 300
            // characters, since some rows print very long texts.
            EXPECT_TRUE(gui.PumpUntil([&] { return player.done() && RunState(*dlg) == "Idle"; }, 30000))
                << "the run did not end: " << gui.ConsoleText().substr(0, 300);
            // Read before the block closes, because the player's destructor may block the GUI
            // thread without pumping, and a wait caused by the test itself must not count against
            // the program.
            EXPECT_EQ(watch.unanswered(), 0);
        }
        // Reached only when the row has already failed. One more Stop gives the next run a chance
        // to start from Idle, so that a single hanging script does not drag down all rows after
        // it. The outcome is not checked, as the failure is on record.
        if (RunState(*dlg) != "Idle") {
            gui.ClickToolButton(ID_TB_STOP);
            Idle(5000);
        }
        StartScript(gui, ok);
        // The text searched for includes the line end and the dashes that open the following line,
        // so the run has to get past its print; the letters "ok" alone are not enough.
        EXPECT_TRUE(ConsoleHas(gui, "ok\r\n---", 10000)) << gui.ConsoleText().substr(0, 300);
        // The console text does not prove that the run is over. The state must be Idle before the
        // threads are compared and before the next row starts its script.
        EXPECT_TRUE(Idle(5000));
        // The count in the message is taken again after the wait has failed, so it can differ from
        // the last one that was compared.
        EXPECT_TRUE(ThreadsBackTo(level)) << ThreadsOfThisProcess() << " threads, " << level << " before";
        // A script may end its own run but not the program. The row that calls os.exit in a
        // callback shows the difference: its only step is E, so the run must reach Idle without a
        // Stop while the dialog stays up.
        EXPECT_FALSE(gui.Ended());
        // The time covers the whole pass, including the ok run and the wait for threads, so a row
        // can look slow because a stopped thread took long to end.
        printf("[ script  ] %s: %llu ms\n", h.name, GetTickCount64() - started);
    }
}

}  // namespace
