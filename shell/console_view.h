// The output console: a form view holding one editing control that shows what scripts,
// the runner and the libraries report through WM_SCRIPT_OUTPUT.
#pragma once
#include "shell/console_burst.h"
#include "ui/window.h"

#include <string>

class CScriptView2 : public ui::FormView {
public:
    CScriptView2();
    HWND consoleWindow = nullptr;

    // Appends code page 936 text (null counts as empty) at the end and gives the console
    // the focus; the end comes into view with the next frame of the burst (burst()).
    void AppendOutputText(const char *gbk);
    // Empties the console and gives it the focus.
    void ClearOutputText();
    ConsoleBurst &burst() { return burst_; }
    // The console's whole text as UTF-8.
    std::string Utf8Text() const;

protected:
    INT_PTR DialogProc(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    void SetupOutputConsole();
    LRESULT Send(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const;
    ConsoleBurst burst_;
};

// Handles WM_SCRIPT_OUTPUT for the main dialog: bits 8-15 of lParam choose append (1)
// or clear (2); wParam points to the text. Returns 1 when there is no console view.
// An append that another thread sent is answered at once, and the console then takes
// the texts that the sender's thread and others hand over while their burst lasts.
LRESULT HandleScriptOutput(CScriptView2 *console, WPARAM wp, LPARAM lp);

// Creates an editing-control child window of `parent` with our common style and id.
HWND CreateEditingWindow(HWND parent, UINT id);
// The Ctrl+letter bindings that the shell takes away from both editing controls.
void ClearEditorCommandKeys(HWND editing);
