// The main window's system-wide keys and their passing between our main windows.
#include "shell/hot_keys.h"

#include "shell/ids.h"

namespace {

// The window property that marks a main window of ours for another of our programs.
const wchar_t kMainWindowMark[] = L"Vantorel.MainWindow";

// The main window (or other top-level window) that the window in front belongs to.
HWND FrontWindow() {
    HWND front = GetForegroundWindow();
    return front ? GetAncestor(front, GA_ROOTOWNER) : nullptr;
}

bool IsKey(UINT key) { return key == 'E' || key == 'R'; }

}  // namespace

std::string HotKeys::Register(HWND window) {
    window_ = window;
    SetPropW(window, kMainWindowMark, reinterpret_cast<HANDLE>(1));
    // Each key has an id of its own: registering a second key under the same window and
    // id replaces the first on some systems.
    holdsE_ = RegisterHotKey(window, ID_HOTKEY_MAIN, MOD_CONTROL, 'E') != FALSE;
    holdsR_ = RegisterHotKey(window, ID_HOTKEY_RUN, MOD_CONTROL, 'R') != FALSE;
    if (holdsE_ && holdsR_)
        return "";
    if (!holdsE_ && !holdsR_)
        return "\r\nHot keys Ctrl+E, Ctrl+R are held by another program: they act here only while this window "
               "is in front.";
    return std::string("\r\nHot key ") + (holdsE_ ? "Ctrl+R" : "Ctrl+E") +
           " is held by another program: it acts here only while this window is in front.";
}

void HotKeys::Release() {
    if (window_)
        RemovePropW(window_, kMainWindowMark);
    window_ = nullptr;
}

UINT HotKeys::PassedOnMessage() {
    static const UINT message = RegisterWindowMessageW(L"Vantorel.HotKeyPassedOn");
    return message;
}

bool HotKeys::InFront() const { return window_ && FrontWindow() == window_; }

UINT HotKeys::OnHotKey(WPARAM id, LPARAM lp) const {
    UINT key = HIWORD(lp);
    if ((id != ID_HOTKEY_MAIN && id != ID_HOTKEY_RUN) || LOWORD(lp) != MOD_CONTROL || !IsKey(key))
        return 0;
    HWND front = FrontWindow();
    if (front && front != window_ && GetPropW(front, kMainWindowMark)) {
        PostMessageW(front, PassedOnMessage(), key, 0);
        return 0;
    }
    return key;
}

UINT HotKeys::OnPassedOn(WPARAM key) const {
    // A window that holds the key gets it from the system; and a key acts only on the
    // window the user has in front.
    if (!IsKey(static_cast<UINT>(key)) || Holds(static_cast<UINT>(key)) || !InFront())
        return 0;
    return static_cast<UINT>(key);
}

UINT HotKeys::OnKeyDown(const MSG &msg) const {
    UINT key = static_cast<UINT>(msg.wParam);
    if (msg.message != WM_KEYDOWN || !IsKey(key) || Holds(key) || !window_)
        return 0;
    if (msg.hwnd != window_ && !IsChild(window_, msg.hwnd))
        return 0;
    // Exactly Ctrl, as the registration asks.
    for (int other : {VK_SHIFT, VK_MENU, VK_LWIN, VK_RWIN})
        if (GetKeyState(other) < 0)
            return 0;
    return GetKeyState(VK_CONTROL) < 0 ? key : 0;
}
