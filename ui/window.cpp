// Window, dialog, form view and frame bases, and the message loop.
#include "ui/window.h"

#include <algorithm>

namespace ui {

// Binds C++ objects to window handles through a window property and routes messages to them.
// Custom windows attach at WM_NCCREATE and dialogs at WM_INITDIALOG; after that the static
// procedures look the object up and call its virtual handler, until WM_NCDESTROY detaches it and
// PostNcDestroy may delete it. The message loops, including the one in DoModal, pass queued
// messages through Deliver, which lets the objects consume a message before it is translated and
// dispatched.
static const wchar_t kObjectProp[] = L"VtUiWindow";

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

// Detaching comes first so that messages sent during destruction no longer find this
// half-destroyed object. PostNcDestroy is not reached on this path either, so a self-owning object
// is not deleted twice.
Window::~Window() {
    if (hwnd_ && ::IsWindow(hwnd_)) {
        HWND h = hwnd_;
        Detach();
        DestroyWindow(h);
    }
}

Window *Window::FromHandle(HWND h) { return h ? static_cast<Window *>(GetPropW(h, kObjectProp)) : nullptr; }

void Window::Attach(HWND h) {
    hwnd_ = h;
    SetPropW(h, kObjectProp, this);
}

void Window::Detach() {
    if (hwnd_)
        RemovePropW(hwnd_, kObjectProp);
    hwnd_ = nullptr;
}

// ---- CustomWindow -----------------------------------------------------------------------

bool CustomWindow::RegisterWindowClass(const wchar_t *name, UINT style, HBRUSH background, HCURSOR cursor, HICON icon) {
    WNDCLASSEXW wc{};
    // A name already registered keeps its first style, brush, cursor and icon; the arguments of
    // later calls are ignored.
    if (GetClassInfoExW(Instance(), name, &wc))
        return true;
    wc.cbSize = sizeof wc;
    wc.style = style;
    wc.lpfnWndProc = Proc;
    wc.hInstance = Instance();
    wc.hCursor = cursor ? cursor : LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = icon;
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    return RegisterClassExW(&wc) != 0;
}

HWND CustomWindow::Create(const wchar_t *className, const wchar_t *title, DWORD style, DWORD exStyle, const RECT &rc,
                          HWND parent, UINT id) {
    return CreateWindowExW(exStyle, className, title, style, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                           parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), Instance(), this);
}

LRESULT CustomWindow::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) { return Default(msg, wp, lp); }

LRESULT CALLBACK CustomWindow::Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    // The object travels in the creation parameter. It must be attached before HandleMessage runs,
    // since Default needs hwnd_. Messages that arrive earlier find no object and go to
    // DefWindowProcW.
    if (msg == WM_NCCREATE) {
        auto *self = static_cast<CustomWindow *>(reinterpret_cast<CREATESTRUCTW *>(lp)->lpCreateParams);
        if (self)
            self->Attach(h);
    }
    auto *self = static_cast<CustomWindow *>(FromHandle(h));
    if (!self)
        return DefWindowProcW(h, msg, wp, lp);
    LRESULT r = self->HandleMessage(msg, wp, lp);
    // The handler has run while hwnd_ was still valid. PostNcDestroy may delete the object, so
    // nothing after it may touch self; the result is kept in a local.
    if (msg == WM_NCDESTROY) {
        self->Detach();
        self->PostNcDestroy();
    }
    return r;
}

// ---- Dialog -------------------------------------------------------------------------------

HWND Dialog::CreateModeless(HWND parent) {
    ended_ = false;
    return CreateDialogParamW(Instance(), MAKEINTRESOURCEW(templateId_), parent, Proc, reinterpret_cast<LPARAM>(this));
}

