// Common-control helpers.
#include "ui/controls.h"

#include "ui/window.h"

namespace ui {

bool InitCommonControlsAll() {
    INITCOMMONCONTROLSEX icc{sizeof icc, 0xFF};
    return InitCommonControlsEx(&icc) != FALSE;
}

// The icon is loaded without LR_SHARED, so the caller owns it and must release it with
// DestroyIcon. Null means the load failed.
HICON LoadIconSized(UINT id, int cx, int cy) {
    return static_cast<HICON>(LoadImageW(Instance(), MAKEINTRESOURCEW(id), IMAGE_ICON, cx, cy, LR_DEFAULTCOLOR));
}

// Image i always belongs to iconIds[i]. With three ids whose second fails to load, the third icon
// still gets index 2. The caller owns the returned list; null means it could not be created.
HIMAGELIST CreateIconImageList(int cx, int cy, const UINT *iconIds, int count) {
    HIMAGELIST list = ImageList_Create(cx, cy, ILC_COLOR32 | ILC_MASK, 1, 1);
    if (!list)
        return nullptr;
    for (int i = 0; i < count; ++i) {
        HICON icon = LoadIconSized(iconIds[i], cx, cy);
        if (!icon) {
            // A blank image keeps the following indexes where callers expect them.
            HDC screen = GetDC(nullptr);
            // The bitmap is made from the screen's DC to get its colour depth; a fresh memory DC
            // would give a monochrome one.
            HBITMAP blank = CreateCompatibleBitmap(screen, cx, cy);
            ReleaseDC(nullptr, screen);
            // Black is the mask colour, so black pixels of the blank image are drawn transparent.
            ImageList_AddMasked(list, blank, RGB(0, 0, 0));
            DeleteObject(blank);
            continue;
        }
        ImageList_AddIcon(list, icon);
        // The image list keeps its own copy of the icon, so the loaded one is released here.
        DestroyIcon(icon);
    }
    return list;
}

// The style must include WS_CHILD, since only then is the menu argument read as a control id.
HWND CreateToolBar(HWND parent, UINT id, DWORD style, const ToolButton *buttons, int count) {
    HWND tb = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr, style, 0, 0, 0, 0, parent,
                              reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), Instance(), nullptr);
    if (!tb)
        return nullptr;
    // The toolbar has to learn the structure size before the first button is added.
    SendMessageW(tb, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    for (int i = 0; i < count; ++i) {
        TBBUTTON b{};
        b.idCommand = static_cast<int>(buttons[i].command);
        b.fsState = TBSTATE_ENABLED;
        if (buttons[i].command == 0) {
            b.fsStyle = BTNS_SEP;
        } else {
            b.iBitmap = buttons[i].image;
            b.fsStyle = BTNS_BUTTON;
            b.iString = reinterpret_cast<INT_PTR>(buttons[i].text);
        }
        SendMessageW(tb, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&b));
    }
    return tb;
}

bool IsToolButtonEnabled(HWND toolbar, UINT command) {
    return SendMessageW(toolbar, TB_ISBUTTONENABLED, command, 0) != 0;
}

void EnableToolButton(HWND toolbar, UINT command, bool enable) {
    SendMessageW(toolbar, TB_ENABLEBUTTON, command, MAKELPARAM(enable ? TRUE : FALSE, 0));
}

void SetToolButtonImage(HWND toolbar, UINT command, int image) {
    SendMessageW(toolbar, TB_CHANGEBITMAP, command, MAKELPARAM(image, 0));
}

RECT ToolButtonRect(HWND toolbar, UINT command) {
    RECT rc{};
    // If the toolbar has no such command, the rectangle stays all zero.
    SendMessageW(toolbar, TB_GETRECT, command, reinterpret_cast<LPARAM>(&rc));
    return rc;
}

// Paints the part of a rebar that no band covers in the face colour: the control
// leaves it unpainted when the rebar is taller than its bands.
static LRESULT CALLBACK ReBarFill(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    if (msg == WM_ERASEBKGND) {
        RECT rc;
        GetClientRect(h, &rc);
        FillRect(reinterpret_cast<HDC>(wp), &rc, GetSysColorBrush(COLOR_BTNFACE));
    }
    // The erase message is passed on as well, so the rebar's own handling still runs after the
    // fill.
    return DefSubclassProc(h, msg, wp, lp);
}

HWND CreateReBar(HWND parent, UINT id, DWORD style) {
    HWND rebar = CreateWindowExW(WS_EX_TOOLWINDOW, REBARCLASSNAMEW, nullptr, style, 0, 0, 0, 0, parent,
                                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), Instance(), nullptr);
    if (!rebar)
        return nullptr;
    REBARINFO info{sizeof info};
    SendMessageW(rebar, RB_SETBARINFO, 0, reinterpret_cast<LPARAM>(&info));
    SetWindowSubclass(rebar, ReBarFill, 1, 0);
    return rebar;
}

// A child that is not a toolbar must have its final size before this call, because the band's size
// is taken from its window rectangle.
bool AddReBarBand(HWND rebar, HWND child, UINT bandStyle) {
    RECT rc{};
    GetWindowRect(child, &rc);
    SIZE ideal{};
    // A toolbar knows the size of all its buttons; other children give their own size.
    if (!SendMessageW(child, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&ideal))) {
        ideal.cx = rc.right - rc.left;
        ideal.cy = rc.bottom - rc.top;
    }
    REBARBANDINFOW band{};
    band.cbSize = sizeof band;
    band.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_SIZE | RBBIM_IDEALSIZE;
    band.fStyle = bandStyle;
    band.hwndChild = child;
    // A minimum width of 0 lets the band be squeezed narrower than its child, while the minimum
    // height keeps the child's full height.
    band.cxMinChild = 0;
    band.cyMinChild = ideal.cy;
    band.cyChild = ideal.cy;
    band.cx = ideal.cx;
    band.cxIdeal = ideal.cx;
    // Index -1 appends the band after the existing ones.
    return SendMessageW(rebar, RB_INSERTBANDW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&band)) != 0;
}

int InsertTab(HWND tab, int index, const wchar_t *text, int image) {
    TCITEMW item{};
    // With image -1 the mask leaves out TCIF_IMAGE, so the control ignores iImage.
    item.mask = TCIF_TEXT | (image >= 0 ? TCIF_IMAGE : 0);
    item.pszText = const_cast<wchar_t *>(text);
    item.iImage = image;
    // The result is the new tab's index, or -1 on failure.
    return static_cast<int>(SendMessageW(tab, TCM_INSERTITEMW, index, reinterpret_cast<LPARAM>(&item)));
}

void SetTabImage(HWND tab, int index, int image) {
    TCITEMW item{};
    // Only the image is marked as valid, so the tab keeps its text.
    item.mask = TCIF_IMAGE;
    item.iImage = image;
    SendMessageW(tab, TCM_SETITEMW, index, reinterpret_cast<LPARAM>(&item));
}

}  // namespace ui
