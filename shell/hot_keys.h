// The main window's system-wide keys, Ctrl+E (switch pages) and Ctrl+R (run). One
// program at a time holds a key's registration, and the system hands the key to that
// program whatever is in front. So that two of our programs side by side each answer
// their own keys, the holder acts only while no other main window of ours is in front;
// when one is, it passes the key on to it. A window that could not register a key acts
// on it while it is in front itself: on the key passed on by the holder, or on the key
// stroke itself when no program holds the key.
//
// A key passed on is acted on only by the window in front, so no program can use the
// passing to start a run in a window that the user is not looking at.
#pragma once
#include <windows.h>

#include <string>

class HotKeys {
public:
    // Registers the keys on `window` (under the ids of shell/ids.h) and marks it as one of
    // our main windows. Returns the console line that says which keys it could not
    // register, or nothing when it holds both.
    std::string Register(HWND window);
    // Called as the window goes: it is no longer one of our main windows.
    void Release();
    // WM_HOTKEY: the key ('E' or 'R') that the window is to act on now; 0 for none (not
    // exactly Ctrl with one of the keys, or passed on to the main window in front).
    UINT OnHotKey(WPARAM id, LPARAM lp) const;
    // The message that carries a key passed on (registered for the session).
    static UINT PassedOnMessage();
    // A key passed on (wParam of PassedOnMessage): the key to act on, or 0.
    UINT OnPassedOn(WPARAM key) const;
    // A key stroke on its way to the window or one of its children: the key to act on
    // when it is Ctrl+E or Ctrl+R and the window does not hold that key, else 0.
    UINT OnKeyDown(const MSG &msg) const;

private:
    bool Holds(UINT key) const { return key == 'E' ? holdsE_ : key == 'R' && holdsR_; }
    bool InFront() const;

    HWND window_ = nullptr;
    bool holdsE_ = false;
    bool holdsR_ = false;
};