INT_PTR Dialog::DoModal(HWND owner) {
    bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    // Set before creation because Proc reads it to decide on centring, and an EndDialog during
    // WM_INITDIALOG must only set ended_ instead of destroying the window. In that case the dialog
    // is never shown and the loop is skipped.
    modal_ = true;
    if (!CreateModeless(owner)) {
        modal_ = false;
        return -1;
    }
    if (ownerWasEnabled)
        EnableWindow(owner, FALSE);
    if (!ended_)
        ShowWindow(hwnd_, SW_SHOW);
    while (!ended_ && IsWindow()) {
        if (!PumpMessage())
            break;
    }
    // The owner is enabled before the dialog goes away; otherwise the system would find it
    // disabled and could activate another program's window. An owner that was already disabled
    // stays so, which keeps nested modal dialogs in order.
    if (ownerWasEnabled) {
        EnableWindow(owner, TRUE);
        SetActiveWindow(owner);
    }
    if (IsWindow())
        DestroyWindow(hwnd_);
    modal_ = false;
    return result_;
}

void Dialog::EndDialog(INT_PTR result) {
    result_ = result;
    ended_ = true;
    if (!modal_ && IsWindow())
        DestroyWindow(hwnd_);
}

bool Dialog::PreTranslateMessage(MSG &msg) {
    if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST)
        return false;
    // Whatever path left the focus out of reach, no key may take the dialog manager
    // there: the key goes where the focus belongs, or nowhere.
    if (msg.hwnd != hwnd_ && IsChild(hwnd_, msg.hwnd) && !ReachableInDialog(hwnd_, msg.hwnd)) {
        HWND home = FocusHome();
        // Returning true drops the key, because there is no reachable window to receive it.
        if (!home || home == hwnd_ || !ReachableInDialog(hwnd_, home))
            return true;
        SetFocus(home);
        msg.hwnd = home;
    }
    return IsDialogMessageW(hwnd_, &msg) != FALSE;
}

HWND Dialog::FocusHome() const { return GetNextDlgTabItem(hwnd_, nullptr, FALSE); }

void Dialog::KeepFocusReachable() {
    HWND focus = GetFocus();
    if (!focus || focus == hwnd_ || !IsChild(hwnd_, focus) || ReachableInDialog(hwnd_, focus))
        return;
    HWND home = FocusHome();
    if (home && home != hwnd_ && ReachableInDialog(hwnd_, home))
        SetFocus(home);
}

bool ReachableInDialog(HWND dialog, HWND h) {
    // The shown and enabled test skips h itself and covers its ancestors: a hidden edit on a
    // visible page passes, a visible edit on a hidden page fails. The WS_CHILD test is needed
    // because GetParent of a popup returns its owner, which would lead the walk out of the
    // window's own tree.
    for (HWND w = h; w && w != dialog; w = GetParent(w)) {
        LONG style = GetWindowLongW(w, GWL_STYLE);
        if (!(style & WS_CHILD))
            return false;
        if (w != h && (!(style & WS_VISIBLE) || (style & WS_DISABLED)))
            return false;
    }
    return h && (h == dialog || IsChild(dialog, h));
}

INT_PTR Dialog::DialogProc(UINT msg, WPARAM wp, LPARAM) {
    // TRUE lets the system give the focus to the first suitable control.
    if (msg == WM_INITDIALOG)
        return TRUE;
    if (msg == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
        EndDialog(LOWORD(wp));
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK Dialog::Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        auto *self = reinterpret_cast<Dialog *>(lp);
        self->Attach(h);
        // The position is taken before and after the handler; only an unchanged rectangle means
        // the dialog did not place itself.
        RECT placed{};
        GetWindowRect(h, &placed);
        INT_PTR r = self->DialogProc(msg, wp, lp);
        RECT now{};
        // A modal dialog that did not place itself opens over the middle of its owner.
        if (self->modal_ && ::IsWindow(h) && GetWindowRect(h, &now) && EqualRect(&placed, &now))
            CentreOnOwner(h);
        return r;
    }
    auto *self = static_cast<Dialog *>(FromHandle(h));
    if (!self)
        return FALSE;
    INT_PTR r = self->DialogProc(msg, wp, lp);
    if (msg == WM_NCDESTROY) {
        self->Detach();
        self->PostNcDestroy();
    }
    return r;
}

