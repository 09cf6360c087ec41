// The application views: overlay drawing, the slot rectangle and the settings.
#include "shell/app_views.h"

#include "engine/app_slots.h"
#include "shell/ids.h"
#include "shell/setting_dlg.h"
#include "ui/sync.h"
#include "ui/text.h"

CAppView *NewAppView(int slot) {
    static const UINT templates[4] = {IDD_VIEW1, IDD_VIEW2, IDD_VIEW34, IDD_VIEW34};
    return new CAppView(slot, templates[slot]);
}

SIZE OverlayFontSize(const std::wstring &text, int clientWidth, int clientHeight) {
    long long length = static_cast<long long>(ui::WideToAnsi(text).size());
    return SIZE{static_cast<LONG>(clientWidth / (length + 2)), clientHeight};
}

INT_PTR CAppView::DialogProc(UINT msg, WPARAM, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        return FALSE;
    case WM_CTLCOLORDLG:
        // The erasing paints the frames' white, not the dialog colour: a view looks the
        // same whether its frame or the view itself painted it last.
        return reinterpret_cast<INT_PTR>(GetStockObject(WHITE_BRUSH));
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd_, &ps);
        OnDraw(dc);
        EndPaint(hwnd_, &ps);
        return TRUE;
    }
    case WM_SIZE:
        StoreViewRect();
        InvalidateRect(hwnd_, nullptr, TRUE);  // the overlay follows the new size
        ShowScrollBar(hwnd_, SB_BOTH, FALSE);
        return FALSE;
    case WM_MOVE:
        StoreViewRect();
        return FALSE;
    case WM_LBUTTONDBLCLK:
        EditSlotSettings();
        return FALSE;
    }
    return FALSE;
}

void CAppView::OnDraw(HDC dc) {
    std::wstring text;
    {
        ui::Guard guard(&AppSlotsLock);
        text = AppSlots[slot_].overlayText;
    }
    if (text.empty())
        return;
    RECT client;
    GetClientRect(hwnd_, &client);
    SIZE cell = OverlayFontSize(text, client.right - client.left, client.bottom - client.top);
    // Any character set: where no face of that name exists, the mapper then takes one
    // that has the text's characters instead of a Latin face that draws boxes.
    HFONT font = CreateFontW(cell.cy, cell.cx, 0, 0, 0, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, L"宋体");
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetTextColor(dc, AppSlots[slot_].overlayColor);
    int oldMode = SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &client, DT_CENTER | DT_VCENTER);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
    DeleteObject(font);
}

// The view's window rectangle on the screen, a little inside its edges: the
// rectangle that window.FitView lays a window onto.
void CAppView::StoreViewRect() {
    RECT r;
    if (!GetWindowRect(hwnd_, &r))
        return;
    AppSlots[slot_].viewRect = RECT{r.left + 1, r.top + 3, r.right - 1, r.bottom - 1};
}

void CAppView::EditSlotSettings() {
    // The view may go while the dialog runs its loop: nothing of it is used afterwards.
    const int slot = slot_;
    CSettingDlg settings;
    {
        ui::Guard guard(&AppSlotsLock);
        settings.exePath = AppSlots[slot].exePath;
        settings.configPath = AppSlots[slot].configPath;
    }
    settings.enabled = AppSlots[slot].enabled;
    if (settings.DoModal(GetAncestor(hwnd_, GA_ROOT)) != IDOK)
        return;
    {
        ui::Guard guard(&AppSlotsLock);
        AppSlots[slot].exePath.swap(settings.exePath);
        AppSlots[slot].configPath.swap(settings.configPath);
    }
    AppSlots[slot].enabled = settings.enabled;
}
