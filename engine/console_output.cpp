// Console output of a run.
#include "engine/console_output.h"

#include "engine/console_handoff.h"
#include "engine/main_window.h"
#include "engine/message_texts.h"

volatile HWND ScriptOutputWindow = nullptr;

static HWND Target() {
    HWND target = ScriptOutputWindow;
    return target ? target : MainWindow;
}

LRESULT SendToScriptWindow(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND target = Target();
    return target ? SendMessageW(target, message, wParam, lParam) : 0;
}

// While the GUI thread drains a burst of output, the text is handed over without a
// message. Otherwise it is sent, registered as console output for the time of the send:
// the console reads only texts that one of our own senders vouches for.
void SendScriptOutput(const char *text) {
    if (!text || HandOffConsoleText(Target(), text))
        return;
    RegisterSentText(text, SentTextKind::ConsoleOutput);
    SendToScriptWindow(WM_SCRIPT_OUTPUT, reinterpret_cast<WPARAM>(text), OUTPUT_APPEND << 8);
    UnregisterSentText(text);
}

void ClearScriptOutput() { SendToScriptWindow(WM_SCRIPT_OUTPUT, 0, OUTPUT_CLEAR << 8); }