void CentreOnOwner(HWND window) {
    if (GetWindowLongW(window, GWL_STYLE) & WS_CHILD)
        return;
    HWND owner = GetWindow(window, GW_OWNER);
    // A minimised window's rectangle lies off screen, so centring on it would be meaningless.
    if (owner && (!IsWindowVisible(owner) || IsIconic(owner)))
        owner = nullptr;
    MONITORINFO monitor{sizeof monitor};
    HMONITOR which = owner ? MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST)
                           : MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY);
    if (!GetMonitorInfoW(which, &monitor))
        return;
    const RECT &area = monitor.rcWork;
    RECT around = area, rc;
    if (owner)
        GetWindowRect(owner, &around);
    GetWindowRect(window, &rc);
    const int width = rc.right - rc.left, height = rc.bottom - rc.top;
    // An owner from 100 to 900 and a dialog 300 wide give 100 + (800 - 300) / 2 = 350.
    int x = around.left + ((around.right - around.left) - width) / 2;
    int y = around.top + ((around.bottom - around.top) - height) / 2;
    // Inside the work area; a dialog larger than it keeps its top-left corner in view.
    x = std::max<int>(area.left, std::min<int>(x, area.right - width));
    // The max comes last so that the top edge wins: a height of 900 in an area of 0 to 800 is
    // first moved to -100, then back to 0.
    y = std::max<int>(area.top, std::min<int>(y, area.bottom - height));
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- FormView and FrameWindow ------------------------------------------------------------

HWND FormView::Create(HWND parent, UINT id) {
    HWND h = CreateModeless(parent);
    if (!h)
        return nullptr;
    // Dialog creation takes no id, so it is set afterwards; GetDlgItem finds the pane by it.
    SetWindowLongPtrW(h, GWLP_ID, id);
    ShowWindow(h, SW_SHOW);
    return h;
}

LRESULT FrameWindow::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    // A minimised frame leaves the pane at its last size instead of shrinking it to nothing.
    if (msg == WM_SIZE && wp != SIZE_MINIMIZED) {
        if (HWND pane = GetDlgItem(hwnd_, PaneFirst))
            MoveWindow(pane, 0, 0, LOWORD(lp), HIWORD(lp), TRUE);
        return 0;
    }
    return Default(msg, wp, lp);
}

// ---- The message loop -----------------------------------------------------------------------

bool PreTranslate(MSG &msg) {
    // The innermost object is asked first and the first to return true wins. A form view declines,
    // so the dialog around it gets the key. Stopping at the first non-child window matters because
    // GetParent would go on to the owner of a dialog.
    for (HWND h = msg.hwnd; h; h = GetParent(h)) {
        if (Window *w = Window::FromHandle(h))
            if (w->PreTranslateMessage(msg))
                return true;
        if (!(GetWindowLongW(h, GWL_STYLE) & WS_CHILD))
            break;
    }
    return false;
}

static void Deliver(MSG &m) {
    if (!PreTranslate(m)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

bool PumpMessage() {
    MSG m;
    BOOL r = GetMessageW(&m, nullptr, 0, 0);
    // Zero is WM_QUIT and is posted again; -1 is an error, which ends the caller's loop without a
    // quit.
    if (r <= 0) {
        if (r == 0)
            PostQuitMessage(static_cast<int>(m.wParam));
        return false;
    }
    Deliver(m);
    return true;
}

bool PumpPending() {
    MSG m;
    // Messages that handlers post meanwhile are taken as well, so this returns only once the queue
    // is found empty or WM_QUIT appears.
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(m.wParam));
            return false;
        }
        Deliver(m);
    }
    return true;
}

int RunMessageLoop() {
    MSG m;
    // WM_QUIT is consumed here and not posted again, so this loop belongs at the outermost level.
    while (GetMessageW(&m, nullptr, 0, 0) > 0)
        Deliver(m);
    return static_cast<int>(m.wParam);
}

}  // namespace ui
