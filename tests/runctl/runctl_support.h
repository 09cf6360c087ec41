// Shared helpers of the run-control tests: the main dialog's run state read from its
// toolbar, globals of the running script read under the locks, the script thread's
// handle, sys.Hold(i) / ReleaseHold(i), a library call that keeps a script thread
// inside native code until the test lets it go (HeldHold: keeping the state lock), and
// sys.Mark(i), which notes the tick at which a script got somewhere.
#pragma once
#include <windows.h>

#include <string>

#include "gui_harness.h"

namespace runctl {

// "Idle", "Running" or "Paused" from the four run buttons; "?" for any other pattern.
std::string RunState(CMainDlg &dlg);
// A global of the current state as a number (-1 without a state or a number), read on
// the GUI thread under ScriptLock and the state lock, as the dispatch reads the state.
double ScriptGlobal(const char *name);
// A handle of the current script thread that stays valid after Stop closes the dialog's.
HANDLE DuplicateScriptThread(CMainDlg &dlg);
// Installs sys.Hold(i), sys.HeldHold(i) and sys.Mark(i) (once per process) and resets
// the hold events and the marks. HeldHold waits keeping the state lock, as one long pure
// library call does.
void InstallHold();
void ReleaseHold(int i);
// The tick of the latest sys.Mark(i) of a script, i from 0 to 15 (0: none since
// InstallHold or ClearMarks).
DWORD MarkedAt(int i);
void ClearMarks();
// Types the script into the editor and clicks Run.
void StartScript(vt_test::GuiHarness &gui, const std::wstring &script);
bool ConsoleHas(vt_test::GuiHarness &gui, const std::string &text, DWORD timeoutMs = 10000);
// Waits (pumping) until the thread has ended.
bool ThreadEnds(vt_test::GuiHarness &gui, HANDLE thread, DWORD timeoutMs = 10000);
int ThreadsOfThisProcess();
// The thread count once it has held still for a while: a thread that ends by itself just
// after a run (a stopped run's breaker, a worker of the system) is not taken as one that
// stays. Take the count a test compares with this way.
int SettledThreadCount(vt_test::GuiHarness &gui);

// From another thread, for as long as it lives: sends WM_NULL to the window every 50 ms
// with SendMessageTimeout and counts the sends that were not answered within limitMs.
class AnswerWatch {
public:
    AnswerWatch(HWND window, DWORD limitMs = 500);
    ~AnswerWatch();
    LONG sends() const { return sends_; }
    LONG unanswered() const { return unanswered_; }

private:
    static DWORD WINAPI Run(void *self);
    HWND window_;
    DWORD limitMs_;
    volatile LONG sends_ = 0, unanswered_ = 0, done_ = 0;
    HANDLE thread_;
};

// From another thread, as the user sees it: the first ticks at which the toolbar, asked
// with sends that another program could make, shows Run enabled again (Idle) and Resume
// enabled (Paused).
class ToolbarWatch {
public:
    explicit ToolbarWatch(HWND toolbar);
    ~ToolbarWatch();
    DWORD idleAt() const { return idleAt_; }
    DWORD pausedAt() const { return pausedAt_; }

private:
    bool Enabled(UINT command);
    static DWORD WINAPI Run(void *self);
    HWND toolbar_;
    volatile DWORD idleAt_ = 0, pausedAt_ = 0;
    volatile LONG done_ = 0;
    HANDLE thread_;
};

// A click on the toolbar at the centre of a button's rectangle (taken beforehand on the
// GUI thread), posted as the system posts mouse input: any thread, never waits.
void PostToolbarClick(HWND toolbar, const RECT &button);

// From another thread: ends the test program with a message when the scope has not
// ended within limitMs. A GUI thread frozen inside a callback never returns to the test,
// which would otherwise wait for ctest's time-out without saying where it stuck.
class FreezeGuard {
public:
    FreezeGuard(const char *what, DWORD limitMs = 60000);
    ~FreezeGuard();

private:
    static DWORD WINAPI Run(void *self);
    const char *what_;
    DWORD limitMs_;
    HANDLE done_, thread_;
};

// From another thread: after delayMs, a click on the toolbar's button, posted as the
// system posts mouse input (it reaches the button even while the GUI thread is inside a
// callback, once the callback has run long). clickedAt() is the tick of the click.
class LaterClick {
public:
    LaterClick(HWND toolbar, UINT command, DWORD delayMs);
    ~LaterClick();
    DWORD clickedAt() const { return clickedAt_; }
    bool clicked() const { return clickedAt_ != 0; }

private:
    static DWORD WINAPI Run(void *self);
    HWND toolbar_;
    RECT button_;
    DWORD delayMs_;
    volatile DWORD clickedAt_ = 0;
    HANDLE thread_;
};

}  // namespace runctl
