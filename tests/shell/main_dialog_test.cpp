// The main dialog: start-up state, toolbar, pages and hot keys, keys that must not end
// the program, the close question, layout, move and size events.
#include <gtest/gtest.h>

#include <functional>

#include "automation/view_split.h"
#include "engine/app_slots.h"
#include "engine/event_codes.h"
#include "engine/main_window.h"
#include "gui_harness.h"
#include "shell/ids.h"
#include "ui/controls.h"
#include "ui/text.h"

using vt_test::GuiHarness;
using vt_test::SeenMessage;

// Tests the window's own WS_VISIBLE bit. IsWindowVisible would also need the parents shown, so
// this tells which page frame is switched on whatever the state of the main window.
static bool Visible(HWND h) { return (GetWindowLongW(h, GWL_STYLE) & WS_VISIBLE) != 0; }

// A title of more than 255 characters is cut. When the call fails the zeroed buffer yields an
// empty string.
static std::wstring WindowText(HWND h) {
    wchar_t buf[256] = {};
    GetWindowTextW(h, buf, 256);
    return buf;
}

static const wchar_t kCloseQuestion[] = L"文档已经修改，是否需要不保存退出程序(Y/N)?";

TEST(MainDialog, StartsIdleOnTheMainPanelAndDisconnected) {
    GuiHarness gui;
    CMainDlg &dlg = gui.Start();
    EXPECT_EQ(MainWindow, dlg.hwnd());
    // The title ends in a space with nothing after it. look_driver.cpp finds the running program
    // by this exact text, so the two must change together.
    EXPECT_EQ(WindowText(dlg.hwnd()), L"Disconnected - ");
    EXPECT_EQ(dlg.SelectedPage(), 0);
    EXPECT_TRUE(Visible(dlg.frame1->hwnd()));
    EXPECT_FALSE(Visible(dlg.frame2->hwnd()));
    EXPECT_EQ(gui.EditorText(), "");

    struct Button {
        UINT id;
        const wchar_t *text;
        bool enabled;
    } buttons[] = {
        {ID_TB_NEW, L"New", true},           {ID_TB_OPEN, L"Open", true},  {ID_TB_SAVE, L"Save", true},
        {ID_TB_SAVEAS, L"Save as", false},   {ID_TB_RUN, L"Run", true},    {ID_TB_PAUSE, L"Pause", false},
        {ID_TB_RESUME, L"Resume", false},    {ID_TB_STOP, L"Stop", false}, {ID_TB_SETTING, L"Setting", true},
        {ID_TB_USERFLAG, L"UserFlag", true},
    };
    // TB_BUTTONCOUNT counts separators too, and the total is one more than the ten entries of the
    // table above.
    EXPECT_EQ(SendMessageW(dlg.toolBar, TB_BUTTONCOUNT, 0, 0), 11);
    for (const Button &b : buttons) {
        wchar_t text[32] = {};
        // The message takes the command id, not the position, and is given no buffer length, so 32
        // characters must be enough for the longest label.
        SendMessageW(dlg.toolBar, TB_GETBUTTONTEXTW, b.id, reinterpret_cast<LPARAM>(text));
        EXPECT_STREQ(text, b.text);
        EXPECT_EQ(ui::IsToolButtonEnabled(dlg.toolBar, b.id), b.enabled) << b.id;
    }
    // Every button has its own image, the user flag the first of its two.
    TBBUTTONINFOW info{sizeof info, TBIF_IMAGE};
    SendMessageW(dlg.toolBar, TB_GETBUTTONINFOW, ID_TB_USERFLAG, reinterpret_cast<LPARAM>(&info));
    // Image indexes start at 0: nine buttons with one image each take 0 to 8, and the user flag
    // takes 9 and 10, which makes the 11 images counted below.
    EXPECT_EQ(info.iImage, 9);
    EXPECT_EQ(ImageList_GetImageCount(dlg.toolbarImages), 11);
    EXPECT_EQ(ImageList_GetImageCount(dlg.toolbarDisabledImages), 11);
    EXPECT_EQ(ImageList_GetImageCount(dlg.tabImages), 2);
}

