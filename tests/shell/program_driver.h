// Drives the real program (Vantorel.exe) from another process as a user does: real key
// strokes and a mouse moved along a path before it clicks (SendInput), with the program
// in front. Texts go in through the clipboard, since pointers cannot cross into the
// program; everything else is read with sends that time out.
//
//   driver::Program app;
//   ASSERT_TRUE(app.Start());
//   app.Press(VK_F10);                   // key strokes go to the program in front
//   EXPECT_TRUE(app.InputTaken());       // it has taken every key sent so far
//   EXPECT_TRUE(app.Answers());          // a send is answered within a second
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "fixture_client.h"

namespace driver {

using fixture::FindChild;
using fixture::WaitFor;

// The program as a Windows path.
std::wstring ProgramPath();
// A window's text (from another process: a send that times out), "<no answer>" when
// the window does not answer.
std::wstring TextOf(HWND h);
// A visible top-level window of the process with exactly this title, once one is there
// (null after timeoutMs).
HWND WaitTopLevel(DWORD pid, const std::wstring &title, DWORD timeoutMs = 10000);
// Puts a text into a window through the clipboard (the window's own paste).
void Paste(HWND target, const std::wstring &text);

// Key strokes through the system's input: each key of `keys` goes down in order, then
// all of them come up in reverse order (so {VK_MENU, 'F'} is Alt+F).
void Keys(const std::vector<WORD> &keys);
// A hand's click: the pointer moves to the screen point along a path of several
// steps, then the left button goes down and up.
void Click(POINT screen);

class Program {
public:
    Program() = default;
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;
    // Ends the program if it still runs.
    ~Program();

    // Starts the program and waits for its main window and its controls.
    bool Start();
    // Brings the main window to the front (true once it is the foreground window).
    bool Front();
    // Key strokes to the program in front (Keys).
    void Press(const std::vector<WORD> &keys) { Keys(keys); }

    // True once the program has taken from its queue every input sent before the call:
    // a repaint of the main window is asked for, and the program handles repaints only
    // when no input waits. False when it stopped taking messages.
    bool InputTaken(DWORD timeoutMs = 10000) const;
    // The main window answers a send within limitMs.
    bool Answers(DWORD limitMs = 1000) const;
    // A menu (the menu bar, a popup, the system menu) is being tracked.
    bool InMenu() const;
    // Closes every open menu with Escape, as a user does; true once none is open.
    bool CloseMenus();

    // The selected tab page (0 Main Panel, 1 Control Panel), -1 without an answer.
    int Page() const;
    void PasteIntoEditor(const std::wstring &text) { Paste(editor, text); }
    std::wstring ConsoleText() const { return TextOf(console); }
    std::wstring EditorText() const { return TextOf(editor); }
    // A toolbar button is enabled (false without an answer).
    bool ButtonEnabled(UINT command) const;

    bool Running() const;
    // Waits for the process to end.
    bool Ends(DWORD timeoutMs) const;
    // A message box of the program (a top-level dialog with this text among its
    // children), or null.
    HWND Box(const std::wstring &text) const;
    void End();

    HANDLE process = nullptr;
    DWORD pid = 0, thread = 0;
    HWND main = nullptr, tab = nullptr, toolbar = nullptr, editor = nullptr, console = nullptr;
};

}  // namespace driver
