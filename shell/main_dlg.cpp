// The main dialog: construction, initialisation, layout, keys, hot keys, close.
#include "shell/main_dlg.h"

#include <algorithm>

#include "automation/view_split.h"
#include "bridge/bridge_board.h"
#include "engine/app_slots.h"
#include "engine/event_codes.h"
#include "engine/main_window.h"
#include "engine/message_texts.h"
#include "shell/about_dlg.h"
#include "shell/app_views.h"
#include "shell/console_view.h"
#include "shell/ids.h"
#include "shell/run_control.h"
#include "shell/script_editor.h"
#include "shell/spy_dlg.h"
#include "ui/controls.h"
#include "ui/notify.h"
#include "ui/prompt.h"

// Runs the life of the main dialog: window messages arrive in DialogProc and go on to a handler
// each, while key strokes pass PreTranslateMessage first. OnInitDialog builds the window in a
// fixed order, from toolbar and tabs to frames and bridge, because each later step uses windows
// made before it. Two frames share one place under the tab strip, and ShowPage decides which of
// them is visible. Layout works out every rectangle afresh from the window's size. OnClose is the
// way out: it asks about unsaved changes, ends the slots' processes and the run, and then the
// dialog.
std::wstring CurrentScriptPath;

// Set at the start of OnInitDialog and cleared at WM_NCDESTROY, so TheMainDialog returns null
// outside that span and callers such as PumpDuringLongCall must test it.
static CMainDlg *mainDialog = nullptr;
CMainDlg *TheMainDialog() { return mainDialog; }

static const wchar_t kFrameClass[] = L"VtFrame";
static const wchar_t kCloseQuestion[] = L"文档已经修改，是否需要不保存退出程序(Y/N)?";

CMainDlg::CMainDlg() : Dialog(IDD_MAIN) {
    // LoadIconW gives a shared icon, so the destructor has no DestroyIcon to match it.
    MainIcon = LoadIconW(ui::Instance(), MAKEINTRESOURCEW(IDI_MAIN));
    UserFlagState = 0;
    ClearEventCallbacks();
}

CMainDlg::~CMainDlg() {
    // OnClose has normally done this already; the call here covers a dialog that is destroyed
    // without passing through OnClose.
    EndRunOnClose();
    // The window has to go while this object is still a CMainDlg: its last messages, WM_NCDESTROY
    // among them, need DialogProc and the members it clears.
    if (IsWindow())
        DestroyWindow(hwnd_);
    // Toolbar and tab controls do not free the image lists they are given, so the dialog owns all
    // three. They are freed after the window, when no control can still draw from them.
    if (toolbarImages)
        ImageList_Destroy(toolbarImages);
    if (toolbarDisabledImages)
        ImageList_Destroy(toolbarDisabledImages);
    if (tabImages)
        ImageList_Destroy(tabImages);
}

// ---- Messages --------------------------------------------------------------------------

