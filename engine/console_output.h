// Console output of a run: WM_SCRIPT_OUTPUT to the run's target window, a blocking
// send (from the GUI thread itself it is a direct call), or, while the GUI thread drains
// a burst of output, the hand-over of console_handoff.h, which keeps the same promise.
// The target is MainWindow, taken once when a run starts; before any run, MainWindow
// itself.
#pragma once
#include <windows.h>

#include <string>

// The window that receives this run's console messages (set by RunScript).
extern volatile HWND ScriptOutputWindow;

// Appends GBK text to the console (OUTPUT_APPEND). Nothing is sent for a null text.
void SendScriptOutput(const char *text);
inline void SendScriptOutput(const std::string &text) { SendScriptOutput(text.c_str()); }
// Empties the console (no text, OUTPUT_CLEAR).
void ClearScriptOutput();
// Sends a message of the run (WM_SCRIPT_BREAK, WM_USERFLAG_SET...) to the same target.
LRESULT SendToScriptWindow(UINT message, WPARAM wParam, LPARAM lParam);
