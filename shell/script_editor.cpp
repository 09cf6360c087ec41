// The script editor view: set-up of the Lua editing control, keys, margin clicks,
// breakpoints and the text operations.
#include "shell/script_editor.h"

#include <cctype>

#include "ILexer.h"
#include "Lexilla.h"
#include "SciLexer.h"
#include "Scintilla.h"
#include "engine/runner.h"
#include "shell/console_view.h"
#include "shell/editor_hints.h"
#include "shell/ids.h"
#include "shell/main_dlg.h"
#include "ui/notify.h"
#include "ui/sync.h"
#include "ui/text.h"

// Each entry is one space-separated word list, and its index is the keyword set given to
// SCI_SETKEYWORDS: list 0 colours as SCE_LUA_WORD, list 1 as WORD2, and so on to list 7 as WORD8.
// Adjacent literals join with nothing between them, so a literal that continues on the next line
// must end in a space, or two words fuse into one that matches nothing.
const char *const EditorKeywordLists[8] = {
    "and break do else elseif end false for function if in local nil not or repeat return then true until "
    "while require RGB NULL RECT tonumber tostring ipairs coroutine setmetatable getmetatable __eq __lt __le "
    "__index __newindex module table suspend running dead print clear cls prt",

    "OnEventPreRunProgram OnEventPauseProgram OnEventResumeProgram OnEventStopProgram OnEventFlagChanged "
    "MODE_ASYNC MODE_SYNC sys.Sleep sys.DebugPrint sys.Print sys.DebugClear sys.Clear sys.MsgBox "
    "sys.MessageBox sys.SendMessage sys.Beep sys.DrawViewText sys.RunFlag sys.SaveScreen keyboard.Press "
    "keyboard.Text mouse.Click mouse.Move mouse.WindowClick window.FindText window.EnumControl "
    "window.SetText window.GetText window.SetForeground window.SetBackground window.Show window.FitView "
    "window.SetView window.GetPixel window.GetRect window.DrawText window.Size window.Visible window.Enable "
    "window.FillOpenDlg window.FillOpenDlgCancel window.WaitingPreFillOpenDlg "
    "window.isPreFillOpenDlgThreadStillWorking window.GetDesktopHwnd app.AppExecute app.AppShellExecute "
    "app.AppClose app.AppKill usb.OpenByIndex usb.Close usb.isDeviceConnected usb.Reset "
    "usb.GetLibraryVersion usb.GetConnectedDevices usb.GetFactorySerialNumber usb.I2cCancelCurrentTransfer "
    "usb.I2cRead usb.I2cWrite usb.SetAdvancedCommParams usb.SetSpeed usb.SmbusWriteByte usb.SmbusReadByte "
    "usb.SmbusWriteWord usb.SmbusReadWord usb.SmbusBlockWrite usb.SmbusBlockRead usb.SmbusSendByte "
    "usb.SmbusReceiveByte usb.GetHwFwRevisions usb.GetLastError usb.ErrorCode2String usb.SetResetPinStatus "
    "usb.GetResetPinStatus usb.GetInterruptPinFlag usb.GetInterruptEdgeSetting usb.SetInterruptEdgeSetting "
    "usb.ClearInterruptPinFlag usb.EEPROMRead usb.EEPROMWrite event.Assign event.Unassign event.SyncCallBack "
    "event.Notify event.StringOfInterruptCode event.StringOfFillOpendlgCallBackExitCode event.TextChanged "
    "event.PixelColorChanged event.MonitorClose",

    "SW_HIDE SW_SHOWNORMAL SW_NORMAL SW_SHOWMINIMIZED SW_SHOWMAXIMIZED SW_MAXIMIZE SW_SHOWNOACTIVATE SW_SHOW "
    "SW_MINIMIZE SW_SHOWMINNOACTIVE SW_SHOWNA SW_RESTORE SW_SHOWDEFAULT SW_FORCEMINIMIZE SW_MAX "
    "KEYEVENTF_KEYUP KEYEVENTF_KEYPRESSED KEYEVENTF_EXTENDEDKEY MOUSEEVENTF_MOVE MOUSEEVENTF_LEFTDOWN "
    "MOUSEEVENTF_LEFTUP MOUSEEVENTF_RIGHTDOWN MOUSEEVENTF_RIGHTUP MOUSEEVENTF_MIDDLEDOWN MOUSEEVENTF_MIDDLEUP "
    "MOUSEEVENTF_XDOWN MOUSEEVENTF_XUP MOUSEEVENTF_WHEEL MOUSEEVENTF_VIRTUALDESK MOUSEEVENTF_ABSOLUTE "
    "WM_MOUSEMOVE WM_LBUTTONDOWN WM_LBUTTONUP WM_LBUTTONDBLCLK WM_RBUTTONDOWN WM_RBUTTONUP WM_RBUTTONDBLCLK "
    "WM_MBUTTONDOWN WM_MBUTTONUP WM_MBUTTONDBLCLK WM_MOUSEWHEEL EVENT_FILLOPENDLG_CALLBACK EVENT_USER "
    "EVENT_MAIN_WINDOW_MOVED EVENT_MAIN_WINDOW_SIZED MONITOR_1 MONITOR_2 MONITOR_3 MONITOR_4 MONITOR_5 "
    "MONITOR_6 MONITOR_7 MONITOR_8 MONITOR_PIXEL TEXT_CHANGED TEXT_COMMON TEXT_DIFFERENT TEXT_LIKE",

    "MAIN_HWND MAIN_PATH APP1_HWND APP2_HWND APP3_HWND APP4_HWND APP1_ENABLE APP2_ENABLE APP3_ENABLE "
    "APP4_ENABLE APP1_PATH APP2_PATH APP3_PATH APP4_PATH APP1_CONFIGPATH APP2_CONFIGPATH APP3_CONFIGPATH "
    "APP4_CONFIGPATH",

    "VK_LBUTTON VK_RBUTTON VK_CANCEL VK_MBUTTON VK_BACK VK_TAB VK_CLEAR VK_RETURN VK_SHIFT VK_CONTROL VK_MENU "
    "VK_PAUSE VK_CAPITAL VK_KANA VK_HANGEUL VK_HANGUL VK_JUNJA VK_FINAL VK_HANJA VK_KANJI VK_ESCAPE "
    "VK_CONVERT VK_NONCONVERT VK_ACCEPT VK_MODECHANGE VK_SPACE VK_PRIOR VK_NEXT VK_END VK_HOME VK_LEFT VK_UP "
    "VK_RIGHT VK_DOWN VK_SELECT VK_PRINT VK_EXECUTE VK_SNAPSHOT VK_INSERT VK_DELETE VK_HELP VK_LWIN VK_RWIN "
    "VK_APPS VK_SLEEP VK_NUMPAD0 VK_NUMPAD1 VK_NUMPAD2 VK_NUMPAD3 VK_NUMPAD4 VK_NUMPAD5 VK_NUMPAD6 "
    "VK_NUMPAD7 VK_NUMPAD8 VK_NUMPAD9 VK_MULTIPLY VK_ADD VK_SEPARATOR VK_SUBTRACT VK_DECIMAL VK_DIVIDE VK_F1 "
    "VK_F2 VK_F3 VK_F4 VK_F5 VK_F6 VK_F7 VK_F8 VK_F9 VK_F10 VK_F11 VK_F12 VK_F13 VK_F14 VK_F15 VK_F16 VK_F17 "
    "VK_F18 VK_F19 VK_F20 VK_F21 VK_F22 VK_F23 VK_F24 VK_NUMLOCK VK_SCROLL VK_OEM_NEC_EQUAL VK_OEM_FJ_JISHO "
    "VK_OEM_FJ_MASSHOU VK_OEM_FJ_TOUROKU VK_OEM_FJ_LOYA VK_OEM_FJ_ROYA VK_LSHIFT VK_RSHIFT VK_LCONTROL "
    "VK_RCONTROL VK_LMENU VK_RMENU VK_LBUTTON VK_RBUTTON VK_CANCEL VK_MBUTTON",

    "string.byte string.char string.dump string.find string.format string.match string.gmatch string.gsub "
    "string.len string.lower string.upper string.rep string.reverse string.sub io.close io.flush io.lines "
    "io.open io.popen io.read io.tmpfile io.type io.write file:close file:flush file:lines file:read "
    "file:seek file:setvbuf file:write os.clock os.date os.difftime os.execute os.exit os.getenv os.remove "
    "os.rename os.setlocale os.time os.tmpname math.pi math.abs math.ceil math.floor math.max math.min "
    "math.pow math.sqrt math.mod math.modf math.randomseed math.random math.rad math.deg math.exp math.log "
    "math.log10 math.frexp math.ldexp math.sin math.cos math.tan math.asin math.acos math.atan "
    "coroutine.create coroutine.resume coroutine.yield coroutine.status coroutine.wrap coroutine.running",

    "MOTOR_CURPOS_X MOTOR_CURPOS_Y MOTOR_CURPOS_Z AIX_X AIX_Y AIX_Z AIX_R AIX_A AIX_B AIX_CFWD REV DOUT DIN",

    "INT_GPIO_CHANGED INT_DISPLAY_REQ INT_AIN_CHANGED INT_MOTOR_POS_CHANGED INT_SPARE_TIME_NOTIFY",
};

