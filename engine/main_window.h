// The main window as the engine sees it: its handle, the messages it receives, and the
// user flag it shows.
#pragma once
#include <windows.h>

// The window that receives WM_SCRIPT_OUTPUT and the other main-window messages: the
// main dialog in the program, a host window in tests. Null: messages go nowhere.
extern HWND MainWindow;

// User messages of the main dialog.
enum : UINT {
    WM_SCRIPT_OUTPUT = WM_USER + 100,  // wParam: ANSI text; lParam bits 8-15: OUTPUT_*
    WM_VIEW_REDRAW = WM_USER + 102,    // lParam: view index (posted)
    WM_SCRIPT_BREAK = WM_USER + 103,   // a breakpoint line was reached
    WM_USERFLAG_SET = WM_USER + 104,   // wParam: ANSI caption or 0; lParam: flag<<8 | enable
    WM_STATUS_TEXT = WM_USER + 105,    // lParam: ANSI text
    WM_STOP_QUERY = WM_USER + 106,
    WM_EDITOR_GOTO_LINE = WM_USER + 107,  // lParam bits 8-31: 1-based line
    WM_SCRIPT_EVENT = WM_USER + 108,      // lParam bits 8-15 code, 0-7 sub-code; wParam text or colour
};
enum : int { OUTPUT_APPEND = 1, OUTPUT_CLEAR = 2 };

// The user flag of the toolbar, which sys.RunFlag reads (WM_USERFLAG_SET asks the main
// window to change it). Written on the GUI thread only.
extern volatile LONG UserFlagState;
