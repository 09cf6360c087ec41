// The application views on the real main dialog: the overlay a script draws, the
// slot settings opened by a double-click and read by the next run, and the view
// rectangles that window.FitView lays a window onto.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <map>

#include "engine/app_slots.h"
#include "fixture_client.h"
#include "gui_harness.h"
#include "runctl/runctl_support.h"
#include "shell/app_views.h"
#include "ui/sync.h"

using vt_test::GuiHarness;

namespace {

// Runs a script to its end (its "Return Code" line).
void RunToEnd(GuiHarness &gui, const std::wstring &script) {
    gui.Pump();
    ASSERT_EQ(runctl::RunState(gui.dialog()), "Idle");
    runctl::StartScript(gui, script);
    ASSERT_TRUE(runctl::ConsoleHas(gui, "Return Code"));
    ASSERT_TRUE(gui.PumpUntil([&] { return runctl::RunState(gui.dialog()) == "Idle"; }));
}

// The pixels of a window's client area as the screen shows them, and the box around
// those of one colour.
struct Capture {
    int width = 0, height = 0;
    std::vector<COLORREF> pixels;
    explicit Capture(HWND h) {
        RECT rc;
        GetClientRect(h, &rc);
        POINT origin{0, 0};
        ClientToScreen(h, &origin);
        width = rc.right;
        height = rc.bottom;
        HDC screen = GetDC(nullptr);
        HDC mem = CreateCompatibleDC(screen);
        HBITMAP bmp = CreateCompatibleBitmap(screen, width, height);
        HGDIOBJ old = SelectObject(mem, bmp);
        BitBlt(mem, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
        SelectObject(mem, old);
        BITMAPINFO bi{};
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB};
        std::vector<DWORD> bgra(static_cast<size_t>(width) * height);
        GetDIBits(mem, bmp, 0, height, bgra.data(), &bi, DIB_RGB_COLORS);
        for (DWORD p : bgra)
            pixels.push_back(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
        DeleteObject(bmp);
        DeleteDC(mem);
        ReleaseDC(nullptr, screen);
    }
    int Count(COLORREF c, RECT *box = nullptr) const {
        int n = 0;
        RECT b{width, height, -1, -1};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (pixels[static_cast<size_t>(y) * width + x] == c) {
                    ++n;
                    b = RECT{std::min<LONG>(b.left, x), std::min<LONG>(b.top, y), std::max<LONG>(b.right, x + 1),
                             std::max<LONG>(b.bottom, y + 1)};
                }
        if (box)
            *box = b;
        return n;
    }
};

TEST(OverlayFont, CellIsAsTallAsTheViewAndShareItsWidthByAnsiLength) {
    struct Case {
        const wchar_t *text;
        int width, height;
        SIZE cell;
    } cases[] = {
        {L"ABCD", 300, 120, {50, 120}},
        {L"中文", 300, 120, {50, 120}},  // two characters, four bytes
        {L"A中", 301, 40, {60, 40}},
        {L"ABCDEFGHIJ", 11, 40, {0, 40}},  // narrower than the text: the mapper chooses
    };
    for (const Case &c : cases) {
        SIZE cell = OverlayFontSize(c.text, c.width, c.height);
        EXPECT_EQ(cell.cx, c.cell.cx) << c.width;
        EXPECT_EQ(cell.cy, c.cell.cy) << c.width;
    }
}

TEST(AppViews, AnOverlayFromDrawViewTextFillsItsViewInItsColour) {
    GuiHarness gui;
    CMainDlg &dlg = gui.Start();
    SetWindowPos(dlg.hwnd(), HWND_TOP, 0, 0, 900, 700, SWP_NOMOVE);
    gui.Pump();
    const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
    RunToEnd(gui,
             L"function _main() sys.DrawViewText(1, \"ABCD\", RGB(255, 0, 0)) "
             L"sys.DrawViewText(2, \"中文\", RGB(0, 0, 255)) return 0 end");
    gui.Pump();
    for (auto *view : dlg.views)
        UpdateWindow(view->hwnd());

    for (int i : {1, 2}) {
        SCOPED_TRACE(i);
        Capture shot(dlg.views[i]->hwnd());
        RECT box;
        int n = shot.Count(i == 1 ? red : blue, &box);
        ASSERT_GT(n, 200);
        // The font's cell is as tall as the view: the glyphs reach over most of it,
        // and the line is centred. Four bytes of a sixth of the width each take
        // more than a third of it (Chinese glyphs too, not boxes of a Latin face).
        EXPECT_GT(box.bottom - box.top, shot.height / 2);
        EXPECT_GT(box.right - box.left, shot.width / 3);
        EXPECT_LE(std::abs((box.left + box.right) - shot.width), 8 + shot.width / 10);
        EXPECT_EQ(shot.Count(i == 1 ? blue : red), 0);
    }
    EXPECT_EQ(Capture(dlg.views[0]->hwnd()).Count(red), 0);
    EXPECT_EQ(Capture(dlg.views[3]->hwnd()).Count(blue), 0);

    // The overlay outlives the run; an empty text takes it away.
    RunToEnd(gui, L"function _main() sys.DrawViewText(1, \"\", 255) return 0 end");
    gui.Pump();
    UpdateWindow(dlg.views[1]->hwnd());
    EXPECT_EQ(Capture(dlg.views[1]->hwnd()).Count(red), 0);
    EXPECT_GT(Capture(dlg.views[2]->hwnd()).Count(blue), 200);

    for (AppSlot &slot : AppSlots) {
        ui::Guard g(&AppSlotsLock);
        slot.overlayText.clear();
    }
}

// The colour that most of a view's pixels have.
COLORREF Background(const Capture &shot) {
    std::map<COLORREF, int> counts;
    for (COLORREF c : shot.pixels)
        ++counts[c];
    return std::max_element(counts.begin(), counts.end(),
                            [](const auto &a, const auto &b) { return a.second < b.second; })
        ->first;
}

TEST(AppViews, TheViewsKeepOneBackgroundThroughOverlaysAndPageSwitches) {
    GuiHarness gui;
    CMainDlg &dlg = gui.Start();
    SetWindowPos(dlg.hwnd(), HWND_TOP, 0, 0, 900, 700, SWP_NOMOVE);
    gui.Pump();
    auto backgrounds = [&] {
        std::vector<std::string> seen;
        for (auto *view : dlg.views) {
            RedrawWindow(view->hwnd(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
            char text[16];
            snprintf(text, sizeof text, "%06lX", static_cast<unsigned long>(Background(Capture(view->hwnd()))));
            seen.push_back(text);
        }
        return seen;
    };
    const std::vector<std::string> white(4, "FFFFFF");
    EXPECT_EQ(backgrounds(), white) << "at start";
    RunToEnd(gui, L"function _main() sys.DrawViewText(1, \"AB\", RGB(255, 0, 0)) return 0 end");
    gui.Pump();
    EXPECT_EQ(backgrounds(), white) << "after an overlay";
    gui.PostHotKey('E');
    gui.PostHotKey('E');
    EXPECT_EQ(backgrounds(), white) << "after a page switch";
    RunToEnd(gui, L"function _main() sys.DrawViewText(1, \"\", 0) return 0 end");
    gui.Pump();
    EXPECT_EQ(backgrounds(), white) << "after the overlay went";
}

// The settings dialog runs modally in the program's loop; a timer in that loop plays
// the user: it notes what the dialog shows, types, browses, ticks and ends it.
struct SettingsUser {
    std::wstring typeExe;       // typed into the executable's edit
    bool browseExe = false;     // the executable chosen by its browse button
    bool browseConfig = false;  // the configuration file chosen by its browse button
    int end = IDOK;
    // Seen:
    bool shown = false;
    std::wstring exeShown, configShown;
    bool enabledShown = false;
    std::wstring caption;
};
SettingsUser *user;

std::wstring ItemText(HWND dlg, int id) {
    wchar_t buf[512] = {};
    GetDlgItemTextW(dlg, id, buf, 512);
    return buf;
}

void CALLBACK PlaySettingsUser(HWND, UINT, UINT_PTR, DWORD) {
    HWND dlg = FindWindowW(L"#32770", L"设置对话框");
    if (!dlg || !user || user->shown)
        return;
    user->shown = true;
    user->exeShown = ItemText(dlg, 1002);
    user->configShown = ItemText(dlg, 1003);
    user->enabledShown = IsDlgButtonChecked(dlg, 1004) == BST_CHECKED;
    if (!user->typeExe.empty())
        SetDlgItemTextW(dlg, 1002, user->typeExe.c_str());
    if (user->browseExe)
        SendMessageW(GetDlgItem(dlg, 1005), BM_CLICK, 0, 0);
    if (user->browseConfig)
        SendMessageW(GetDlgItem(dlg, 1006), BM_CLICK, 0, 0);
    SendMessageW(GetDlgItem(dlg, 1004), BM_CLICK, 0, 0);
    SendMessageW(GetDlgItem(dlg, user->end), BM_CLICK, 0, 0);
}

// A real double-click (two presses through the system's input) in the middle of a view.
void DoubleClick(GuiHarness &gui, HWND view, SettingsUser &who) {
    user = &who;
    RECT r;
    GetWindowRect(view, &r);
    int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    SetCursorPos(x, y);
    // Each press carries its own position: a press at the cursor alone can come out
    // where the pointer was before the move, when the system has not caught up yet.
    DWORD ax = static_cast<DWORD>(x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1));
    DWORD ay = static_cast<DWORD>(y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1));
    UINT_PTR timer = SetTimer(nullptr, 0, 20, PlaySettingsUser);
    for (int i = 0; i < 2; ++i) {
        mouse_event(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_LEFTDOWN, ax, ay, 0, 0);
        mouse_event(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_LEFTUP, ax, ay, 0, 0);
    }
    gui.PumpUntil([&] { return who.shown && !FindWindowW(L"#32770", L"设置对话框"); });
    KillTimer(nullptr, timer);
    user = nullptr;
    Sleep(600);  // past the double-click time: the next clicks are clicks of their own
    gui.Pump();
}

TEST(AppViews, DoubleClickOpensTheSlotSettingsAndTheNextRunSeesThem) {
    GuiHarness gui;
    CMainDlg &dlg = gui.Start();
    const std::wstring script =
        L"function _main() sys.Print(APP1_PATH .. '|' .. APP1_CONFIGPATH .. '|' .. tostring(APP1_ENABLE) .. "
        L"'|' .. tostring(APP1_HWND == 0) .. '|' .. APP2_PATH) return 0 end";
    RunToEnd(gui, script);
    EXPECT_TRUE(runctl::ConsoleHas(gui, "||false|true|"));

    // Typed paths keep their capitals; a browsed one is lower-cased.
    SettingsUser first;
    first.typeExe = L"D:\\工具\\App.EXE";
    first.browseConfig = true;
    gui.AnswerPrompts({IDOK});
    gui.AnswerFile(L"D:\\Cfg\\Main.INI");
    DoubleClick(gui, dlg.views[0]->hwnd(), first);
    ASSERT_TRUE(first.shown);
    EXPECT_EQ(first.exeShown, L"");
    EXPECT_FALSE(first.enabledShown);
    ASSERT_EQ(gui.prompts().size(), 1u);
    const ui::Prompt &browse = gui.prompts()[0];
    EXPECT_EQ(browse.kind, ui::Prompt::OpenFile);
    EXPECT_EQ(browse.filter, L"配置文件(*.ini;*.inf;*.txt)|*.ini;*.inf;*.txt||");
    EXPECT_EQ(browse.defaultExt, L"ini");
    EXPECT_EQ(browse.flags, static_cast<DWORD>(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT));
    EXPECT_NE(browse.owner, dlg.hwnd());  // the settings dialog owns it
    {
        ui::Guard g(&AppSlotsLock);
        EXPECT_EQ(AppSlots[0].exePath, L"D:\\工具\\App.EXE");
        EXPECT_EQ(AppSlots[0].configPath, L"d:\\cfg\\main.ini");
    }
    EXPECT_EQ(AppSlots[0].enabled, 1);

    RunToEnd(gui, script);
    EXPECT_TRUE(runctl::ConsoleHas(gui, "D:\\工具\\App.EXE|d:\\cfg\\main.ini|true|true|"));

    // Cancel leaves the slot as it was; the dialog showed the slot's values.
    SettingsUser second;
    second.typeExe = L"C:\\other.exe";
    second.end = IDCANCEL;
    DoubleClick(gui, dlg.views[0]->hwnd(), second);
    ASSERT_TRUE(second.shown);
    EXPECT_EQ(second.exeShown, L"D:\\工具\\App.EXE");
    EXPECT_EQ(second.configShown, L"d:\\cfg\\main.ini");
    EXPECT_TRUE(second.enabledShown);
    RunToEnd(gui, script);
    EXPECT_TRUE(runctl::ConsoleHas(gui, "D:\\工具\\App.EXE|d:\\cfg\\main.ini|true|true|"));

    // Another view edits its own slot only.
    SettingsUser third;
    third.browseExe = true;
    gui.AnswerPrompts({IDOK});
    gui.AnswerFile(L"C:\\Apps\\X.EXE");
    DoubleClick(gui, dlg.views[1]->hwnd(), third);
    ASSERT_TRUE(third.shown);
    EXPECT_EQ(third.exeShown, L"");
    ASSERT_EQ(gui.prompts().size(), 2u);
    EXPECT_EQ(gui.prompts()[1].filter, L"可执行文件(*.exe)|*.exe|");
    EXPECT_EQ(gui.prompts()[1].defaultExt, L".exe");
    RunToEnd(gui, script);
    EXPECT_TRUE(runctl::ConsoleHas(gui, "D:\\工具\\App.EXE|d:\\cfg\\main.ini|true|true|c:\\apps\\x.exe"));

    for (AppSlot &slot : AppSlots) {
        ui::Guard g(&AppSlotsLock);
        slot.exePath.clear();
        slot.configPath.clear();
        slot.enabled = 0;
    }
}

RECT Adjusted(HWND view) {
    RECT r;
    GetWindowRect(view, &r);
    return RECT{r.left + 1, r.top + 3, r.right - 1, r.bottom - 1};
}

TEST(AppViews, FitViewLaysAWindowOntoAViewAfterTheMainWindowMovedAndSized) {
    fixture::Process fx;
    ASSERT_TRUE(fx.Start(L"--pos 700 600"));
    GuiHarness gui;
    CMainDlg &dlg = gui.Start();
    const std::wstring fit = L"function _main() window.FitView(" +
                             std::to_wstring(reinterpret_cast<LONG_PTR>(fx.main)) + L", %d) return 0 end";
    auto fitTo = [&](int view) {
        wchar_t script[256];
        swprintf(script, 256, fit.c_str(), view);
        RunToEnd(gui, script);
        RECT r;
        GetWindowRect(fx.main, &r);
        return r;
    };

    // Sized by its lower right corner: every view stores its adjusted rectangle.
    RECT before;
    GetWindowRect(dlg.views[2]->hwnd(), &before);
    SetWindowPos(dlg.hwnd(), nullptr, 0, 0, 980, 720, SWP_NOMOVE | SWP_NOZORDER);
    gui.Pump();
    RECT view2 = Adjusted(dlg.views[2]->hwnd());
    ASSERT_FALSE(EqualRect(&before, &view2));
    for (int i = 0; i < 4; ++i) {
        RECT expected = Adjusted(dlg.views[i]->hwnd());
        EXPECT_TRUE(EqualRect(&AppSlots[i].viewRect, &expected)) << i;
    }
    RECT placed = fitTo(2);
    EXPECT_TRUE(EqualRect(&placed, &view2));

    // Moved afterwards: the main window stores the views' whole rectangles.
    SetWindowPos(dlg.hwnd(), nullptr, 60, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    gui.Pump();
    RECT view3;
    GetWindowRect(dlg.views[3]->hwnd(), &view3);
    placed = fitTo(3);
    EXPECT_TRUE(EqualRect(&placed, &view3));
}

}  // namespace
