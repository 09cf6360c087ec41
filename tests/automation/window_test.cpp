// The window library against the fixture program running in its own process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "automation/automation.h"
#include "automation/view_split.h"
#include "engine/app_slots.h"
#include "engine/main_window.h"
#include "support/fixture/fixture_suite.h"
#include "support/lua/lua_harness.h"
#include "tests/support/host/test_window.h"

namespace {

// A handle that was a window once and is not any more.
HWND DeadWindow() {
    // The window has no WS_VISIBLE style, so it does not appear on screen. Creating and destroying
    // it gives a number that really was a handle, which tests more than passing 0, a value that
    // FindText takes as an absent parent.
    HWND w = CreateWindowExW(0, L"Static", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    DestroyWindow(w);
    return w;
}

// The text as the window itself answers it (GetWindowTextW reads only the caption
// of another process's window).
std::wstring WindowText(HWND h) {
    // The buffer holds 255 characters and the terminator, so a longer text comes back cut. It
    // starts empty, so a send that fails yields an empty string and not stray memory.
    wchar_t buf[256] = L"";
    SendMessageW(h, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(buf));
    return buf;
}

// Runs the window library's Lua calls against a fixture process and checks the answers with direct
// Win32 calls. SetUp publishes the controls' handles as Lua globals, so the call strings in the
// case tables can name them.
class WindowLibraryTest : public fixture::Suite<WindowLibraryTest> {
public:
    // The title and position are repeated as literals in the tests: FindText looks for this title,
    // and several tests end by moving the window back to 40, 40. A change here has to be made
    // there too.
    static std::wstring Args() { return L"--title \"vt window test\" --pos 40 40"; }

protected:
    // A fatal assertion inside Suite::SetUp leaves just that function. The wrapper ends this one
    // as well, so app->main is not read after a failed start.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Suite::SetUp());
        main_ = app->main;
        lua.SetHandle("main", main_);
        lua.SetHandle("edit", app->Item(FixtureEditId));
        lua.SetHandle("static", app->Item(FixtureStaticId));
        lua.SetHandle("button", app->Item(FixtureButtonId));
        lua.SetHandle("panel", app->Item(FixturePanelId));
        // GetDlgItem looks among direct children, so the nested static has to be asked of its
        // panel and not of the main window.
        lua.SetHandle("nested", GetDlgItem(app->Item(FixturePanelId), FixtureNestedStaticId));
        lua.SetHandle("colour", app->Item(FixtureColourId));
        lua.SetHandle("dead", DeadWindow());
    }
    HWND Item(int id) { return app->Item(id); }

    HWND main_ = nullptr;
    // GoogleTest builds a new object of this class for each test, so Lua globals set in one test,
    // such as gbk or bare, do not exist in the next.
    LuaHarness lua;
};

// FindText answers a found flag and a handle, both as floats, and 0.0, 0.0 for a miss. The two
// empty strings differ: an empty class matches any class, while an empty title matches just
// windows without text. Passing the static itself as second argument starts the search behind it,
// so the same control is not found again.
TEST_F(WindowLibraryTest, FindTextSearchesChildrenByClassAndTitle) {
    HWND stat = Item(FixtureStaticId);
    struct Case {
        const char *call;
        std::string expected;
    } cases[] = {
        {"window.FindText(0, 0, 'VtFixtureMain', 'vt window test')", "1.0, " + H(main_)},
        {"window.FindText(0, 0, '', 'vt window test')", "1.0, " + H(main_)},  // empty class: any
        {"window.FindText(main, 0, 'Static', 'static text')", "1.0, " + H(stat)},
        {"window.FindText(main, static, 'Static', 'static text')", "0.0, 0.0"},  // child-after
        {"window.FindText(main, 0, 'Static', 'nested text')", "0.0, 0.0"},       // not a direct child
        {"window.FindText(panel, 0, 'Static', 'nested text')",
         "1.0, " + H(GetDlgItem(Item(FixturePanelId), FixtureNestedStaticId))},
        {"window.FindText(main, 0, 'Button', '')", "0.0, 0.0"},  // empty title: only untitled windows
        {"window.FindText(main, 0, 'Static', 'no such text')", "0.0, 0.0"},
        {"window.FindText('x', 0, '', '')",
         "error: [string \"return window.FindText('x', 0, '', '')\"]:1: "
         "bad argument #1 to 'FindText' (number expected, got string)"},
        {"window.FindText(0, 0, {}, '')",
         "error: [string \"return window.FindText(0, 0, {}, '')\"]:1: "
         "bad argument #3 to 'FindText' (string expected, got table)"},
    };
    for (auto &c : cases)
        EXPECT_EQ(lua.Eval(c.call), c.expected) << c.call;

    // A window is found by the empty title once its text is gone.
    EXPECT_EQ(lua.Eval("window.SetText(button, '')"), "1.0");
    // This is the call that missed in the table above. It now succeeds because the button's title
    // is empty, which shows that the empty title was compared and not ignored.
    EXPECT_EQ(lua.Eval("window.FindText(main, 0, 'Button', '')"), "1.0, " + H(Item(FixtureButtonId)));
    EXPECT_EQ(lua.Eval("window.SetText(button, 'Press me')"), "1.0");
}

TEST_F(WindowLibraryTest, TextsRoundTripInTheAnsiCodePage) {
    // The byte strings below are GBK and mean these characters only under code page 936. On
    // another system code page the later checks would fail for an unrelated reason, so the test
    // stops here.
    ASSERT_EQ(GetACP(), 936u);
    EXPECT_EQ(lua.Eval("window.SetText(static, 'hello')"), "1.0");
    EXPECT_EQ(WindowText(Item(FixtureStaticId)), L"hello");
    EXPECT_EQ(lua.Eval("window.GetText(static)"), "5.0, \"hello\"");
    EXPECT_EQ(lua.Eval("window.SetText(static, 42)"), "1.0");  // numbers are texts too
    EXPECT_EQ(lua.Eval("window.GetText(static)"), "2.0, \"42\"");

    // GBK bytes arrive as the right UTF-16 and come back as the same bytes; the
    // count is in bytes.
    const std::string gbk =
        "\xD6\xD0\xCE\xC4"
        "abc";  // two Chinese characters, then abc
    // The bytes go in as a Lua global, which keeps them out of the source text that Eval compiles.
    lua.SetString("gbk", gbk);
    EXPECT_EQ(lua.Eval("window.SetText(edit, gbk)"), "1.0");
    EXPECT_EQ(WindowText(Item(FixtureEditId)), L"\u4e2d\u6587abc");
    // Two characters of two bytes each plus three letters make 7, although the window holds five
    // UTF-16 units.
    EXPECT_EQ(lua.Eval("window.GetText(edit)"), "7.0, \"" + gbk + "\"");
    EXPECT_EQ(lua.Eval("window.SetText(main, gbk)"), "1.0");
    EXPECT_EQ(lua.Eval("window.FindText(0, 0, 'VtFixtureMain', gbk)"), "1.0, " + H(main_));
    // Puts the usual title back after the search by the GBK title, so that the rename below starts
    // from a known text.
    EXPECT_EQ(lua.Eval("window.SetText(main, 'vt window test')"), "1.0");

    // Texts the fixture changes by itself are read as they are now.
    ASSERT_TRUE(fixture::SendCommand(main_, FixtureSetStatic, "\xB8\xC4\xB1\xE4"));  // two characters
    EXPECT_EQ(lua.Eval("window.GetText(static)"), "4.0, \"\xB8\xC4\xB1\xE4\"");
    ASSERT_TRUE(fixture::SendCommand(main_, FixtureSetTitle, "renamed"));
    EXPECT_EQ(lua.Eval("window.GetText(main)"), "7.0, \"renamed\"");
    EXPECT_EQ(lua.Eval("window.SetText(main, 'vt window test')"), "1.0");

    // The two functions report a dead window differently: SetText gives nil, while GetText gives
    // the same count of zero and empty string as a live window without text.
    EXPECT_EQ(lua.Eval("window.SetText(dead, 'x')"), "nil");
    EXPECT_EQ(lua.Eval("window.GetText(dead)"), "0.0, \"\"");
    EXPECT_EQ(lua.Eval("window.GetText(colour)"), "0.0, \"\"");  // a window without text
}

// With a handle alone, Visible answers two numbers, visible and iconic. With a flag it changes the
// window and answers one number, the state before. Enable has the opposite sense when it sets: 0
// means the control was enabled and 1 that it was disabled, as with EnableWindow. The rows build
// on each other, so their order matters: GetRect gives 0 because the row two above it hid the
// button.
TEST_F(WindowLibraryTest, VisibleEnableAndShowByArgumentCount) {
    struct Case {
        const char *call, *expected;
    } cases[] = {
        {"window.Visible(button)", "1, 0"},
        // Handles are numbers truncated toward zero and cut to their low 32 bits.
        {"window.Visible(button + 0.9)", "1, 0"},
        {"window.Visible(button + 2^32)", "1, 0"},
        {"window.Visible(math.tointeger(button) + (1 << 40))", "1, 0"},
        {"window.Visible(tostring(button))", "1, 0"},
        {"window.Visible(button, 0)", "1"},  // it was visible
        {"window.Visible(button)", "0, 0"},
        {"window.GetRect(button)", "0"},  // hidden windows have no rectangle or pixels
        {"window.GetPixel(button, 1, 1)", "0"},
        {"window.Visible(button, 2)", "0"},  // any non-zero flag shows
        {"window.Visible(button)", "1, 0"},
        {"window.Visible(button, 1, 2)", "nil"},
        {"window.Visible()", "nil"},
        {"window.Visible(dead)", "0, 0"},
        {"window.Visible(dead, 1)", "0"},
        {"window.Enable(button)", "1"},
        {"window.Enable(button, 0)", "0"},  // it was enabled
        {"window.Enable(button)", "0"},
        {"window.Enable(button, 1)", "1"},  // it was disabled
        {"window.Enable(button)", "1"},
        {"window.Enable()", "nil"},
        {"window.Enable(button, 1, 1)", "nil"},
        {"window.Enable(dead)", "0"},
        {"window.Enable(dead, 1)", "0"},
        {"window.Show(dead, 5)", "nil"},
        {"window.Show(button, 0)", "1.0"},
        {"window.Show(button, 5)", "0.0"},
    };
    for (auto &c : cases)
        EXPECT_EQ(lua.Eval(c.call), c.expected) << c.call;
    // The flag must have an integer value, and 1.5 raises an error. The handle is treated more
    // loosely, since button + 0.9 was accepted above.
    EXPECT_NE(lua.Eval("window.Visible(button, 1.5)").find("number has no integer representation"), std::string::npos);

    // A minimised window is visible and iconic.
    EXPECT_EQ(lua.Eval("window.Show(main, 6)"), "1.0");
    EXPECT_EQ(lua.Eval("window.Visible(main)"), "1, 1");
    // 9 is SW_RESTORE, which undoes the minimising (6) and brings the iconic flag back to 0.
    lua.Eval("window.Show(main, 9)");
    EXPECT_EQ(lua.Eval("window.Visible(main)"), "1, 0");
}

// Size measures with a handle alone or with an empty table, and moves with four entries in a table
// or four separate numbers. The results are x, y, width and height relative to the parent. Failure
// depends on the form: a query or a table gives 0, four numbers on a dead window give nil. The
// rows run in order, since each measurement checks the move before it.
TEST_F(WindowLibraryTest, SizeMeasuresAndMovesInEachForm) {
    struct Case {
        const char *call, *expected;
    } cases[] = {
        {"window.Size(main)", "0"},  // a top-level window has no parent to measure in
        {"window.Size(button)", "1, 10, 74, 120, 28"},
        {"window.Size(nested)", "1, 10, 10, 150, 20"},  // in its parent panel
        {"window.Size(button, {})", "1, {10, 74, 120, 28}"},
        {"window.Size(button, {1, 2, 3})", "0"},
        {"window.Size(button, 5)", "0"},
        {"window.Size(button, {20, 80, 100, 30})", "1"},
        {"window.Size(button)", "1, 20, 80, 100, 30"},
        {"window.Size(button, {20.5, 81, 101, 31})", "1"},  // no integral value: 0
        {"window.Size(button)", "1, 0, 81, 101, 31"},
        {"window.Size(button, 10, 74, 120, 28)", "1"},
        {"window.Size(button)", "1, 10, 74, 120, 28"},
        {"window.Size()", "0"},
        {"window.Size(button, 1, 2)", "0"},
        {"window.Size(dead)", "0"},
        {"window.Size(dead, {})", "0"},
        {"window.Size(dead, {1, 2, 3, 4})", "0"},
        {"window.Size(dead, 1, 2, 3, 4)", "nil"},
        {"window.Size('x', {1, 2, 3})", "0"},  // that length never reads the handle
        {"window.Size(button, setmetatable({}, {__len = function() return 4 end}))", "1"},
    };
    for (auto &c : cases)
        EXPECT_EQ(lua.Eval(c.call), c.expected) << c.call;
    // The __len table above had no entries: the button went to 0, 0, 0 x 0.
    EXPECT_EQ(lua.Eval("window.Size(button)"), "1, 0, 0, 0, 0");
    lua.Eval("window.Size(button, 10, 74, 120, 28)");
    // An empty table is a query and does read the handle, so 'x' is an error here, unlike with the
    // three-entry table above.
    EXPECT_NE(lua.Eval("window.Size('x', {})").find("bad argument #1 to 'Size'"), std::string::npos);
    // The handle counts as argument 1, so the third of the four numbers is argument 4.
    EXPECT_NE(lua.Eval("window.Size(button, 1, 2, 'y', 4)").find("bad argument #4 to 'Size'"), std::string::npos);

    EXPECT_EQ(lua.Eval("window.Size(main, 100, 120, 500, 380)"), "1");
    RECT r;
    GetWindowRect(main_, &r);
    // Size takes a width and height, but GetRect answers right and bottom edges: 100 + 500 = 600
    // and 120 + 380 = 500.
    EXPECT_EQ(lua.Eval("window.GetRect(main)"), "1, 100, 120, 600, 500");
    EXPECT_EQ(lua.Eval("window.GetRect(dead)"), "0");
    lua.Eval("window.Size(main, 40, 40, 480, 360)");
}

TEST_F(WindowLibraryTest, GetPixelReadsThePaintedArea) {
    fixture::Process bare;
    ASSERT_TRUE(bare.Start(L"--bare --pos 700 560", true));
    lua.SetHandle("bare", bare.main);
    // Painting happens in the fixture's own time.
    ASSERT_TRUE(fixture::WaitFor([&] { return lua.Eval("window.GetPixel(bare, 10, 10)") == "1, 32, 128, 192"; }))
        << lua.Eval("window.GetPixel(bare, 10, 10)");
    // The button face colour depends on the user's system settings, so the expected text is built
    // at run time and not written as a literal.
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    struct Case {
        const char *call;
        std::string expected;
    } cases[] = {
        {"window.GetPixel(bare, 159, 119)", "1, 32, 128, 192"},
        {"window.GetPixel(main, 245, 155)", "1, 32, 128, 192"},  // the colour area, in the main window
        {"window.GetPixel(main, 230, 300)", "1, " + std::to_string(GetRValue(face)) + ", " +
                                                std::to_string(GetGValue(face)) + ", " +
                                                std::to_string(GetBValue(face))},
        {"window.GetPixel(bare, 160, 10)", "1, 255, 255, 255"},  // outside: no colour
        {"window.GetPixel(bare, -1, 0)", "1, 255, 255, 255"},
        {"window.GetPixel(dead, 1, 1)", "0"},
    };
    // The rows with 1, 255, 255, 255 show that a point outside still counts as success. GDI
    // answers CLR_INVALID there, 0xFFFFFFFF, whose three low bytes are each 255. Only the dead
    // window gives 0.
    for (auto &c : cases)
        EXPECT_EQ(lua.Eval(c.call), c.expected) << c.call;
    EXPECT_NE(lua.Eval("window.GetPixel(bare, 1)").find("bad argument #3 to 'GetPixel'"), std::string::npos);
}

TEST_F(WindowLibraryTest, DrawTextWithoutTextDrawsTheHandleInHex) {
    fixture::Process bare;
    ASSERT_TRUE(bare.Start(L"--bare --pos 700 700", true));
    lua.SetHandle("bare", bare.main);
    // The fixture has to paint first. If its painting came after DrawText, it would cover the text
    // that the scan below looks for.
    ASSERT_TRUE(fixture::WaitFor([&] { return lua.Eval("window.GetPixel(bare, 1, 1)") == "1, 32, 128, 192"; }));
    EXPECT_EQ(lua.Eval("window.DrawText(bare, '')"), "1");
    // A frameless window gets the text at (0, 0), as wide as the hex handle.
    HDC dc = GetWindowDC(bare.main);
    char hex[16];
    // The cast keeps the low 32 bits of the handle, which is all that a window handle uses and
    // what %lX prints.
    snprintf(hex, sizeof hex, "%lX", (unsigned long)(DWORD)(ULONG_PTR)bare.main);
    SIZE extent{};
    // The string is measured in a device context of the same window, so the extent gives the width
    // and height to expect of the drawn text.
    GetTextExtentPoint32A(dc, hex, (int)strlen(hex), &extent);
    // Stays at -1 if nothing was drawn, which then fails the lower bound below.
    int rightmost = -1;
    // Columns are visited from left to right, so the last pixel that differs from the fixture's
    // colour is in the rightmost column touched. Glyph and text background pixels both count.
    for (int x = 0; x < FixtureBareWidth; ++x)
        for (int y = 0; y < extent.cy; ++y)
            if (GetPixel(dc, x, y) != FixtureColour)
                rightmost = x;
    EXPECT_EQ(GetPixel(dc, 5, extent.cy + 5), (COLORREF)FixtureColour);  // below the text: untouched
    ReleaseDC(bare.main, dc);
    // The two bounds leave a margin of three columns. With an extent of 48 the last touched column
    // must be 45, 46 or 47, so both a shorter and a longer text are noticed.
    EXPECT_GT(rightmost, extent.cx - 4) << hex;
    EXPECT_LT(rightmost, extent.cx) << hex;
    EXPECT_EQ(lua.Eval("window.DrawText(dead, 'x')"), "0");
}

TEST_F(WindowLibraryTest, ForegroundAndBackground) {
    fixture::Process other;
    ASSERT_TRUE(other.Start(L"--title \"vt other\" --pos 600 500"));
    lua.SetHandle("other", other.main);
    EXPECT_EQ(lua.Eval("window.SetForeground(main)"), "1.0");
    // The change of foreground window may show a little after the call returned, so the state is
    // polled and not checked once.
    EXPECT_TRUE(fixture::WaitFor([&] { return GetForegroundWindow() == main_; }));
    EXPECT_EQ(lua.Eval("window.SetForeground(other)"), "1.0");
    EXPECT_TRUE(fixture::WaitFor([&] { return GetForegroundWindow() == other.main; }));
    // The window goes below every other top-level window, without being activated.
    EXPECT_EQ(lua.Eval("window.SetBackground(other)"), "1.0");
    // GW_HWNDLAST gives the lowest window in the same Z order, so the window being its own last
    // means that nothing lies below it.
    EXPECT_TRUE(fixture::WaitFor([&] { return GetWindow(other.main, GW_HWNDLAST) == other.main; }));
    EXPECT_EQ(lua.Eval("window.SetForeground(dead)"), "nil");
    EXPECT_EQ(lua.Eval("window.SetBackground(dead)"), "nil");
    EXPECT_EQ(lua.Eval("window.GetDesktopHwnd()"), H(GetDesktopWindow()));
}

TEST_F(WindowLibraryTest, FitViewPutsTheWindowOverAnApplicationView) {
    // The slot is written directly, with no application in it. The view is 320 by 240, and the
    // fixture's screen rectangle must match all four edges.
    AppSlots[2].viewRect = RECT{200, 150, 520, 390};
    EXPECT_EQ(lua.Eval("window.FitView(main, 2)"), "1.0");
    RECT r;
    GetWindowRect(main_, &r);
    EXPECT_EQ(r.left, 200);
    EXPECT_EQ(r.top, 150);
    EXPECT_EQ(r.right, 520);
    EXPECT_EQ(r.bottom, 390);
    // Out of range view indexes select nothing and leave the window alone.
    for (const char *call : {"window.FitView(main, 4)", "window.FitView(main, -1)", "window.FitView(main, 1e10)",
                             "window.FitView(dead, 0)"})
        EXPECT_EQ(lua.Eval(call), "nil") << call;
    // Checks that the four refused calls moved nothing. The last of them has a valid view index
    // and fails on its dead window.
    GetWindowRect(main_, &r);
    EXPECT_EQ(r.left, 200);
    EXPECT_EQ(r.right, 520);
    lua.Eval("window.Size(main, 40, 40, 480, 360)");
}

// NaN, an infinity or a number beyond the 64-bit range is no window, view, show command
// or size: the failure result, and the window is left alone (1e300 would otherwise be
// SW_HIDE, NaN view 0).
TEST_F(WindowLibraryTest, NumbersThatCannotBeIntegersAreInvalidArguments) {
    // Gives view 0 a small rectangle of its own. If NaN were taken as index 0, the fixture would
    // shrink to 10 by 10 and the comparison at the end would fail.
    AppSlots[0].viewRect = RECT{0, 0, 10, 10};
    lua.Eval("window.Size(main, 40, 40, 480, 360)");
    RECT before;
    GetWindowRect(main_, &before);
    lua.Do("nan, inf, huge = 0/0, 1/0, 1e300");
    // Each function keeps its own failure result, so the expected texts vary. In a table, a size
    // entry like huge refuses the whole call, although 20.5 in the earlier Size test was merely
    // stored as 0. 2^63 is the first value past the largest 64-bit integer.
    struct Case {
        const char *call, *result;
    } cases[] = {
        {"window.Show(main, huge)", "nil"},
        {"window.Show(main, nan)", "nil"},
        {"window.Show(main, -inf)", "nil"},
        {"window.FitView(main, nan)", "nil"},
        {"window.FitView(main, 2^63)", "nil"},
        {"window.Size(main, nan, 0, 10, 10)", "nil"},
        {"window.Size(main, 0, 0, inf, 10)", "nil"},
        {"window.Size(main, {0, 0, huge, 10})", "0"},
        {"window.Size(main, {nan, 0, 10, 10})", "0"},
        {"window.Visible(huge, 0)", "0"},
        {"window.Enable(nan, 0)", "0"},
        {"window.SetForeground(nan)", "nil"},
        {"window.SetText(nan, 'x')", "nil"},
        {"window.GetText(nan)", "0.0, \"\""},
        {"window.FindText(nan, 0, '', '')", "0.0, 0.0"},
        {"window.FindText(0, -huge, '', '')", "0.0, 0.0"},
        {"window.GetRect(2^64)", "0"},
        {"window.DrawText(nan, 'x')", "0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lua.Eval(c.call), c.result) << c.call;
    // The results alone would not show a window changed in spite of a failure answer. Visibility
    // catches a Show or Visible that hid it, and the rectangle catches a FitView or Size that
    // moved it.
    EXPECT_TRUE(IsWindowVisible(main_));
    RECT after;
    GetWindowRect(main_, &after);
    EXPECT_TRUE(EqualRect(&before, &after));
}

// A window whose text length answer is huge and whose text is short: the text is read
// into a buffer of a sane size, and the count WM_GETTEXT returns is what comes back.
LRESULT CALLBACK BoastfulProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    // Claims almost 2 GiB of text, so a reader that trusted this length would ask for a buffer
    // that large.
    if (msg == WM_GETTEXTLENGTH)
        return 0x7FFFFFF0;
    // Six bytes are copied, five letters and the terminator, so the buffer must hold more than
    // five. The returned count leaves the terminator out, as WM_GETTEXT requires.
    if (msg == WM_GETTEXT && wp > 5) {
        memcpy(reinterpret_cast<char *>(lp), "short", 6);
        return 5;
    }
    return DefWindowProcA(h, msg, wp, lp);
}

// Counts the sizes asked of the state's own allocator (its private heap).
size_t largestAllocation;
// The state's own allocator and its data pointer, saved so that CountingAlloc can forward to them.
// They must be set before CountingAlloc is installed, because it calls through them at once.
lua_Alloc stateAlloc;
void *stateAllocData;
void *CountingAlloc(void *, void *p, size_t oldSize, size_t size) {
    // Frees arrive with size 0 and leave the maximum alone. The call is passed on unchanged, so
    // blocks made before, during and after the counting belong to the same allocator.
    largestAllocation = std::max(largestAllocation, size);
    return stateAlloc(stateAllocData, p, oldSize, size);
}

TEST_F(WindowLibraryTest, GetTextAllocatesASaneSizeWhateverTheWindowReports) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = BoastfulProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "VtBoastful";
    RegisterClassA(&wc);
    // The window belongs to the test's own process, since the fixture program has no control that
    // reports a false length.
    HWND boastful = CreateWindowA("VtBoastful", "", 0, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
    lua.SetHandle("boastful", boastful);
    stateAlloc = lua_getallocf(lua.L, &stateAllocData);
    largestAllocation = 0;
    lua_setallocf(lua.L, CountingAlloc, nullptr);
    std::string result = lua.Eval("window.GetText(boastful)");
    // Collects while the counter is still in place, then the allocator is put back together with
    // its own data pointer.
    lua_gc(lua.L, LUA_GCCOLLECT, 0);
    lua_setallocf(lua.L, stateAlloc, stateAllocData);
    EXPECT_EQ(result, "5.0, \"short\"");
    // The limit is 64 MiB, far below the length the window claims and far above the five bytes it
    // delivers.
    EXPECT_LE(largestAllocation, size_t(64) << 20);
    DestroyWindow(boastful);
}

TEST_F(WindowLibraryTest, FixtureOpenDialogReportsWhatWasChosen) {
    std::wstring chosen = fixture::TempFile(L"vt_open", L".txt");
    // Leaves an empty file for the dialog to choose. The handle is closed at once because it was
    // opened without sharing and would keep others from opening the file.
    CloseHandle(CreateFileW(chosen.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    // Narrows each wide character to one byte, which is right only while the path is ASCII.
    std::string chosenA(chosen.begin(), chosen.end());  // an ASCII path
    // The first round closes the dialog without a choice and the second picks the file, so the
    // static's text has to change between the two reports.
    for (bool pick : {false, true}) {
        ASSERT_TRUE(fixture::SendCommand(main_, FixtureOpenDialog, "Pick a file"));
        HWND dialog = nullptr;
        // #32770 is the window class of system dialogs. The lambda also stores the handle it
        // finds, so dialog is set once the wait succeeds.
        ASSERT_TRUE(fixture::WaitFor([&] { return (dialog = FindWindowW(L"#32770", L"Pick a file")) != nullptr; }));
        lua.SetHandle("dialog", dialog);
        if (pick) {
            HWND name = nullptr;  // the file-name box: the dialog's first Edit
            // EnumChildWindows walks down through grandchildren too, so the edit is found even
            // when it sits inside another control. Returning FALSE ends the walk at the first
            // match.
            EnumChildWindows(
                dialog,
                [](HWND w, LPARAM lp) {
                    wchar_t cls[16] = L"";
                    GetClassNameW(w, cls, 16);
                    if (wcscmp(cls, L"Edit") != 0)
                        return TRUE;
                    *reinterpret_cast<HWND *>(lp) = w;
                    return FALSE;
                },
                reinterpret_cast<LPARAM>(&name));
            ASSERT_NE(name, nullptr);
            // Sent and not posted, so the name is in the box before the OK command is handled.
            SendMessageA(name, WM_SETTEXT, 0, (LPARAM)chosenA.c_str());
            // Posted, so the test does not wait inside the dialog's closing and can go on to poll
            // for the report.
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        } else {
            EXPECT_EQ(lua.Eval("app.AppClose(dialog)"), "0");
        }
        std::string expected = pick ? "open: " + chosenA : "open: cancelled";
        EXPECT_TRUE(fixture::WaitFor([&] {
            // select(2, ...) drops the byte count and leaves the text, which Eval shows in quotes.
            return lua.Eval("select(2, window.GetText(static))") == "\"" + expected + "\"";
        })) << lua.Eval("window.GetText(static)");
    }
    DeleteFileW(chosen.c_str());
}

// Stands in for the main window: notes each WM_SIZE and the shares it saw.
struct SizeLog {
    int count = 0;
    // The starting values cannot be mistaken for a real notice: SetView sends zeros here, and -1
    // is no valid share.
    WPARAM wp = 99;
    LPARAM lp = 99;
    int row = -1, column = -1;
} sizeLog;

LRESULT CALLBACK HostProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_SIZE) {
        // The new record is built completely before it is assigned, so the count read is the old
        // one. The shares are read while the message is being handled, which shows whether SetView
        // stored them first.
        sizeLog = {sizeLog.count + 1, wp, lp, ViewSplitRowPercent, ViewSplitColumnPercent};
        return 0;
    }
    return DefWindowProcW(h, msg, wp, lp);
}

TEST(WindowSetView, StoresTheSharesAndRelaysTheMainWindow) {
    HINSTANCE instance = RegisterTestWindowClass(L"VtSetViewHost", HostProc);
    // SetView sends to this engine global, so the test points it at its own window.
    MainWindow = CreateWindowExW(0, L"VtSetViewHost", L"", 0, 0, 0, 10, 10, nullptr, nullptr, instance, nullptr);
    ASSERT_NE(MainWindow, nullptr);
    // Drops whatever was logged while the window was being created, so the counts below come from
    // SetView alone.
    sizeLog = {};
    LuaHarness lua;

    EXPECT_EQ(lua.Eval("window.SetView(30, 70)"), "");
    EXPECT_EQ(sizeLog.count, 1);
    EXPECT_EQ(sizeLog.wp, 0u);
    EXPECT_EQ(sizeLog.lp, 0);
    EXPECT_EQ(sizeLog.row, 30);  // stored before the main window lays out
    EXPECT_EQ(sizeLog.column, 70);

    // Refused shares give no error and no message. 100.5 is refused although it would truncate to
    // 100, so the range is checked on the number as given. One bad share is enough: the valid 50
    // beside it is not stored.
    for (const char *call :
         {"window.SetView(101, 50)", "window.SetView(-1, 50)", "window.SetView(50, 100.5)", "window.SetView(0/0, 50)"})
        EXPECT_EQ(lua.Eval(call), "") << call;
    EXPECT_EQ(sizeLog.count, 1);
    EXPECT_EQ(ViewSplitRowPercent, 30);
    EXPECT_EQ(ViewSplitColumnPercent, 70);

    EXPECT_EQ(lua.Eval("window.SetView(100, 0)"), "");  // bounds included
    EXPECT_EQ(sizeLog.count, 2);
    // Fractions within the range are cut, 33.9 to 33, and a numeric string is accepted.
    EXPECT_EQ(lua.Eval("window.SetView(33.9, '50')"), "");
    EXPECT_EQ(ViewSplitRowPercent, 33);
    EXPECT_EQ(ViewSplitColumnPercent, 50);
    // A missing share raises an error, unlike one out of range.
    EXPECT_NE(lua.Eval("window.SetView(50)").find("bad argument #2 to 'SetView'"), std::string::npos);
    DestroyWindow(MainWindow);
    // Cleared so that code run later does not send to a destroyed window.
    MainWindow = nullptr;
}

TEST(WindowTable, EntriesInRegistrationOrder) {
    std::string names;
    // The table ends with an entry whose name is null. Each name is followed by a space, hence the
    // trailing one in the expected text. Adding, renaming or moving a function means changing that
    // text.
    for (const luaL_Reg *r = WindowLibrary; r->name; ++r)
        names += std::string(r->name) + " ";
    EXPECT_EQ(names,
              "EnumControl FindText SetText GetText SetForeground SetBackground Show FillOpenDlg FillOpenDlgCancel "
              "WaitingPreFillOpenDlg isPreFillOpenDlgThreadStillWorking FitView SetView GetPixel GetRect Size "
              "Visible Enable DrawText GetDesktopHwnd ");
}

}  // namespace