INT_PTR CMainDlg::DialogProc(UINT msg, WPARAM wp, LPARAM lp) {
    // The number of this message is handed out by the system at run time, so it cannot be a case
    // label and is tested ahead of the switch.
    if (msg == HotKeys::PassedOnMessage()) {
        if (UINT key = hotKeys_.OnPassedOn(wp))
            ActOnHotKey(key);
        return TRUE;
    }
    switch (msg) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_DEVICECHANGE:
        // A dialog procedure's return value says only whether the message was handled; the answer
        // for the sender goes through SetResult. The cases below follow the same pattern.
        SetResult(OnDeviceChange(wp, lp));
        return TRUE;
    case WM_SYSCOMMAND:
        // The system uses the low four bits of wParam for itself, so they are masked off before
        // comparing. Any other system command returns FALSE and gets its default treatment, which
        // for the close command leads to WM_CLOSE.
        if ((wp & 0xFFF0) == IDM_SYS_ABOUT) {
            OnAbout();
            return TRUE;
        }
        return FALSE;
    case WM_PAINT:
        // The dialog paints itself only as an icon; otherwise the default painting applies.
        if (!IsIconic(hwnd_))
            return FALSE;
        OnPaint();
        return TRUE;
    case WM_QUERYDRAGICON:
        // One of the few messages whose answer is the dialog procedure's return value itself, so
        // SetResult is not used.
        return reinterpret_cast<INT_PTR>(MainIcon);
    case WM_SIZE:
        OnSize(static_cast<UINT>(wp));
        return TRUE;
    case WM_NOTIFY: {
        const NMHDR *hdr = ui::TrustedNotifyHeader(hwnd_, lp);  // null: not from a control of ours
        // TCN_SELCHANGE comes after the control has changed its selection, so SelectedPage already
        // gives the new page.
        if (hdr && hdr->idFrom == IDC_MAIN_TAB && hdr->code == TCN_SELCHANGE) {
            ShowPage(SelectedPage(), true);
            SetResult(0);
            return TRUE;
        }
        return FALSE;
    }
    case WM_COMMAND:
        // Only the id is passed on, so menu items, toolbar buttons and control notifications with
        // the same id are treated alike.
        return OnCommand(LOWORD(wp));
    case WM_SCRIPT_OUTPUT:
        SetResult(OnScriptOutput(wp, lp));
        return TRUE;
    case WM_VIEW_REDRAW:
        SetResult(OnViewRedraw(wp, lp));
        return TRUE;
    case WM_SCRIPT_BREAK:
        SetResult(OnScriptBreak(wp, lp));
        return TRUE;
    case WM_EDITOR_GOTO_LINE:
        SetResult(OnEditorGotoLine(wp, lp));
        return TRUE;
    case WM_USERFLAG_SET:
        SetResult(OnUserFlagSet(wp, lp));
        return TRUE;
    case WM_STATUS_TEXT:
        SetResult(OnStatusText(wp, lp));
        return TRUE;
    case WM_STOP_QUERY:
        SetResult(OnStopQuery(wp, lp));
        return TRUE;
    case WM_MOVE:
        OnMove();
        return TRUE;
    case WM_CLOSE:
        OnClose();
        return TRUE;
    case WM_HOTKEY:
        SetResult(OnHotKey(wp, lp));
        return TRUE;
    case WM_SCRIPT_EVENT:
        SetResult(OnScriptEvent(wp, lp));
        return TRUE;
    case WM_RUN_FINISHED:
        SetResult(OnRunFinished(wp, lp));
        return TRUE;
    case WM_TIMER:
        return OnEndedStatesTimer(wp) ? TRUE : FALSE;
    case WM_ACTIVATE:
        // The dialog manager gives the focus back to the window that had it when the
        // dialog went inactive; a page switched meanwhile may have hidden that window.
        if (LOWORD(wp) != WA_INACTIVE)
            PostMessageW(hwnd_, WM_CHECK_FOCUS, 0, 0);
        return FALSE;
    case WM_CHECK_FOCUS:
        KeepFocusReachable();
        return TRUE;
    case WM_NCDESTROY:
        // The last message of the window, sent when its children are already destroyed. From here
        // on the null pointers make Layout, OnClose and the other handlers that test them do
        // nothing.
        hotKeys_.Release();
        // Cleared only if they still point here, so that the end of this window cannot wipe out
        // the entry of another one.
        if (mainDialog == this)
            mainDialog = nullptr;
        if (MainWindow == hwnd_)
            MainWindow = nullptr;
        frame1 = frame2 = nullptr;
        editorView = nullptr;
        consoleView = nullptr;
        // The pointers are only dropped, not deleted, here.
        std::fill(std::begin(views), std::end(views), nullptr);
        return FALSE;
    }
    return FALSE;
}

