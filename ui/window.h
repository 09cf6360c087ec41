// Window and dialog bases. Each class answers its messages in one switch of its own
// (HandleMessage for windows of our classes, DialogProc for dialogs); the Win32 calls
// stay in plain view. A window object is found from its handle through a window
// property, which is what the pre-translate walk of the message loop uses.
#pragma once
#include <windows.h>

namespace ui {

HINSTANCE Instance();  // the module whose resources we load (the executable)

class Window {
public:
    Window() = default;
    Window(const Window &) = delete;
    Window &operator=(const Window &) = delete;
    virtual ~Window();

    HWND hwnd() const { return hwnd_; }
    bool IsWindow() const { return hwnd_ && ::IsWindow(hwnd_); }
    // A queued message on its way to this window or to one of its descendants; true
    // consumes it (the message loop walks from the target up the parent chain).
    virtual bool PreTranslateMessage(MSG &) { return false; }
    // The object behind a window handle, or null for windows that are not ours.
    static Window *FromHandle(HWND h);

protected:
    void Attach(HWND h);
    void Detach();
    // Called after the window's last message (WM_NCDESTROY); objects that own
    // themselves delete themselves here.
    virtual void PostNcDestroy() {}
    HWND hwnd_ = nullptr;
};

// A window of a class we register; its window procedure calls HandleMessage.
class CustomWindow : public Window {
public:
    // Registers a class whose procedure dispatches to the object (once per name).
    static bool RegisterWindowClass(const wchar_t *name, UINT style, HBRUSH background, HCURSOR cursor = nullptr,
                                    HICON icon = nullptr);
    HWND Create(const wchar_t *className, const wchar_t *title, DWORD style, DWORD exStyle, const RECT &rc, HWND parent,
                UINT id);

protected:
    virtual LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp);
    LRESULT Default(UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcW(hwnd_, msg, wp, lp); }

private:
    static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
};

// A dialog from a template resource, run modally (by our own message loop, so the
// pre-translate walk works inside it) or created modeless.
class Dialog : public Window {
public:
    explicit Dialog(UINT templateId) : templateId_(templateId) {}

    // Disables the owner, shows the dialog centred on the owner (unless it placed itself
    // while it initialised) and runs the message loop until EndDialog; returns its
    // result (-1 when the window could not be created).
    INT_PTR DoModal(HWND owner);
    // Creates the dialog window without a loop of its own.
    HWND CreateModeless(HWND parent);
    // Ends the dialog: a modal one leaves its loop, a modeless one is destroyed.
    void EndDialog(INT_PTR result);
    bool ended() const { return ended_; }
    INT_PTR result() const { return result_; }

    // The dialog's standard keyboard translation (IsDialogMessage). A key on its way to
    // a window that the dialog manager cannot reach goes to FocusHome instead.
    bool PreTranslateMessage(MSG &msg) override;
    // The window that takes the keyboard focus when the focus is found out of the dialog
    // manager's reach (ReachableInDialog): by default the first tab stop.
    virtual HWND FocusHome() const;
    // Moves the keyboard focus from a window out of reach to FocusHome.
    void KeepFocusReachable();

protected:
    // The dialog procedure: TRUE when handled. Messages whose answer is a result
    // (WM_NOTIFY and the like) set it with SetResult.
    virtual INT_PTR DialogProc(UINT msg, WPARAM wp, LPARAM lp);
    void SetResult(LRESULT r) { SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, r); }
    UINT templateId_;

private:
    static INT_PTR CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
    bool modal_ = false;
    bool ended_ = false;
    INT_PTR result_ = 0;
};

// A child dialog that fills a pane: a form view. It owns itself and is deleted with
// its window.
class FormView : public Dialog {
public:
    explicit FormView(UINT templateId) : Dialog(templateId) {}
    HWND Create(HWND parent, UINT id);
    // Form views leave keyboard navigation to the dialog that holds them.
    bool PreTranslateMessage(MSG &) override { return false; }

protected:
    void PostNcDestroy() override { delete this; }
};

// A child frame window that keeps its pane (the child with id AFX_IDW_PANE_FIRST)
// over its whole client area. It owns itself and is deleted with its window.
class FrameWindow : public CustomWindow {
public:
    enum : UINT { PaneFirst = 0xE900 };

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
    void PostNcDestroy() override { delete this; }
};

// True when `h` is the dialog, or a window inside it whose every window up to the dialog
// is shown and enabled. Only such a window may have the focus: the dialog manager walks
// the shown windows from the focus to find a mnemonic and never comes back to a window
// it cannot reach (under Wine it then loops for ever). The window itself may look hidden
// (a control whose drawing is held).
bool ReachableInDialog(HWND dialog, HWND h);

// Places a top-level window centred on its owner (on the work area of the owner's
// monitor when it has none, or its owner is hidden or minimised), kept inside that
// work area: where dialogs open.
void CentreOnOwner(HWND window);

// ---- The message loop ----------------------------------------------------------------
// Walks from the message's window up its parents (stopping at the top-level window)
// and offers the message to each object's PreTranslateMessage; true: consumed.
bool PreTranslate(MSG &msg);
// Gets one message (waiting), pre-translates and dispatches it; false on WM_QUIT
// (which is posted again, so enclosing loops end as well).
bool PumpMessage();
// Handles every message already queued; false when WM_QUIT was seen.
bool PumpPending();
// Runs the loop until WM_QUIT; returns its exit code.
int RunMessageLoop();

}  // namespace ui