// Fold images: a plus and a minus on a pale square, 9 x 9, 16 colours.
static const char *const kPlusImage[] = {
    "     9     9       16            1",
    "  c None",
    ". c #242E44",
    "+ c #DDE3EC",
    "@ c #C5CDD9",
    "# c #B0BAC9",
    "$ c #8C96AC",
    "% c #FFFFFF",
    "& c #F0F3F7",
    "* c #E6EAF0",
    "= c #D2D8E2",
    "- c #A4AEBF",
    "; c #98A2B6",
    "> c #7C879E",
    ", c #5E6A84",
    "' c #44506A",
    ") c #343E56",
    "#########",
    "#&&&&&&&#",
    "#&&&.&&&#",
    "#+++.+++#",
    "#+.....+#",
    "#===.===#",
    "#@@@.@@@#",
    "#@@@@@@@#",
    "#########",
};

// An XPM as an array of strings: the size line (width, height, colours, characters per pixel), 16
// colour lines, then 9 rows of 9 characters, 26 strings in all. The counts must agree with the
// lines that follow. '.' and '$' stand for each other's colours in the plus image, so a row copied
// between the two changes its shade.
static const char *const kMinusImage[] = {
    "     9     9       16            1",
    "  c None",
    ". c #8C96AC",
    "+ c #DDE3EC",
    "@ c #C5CDD9",
    "# c #B0BAC9",
    "$ c #242E44",
    "% c #FFFFFF",
    "& c #F0F3F7",
    "* c #E6EAF0",
    "= c #D2D8E2",
    "- c #A4AEBF",
    "; c #98A2B6",
    "> c #7C879E",
    ", c #5E6A84",
    "' c #44506A",
    ") c #343E56",
    "#########",
    "#&&&&&&&#",
    "#&&&&&&&#",
    "#+++++++#",
    "#+.....+#",
    "#=======#",
    "#@@@@@@@#",
    "#@@@@@@@#",
    "#########",
};