// Returns true for a command dealt with here, even when that means doing nothing, and false to
// leave it to the default handling.
bool CMainDlg::OnCommand(UINT id) {
    switch (id) {
    case IDOK:
    case IDCANCEL:
        // Enter on the tab strip (the default button) and the dialog manager's Cancel
        // must not end the program past the unsaved-changes question: the dialog
        // ends only through OnClose.
        return true;
    case ID_TB_NEW:
        OnNew();
        return true;
    case ID_TB_OPEN:
        OnOpen();
        return true;
    case ID_TB_SAVE:
        OnSave();
        return true;
    case ID_TB_SAVEAS:
        OnSaveAs();
        return true;
    case ID_TB_RUN:
        OnRun();
        return true;
    case ID_TB_PAUSE:
        OnPause();
        return true;
    case ID_TB_RESUME:
        OnResume();
        return true;
    case ID_TB_STOP:
        OnStop();
        return true;
    case ID_TB_SETTING:
        OnSetting();
        return true;
    case ID_TB_USERFLAG:
        OnUserFlag();
        return true;
    case IDC_BUTTON1:
        return true;
    case ID_HELP_ABOUT:
        OnAbout();
        return true;
    case ID_FILE_EXIT:
        OnExit();
        return true;
    case ID_TOOLS_SPY:
        OnSpy();
        return true;
    }
    return false;
}

bool CMainDlg::PreTranslateMessage(MSG &msg) {
    // Escape never reaches the dialog manager, so it never closes the main dialog.
    if ((msg.message == WM_KEYDOWN || msg.message == WM_CHAR) && msg.wParam == VK_ESCAPE)
        return true;
    // Comes before the base class so that the dialog manager and the focused control never see a
    // stroke that was acted on. OnKeyDown returns 0 for a key this window has registered, which
    // arrives as WM_HOTKEY instead; so one press does not act twice.
    if (UINT key = hotKeys_.OnKeyDown(msg)) {
        ActOnHotKey(key);
        return true;
    }
    return Dialog::PreTranslateMessage(msg);
}

// ---- Initialisation ----------------------------------------------------------------------

BOOL CMainDlg::OnInitDialog() {
    // Set before anything else, since the steps below already cause messages and calls that may
    // look for the main window.
    mainDialog = this;
    MainWindow = hwnd_;

    wchar_t aboutText[128] = {};
    // Without the text there is no menu item. GetSystemMenu with FALSE returns this window's own
    // copy of the menu, so the additions affect no other window.
    if (LoadStringW(ui::Instance(), IDS_ABOUTBOX, aboutText, 128) > 0)
        if (HMENU sys = GetSystemMenu(hwnd_, FALSE)) {
            AppendMenuW(sys, MF_SEPARATOR, 0, nullptr);
            AppendMenuW(sys, MF_STRING, IDM_SYS_ABOUT, aboutText);
        }

    // System-wide: they act while another program is in front. Keys that another
    // program holds are named in the console, after the attach's report.
    std::string hotKeyNotice = hotKeys_.Register(hwnd_);

    SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(MainIcon));
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(MainIcon));

    CreateMainToolBar();

    tabControl = GetDlgItem(hwnd_, IDC_MAIN_TAB);
    ui::InsertTab(tabControl, 0, L"Main Panel", -1);
    ui::InsertTab(tabControl, 1, L"Control Panel", -1);
    TabCtrl_SetCurSel(tabControl, 0);
    // The order is that of the tabs: image 0 for page 0, which holds the views, and image 1 for
    // page 1, which holds editor and console.
    const UINT tabIcons[2] = {IDI_TAB_VIEWS, IDI_TAB_EDITOR};
    tabImages = ui::CreateIconImageList(20, 20, tabIcons, 2);
    TabCtrl_SetImageList(tabControl, tabImages);
    ui::SetTabImage(tabControl, 0, 0);
    ui::SetTabImage(tabControl, 1, 1);

    CreateFrames();
    // CreateFrame shows each frame it makes, but tab 0 is selected, so the second frame is hidden
    // until ShowPage asks for it.
    ShowWindow(frame2->hwnd(), SW_HIDE);
    Layout();

    RegisterBridgeNotification(hwnd_);
    // The attach sets the first half of the title, so UpdateTitle has to follow it.
    ConnectionStatusText = AttachBridgeAtStartup(hwnd_) == 1 ? L"Connected" : L"Disconnected";
    UpdateTitle();
    if (!hotKeyNotice.empty())
        SendTextMessage(hwnd_, WM_SCRIPT_OUTPUT, hotKeyNotice.c_str(), OUTPUT_APPEND << 8);
    // FALSE tells the dialog manager not to set the focus to its default control.
    return FALSE;
}