TEST(MainDialog, RealClicksOnToolbarButtonsReachTheDialogOnlyWhenEnabled) {
    GuiHarness gui;
    gui.Start();
    gui.ClearSpy();
    // Pause has to be clicked before Run, since a run that starts changes which buttons are
    // enabled.
    gui.ClickToolButton(ID_TB_PAUSE);  // disabled while Idle
    gui.ClickToolButton(ID_TB_RUN);
    gui.ClickToolButton(ID_TB_NEW);
    // Builds a filter for one command id. Only the low word of wParam holds the id; the high word
    // is a notification code.
    auto command = [](UINT id) { return [id](const SeenMessage &m) { return LOWORD(m.wp) == id; }; };
    EXPECT_EQ(gui.SeenCount(WM_COMMAND, command(ID_TB_RUN)), 1);
    EXPECT_EQ(gui.SeenCount(WM_COMMAND, command(ID_TB_PAUSE)), 0);
    EXPECT_EQ(gui.SeenCount(WM_COMMAND, command(ID_TB_NEW)), 1);
}

TEST(MainDialog, CtrlESwitchesPagesAndPutsTheCaretInTheEditor) {
    GuiHarness gui;
    CMainDlg &dlg = gui.Start();
    gui.PostHotKey('E');
    EXPECT_EQ(dlg.SelectedPage(), 1);
    EXPECT_FALSE(Visible(dlg.frame1->hwnd()));
    EXPECT_TRUE(Visible(dlg.frame2->hwnd()));
    // GetFocus sees only the calling thread's windows, which works because the harness runs the
    // dialog on the test's own thread.
    EXPECT_EQ(GetFocus(), dlg.editorView->editorWindow);

    gui.PostHotKey('E', MOD_CONTROL | MOD_SHIFT);  // not exactly Ctrl: ignored
    EXPECT_EQ(dlg.SelectedPage(), 1);

    gui.PostHotKey('E');
    EXPECT_EQ(dlg.SelectedPage(), 0);
    EXPECT_TRUE(Visible(dlg.frame1->hwnd()));
    EXPECT_FALSE(Visible(dlg.frame2->hwnd()));

    // A click on the tab strip does the same through TCN_SELCHANGE.
    RECT item{};
    // The rectangle comes in the tab control's client coordinates, the same ones mouse messages
    // carry, so its centre can be posted without conversion.
    TabCtrl_GetItemRect(dlg.tabControl, 1, &item);
    LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    PostMessageW(dlg.tabControl, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(dlg.tabControl, WM_LBUTTONUP, 0, at);
    gui.Pump();
    EXPECT_EQ(dlg.SelectedPage(), 1);
    EXPECT_TRUE(Visible(dlg.frame2->hwnd()));
    EXPECT_FALSE(Visible(dlg.frame1->hwnd()));
}

TEST(MainDialog, EnterAndEscapeNeverEndTheDialog) {
    GuiHarness gui;
    CMainDlg &dlg = gui.Start();
    gui.SetEditorText(L"x = 1");  // modified: ending now would lose it
    SetFocus(dlg.tabControl);
    gui.PostKey(dlg.tabControl, VK_RETURN);
    gui.PostKey(dlg.tabControl, VK_ESCAPE);
    gui.PostKey(dlg.hwnd(), VK_ESCAPE);
    gui.PostKey(dlg.editorView->editorWindow, VK_ESCAPE);
    // The dialog manager's own OK and Cancel do not end it either.
    SendMessageW(dlg.hwnd(), WM_COMMAND, IDOK, 0);
    // Sent straight to the dialog, so these commands arrive even if the message loop would have
    // swallowed the Enter or Escape key before.
    SendMessageW(dlg.hwnd(), WM_COMMAND, IDCANCEL, 0);
    gui.Pump();
    EXPECT_FALSE(gui.Ended());
    EXPECT_TRUE(dlg.IsWindow());
    // The text is modified, so any path that had got as far as closing would have asked the close
    // question. An empty list shows that none did.
    EXPECT_TRUE(gui.prompts().empty());
}

TEST(MainDialog, ClosingAsksOnlyWhenModifiedAndCancelKeepsTheProgram) {
    struct Case {
        const char *how;
        bool modified;
        std::vector<int> answers;
        bool ends;
    } cases[] = {
        {"close, unmodified", false, {}, true},
        {"close, modified, Cancel", true, {IDCANCEL}, false},
        {"close, modified, OK", true, {IDOK}, true},
        {"File/Exit, unmodified", false, {}, true},
        {"File/Exit, modified, Cancel", true, {IDCANCEL}, false},
    };
    // Each case needs a harness of its own, because a case that ends the dialog leaves nothing for
    // the next one to use.
    for (const Case &c : cases) {
        GuiHarness gui;
        // Only the handle is kept: the dialog may have ended by the time the prompt's owner is
        // compared with it.
        HWND dlg = gui.Start().hwnd();
        if (c.modified)
            gui.SetEditorText(L"x = 1");
        // The answers must be queued before the close is triggered, since the question is asked
        // while that command is still being handled.
        gui.AnswerPrompts(c.answers);
        // rfind with start 0 can match only at the front, so this is a "starts with" test:
        // "File/Exit, unmodified" gives 0, "close, unmodified" gives npos.
        if (std::string(c.how).rfind("File/Exit", 0) == 0)
            gui.MenuCommand(ID_FILE_EXIT);
        else
            PostMessageW(dlg, WM_CLOSE, 0, 0), gui.Pump();
        EXPECT_EQ(gui.Ended(), c.ends) << c.how;
        // One prompt per prepared answer, so an unmodified text must give none. It is an ASSERT
        // because prompts()[0] is read next and must exist.
        ASSERT_EQ(gui.prompts().size(), c.answers.size()) << c.how;
        if (c.modified) {
            const ui::Prompt &p = gui.prompts()[0];
            EXPECT_EQ(p.text, kCloseQuestion);
            EXPECT_EQ(p.caption, L"");
            EXPECT_EQ(p.type, static_cast<UINT>(MB_OKCANCEL | MB_ICONQUESTION));
            EXPECT_EQ(p.owner, dlg);
        }
        if (!c.ends) {
            EXPECT_EQ(gui.EditorText(), "x = 1") << c.how;
        }
    }
}

// A real click (posted as the system posts it) on a tab of the strip.
static void ClickTab(GuiHarness &gui, CMainDlg &dlg, int index) {
    RECT item{};
    TabCtrl_GetItemRect(dlg.tabControl, index, &item);
    LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    PostMessageW(dlg.tabControl, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(dlg.tabControl, WM_LBUTTONUP, 0, at);
    gui.Pump();
}

// Switches the pages while the About box is open (the hot keys act meanwhile) and ends it.
static int aboutPageSwitches;

// Timer callback, run by whichever loop of the thread dispatches messages, the About box's
// included. With aboutPageSwitches at 1, the first tick that finds the box posts Ctrl+E and lowers
// the count to 0, and the next tick posts OK.
static void SwitchPagesUnderAbout(HWND, UINT, UINT_PTR, DWORD) {
    HWND about = FindWindowW(L"#32770", L"关于 Vantorel");
    if (!about)
        return;
    if (aboutPageSwitches > 0) {
        --aboutPageSwitches;
        // Posted hot key messages still reach the main dialog while the box has it disabled, since
        // disabling a window blocks only mouse and keyboard input.
        PostMessageW(MainWindow, WM_HOTKEY, ID_HOTKEY_MAIN, MAKELPARAM(MOD_CONTROL, 'E'));
    } else {
        PostMessageW(about, WM_COMMAND, IDOK, 0);
    }
}

// Whatever the user or a run does, the keyboard focus never stays in a window of a page
// out of view (from there the dialog manager loops for ever on the next Alt+letter).
TEST(MainDialog, NoPathLeavesTheFocusInAHiddenWindow) {
    using Act = std::function<void(GuiHarness &, CMainDlg &)>;
    // Returns an act that runs the script and waits for its output. The script is held as a bare
    // pointer, so it must be a string literal or outlive the act.
    auto runOnMainPanel = [](const wchar_t *script) {
        return [script](GuiHarness &gui, CMainDlg &) {
            gui.SetEditorText(script);
            gui.ClickToolButton(ID_TB_RUN);
            // Compares only the beginning of the console text, because a script that ends adds its
            // return code after its own output.
            EXPECT_TRUE(gui.PumpUntil([&] { return gui.ConsoleText().rfind("printed\r\n", 0) == 0; }));
        };
    };
    struct Case {
        const char *path;
        Act act;
    } cases[] = {
        {"start-up, the bridge report printed", [](GuiHarness &, CMainDlg &) {}},
        {"Ctrl+E twice",
         [](GuiHarness &gui, CMainDlg &) {
             gui.PostHotKey('E');
             gui.PostHotKey('E');
         }},
        {"a click on the Control Panel's tab, then on the Main Panel's",
         [](GuiHarness &gui, CMainDlg &dlg) {
             ClickTab(gui, dlg, 1);
             EXPECT_EQ(GetFocus(), dlg.editorView->editorWindow);
             ClickTab(gui, dlg, 0);
         }},
        {"a run that printed, on the Main Panel",
         runOnMainPanel(L"function _main() print('printed\\r\\n') return 0 end")},
        {"Pause of a run, on the Main Panel",
         [&](GuiHarness &gui, CMainDlg &dlg) {
             // Builds the act and calls it at once. The script never returns by itself, so the run
             // is still there to be paused.
             runOnMainPanel(L"function _main() print('printed\\r\\n') while true do sys.Sleep(5) end end")(gui, dlg);
             gui.ClickToolButton(ID_TB_PAUSE);
             EXPECT_TRUE(ui::IsToolButtonEnabled(dlg.toolBar, ID_TB_RESUME));
             // Ends the endless script before the harness goes away at the end of the case.
             gui.ClickToolButton(ID_TB_STOP);
         }},
        {"New, on the Main Panel", [](GuiHarness &gui, CMainDlg &) { gui.ClickToolButton(ID_TB_NEW); }},
        {"Open, on the Main Panel",
         [](GuiHarness &gui, CMainDlg &) {
             wchar_t dir[MAX_PATH];
             GetTempPathW(MAX_PATH, dir);
             std::wstring path = std::wstring(dir) + L"vt_focus_open.lua";
             HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
             DWORD wrote = 0;
             WriteFile(f, "x = 1\r\n", 7, &wrote, nullptr);
             // The handle was opened with share mode 0, so until it is closed nobody else can open
             // the file, the program's own Open included.
             CloseHandle(f);
             // The answer and the path must both be waiting before the click, because the dialogs
             // they are for open while the click is handled.
             gui.AnswerPrompts({IDOK});
             gui.AnswerFile(path);
             gui.ClickToolButton(ID_TB_OPEN);
             EXPECT_EQ(gui.EditorText(), "x = 1\r\n");
             DeleteFileW(path.c_str());
         }},
        {"the About box closed after Ctrl+E showed the Main Panel",
         [](GuiHarness &gui, CMainDlg &dlg) {
             // Puts the focus in the editor on the Control Panel. The switch under the box then
             // hides that editor, and a dialog that becomes active again normally hands the focus
             // back to the control that had it.
             gui.PostHotKey('E');
             aboutPageSwitches = 1;
             UINT_PTR timer = SetTimer(nullptr, 0, 20, SwitchPagesUnderAbout);
             // Comes back only after the timer has ended the box, so the timer can be killed on
             // the next line.
             gui.MenuCommand(ID_HELP_ABOUT);
             KillTimer(nullptr, timer);
             gui.PumpFor(100);
             EXPECT_EQ(dlg.SelectedPage(), 0);
         }},
    };
    for (const Case &c : cases) {
        GuiHarness gui;
        CMainDlg &dlg = gui.Start();
        SetForegroundWindow(dlg.hwnd());
        gui.Pump();
        c.act(gui, dlg);
        // Gives focus changes that were posted rather than made at once time to happen before the
        // focus is read.
        gui.PumpFor(100);
        HWND focus = GetFocus();
        wchar_t cls[64] = {};
        GetClassNameW(focus, cls, 64);
        // No focus, focus outside the dialog's children, or focus in a child on view all pass.
        // IsWindowVisible is needed here, not Visible: an editor in a hidden frame still has its
        // own WS_VISIBLE bit.
        EXPECT_TRUE(!focus || !IsChild(dlg.hwnd(), focus) || IsWindowVisible(focus))
            << c.path << ": the focus is in a hidden " << ui::WideToUtf8(cls) << " (id " << GetDlgCtrlID(focus) << ")";
    }
}

// Should a path still leave the focus in a hidden window, a key on its way there goes
// where the focus belongs: from there the dialog manager would look for a mnemonic for
// ever, and text would go into a window out of view.
TEST(MainDialog, AKeyForAHiddenWindowGoesWhereTheFocusBelongs) {
    GuiHarness gui;
    CMainDlg &dlg = gui.Start();
    SetForegroundWindow(dlg.hwnd());
    gui.Pump();
    HWND editor = dlg.editorView->editorWindow;
    ASSERT_FALSE(IsWindowVisible(editor));
    // Windows lets a hidden window take the focus, so the bad state can be forced directly.
    SetFocus(editor);
    // The lParam is a repeat count of 1 plus bit 29, the flag that Alt is held down: 0x20000001 in
    // all.
    PostMessageW(editor, WM_SYSCHAR, 'f', 1 | (1 << 29));  // Alt+F
    PostMessageW(editor, WM_CHAR, 'x', 1);
    gui.Pump();
    EXPECT_EQ(GetFocus(), dlg.tabControl);
    EXPECT_EQ(gui.EditorText(), "");

    gui.PostHotKey('E');  // shown, the editor takes its keys as ever
    // The same message as before, now with the editor on view. It must get through, which shows
    // that visibility decides and not the window the key is for.
    PostMessageW(editor, WM_CHAR, 'x', 1);
    gui.Pump();
    EXPECT_EQ(gui.EditorText(), "x");
}

// Checks the layout against the dialog's window rectangle in its client coordinates.
static void ExpectLayout(CMainDlg &dlg, int p, int q) {
    // The window rectangle is mapped to client coordinates, where the origin lies inside the
    // frame, so L and T are normally negative. With a border 8 wide L is -8 and the tab control
    // starts at -3.
    RECT wr;
    GetWindowRect(dlg.hwnd(), &wr);
    MapWindowPoints(nullptr, dlg.hwnd(), reinterpret_cast<POINT *>(&wr), 2);
    const int L = wr.left, T = wr.top, R = wr.right, B = wr.bottom;
    auto rectIn = [&](HWND h) {
        RECT rc;
        GetWindowRect(h, &rc);
        MapWindowPoints(nullptr, dlg.hwnd(), reinterpret_cast<POINT *>(&rc), 2);
        return rc;
    };
    RECT tab = rectIn(dlg.tabControl);
    EXPECT_EQ(tab.left, L + 5);
    EXPECT_EQ(tab.top, T + 122);
    EXPECT_EQ(tab.right, R - 5);
    EXPECT_EQ(tab.bottom, B - 10);
    // The frames start 125 below the window's top, or lower when the tab strip itself reaches
    // further down, so that they never cover the tabs.
    const int top = std::max(T + 125, dlg.TabStripBottom());
    for (HWND frame : {dlg.frame1->hwnd(), dlg.frame2->hwnd()}) {
        RECT f = rectIn(frame);
        EXPECT_EQ(f.left, L + 10);
        EXPECT_EQ(f.top, top);
        EXPECT_EQ(f.right, R - 10);
        EXPECT_EQ(f.bottom, B - 35);
    }
    const int W = (R - 10) - (L + 10), H = (B - 35) - top;
    int ideal, minimum;
    dlg.frame1Splitter.GetRowInfo(0, ideal, minimum);
    // The cast cuts the fraction off, and both rows are cut separately, so they can add up to less
    // than H: with H = 101 and p = 50 each gets 50. The formula must round exactly as the dialog
    // does.
    EXPECT_EQ(ideal, static_cast<int>(H * (p / 100.0)));
    EXPECT_EQ(minimum, 10);
    dlg.frame1Splitter.GetRowInfo(1, ideal, minimum);
    EXPECT_EQ(ideal, static_cast<int>(H * (1 - p / 100.0)));
    dlg.frame1Splitter.GetColumnInfo(0, ideal, minimum);
    EXPECT_EQ(ideal, static_cast<int>(W * (q / 100.0)));
    dlg.frame1Splitter.GetColumnInfo(1, ideal, minimum);
    EXPECT_EQ(ideal, static_cast<int>(W * (1 - q / 100.0)));
    dlg.frame2Splitter.GetRowInfo(0, ideal, minimum);
    EXPECT_EQ(ideal, static_cast<int>(H * 0.7));
    dlg.frame2Splitter.GetRowInfo(1, ideal, minimum);
    EXPECT_EQ(ideal, static_cast<int>(H * 0.3));
    // The panes really have those sizes (the last row and column take the rest).
    EXPECT_EQ(dlg.frame2Splitter.RowHeight(0), static_cast<int>(H * 0.7));
    EXPECT_EQ(dlg.frame1Splitter.ColumnWidth(0), static_cast<int>(W * (q / 100.0)));
    RECT status = rectIn(GetDlgItem(dlg.hwnd(), IDC_STATUS));
    EXPECT_EQ(status.left, 200);
    EXPECT_EQ(status.top, B - 32);
    // The left edge is fixed at 200, so a width of R - 215 puts the right edge at R - 15 whatever
    // the window's width.
    EXPECT_EQ(status.right - status.left, R - 215);
    EXPECT_EQ(status.bottom - status.top, 20);
}

TEST(MainDialog, LayoutFollowsResizesAndTheViewShares) {
    GuiHarness gui;
    CMainDlg &dlg = gui.Start();
    ExpectLayout(dlg, 50, 50);

    SetWindowPos(dlg.hwnd(), nullptr, 0, 0, 900, 620, SWP_NOMOVE | SWP_NOZORDER);
    gui.Pump();
    ExpectLayout(dlg, 50, 50);

    // Frame height 333 gives the editor 233 and the console 99.
    RECT wr, fr;
    GetWindowRect(dlg.hwnd(), &wr);
    GetWindowRect(dlg.frame2->hwnd(), &fr);
    // The margins above and below the frame do not change with the window's height, so a change of
    // the window changes the frame by the same amount. A frame 400 high makes the window 67 lower.
    int height = (wr.bottom - wr.top) + (333 - (fr.bottom - fr.top));
    SetWindowPos(dlg.hwnd(), nullptr, 0, 0, 900, height, SWP_NOMOVE | SWP_NOZORDER);
    gui.Pump();
    int ideal, minimum;
    dlg.frame2Splitter.GetRowInfo(0, ideal, minimum);
    // 333 * 0.7 is 233.1 and 333 * 0.3 is 99.9. Both are cut, not rounded, so one pixel is left
    // over for the last row.
    EXPECT_EQ(ideal, 233);
    dlg.frame2Splitter.GetRowInfo(1, ideal, minimum);
    EXPECT_EQ(ideal, 99);

    // The shares a script sets are applied by a restore-type size message.
    ViewSplitRowPercent = 30;
    ViewSplitColumnPercent = 70;
    // The message carries a size of 0 by 0 while the window keeps its real one, so the layout has
    // to come from the window's rectangle and not from lParam.
    SendMessageW(dlg.hwnd(), WM_SIZE, SIZE_RESTORED, 0);
    ExpectLayout(dlg, 30, 70);
    // The shares are globals that outlive this harness, and other tests in the process count on 50
    // and 50.
    ViewSplitRowPercent = 50;
    ViewSplitColumnPercent = 50;
}

TEST(MainDialog, MoveAndSizePostTheirEventsAndMinimisingDoesNotRelay) {
    GuiHarness gui;
    CMainDlg &dlg = gui.Start();
    // Matches posted events whose lParam holds the code from bit 8 up and zero in the low byte: a
    // code of 3 would be 0x300.
    auto event = [](int code) { return [code](const SeenMessage &m) { return m.posted && m.lp == code << 8; }; };

    gui.ClearSpy();
    SetWindowPos(dlg.hwnd(), nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    gui.Pump();
    // One move may be reported more than once, so only a lower bound is checked. The single
    // WM_SIZE sent further down must give exactly one event.
    EXPECT_GE(gui.SeenCount(WM_SCRIPT_EVENT, event(EVENT_MAIN_WINDOW_MOVED)), 1);
    RECT view;
    GetWindowRect(dlg.views[3]->hwnd(), &view);
    // The slot's stored rectangle must follow the move. Both sides are in screen coordinates, so a
    // stale one would differ even though the size is the same.
    EXPECT_TRUE(EqualRect(&view, &AppSlots[3].viewRect));

    int idealBefore, minimum;
    dlg.frame2Splitter.GetRowInfo(0, idealBefore, minimum);
    gui.ClearSpy();
    SendMessageW(dlg.hwnd(), WM_SIZE, SIZE_MINIMIZED, 0);
    gui.Pump();
    EXPECT_EQ(gui.SeenCount(WM_SCRIPT_EVENT, event(EVENT_MAIN_WINDOW_SIZED)), 1);
    int idealAfter;
    dlg.frame2Splitter.GetRowInfo(0, idealAfter, minimum);
    EXPECT_EQ(idealAfter, idealBefore);
}

// Real keystrokes through the system: both hot keys are registered on the dialog and
// act whichever window has the focus. Ctrl+R starts a run in Idle, and does nothing
// while a run is Running or Paused: the same run goes on, nothing is printed again.
TEST(MainDialog, CtrlEAndCtrlRKeystrokesArriveAsHotKeys) {
    GuiHarness gui;
    CMainDlg &dlg = gui.Start();
    gui.SetEditorText(L"runs = (runs or 0) + 1 function _main() print('run') while true do sys.Sleep(5) end end");
    // Reads the run state off the toolbar: Run is enabled only in Idle and Resume only in Paused,
    // so neither enabled means Running.
    auto state = [&] {
        auto on = [&](UINT id) { return ui::IsToolButtonEnabled(dlg.toolBar, id); };
        return on(ID_TB_RUN) ? "Idle" : on(ID_TB_RESUME) ? "Paused" : "Running";
    };
    // keybd_event feeds the system's input queue, so Windows itself must recognise the hot key.
    // Ctrl goes down first and up last; left down, it would affect all later input.
    auto press = [](BYTE vk) {
        keybd_event(VK_CONTROL, 0, 0, 0);
        keybd_event(vk, 0, 0, 0);
        keybd_event(vk, 0, KEYEVENTF_KEYUP, 0);
        keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
    };
    // The high word of a WM_HOTKEY lParam is the virtual key, the low word the modifiers.
    auto hotKey = [](UINT vk) {
        return [vk](const SeenMessage &m) { return m.msg == WM_HOTKEY && HIWORD(m.lp) == vk; };
    };
    gui.ClearSpy();
    press('E');
    EXPECT_TRUE(gui.PumpUntil([&] { return dlg.SelectedPage() == 1; }));
    press('R');
    EXPECT_TRUE(gui.PumpUntil([&] { return gui.SeenCount(WM_HOTKEY, hotKey('R')) == 1; }));
    EXPECT_EQ(gui.SeenCount(WM_HOTKEY, hotKey('E')), 1);
    EXPECT_TRUE(gui.PumpUntil([&] { return gui.ConsoleText() == "run"; }));
    EXPECT_STREQ(state(), "Running");
    // Serves as the identity of this run: a second start would put another handle here.
    HANDLE thread = dlg.ScriptThreadHandle;
    // The first pass presses Ctrl+R while the run is Running, the second after a click on Pause.
    // With the press that started the run, the hot key count must reach 2 and then 3.
    for (UINT pause : {0u, static_cast<UINT>(ID_TB_PAUSE)}) {
        if (pause)
            gui.ClickToolButton(pause);
        press('R');
        EXPECT_TRUE(gui.PumpUntil([&] { return gui.SeenCount(WM_HOTKEY, hotKey('R')) == (pause ? 3 : 2); }));
        // Arrival of the hot key is not enough: a run wrongly started by it needs some time to
        // print or to change the buttons.
        gui.PumpFor(200);
        EXPECT_STREQ(state(), pause ? "Paused" : "Running");
        EXPECT_EQ(dlg.ScriptThreadHandle, thread);
        EXPECT_EQ(gui.ConsoleText(), "run");
    }
    gui.ClickToolButton(ID_TB_STOP);
    EXPECT_STREQ(state(), "Idle");
}

// The About box runs modally in the program's loop: a timer in that loop records it
// and ends it.
static HWND aboutSeen;
static bool mainDisabledMeanwhile;

// Acts on the first tick that finds the box. Later ticks return because aboutSeen is set, so the
// record is made and OK is posted only once.
static void CALLBACK CloseAbout(HWND, UINT, UINT_PTR, DWORD) {
    HWND about = FindWindowW(L"#32770", L"关于 Vantorel");
    if (!about || aboutSeen)
        return;
    aboutSeen = about;
    mainDisabledMeanwhile = !IsWindowEnabled(MainWindow);
    PostMessageW(about, WM_COMMAND, IDOK, 0);
}

TEST(MainDialog, AboutOpensFromHelpAndFromTheSystemMenu) {
    GuiHarness gui;
    CMainDlg &dlg = gui.Start();
    HMENU sys = GetSystemMenu(dlg.hwnd(), FALSE);
    wchar_t item[64] = {};
    GetMenuStringW(sys, IDM_SYS_ABOUT, item, 64, MF_BYCOMMAND);
    EXPECT_STREQ(item, L"关于 Vantorel(&A)...");

    for (int way = 0; way < 2; ++way) {
        aboutSeen = nullptr;
        mainDisabledMeanwhile = false;
        // With no window given, SetTimer ignores the id passed in and returns a new one, which
        // KillTimer needs.
        UINT_PTR timer = SetTimer(nullptr, 0, 20, CloseAbout);
        if (way == 0)
            gui.MenuCommand(ID_HELP_ABOUT);
        else
            PostMessageW(dlg.hwnd(), WM_SYSCOMMAND, IDM_SYS_ABOUT, 0), gui.Pump();
        KillTimer(nullptr, timer);
        EXPECT_TRUE(aboutSeen) << way;
        EXPECT_TRUE(mainDisabledMeanwhile) << way;
        // The handle recorded while the box was open must be dead by now: the box was destroyed,
        // not just hidden.
        EXPECT_FALSE(IsWindow(aboutSeen)) << way;
        EXPECT_TRUE(IsWindowEnabled(dlg.hwnd())) << way;
        EXPECT_FALSE(gui.Ended());
    }
}