CScriptView1::CScriptView1() : FormView(IDD_EDITOR_VIEW) {}

// Sends synchronously, so a pointer to a caller's local buffer in lp stays valid for the whole
// call. Without a control the answer is 0, which makes IsEditorModified report an unmodified text.
LRESULT CScriptView1::SendEditorMessage(UINT msg, WPARAM wp, LPARAM lp) const {
    return editorWindow ? SendMessageW(editorWindow, msg, wp, lp) : 0;
}

// The control is created and set up on WM_INITDIALOG, follows the view's size afterwards, and
// reports clicks, edits and typed characters back through WM_NOTIFY. TRUE means that the message
// was handled here.
INT_PTR CScriptView1::DialogProc(UINT msg, WPARAM, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        // The control must exist before SetupScriptEditor, which returns at once when there is no
        // window to configure.
        editorWindow = CreateEditingWindow(hwnd_, IDC_EDITOR);
        SetupScriptEditor();
        // FALSE keeps the dialog manager from giving the keyboard focus to a control of its own
        // choice.
        return FALSE;
    case WM_SIZE: {
        RECT rc{};
        GetWindowRect(hwnd_, &rc);
        // Turns the screen rectangle into the view's own coordinates, both corners in one call. A
        // borderless view of 300 x 200 at screen (50, 80) becomes (0, 0, 300, 200), so right and
        // bottom can serve as the width and height below.
        MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT *>(&rc), 2);
        if (editorWindow && ::IsWindow(editorWindow))
            MoveWindow(editorWindow, rc.left, rc.top, rc.right, rc.bottom, TRUE);
        // These are the view's own scroll bars; the editing control fills the view and scrolls its
        // text itself.
        ShowScrollBar(hwnd_, SB_BOTH, FALSE);
        return TRUE;
    }
    // The answer to this message goes through SetResult, because the TRUE returned from a dialog
    // procedure says no more than that it was handled.
    case WM_ERASEBKGND:
        SetResult(FALSE);  // the editing control covers the view
        return TRUE;
    case WM_NOTIFY: {
        // The full SCNotification size is asked for because fields beyond the plain NMHDR (margin,
        // position, linesAdded) are read below.
        auto *n = reinterpret_cast<const SCNotification *>(ui::TrustedNotifyHeader(hwnd_, lp, sizeof(SCNotification)));
        // Other controls send WM_NOTIFY with structures of their own, whose bytes would be misread
        // as margins and positions, so the sender is compared as well.
        if (!n || n->nmhdr.hwndFrom != editorWindow)
            return FALSE;
        if (n->nmhdr.code == SCN_MARGINCLICK)
            OnMarginClick(n->margin, n->position);
        else if (n->nmhdr.code == SCN_MODIFIED && (n->linesAdded != 0 || (n->modificationType & SC_MOD_CHANGEMARKER)))
            SyncBreakpointLines();
        else if (n->nmhdr.code == SCN_CHARADDED)
            ShowEditorHints(editorWindow);
        return FALSE;
    }
    }
    return FALSE;
}