void CMainDlg::CreateMainToolBar() {
    // The second value of a button is its index in both image lists, so this table and the two
    // icon arrays must keep the same order. The entry with id 0 is the gap before UserFlag. Image
    // 10, the set flag, belongs to no button at the start.
    static const ui::ToolButton buttons[11] = {
        {ID_TB_NEW, 0, L"New"},           {ID_TB_OPEN, 1, L"Open"},
        {ID_TB_SAVE, 2, L"Save"},         {ID_TB_SAVEAS, 3, L"Save as"},
        {ID_TB_RUN, 4, L"Run"},           {ID_TB_PAUSE, 5, L"Pause"},
        {ID_TB_RESUME, 6, L"Resume"},     {ID_TB_STOP, 7, L"Stop"},
        {ID_TB_SETTING, 8, L"Setting"},   {0, 0, nullptr},
        {ID_TB_USERFLAG, 9, L"UserFlag"},
    };
    static const UINT normal[11] = {IDI_TB_NEW,     IDI_TB_OPEN,  IDI_TB_SAVE,    IDI_TB_SAVEAS,
                                    IDI_TB_RUN,     IDI_TB_PAUSE, IDI_TB_RESUME,  IDI_TB_STOP,
                                    IDI_TB_SETTING, IDI_TB_FLAG,  IDI_TB_FLAG_SET};
    static const UINT disabled[11] = {IDI_TB_NEW_OFF,     IDI_TB_OPEN_OFF,  IDI_TB_SAVE_OFF,    IDI_TB_SAVEAS_OFF,
                                      IDI_TB_RUN_OFF,     IDI_TB_PAUSE_OFF, IDI_TB_RESUME_OFF,  IDI_TB_STOP_OFF,
                                      IDI_TB_SETTING_OFF, IDI_TB_FLAG_OFF,  IDI_TB_FLAG_SET_OFF};
    // With CCS_NORESIZE and CCS_NOPARENTALIGN the toolbar does not fit itself to the parent, so
    // the sizes given explicitly below stay in force.
    DWORD style =
        WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TRANSPARENT | CCS_NODIVIDER | CCS_NORESIZE | CCS_NOPARENTALIGN;
    toolBar = ui::CreateToolBar(hwnd_, AFX_IDW_TOOLBAR, style, buttons, 11);
    MoveWindow(toolBar, 0, 0, 288, 58, TRUE);
    toolbarImages = ui::CreateIconImageList(32, 32, normal, 11);
    toolbarDisabledImages = ui::CreateIconImageList(32, 32, disabled, 11);
    SendMessageW(toolBar, TB_SETBITMAPSIZE, 0, MAKELPARAM(32, 32));
    SendMessageW(toolBar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(toolbarImages));
    SendMessageW(toolBar, TB_SETDISABLEDIMAGELIST, 0, reinterpret_cast<LPARAM>(toolbarDisabledImages));
    SendMessageW(toolBar, TB_SETBUTTONSIZE, 0, MAKELPARAM(49, 59));
    SendMessageW(toolBar, TB_SETBUTTONWIDTH, 0, MAKELPARAM(60, 60));
    RedrawWindow(toolBar, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);

    // Idle: a script can be run, not paused, resumed or stopped; Save as waits for a change.
    ui::EnableToolButton(toolBar, ID_TB_SAVEAS, false);
    ui::EnableToolButton(toolBar, ID_TB_PAUSE, false);
    ui::EnableToolButton(toolBar, ID_TB_RESUME, false);
    ui::EnableToolButton(toolBar, ID_TB_STOP, false);

    reBar = ui::CreateReBar(hwnd_, AFX_IDW_REBAR,
                            RBS_BANDBORDERS | WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN |
                                CCS_NODIVIDER | CCS_NORESIZE | CCS_NOPARENTALIGN);
    ui::AddReBarBand(reBar, toolBar, RBBS_GRIPPERALWAYS | RBBS_USECHEVRON);
    SetWindowPos(reBar, nullptr, 0, 0, 648, 70, SWP_NOZORDER | SWP_SHOWWINDOW);
    RedrawWindow(reBar, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

ui::FrameWindow *CMainDlg::CreateFrame(const wchar_t *name) {
    ui::CustomWindow::RegisterWindowClass(kFrameClass, CS_HREDRAW | CS_VREDRAW,
                                          static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)),
                                          LoadCursorW(nullptr, IDC_ARROW), LoadIconW(nullptr, IDI_APPLICATION));
    auto *frame = new ui::FrameWindow;
    // Created without WS_VISIBLE and shown only once the window exists. On failure the object is
    // deleted here, so no frame without a window is returned.
    if (!frame->Create(kFrameClass, name, WS_CHILD | WS_CLIPCHILDREN, 0, RECT{0, 0, 300, 300}, hwnd_, 0)) {
        delete frame;
        return nullptr;
    }
    ShowWindow(frame->hwnd(), SW_SHOW);
    return frame;
}

