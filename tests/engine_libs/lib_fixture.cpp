// The go-ahead window of the library tests.
#include "engine_libs/lib_fixture.h"

#include "tests/support/host/test_window.h"

GoWindow::GoWindow() {
    HINSTANCE instance = RegisterTestWindowClass(L"VtLibGo", Proc);
    window = CreateWindowW(L"VtLibGo", L"", 0, 0, 0, 1, 1, nullptr, nullptr, instance, nullptr);
    SetWindowLongPtrW(window, GWLP_USERDATA, (LONG_PTR)this);
}

LRESULT CALLBACK GoWindow::Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_APP + 6) {
        auto *self = (GoWindow *)GetWindowLongPtrW(h, GWLP_USERDATA);
        if (!self)
            return 0;
        ++self->polls;
        return self->value;
    }
    if (msg == WM_APP + 7) {
        if (auto *self = (GoWindow *)GetWindowLongPtrW(h, GWLP_USERDATA))
            self->stamp = GetTickCount();
        return 0;
    }
    if (msg == WM_APP + 5)  // a window that answers with a value computed from its arguments
        return (LRESULT)(wp * 2 + lp);
    return DefWindowProcW(h, msg, wp, lp);
}