// The background is white for each style set here. A size of 0 or a null font leaves what the
// style already has, which is how the token styles keep the font that SCI_STYLECLEARALL gave them.
void CScriptView1::SetEditorStyle(int style, COLORREF fore, int size, const char *font) {
    SendEditorMessage(SCI_STYLESETFORE, style, fore);
    SendEditorMessage(SCI_STYLESETBACK, style, 0xFFFFFF);
    if (size > 0)
        SendEditorMessage(SCI_STYLESETSIZE, style, size);
    if (font)
        SendEditorMessage(SCI_STYLESETFONT, style, reinterpret_cast<LPARAM>(font));
}

// Order matters in two places: the lexer comes before its properties and keywords, and the default
// style before the token colours.
void CScriptView1::SetupScriptEditor() {
    if (!editorWindow)
        return;
    auto send = [this](UINT m, WPARAM w = 0, LPARAM l = 0) { return SendEditorMessage(m, w, l); };
    // The lexer comes first: properties and keyword lists are ignored without one.
    send(SCI_SETILEXER, 0, reinterpret_cast<LPARAM>(CreateLexer("lua")));
    send(SCI_SETBUFFEREDDRAW, 1);
    // Folding is off in the lexer unless this is set. Without it no line would carry the fold
    // header flag, and OnMarginClick would have nothing to toggle in margin 2.
    send(SCI_SETPROPERTY, reinterpret_cast<WPARAM>("fold"), reinterpret_cast<LPARAM>("1"));
    // Compact folding counts the blank lines after a block as part of it, so they disappear with
    // the block.
    send(SCI_SETPROPERTY, reinterpret_cast<WPARAM>("fold.compact"), reinterpret_cast<LPARAM>("1"));
    send(SCI_SETPROPERTY, reinterpret_cast<WPARAM>("fold.comment"), reinterpret_cast<LPARAM>("1"));
    send(SCI_SETPROPERTY, reinterpret_cast<WPARAM>("fold.preprocessor"), reinterpret_cast<LPARAM>("1"));

    send(SCI_SETMARGINTYPEN, 2, SC_MARGIN_SYMBOL);
    // Restricts this margin to the fold markers, so breakpoints do not appear in it.
    send(SCI_SETMARGINMASKN, 2, SC_MASK_FOLDERS);
    send(SCI_SETMARGINWIDTHN, 2, 11);
    // A margin that is not sensitive sends no SCN_MARGINCLICK; folding depends on this line and
    // breakpoints on the next.
    send(SCI_SETMARGINSENSITIVEN, 2, 1);
    send(SCI_SETMARGINSENSITIVEN, 1, 1);

    send(SCI_MARKERDEFINE, SC_MARKNUM_FOLDER, SC_MARK_PIXMAP);
    send(SCI_MARKERDEFINE, SC_MARKNUM_FOLDEROPEN, SC_MARK_PIXMAP);
    // FOLDEREND and FOLDEROPENMID are the closed and open headers of nested blocks. They get the
    // same plus and minus as the outer ones, so nesting shows in the connecting lines alone.
    send(SCI_MARKERDEFINE, SC_MARKNUM_FOLDEREND, SC_MARK_PIXMAP);
    send(SCI_MARKERDEFINE, SC_MARKNUM_FOLDEROPENMID, SC_MARK_PIXMAP);
    send(SCI_MARKERDEFINE, SC_MARKNUM_FOLDERMIDTAIL, SC_MARK_TCORNERCURVE);
    send(SCI_MARKERDEFINE, SC_MARKNUM_FOLDERSUB, SC_MARK_VLINE);
    send(SCI_MARKERDEFINE, SC_MARKNUM_FOLDERTAIL, SC_MARK_LCORNERCURVE);
    send(SCI_MARKERDEFINEPIXMAP, SC_MARKNUM_FOLDER, reinterpret_cast<LPARAM>(kPlusImage));
    send(SCI_MARKERDEFINEPIXMAP, SC_MARKNUM_FOLDEROPEN, reinterpret_cast<LPARAM>(kMinusImage));
    send(SCI_MARKERDEFINEPIXMAP, SC_MARKNUM_FOLDEREND, reinterpret_cast<LPARAM>(kPlusImage));
    send(SCI_MARKERDEFINEPIXMAP, SC_MARKNUM_FOLDEROPENMID, reinterpret_cast<LPARAM>(kMinusImage));
    send(SCI_MARKERSETBACK, SC_MARKNUM_FOLDERSUB, 0xA0A0A0);
    send(SCI_MARKERSETBACK, SC_MARKNUM_FOLDERMIDTAIL, 0xA0A0A0);
    send(SCI_MARKERSETBACK, SC_MARKNUM_FOLDERTAIL, 0xA0A0A0);
    send(SCI_SETFOLDFLAGS, SC_FOLDFLAG_LINEAFTER_CONTRACTED);

    send(SCI_SETMARGINTYPEN, 1, SC_MARGIN_NUMBER);
    send(SCI_SETMARGINWIDTHN, 1, 40);
    // The mask has one bit per marker number: 3 lets markers 0 and 1 show beside the line numbers.
    // A marker with a higher number needs its bit added here to appear.
    send(SCI_SETMARGINMASKN, 1, 3);
    send(SCI_MARKERDEFINE, MARKER_LINE_BACKGROUND, SC_MARK_BACKGROUND);
    // Colours are COLORREF values, 0x00BBGGRR, so 0x0000FF is red.
    send(SCI_MARKERSETFORE, MARKER_LINE_BACKGROUND, 0x0000FF);
    send(SCI_MARKERSETBACK, MARKER_LINE_BACKGROUND, 0x0000FF);
    // An alpha of 64 out of 255 is about a quarter opaque, so the text stays readable through the
    // red.
    send(SCI_MARKERSETALPHA, MARKER_LINE_BACKGROUND, 64);
    send(SCI_MARKERDEFINE, MARKER_BREAKPOINT, SC_MARK_CIRCLE);
    send(SCI_MARKERSETFORE, MARKER_BREAKPOINT, 0x0000FF);
    send(SCI_MARKERSETBACK, MARKER_BREAKPOINT, 0x0000FF);

    // Must agree with ReplaceEditorText, which hands the control UTF-8 bytes.
    send(SCI_SETCODEPAGE, SC_CP_UTF8);
    for (int i = 0; i < 8; ++i)
        send(SCI_SETKEYWORDS, i, reinterpret_cast<LPARAM>(EditorKeywordLists[i]));

    SetEditorStyle(STYLE_DEFAULT, 0x000000, 10, "Arial");
    // Copies STYLE_DEFAULT to every other style, so it has to follow the default's set-up and
    // precede the individual colours, which it would otherwise wipe out.
    send(SCI_STYLECLEARALL);
    SetEditorStyle(SCE_LUA_DEFAULT, 0x000000, 10, "Arial");
    // Indexed by style number, so the order is that of the SCE_LUA_ constants, and the values are
    // 0x00BBGGRR. A word from keyword list 1 gets style 13 (WORD2) and so 0xAE7C5B: red 5B, green
    // 7C, blue AE.
    static const COLORREF colours[21] = {
        0,         // SCE_LUA_DEFAULT, set above
        0xAAAAAA,  // COMMENT
        0xAAAAAA,  // COMMENTLINE
        0xAAAAAA,  // COMMENTDOC
        0xB1912B,  // NUMBER
        0xFF0000,  // WORD
        0x0000C8,  // STRING
        0x0000C8,  // CHARACTER
        0xFF00FF,  // LITERALSTRING
        0x8080FF,  // PREPROCESSOR
        0xFF00FF,  // OPERATOR
        0x000000,  // IDENTIFIER
        0x000080,  // STRINGEOL
        0xAE7C5B,  // WORD2
        0x808000,  // WORD3
        0x0080FF,  // WORD4
        0x00C8FF,  // WORD5
        0xC800FF,  // WORD6
        0x6400C8,  // WORD7
        0xFF8000,  // WORD8
        0x80C8C8,  // LABEL
    };
    // Starts at 1 because style 0 is set above; 20 is the last index of the table, and both must
    // grow together.
    for (int style = 1; style <= 20; ++style)
        SetEditorStyle(style, colours[style]);

    send(SCI_SETCARETLINEVISIBLE, 1);
    send(SCI_SETCARETLINEBACK, 0xB0FFFF);
    send(SCI_SETTABWIDTH, 4);
    send(SCI_SETINDENTATIONGUIDES, SC_IV_LOOKBOTH);
    ClearEditorCommandKeys(editorWindow);
}