// Places a freshly made pane in its cell at the initial 100 x 100.
static void PlacePane(ui::FormView *view, ui::StaticSplitter &splitter, int row, int col) {
    // A view whose window could not be created keeps its object, which is why OnMove and OnClose
    // test IsWindow and not just the pointer.
    if (view->Create(splitter.hwnd(), ui::StaticSplitter::PaneId(row, col)))
        SetWindowPos(view->hwnd(), nullptr, 0, 0, 100, 100, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMainDlg::CreateFrames() {
    frame1 = CreateFrame(L"frame1");
    frame1Splitter.CreateStatic(frame1->hwnd(), 2, 2);
    for (int i = 0; i < 4; ++i) {
        views[i] = NewAppView(i);
        // Views fill the 2 x 2 grid row by row: view 2 goes to row 2 / 2 = 1, column 2 % 2 = 0.
        PlacePane(views[i], frame1Splitter, i / 2, i % 2);
    }

    frame2 = CreateFrame(L"frame2");
    frame2Splitter.CreateStatic(frame2->hwnd(), 2, 1);
    editorView = new CScriptView1;
    PlacePane(editorView, frame2Splitter, 0, 0);
    consoleView = new CScriptView2;
    // OnScriptOutput looks for the console in this cell, row 1 and column 0, so the two must
    // change together.
    PlacePane(consoleView, frame2Splitter, 1, 0);

    // First placement; Layout gives both frames their final rectangles.
    RECT wr;
    GetWindowRect(hwnd_, &wr);
    MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT *>(&wr), 2);
    for (ui::FrameWindow *frame : {frame1, frame2})
        MoveWindow(frame->hwnd(), wr.left + 20, wr.top + 90, (wr.right - 20) - (wr.left + 20),
                   (wr.bottom - 50) - (wr.top + 90), TRUE);
    Layout();
}

// ---- Layout ------------------------------------------------------------------------------

void CMainDlg::Layout() {
    // Size messages can arrive while the dialog is still being built, before there are frames to
    // place.
    if (!frame1 || !frame2)
        return;
    RECT wr;
    GetWindowRect(hwnd_, &wr);
    // The outer rectangle in client coordinates: left and top are negative by the border and
    // caption. With an 8 pixel border and 31 pixels above the client area, an 800 x 600 window
    // gives L = -8, T = -31, R = 792, B = 569, and the offsets below count from the outer edge.
    MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT *>(&wr), 2);
    const int L = wr.left, T = wr.top, R = wr.right, B = wr.bottom;

    // Must be moved before the frames are placed, because TabStripBottom measures the strip where
    // the control now stands.
    MoveWindow(tabControl, L + 5, T + 122, (R - 5) - (L + 5), (B - 10) - (T + 122), TRUE);
    // The frames start below the tab strip: at T + 125 the strip would hide the start
    // of the editor's first lines.
    const int top = std::max(T + 125, TabStripBottom());
    // The frames end 3 pixels above the status line at B - 32. In a very low window the difference
    // turns negative, and the height is held at 0.
    const int W = (R - 10) - (L + 10), H = std::max(0, (B - 35) - top);
    for (ui::FrameWindow *frame : {frame1, frame2})
        MoveWindow(frame->hwnd(), L + 10, top, W, H, TRUE);

    const double p = ViewSplitRowPercent, q = ViewSplitColumnPercent;
    // Each share is cut to whole pixels on its own, so the two may add up to one less than the
    // total: H = 401 at 30 percent gives 120 and 280.
    frame1Splitter.SetRowInfo(0, static_cast<int>(H * p / 100), 10);
    frame1Splitter.SetRowInfo(1, static_cast<int>(H * (1 - p / 100)), 10);
    frame1Splitter.SetColumnInfo(0, static_cast<int>(W * q / 100), 10);
    frame1Splitter.SetColumnInfo(1, static_cast<int>(W * (1 - q / 100)), 10);
    frame1Splitter.RecalcLayout();
    frame2Splitter.SetRowInfo(0, static_cast<int>(H * 0.7), 10);
    frame2Splitter.SetRowInfo(1, static_cast<int>(H * 0.3), 10);
    frame2Splitter.RecalcLayout();

    // The status line starts at 200 and ends 15 pixels before R, hence the width R - 215.
    MoveWindow(GetDlgItem(hwnd_, IDC_STATUS), 200, B - 32, R - 215, 20, TRUE);
}

