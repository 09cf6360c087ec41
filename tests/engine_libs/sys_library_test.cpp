// The sys library and the global functions, against the exact bytes the main window gets.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/app_slots.h"
#include "engine/main_window.h"
#include "engine_libs/lib_fixture.h"

using SysLibrary = LibTest;

// Each case runs its arguments through print and compares the whole console output. A marker in
// first place becomes the separator once more arguments follow it; without one the values are
// joined directly. Warnings about unsupported types come before all the values, even when the bad
// argument stands in the middle.
TEST_F(SysLibrary, PrintFormatsValuesToTheConsoleBytes) {
    const std::string fnWarn = "\r\nWarning:Call sys.printf(...) Unsupport LUA_TFUNCTION type.\r\n";
    const std::string udWarn = "\r\nWarning:Call sys.printf(...) Unsupport LUA_TUSERDATA type.\r\n";
    const std::string coWarn = "\r\nWarning:Call sys.printf(...) Unsupport LUA_TTHREAD type.\r\n";
    const struct {
        // Lua source, so a doubled backslash is left for Lua to decode: '\\xD6' in C++ reaches Lua
        // as \xD6 and becomes one byte.
        const char *args;
        std::string bytes;
    } cases[] = {
        {"", ""},
        {"'{,}'", "{,}"},  // the marker alone is the last argument: printed as text
        {"'{,}', 1, 2, 3", "1,2,3"},
        {"1, 2", "12"},        // no marker, no separator
        {"3.0, 3.0", "3.03"},  // the first number as Lua's text, later ones in general notation
        {"1234567", "1234567"},
        {"'x', 1234567", "x1.23457e+006"},
        {"'{,}', 0.1, 1e-5, 123456789, -2.5, 2^63", "0.1,1e-005,1.23457e+008,-2.5,9.22337e+018"},
        {"'{ }', nil, true, false", "nil 1 0"},
        {"true", "1"},
        {"nil, 'a'", "nila"},
        {"'{-}', 'a', 'b'", "a-b"},
        {"'{_}', 1, '{,}'", "1_{,}"},  // a marker after the first argument is plain text
        {"'{.}', 1, 2", "1.2"},
        {"'{~}', 1, 2", "1~2"},
        {"'{;}', 1, 2", "1;2"},
        {"'{:}', 1, 2", "1:2"},
        {"'{x}', 1, 2", "{x}12"},  // not a marker: written like any first string
        {"MONITOR_1, MONITOR_1", "11.011"},
        {"'a\\0b', 'c'", "a"},  // the console text ends at its first NUL
        {"'{,}', {1, 'a', 2.5, 3.0}, 'z'", "{1,a,2.5,3.0},z"},
        {"{}", "{}"},
        {"'{,}', {{}, true, print}", "{[Unsupport type],[Unsupport type],[Unsupport type]}"},
        // The length honours __len; elements are read raw.
        {"setmetatable({}, {__len = function() return 3 end, __index = function() return 9 end})", "{nil,nil,nil}"},
        {"'a', print, 'b'", fnWarn + "ab"},
        {"'{-}', 1, print", fnWarn + "1-"},  // the value before an unsupported last one keeps its separator
        {"'{,}', io.stdout, coroutine.create(print), 7", udWarn + coWarn + "7"},
        {"'\\xD6\\xD0\\xCE\\xC4', 5",
         "\xD6\xD0\xCE\xC4"
         "5"},
    };
    for (const auto &c : cases) {
        std::string code = std::string("print(") + c.args + ")";
        EXPECT_EQ(Output(code), c.bytes) << code;  // no line end added
    }
}

TEST_F(SysLibrary, PrintNamesAndClearNamesAreOneFunctionEach) {
    // Lua compares functions by identity, so each 1 printed for true proves that the names share
    // one function.
    EXPECT_EQ(Output("print(print == prt and print == sys.Print and print == sys.DebugPrint,"
                     " clear == cls and clear == sys.Clear and clear == sys.DebugClear,"
                     " sys.MsgBox == sys.MessageBox)"),
              "111");
    int clears = host.clears;
    EXPECT_EQ(Output("print('a') cls() print('b') sys.Clear() print('c')"), "c");
    EXPECT_EQ(host.clears - clears, 3);  // the run's own clear and the script's two
}