// Sees key presses before they are dispatched. True swallows the key; false lets it travel on to
// the control.
bool CScriptView1::PreTranslateMessage(MSG &msg) {
    if (msg.message != WM_KEYDOWN)
        return false;
    // Escape is the cancel key of a dialog, so it ends here instead of reaching the dialog
    // manager.
    if (msg.wParam == VK_ESCAPE)
        return true;
    // GetKeyState sets the high bit of its short result while the key is down, so a value of 0 or
    // more means that Ctrl is up.
    if (GetKeyState(VK_CONTROL) >= 0)
        return false;
    // May be null before the main dialog exists or after it is gone. The file shortcuts are
    // swallowed even then, so the control never sees them.
    CMainDlg *main = TheMainDialog();
    switch (msg.wParam) {
    case 'N':
        if (main)
            main->OnNew();
        return true;
    case 'O':
        if (main)
            main->OnOpen();
        return true;
    case 'S':
        if (main)
            main->OnSave();
        return true;
    case 'L':
        // Unlike the file shortcuts, the two folding keys return false and are passed on after
        // acting.
        SendEditorMessage(SCI_FOLDALL, SC_FOLDACTION_CONTRACT);
        return false;
    case 'M':
        SendEditorMessage(SCI_FOLDALL, SC_FOLDACTION_EXPAND);
        return false;
    }
    return false;
}