void CMainDlg::OnSize(UINT type) {
    // A minimised window keeps its last layout, as its size then says nothing useful about the
    // pages.
    if ((type == SIZE_MAXIMIZED || type == SIZE_RESTORED) && frame1 && frame2)
        Layout();
    // Sent for every size change, minimising included. It is posted so that the event is handled
    // after this message is finished; the event code sits above the low byte of lParam.
    PostMessageW(hwnd_, WM_SCRIPT_EVENT, 0, EVENT_MAIN_WINDOW_SIZED << 8);
}

void CMainDlg::OnMove() {
    // The slots keep screen coordinates, which change with the window even though the views stay
    // put inside it. View i belongs to slot i.
    for (int i = 0; i < 4; ++i)
        if (views[i] && views[i]->IsWindow())
            GetWindowRect(views[i]->hwnd(), &AppSlots[i].viewRect);
    PostMessageW(hwnd_, WM_SCRIPT_EVENT, 0, EVENT_MAIN_WINDOW_MOVED << 8);
}

void CMainDlg::OnPaint() {
    PAINTSTRUCT ps;
    // BeginPaint also marks the area as painted; without it WM_PAINT would keep coming.
    HDC dc = BeginPaint(hwnd_, &ps);
    SendMessageW(hwnd_, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT rc;
    GetClientRect(hwnd_, &rc);
    // The + 1 rounds an odd margin up: 37 pixels of width and a 32 pixel icon give (5 + 1) / 2 =
    // 3.
    int x = (rc.right - rc.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
    int y = (rc.bottom - rc.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(dc, x, y, MainIcon);
    EndPaint(hwnd_, &ps);
}

// ---- Pages and hot keys -----------------------------------------------------------------

int CMainDlg::TabStripBottom() const {
    RECT rc{};
    if (!TabCtrl_GetItemRect(tabControl, 0, &rc))
        return 0;
    MapWindowPoints(tabControl, hwnd_, reinterpret_cast<POINT *>(&rc), 2);
    // Two pixels of space below the tab. With the control at y = 91 and the tab's bottom at 22
    // inside it, this gives 115, which in Layout wins over T + 125 = 94 for T = -31.
    return rc.bottom + 2;
}

int CMainDlg::SelectedPage() const { return TabCtrl_GetCurSel(tabControl); }

void CMainDlg::ShowPage(int page, bool focusEditor) {
    // Needed for callers other than the tab strip, which has already switched. Setting the
    // selection from code sends no TCN_SELCHANGE, so this does not call itself again.
    if (SelectedPage() != page)
        TabCtrl_SetCurSel(tabControl, page);
    if (frame1)
        ShowWindow(frame1->hwnd(), page == 0 ? SW_SHOW : SW_HIDE);
    if (frame2)
        ShowWindow(frame2->hwnd(), page == 1 ? SW_SHOW : SW_HIDE);
    // Comes after the frames are switched, so the editor is in view when it takes the focus.
    if (page == 1 && focusEditor && editorView && editorView->editorWindow)
        SetFocus(editorView->editorWindow);
    // The page that went out of view takes no focus with it.
    KeepFocusReachable();
}

// The editor when its page is selected and it exists, otherwise the tab strip, which stays visible
// on both pages.
HWND CMainDlg::FocusHome() const {
    if (SelectedPage() == 1 && editorView && editorView->editorWindow)
        return editorView->editorWindow;
    return tabControl;
}

LRESULT CMainDlg::OnHotKey(WPARAM wp, LPARAM lp) {
    // A result of 0 also covers a key handed on to another main window of ours, so nothing must
    // happen here then.
    if (UINT key = hotKeys_.OnHotKey(wp, lp))
        ActOnHotKey(key);
    return 0;
}

// The common end of the three ways a key arrives: from the system, passed on by another window, or
// as a plain stroke.
void CMainDlg::ActOnHotKey(UINT key) {
    switch (key) {
    case 'R':
        // The key obeys the button's state, so it cannot start a script when the Run button could
        // not.
        if (ui::IsToolButtonEnabled(toolBar, ID_TB_RUN))
            OnRun();
        break;
    case 'E':
        ShowPage(SelectedPage() == 0 ? 1 : 0, true);
        break;
    }
}

// ---- Close, About, Spy++ ----------------------------------------------------------------

void CMainDlg::OnClose() {
    if (!editorView || !editorView->IsWindow())
        return;
    // The question appears only for a modified text. Cancel leaves everything as it was; nothing
    // has been ended up to this point.
    if (editorView->IsEditorModified() &&
        ui::AskMessage(hwnd_, kCloseQuestion, L"", MB_OKCANCEL | MB_ICONQUESTION) == IDCANCEL)
        return;
    // Ends the process behind each slot that still has a window. TerminateProcess gives it no
    // chance to save or clean up.
    for (const AppSlot &slot : AppSlots) {
        if (!slot.appWindow || !::IsWindow(slot.appWindow))
            continue;
        DWORD pid = 0;
        GetWindowThreadProcessId(slot.appWindow, &pid);
        // If the window vanished since the test, pid is still 0 and OpenProcess fails, as it does
        // without the right to terminate; the slot is then skipped.
        if (HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, pid)) {
            TerminateProcess(process, 0);
            CloseHandle(process);
        }
    }
    // The run ends now, as Stop ends it but without a script call: ending the dialog only
    // marks its loop, and a callback under way (the close came through the pump of a long
    // one) would keep the loop, and the program, for ever.
    EndRunOnClose();
    EndDialog(IDCANCEL);
}

void CMainDlg::OnAbout() {
    CAboutDlg about;
    about.DoModal(hwnd_);
}

void CMainDlg::OnSpy() {
    // One picker at a time: while it exists the command neither opens another nor
    // brings the first to the front.
    if (SpyDialogOpen)
        return;
    // On the heap because the picker is modeless and outlives this call.
    auto *spy = new CSpyDlg;
    SpyDialog = spy;
    spy->ownerDialog = this;
    if (!spy->CreateModeless(hwnd_)) {
        // A failed creation may already have disposed of the object, so it is deleted only if it
        // still exists.
        if (SpyDialogObjectAlive(spy))
            delete spy;
        SpyDialog = nullptr;
        return;
    }
    ShowWindow(spy->hwnd(), SW_SHOW);
    // Set only after success, so a failed attempt does not block the next one.
    SpyDialogOpen = true;
}

// Gives for example "Connected - " followed by the script's path, with nothing after the dash
// while the path is empty.
void CMainDlg::UpdateTitle() { SetWindowTextW(hwnd_, (ConnectionStatusText + L" - " + CurrentScriptPath).c_str()); }

LRESULT CMainDlg::OnScriptOutput(WPARAM wp, LPARAM lp) {
    HWND pane = frame2 ? frame2Splitter.Pane(1, 0) : nullptr;
    // The console is looked up through its pane on each call; the cast gives null if the pane
    // holds something else, and HandleScriptOutput is then called with null.
    auto *console = dynamic_cast<CScriptView2 *>(ui::Window::FromHandle(pane));
    return HandleScriptOutput(console, wp, lp);
}