TEST_F(SysLibrary, PrintOfAHugeTableCompletes) {
    // The size is exact: the numbers 1 to 100000 have 488895 digits, with 99999 commas between
    // them and two braces around them, which makes 588896.
    EXPECT_EQ(Output("local t = {} for i = 1, 100000 do t[i] = i end print(t)").size(), 588896u);
}

// Components are cut toward zero, and RGB then keeps the low byte of each: 1.9, 2.9, 0 gives 1 + 2
// * 256 = 513, and -1 gives 255. RECT keeps 32 bits, so 4294967297 (2^32 + 1) becomes 1.
TEST_F(SysLibrary, RgbAndRectTruncateAndKeepTheirSubtypes) {
    const struct {
        const char *expr;
        const char *printed;
    } cases[] = {
        {"math.type(RGB(255, 128, 0)), RGB(255, 128, 0)", "float33023"},
        {"'', RGB(256, 0, 0), RGB(-1, 0, 0), RGB(1.9, 2.9, 0), RGB('3', 0, 1)", "025551365539"},
        {"'{,}', math.type(RECT(1.9, 2, 3, 4)[0]), RECT(1.9, 2, 3, 4)[0], RECT(-1.5, 0, 0, 0)[0]", "integer,1,-1"},
        {"'{,}', RECT(1, 2, 3, 4)[3], RECT(1, 2, 3, 4)[4], RECT(4294967297, 0, 0, 0)[0]", "4,nil,1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Output(std::string("print(") + c.expr + ")"), c.printed) << c.expr;
    // A missing component raises a Lua error whose text reaches the console, instead of counting
    // as 0.
    EXPECT_NE(Output("RGB(1, 2)").find("bad argument #3"), std::string::npos);
    EXPECT_NE(Output("RECT(1, 2, 3, {})").find("bad argument #4"), std::string::npos);
}

// The low byte of the first argument goes into bits 8 to 15 of lParam and that of the second into
// bits 0 to 7; a missing second counts as 1. Without arguments the call reads the state inverted:
// 1 after a low byte of 0, and 0 after a nonzero one.
TEST_F(SysLibrary, RunFlagSendsTheFlagAndReadsTheState) {
    UserFlagState = 0;
    EXPECT_EQ(Output("local a = sys.RunFlag()"
                     " sys.RunFlag(0) local b = sys.RunFlag()"
                     " sys.RunFlag(1, 0) local c = sys.RunFlag()"
                     " sys.RunFlag(1)"
                     " sys.RunFlag(0x1FF, 0x102, '\\xD6\\xD0')"
                     " local d = sys.RunFlag(0, 1, 'x', 4)"
                     " print(a, b, c, d)"),
              "1010");
    ASSERT_EQ(flags.size(), 4u);  // four or more arguments send nothing
    EXPECT_EQ(flags[0].lParam, 0x001);
    EXPECT_FALSE(flags[0].hasCaption);
    EXPECT_EQ(flags[1].lParam, 256);
    EXPECT_EQ(flags[2].lParam, 257);
    // 0x1FF keeps 0xFF and 0x102 keeps 0x02.
    EXPECT_EQ(flags[3].lParam, 0xFF02);
    EXPECT_TRUE(flags[3].hasCaption);
    EXPECT_EQ(flags[3].caption, "\xD6\xD0");
    EXPECT_NE(Output("sys.RunFlag(1.5)").find("number has no integer representation"), std::string::npos);
}

TEST_F(SysLibrary, DrawViewTextSetsTheSlotOverlayAndPostsARedraw) {
    // Slots 4, -1, NaN and 2^64 are refused without an error, so the console stays empty.
    EXPECT_EQ(Output("sys.DrawViewText(2, '\\xD6\\xD0\\xCE\\xC4 %d', RGB(1, 2, 3))"
                     " sys.DrawViewText(4, 'x', 5) sys.DrawViewText(-1, 'x', 5)"
                     " sys.DrawViewText(0/0, 'x', 5) sys.DrawViewText(2^64, 'x', 5)"),
              "");
    // The redraw is posted, so it is recorded only once messages have been pumped.
    PumpFor(50);
    EnterCriticalSection(&AppSlotsLock);
    EXPECT_EQ(AppSlots[2].overlayText, L"\u4E2D\u6587 %d");
    LeaveCriticalSection(&AppSlotsLock);
    EXPECT_EQ(AppSlots[2].overlayColor, RGB(1, 2, 3));
    EXPECT_EQ(redraws, std::vector<LPARAM>{2});
}

TEST_F(SysLibrary, SendMessageAnswersFromARealWindowAndNilForNone) {
    auto *target = new GoWindow;
    std::string h = target->Handle();
    EXPECT_EQ(Output("local r = sys.SendMessage(" + h + ", 0x8005, 20, 1) print(math.type(r), r)"), "float41");
    // The fraction of the handle is dropped. The empty first argument makes print write the float
    // as -3; as the first value it would appear as Lua's text, -3.0.
    EXPECT_EQ(Output("print('', sys.SendMessage(" + h + ".7, 0x8005, 0, -3))"), "-3");
    delete target;
    EXPECT_EQ(Output("print(sys.SendMessage(" + h + ", 0x8005, 20, 1))"), "nil");
    EXPECT_EQ(Output("print(sys.SendMessage(0, 0x8005, 20, 1))"), "nil");
}

TEST_F(SysLibrary, MsgBoxShowsGbkTextsAndReturnsThePressedButton) {
    // A helper finds the box by its UTF-16 caption and text and presses No.
    std::atomic<bool> found{false};
    std::wstring seenText;
    // Started before the script, because sys.MsgBox does not return until a button is pressed.
    std::thread helper([&] {
        for (int i = 0; i < 1000 && !found; ++i) {
            HWND box = FindWindowW(L"#32770", L"\u6D4B\u8BD5\u6807\u9898");
            wchar_t text[64] = {};
            // 0xFFFF is the id of the message box's text control. A box whose text is still empty
            // is tried again after 10 ms.
            if (box && GetDlgItemTextW(box, 0xFFFF, text, 64) > 0) {
                seenText = text;
                found = true;
                PostMessageW(box, WM_COMMAND, IDNO, 0);
                return;
            }
            Sleep(10);
        }
    });
    std::string out = Output(
        "local r = sys.MsgBox('\\xC8\\xB7\\xC8\\xCF\\xC9\\xBE\\xB3\\xFD\\xC2\\xF0',"
        " '\\xB2\\xE2\\xCA\\xD4\\xB1\\xEA\\xCC\\xE2', MB_YESNO) print(math.type(r), r)");
    // The join puts the helper's write of seenText before the reads below, so the string needs no
    // lock.
    helper.join();
    EXPECT_TRUE(found);
    EXPECT_EQ(seenText, L"\u786E\u8BA4\u5220\u9664\u5417");
    EXPECT_EQ(out, "integer7");  // IDNO
}

TEST_F(SysLibrary, SleepWaitsAndBeepAnswers) {
    DWORD start = GetTickCount();
    EXPECT_EQ(Output("print(sys.Sleep(200))"), "");
    // The limit of 180 leaves room for the coarse steps of GetTickCount.
    EXPECT_GE(GetTickCount() - start, 180u);
    EXPECT_EQ(Output("print(math.type(sys.Beep(440, 10)))"), "float");
    EXPECT_NE(Output("sys.Sleep('soon')").find("bad argument #1"), std::string::npos);
}

TEST_F(SysLibrary, AStoppedRunLeavesAnEndlessSleep) {
    HostRun run = host.Start(Script("print('in') sys.Sleep(-1) print('after')"));
    // Waiting for "in" makes sure that the stop comes after the script has begun, not before its
    // first print.
    ASSERT_TRUE(PumpUntil([&] { return host.console == "in"; }, 10000));
    run.Request(RUN_STOP);
    EXPECT_TRUE(run.Wait(5000));
    EXPECT_EQ(host.console, "in");  // ended at the gate: nothing after the sleep ran
}