// Margin 2 folds and margin 1 toggles a breakpoint. Lines are zero-based here, as the control
// counts them; BreakpointMarkerLines turns them into script line numbers.
void CScriptView1::OnMarginClick(int margin, intptr_t position) {
    intptr_t line = SendEditorMessage(SCI_LINEFROMPOSITION, position);
    if (margin == 2) {
        // The control would fold the enclosing block for a line inside it; a click
        // beside a line that starts no fold changes nothing.
        if (SendEditorMessage(SCI_GETFOLDLEVEL, line) & SC_FOLDLEVELHEADERFLAG)
            SendEditorMessage(SCI_TOGGLEFOLD, line);
        return;
    }
    if (margin != 1)
        return;
    // SCI_MARKERGET returns a bit mask of the line's markers, hence the shift. Removal is tested
    // first, so a breakpoint can be taken off a line that has become blank since it was set.
    if (SendEditorMessage(SCI_MARKERGET, line) & (1 << MARKER_BREAKPOINT)) {
        SendEditorMessage(SCI_MARKERDELETE, line, MARKER_BREAKPOINT);
        SyncBreakpointLines();
        return;
    }
    // A line hidden inside a contracted fold gets no breakpoint.
    if (!SendEditorMessage(SCI_GETLINEVISIBLE, line))
        return;
    size_t length = static_cast<size_t>(SendEditorMessage(SCI_LINELENGTH, line));
    // SCI_GETLINE copies the raw characters, line end included, and adds no terminating NUL, so
    // the buffer is sized from SCI_LINELENGTH. A line of two spaces and CR LF has length 4 and
    // counts as blank.
    std::string text(length + 1, '\0');
    SendEditorMessage(SCI_GETLINE, line, reinterpret_cast<LPARAM>(&text[0]));
    text.resize(length);
    bool blank = true;
    // The bytes must be unsigned: isspace is undefined for negative values, which UTF-8 bytes from
    // 0x80 up would be as plain char.
    for (unsigned char c : text)
        if (!std::isspace(c))
            blank = false;
    if (blank)
        return;
    SendEditorMessage(SCI_MARKERADD, line, MARKER_BREAKPOINT);
    SyncBreakpointLines();
}

