// The pump of long callbacks: painting, Stop and closing, nothing else of the user's.
//
// Messages that other threads and programs send are answered by the peeks themselves.
// Of the user's input only what ends the callback is handled: a click on Stop, and the
// ways to close the program. Other clicks on the toolbar and on the main window's frame
// come to nothing, and so do system keys other than Alt+F4 on their way to the main
// window; all other input waits in the queue until the callback is over.
#include "shell/long_call_pump.h"

#include <windows.h>

#include "shell/ids.h"
#include "shell/main_dlg.h"
#include "ui/controls.h"

namespace {

void PassStopClicks(HWND toolbar) {
    RECT stop = ui::ToolButtonRect(toolbar, ID_TB_STOP);
    MSG m;
    while (PeekMessageW(&m, toolbar, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
        POINT at{static_cast<short>(LOWORD(m.lParam)), static_cast<short>(HIWORD(m.lParam))};
        if (PtInRect(&stop, at))
            DispatchMessageW(&m);
        else if (m.message == WM_LBUTTONUP && GetCapture() == toolbar)
            ReleaseCapture();  // a press elsewhere on the toolbar comes to nothing
    }
}

bool InDialog(HWND dialog, HWND h) { return h == dialog || IsChild(dialog, h); }

// The close button and the menu bar (its File/Exit) run their own loops from the press
// on; the rest of the frame's mouse input is dropped.
void PassFramePresses(HWND dialog) {
    MSG m;
    while (PeekMessageW(&m, dialog, WM_NCMOUSEMOVE, WM_NCMBUTTONDBLCLK, PM_REMOVE))
        if (m.message == WM_NCLBUTTONDOWN && (m.wParam == HTCLOSE || m.wParam == HTMENU))
            DispatchMessageW(&m);
}

// Alt+F4 becomes the window's close command; the Alt key's own strokes before it, and
// other system keys, are dropped so that it can be seen behind them.
void PassAltF4(HWND dialog) {
    MSG m;
    while (PeekMessageW(&m, nullptr, WM_SYSKEYDOWN, WM_SYSKEYDOWN, PM_NOREMOVE) && InDialog(dialog, m.hwnd)) {
        PeekMessageW(&m, m.hwnd, WM_SYSKEYDOWN, WM_SYSKEYDOWN, PM_REMOVE);
        if (m.wParam == VK_F4)
            DispatchMessageW(&m);
    }
}

// The close commands that the frame's loops, Alt+F4 and the File menu post; other posted
// commands wait behind them.
void PassCloseCommands(HWND dialog) {
    MSG m;
    while (PeekMessageW(&m, dialog, WM_SYSCOMMAND, WM_SYSCOMMAND, PM_NOREMOVE) && (m.wParam & 0xFFF0) == SC_CLOSE) {
        PeekMessageW(&m, dialog, WM_SYSCOMMAND, WM_SYSCOMMAND, PM_REMOVE);
        DispatchMessageW(&m);
    }
    while (PeekMessageW(&m, dialog, WM_COMMAND, WM_COMMAND, PM_NOREMOVE) && m.wParam == ID_FILE_EXIT && !m.lParam) {
        PeekMessageW(&m, dialog, WM_COMMAND, WM_COMMAND, PM_REMOVE);
        DispatchMessageW(&m);
    }
}

}  // namespace

void PumpDuringLongCall() {
    MSG m;
    while (PeekMessageW(&m, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE))
        DispatchMessageW(&m);
    CMainDlg *dlg = TheMainDialog();
    if (!dlg || !dlg->IsWindow())
        return;
    if (dlg->toolBar)
        PassStopClicks(dlg->toolBar);
    PassFramePresses(dlg->hwnd());
    PassAltF4(dlg->hwnd());
    PassCloseCommands(dlg->hwnd());
}
