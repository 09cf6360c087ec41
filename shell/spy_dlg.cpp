// The window picker.
#include "shell/spy_dlg.h"

#include <cwchar>

#include "shell/ids.h"
#include "shell/main_dlg.h"
#include "ui/text.h"

// Feeds a modeless dialog from a polling timer. Each tick takes the window under the cursor, reads
// its properties and the pixel there, and passes them through the Spy...Text formatters into the
// dialog's fields and title. Closing destroys the window, and the object then frees itself in
// PostNcDestroy. A file-wide pointer to the latest picker lets others ask whether that object
// still exists.
static const CSpyDlg *liveSpy = nullptr;

// Compares addresses only and never dereferences `spy`, so a pointer to an already deleted picker
// may be passed.
bool SpyDialogObjectAlive(const CSpyDlg *spy) { return spy && spy == liveSpy; }

CSpyDlg::CSpyDlg() : Dialog(IDD_SPY) { liveSpy = this; }

CSpyDlg::~CSpyDlg() {
    // A picker created later has overwritten the pointer; an older one going away must not clear
    // it.
    if (liveSpy == this)
        liveSpy = nullptr;
}

INT_PTR CSpyDlg::DialogProc(UINT msg, WPARAM wp, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        // The timer belongs to the window and goes with it, so no KillTimer is needed.
        SetTimer(hwnd_, 0, 200, nullptr);
        return TRUE;
    case WM_TIMER:
        OnTimer();
        return TRUE;
    case WM_COMMAND:
        // Enter and Esc (the hidden OK and Cancel buttons) and the close box.
        if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
            // PostNcDestroy deletes the object, so no member may be touched after this call.
            DestroyWindow(hwnd_);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

void CSpyDlg::PostNcDestroy() {
    // Must come before the delete, since `ownerDialog` is a member.
    if (ownerDialog)
        ownerDialog->SpyDialogOpen = false;
    delete this;
}

// A window's text or class name as the program reads ANSI texts: at most 254 bytes.
static std::wstring AnsiField(HWND window, int(WINAPI *read)(HWND, LPSTR, int)) {
    char text[256] = {};
    if (read(window, text, 255) <= 0)
        return {};
    return ui::AnsiToWide(text);
}

void CSpyDlg::OnTimer() {
    POINT at;
    // On either early return the fields keep the values of the previous tick.
    if (!GetCursorPos(&at))
        return;
    HWND window = WindowFromPoint(at);
    if (!window)
        return;
    SetDlgItemTextW(hwnd_, IDC_SPY_HWND, SpyHandleText(window).c_str());
    SetDlgItemTextW(hwnd_, IDC_SPY_CAPTION, AnsiField(window, GetWindowTextA).c_str());
    SetDlgItemTextW(hwnd_, IDC_SPY_CLASS, AnsiField(window, GetClassNameA).c_str());
    DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
    DWORD exStyle = static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE));
    SetDlgItemTextW(hwnd_, IDC_SPY_STYLE, SpyStyleText(style, exStyle).c_str());
    RECT rect{};
    if (!GetWindowRect(window, &rect))
        rect = RECT{};
    SetDlgItemTextW(hwnd_, IDC_SPY_RECT, SpyRectText(rect).c_str());
    HWND desktop = GetDesktopWindow();
    HDC dc = GetDC(desktop);
    COLORREF colour = dc ? GetPixel(dc, at.x, at.y) : CLR_INVALID;
    if (dc)
        ReleaseDC(desktop, dc);
    SetDlgItemTextW(hwnd_, IDC_SPY_COLOR, SpyColourText(colour).c_str());
    SetWindowTextW(hwnd_, SpyTitleText(at).c_str());
}

std::wstring SpyHandleText(HWND window) {
    // Window handles carry only 32 significant bits, even in 64-bit processes, so the cast loses
    // nothing.
    auto value = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(window));
    wchar_t text[32];
    swprintf(text, 32, L"%08X (%d)", static_cast<unsigned>(value), static_cast<int>(value));
    return text;
}

std::wstring SpyStyleText(DWORD style, DWORD exStyle) {
    wchar_t text[64];
    swprintf(text, 64, L"STYLE = %08X EXSTYLE = %08X ", static_cast<unsigned>(style), static_cast<unsigned>(exStyle));
    return text;
}

std::wstring SpyRectText(const RECT &r) {
    wchar_t text[96];
    swprintf(text, 96, L"(%d,%d)-(%d,%d)  %d x %d", static_cast<int>(r.left), static_cast<int>(r.top),
             static_cast<int>(r.right), static_cast<int>(r.bottom), static_cast<int>(r.right - r.left),
             static_cast<int>(r.bottom - r.top));
    return text;
}

std::wstring SpyColourText(COLORREF colour) {
    // A COLORREF holds red in its lowest byte: 0x00FF8000 gives r=0, g=128, b=255, shown as
    // #0080FF.
    unsigned r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    wchar_t text[64];
    swprintf(text, 64, L"HEX: #%02X%02X%02X  RGB: R=%03u,G=%03u,B=%03u", r, g, b, r, g, b);
    return text;
}

std::wstring SpyTitleText(POINT cursor) {
    wchar_t text[64];
    swprintf(text, 64, L"Spy++ (X = %d, Y = %d)", static_cast<int>(cursor.x), static_cast<int>(cursor.y));
    return text;
}