// Returns one-based line numbers in ascending order without duplicates.
std::vector<int> CScriptView1::BreakpointMarkerLines() const {
    std::vector<int> lines;
    for (intptr_t line = SendEditorMessage(SCI_MARKERNEXT, 0, 1 << MARKER_BREAKPOINT); line >= 0;
         line = SendEditorMessage(SCI_MARKERNEXT, line + 1, 1 << MARKER_BREAKPOINT))
        lines.push_back(static_cast<int>(line + 1));
    return lines;
}

void CScriptView1::SyncBreakpointLines() {
    // The lines are collected before the lock is taken: asking the control means sending window
    // messages, and another thread waiting for the lock should not have to wait for those.
    std::vector<int> lines = BreakpointMarkerLines();
    {
        ui::Guard guard(&BreakpointLinesLock);
        // A swap keeps the locked stretch short; the old list is freed when the function returns,
        // after the lock is released.
        BreakpointLines.swap(lines);
    }
    // Called once the guard's block has ended, so the lock taken here is no longer held.
    BreakpointLinesChanged();
}

void CScriptView1::ScriptEditorGotoLine(int line) { SendEditorMessage(SCI_GOTOLINE, line - 1); }

void CScriptView1::SetEditorText(const std::wstring &text) { ReplaceEditorText(text); }

void CScriptView1::ReplaceEditorText(const std::wstring &text) {
    // Clearing and appending are ordinary edits that can be undone, so the text counts as modified
    // until EmptyEditorUndoBuffer is called.
    SendEditorMessage(SCI_CLEARALL);
    // The text ends at its first NUL, as a C string would.
    std::string utf8 = ui::WideToUtf8(text.c_str());
    // The length is passed explicitly and counts UTF-8 bytes, not characters.
    SendEditorMessage(SCI_APPENDTEXT, utf8.size(), reinterpret_cast<LPARAM>(utf8.data()));
    if (editorWindow && IsWindowVisible(editorWindow))  // never into the hidden Control Panel
        SendEditorMessage(SCI_GRABFOCUS);
}

std::string CScriptView1::GetEditorTextA() const {
    if (!editorWindow)
        return {};
    // This length may exceed what GetWindowTextA then delivers, so it serves for the buffer size
    // alone.
    int n = GetWindowTextLengthA(editorWindow);
    std::string text(static_cast<size_t>(n) + 1, '\0');
    GetWindowTextA(editorWindow, &text[0], n + 1);
    // Cuts the buffer at its first NUL, which drops the terminator and whatever part of the buffer
    // was not filled.
    text.resize(std::char_traits<char>::length(text.c_str()));
    return text;
}

std::wstring CScriptView1::GetEditorText() const { return ui::AnsiToWide(GetEditorTextA()); }

// Nonzero when the text differs from the control's last save point.
int CScriptView1::IsEditorModified() const { return static_cast<int>(SendEditorMessage(SCI_GETMODIFY)); }

// Also makes the present text the save point, so IsEditorModified returns 0 afterwards and undo
// cannot go back to the text before it.
void CScriptView1::EmptyEditorUndoBuffer() { SendEditorMessage(SCI_EMPTYUNDOBUFFER); }
