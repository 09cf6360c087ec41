// The window picker: opened from the Tools menu, one at a time, its fields read from
// the window and pixel under the real cursor.
#include <gtest/gtest.h>
#include <windows.h>

#include "fixture_client.h"
#include "gui_harness.h"
#include "shell/spy_dlg.h"

using vt_test::GuiHarness;

namespace {

TEST(PickerFields, ShowHandleStylesRectangleColourAndPositionInTheirFormats) {
    EXPECT_EQ(SpyHandleText(reinterpret_cast<HWND>(0xA0B2C)), L"000A0B2C (658220)");
    // A handle with the top bit set reads as a negative number.
    EXPECT_EQ(SpyHandleText(reinterpret_cast<HWND>(0x80000010)), L"80000010 (-2147483632)");
    EXPECT_EQ(SpyStyleText(0x94C800CC, 0x10101), L"STYLE = 94C800CC EXSTYLE = 00010101 ");
    EXPECT_EQ(SpyRectText(RECT{10, 20, 310, 220}), L"(10,20)-(310,220)  300 x 200");
    EXPECT_EQ(SpyRectText(RECT{-8, -8, 0, 0}), L"(-8,-8)-(0,0)  8 x 8");
    EXPECT_EQ(SpyColourText(RGB(255, 0, 0)), L"HEX: #FF0000  RGB: R=255,G=000,B=000");
    EXPECT_EQ(SpyColourText(RGB(1, 20, 200)), L"HEX: #0114C8  RGB: R=001,G=020,B=200");
    EXPECT_EQ(SpyColourText(CLR_INVALID), L"HEX: #FFFFFF  RGB: R=255,G=255,B=255");  // unreadable: white
    EXPECT_EQ(SpyTitleText(POINT{5, -7}), L"Spy++ (X = 5, Y = -7)");
}

std::vector<HWND> Pickers(HWND owner) {
    struct Found {
        HWND owner;
        std::vector<HWND> windows;
    } found{owner, {}};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND h, LPARAM lp) -> BOOL {
            auto *f = reinterpret_cast<Found *>(lp);
            wchar_t title[64] = {};
            GetWindowTextW(h, title, 64);
            if (GetWindow(h, GW_OWNER) == f->owner && wcsncmp(title, L"Spy++", 5) == 0)
                f->windows.push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found.windows;
}

class Picker : public ::testing::Test {
protected:
    void SetUp() override {
        gui.Start();
        main = gui.dialog().hwnd();
    }
    HWND Open() {
        gui.MenuCommand(ID_TOOLS_SPY);
        std::vector<HWND> all = Pickers(main);
        return all.size() == 1 ? all[0] : nullptr;
    }
    static std::wstring Text(HWND h) {
        wchar_t text[512] = {};
        GetWindowTextW(h, text, 512);
        return text;
    }
    std::wstring Field(int id) { return Text(GetDlgItem(picker, id)); }
    // Moves the real cursor and waits until the system reports it there.
    void PointAt(int x, int y) {
        SetCursorPos(x, y);
        fixture::WaitFor([&] {
            POINT p;
            GetCursorPos(&p);
            return p.x == x && p.y == y;
        });
    }
    // Lets the picker's timer run until its handle field names `window`.
    bool Shows(HWND window) {
        return gui.PumpUntil([&] { return Field(IDC_SPY_HWND) == SpyHandleText(window); }, 3000);
    }
    GuiHarness gui;
    HWND main = nullptr, picker = nullptr;
};

TEST_F(Picker, OpensOneAtATimeAndEnterOrEscCloseIt) {
    picker = Open();
    ASSERT_TRUE(picker);
    EXPECT_TRUE(IsWindowVisible(picker));
    EXPECT_TRUE(gui.dialog().SpyDialogOpen);
    gui.MenuCommand(ID_TOOLS_SPY);  // neither a second picker nor anything else
    EXPECT_EQ(Pickers(main), std::vector<HWND>{picker});

    // Enter in one of its edits reaches the hidden OK button: the picker goes.
    gui.PostKey(GetDlgItem(picker, IDC_SPY_CAPTION), VK_RETURN);
    EXPECT_FALSE(IsWindow(picker));
    EXPECT_FALSE(gui.dialog().SpyDialogOpen);

    picker = Open();
    ASSERT_TRUE(picker);
    gui.PostKey(GetDlgItem(picker, IDC_SPY_HWND), VK_ESCAPE);
    EXPECT_FALSE(IsWindow(picker));

    // The close box, and the main dialog's end, take it away the same way.
    picker = Open();
    ASSERT_TRUE(picker);
    PostMessageW(picker, WM_CLOSE, 0, 0);
    gui.Pump();
    EXPECT_FALSE(IsWindow(picker));
    picker = Open();
    ASSERT_TRUE(picker);
    DestroyWindow(main);
    EXPECT_FALSE(IsWindow(picker));
}

TEST_F(Picker, ShowsTheWindowAndPixelUnderTheCursor) {
    fixture::Process target;
    ASSERT_TRUE(target.Start(L"--bare --pos 900 700 --title \"picker target\"", true));
    SetWindowPos(target.main, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    picker = Open();
    ASSERT_TRUE(picker);
    PointAt(960, 750);
    ASSERT_TRUE(Shows(target.main)) << Field(IDC_SPY_HWND);
    EXPECT_EQ(Field(IDC_SPY_CAPTION), L"picker target");
    EXPECT_EQ(Field(IDC_SPY_CLASS), FixtureBareClass);
    EXPECT_EQ(Field(IDC_SPY_STYLE), SpyStyleText(static_cast<DWORD>(GetWindowLongW(target.main, GWL_STYLE)),
                                                 static_cast<DWORD>(GetWindowLongW(target.main, GWL_EXSTYLE))));
    EXPECT_EQ(Field(IDC_SPY_RECT), L"(900,700)-(1060,820)  160 x 120");
    EXPECT_EQ(Field(IDC_SPY_COLOR), L"HEX: #2080C0  RGB: R=032,G=128,B=192");  // RGB(32, 128, 192)
    EXPECT_EQ(Text(picker), L"Spy++ (X = 960, Y = 750)");

    // It follows the cursor: another point, the title and nothing else of the window.
    PointAt(1000, 810);
    EXPECT_TRUE(gui.PumpUntil([&] { return Text(picker) == L"Spy++ (X = 1000, Y = 810)"; }, 3000));
    EXPECT_EQ(Field(IDC_SPY_HWND), SpyHandleText(target.main));
}

TEST_F(Picker, OverItsOwnCaptionItShowsItselfAndOverAnEditThatEdit) {
    picker = Open();
    ASSERT_TRUE(picker);
    SetWindowPos(picker, HWND_TOPMOST, 300, 500, 0, 0, SWP_NOSIZE);
    gui.Pump();
    RECT window, client;
    GetWindowRect(picker, &window);
    GetClientRect(picker, &client);
    MapWindowPoints(picker, nullptr, reinterpret_cast<POINT *>(&client), 2);
    // Midway between the window's top edge and the client area: the caption bar.
    int x = window.left + 40, y = (window.top + client.top) / 2;
    PointAt(x, y);
    ASSERT_TRUE(Shows(picker)) << Field(IDC_SPY_HWND);
    EXPECT_EQ(Field(IDC_SPY_CLASS), L"#32770");
    wchar_t expected[64];
    swprintf(expected, 64, L"Spy++ (X = %d, Y = %d)", x, y);
    // The caption it reads is its own title, which the tick before set.
    EXPECT_TRUE(gui.PumpUntil([&] { return Field(IDC_SPY_CAPTION) == expected; }, 3000)) << Field(IDC_SPY_CAPTION);
    EXPECT_EQ(Field(IDC_SPY_RECT), SpyRectText(window));

    HWND edit = GetDlgItem(picker, IDC_SPY_RECT);
    RECT r;
    GetWindowRect(edit, &r);
    PointAt(r.left + 5, (r.top + r.bottom) / 2);
    ASSERT_TRUE(Shows(edit));
    EXPECT_EQ(Field(IDC_SPY_CLASS), L"Edit");
}

}  // namespace
