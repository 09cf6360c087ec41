// The output console view and the handling of WM_SCRIPT_OUTPUT.
#include "shell/console_view.h"

#include "Scintilla.h"
#include "engine/message_texts.h"
#include "shell/ids.h"
#include "ui/text.h"

static const DWORD kEditingStyle = 0x50B00000;  // child, visible, border, both scroll bars

HWND CreateEditingWindow(HWND parent, UINT id) {
    // The static build registers the class on demand; repeating it is harmless.
    Scintilla_RegisterClasses(ui::Instance());
    RECT rc{};
    GetWindowRect(parent, &rc);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&rc), 2);
    HWND h = CreateWindowExW(0, L"Scintilla", L"", kEditingStyle, rc.left + 20, rc.top + 50, rc.right - 20,
                             rc.bottom - 50, parent, nullptr, nullptr, nullptr);
    if (h)
        SetWindowLongPtrW(h, GWLP_ID, id);
    return h;
}

void ClearEditorCommandKeys(HWND editing) {
    static const char letters[] = "BDEFGHIJKLMNOPQRSTUW";
    for (const char *p = letters; *p; ++p)
        SendMessageW(editing, SCI_CLEARCMDKEY, static_cast<WPARAM>(*p) + (SCMOD_CTRL << 16), 0);
}

// Keeps an editing control over the whole of its view and hides the view's own bars.
static void FitEditingWindow(HWND view, HWND editing) {
    RECT rc{};
    GetWindowRect(view, &rc);
    MapWindowPoints(nullptr, view, reinterpret_cast<POINT *>(&rc), 2);
    if (editing && IsWindow(editing))
        MoveWindow(editing, rc.left, rc.top, rc.right, rc.bottom, TRUE);
    ShowScrollBar(view, SB_BOTH, FALSE);
}

CScriptView2::CScriptView2() : FormView(IDD_CONSOLE_VIEW) {}

LRESULT CScriptView2::Send(UINT msg, WPARAM wp, LPARAM lp) const {
    return consoleWindow ? SendMessageW(consoleWindow, msg, wp, lp) : 0;
}

INT_PTR CScriptView2::DialogProc(UINT msg, WPARAM wp, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        consoleWindow = CreateEditingWindow(hwnd_, IDC_CONSOLE);
        SetupOutputConsole();
        burst_.Attach(consoleWindow, hwnd_);
        return FALSE;
    case WM_TIMER:
        if (wp != ConsoleBurst::TimerId)
            return FALSE;
        burst_.OnTimer();
        return TRUE;
    case WM_SIZE:
        FitEditingWindow(hwnd_, consoleWindow);
        return TRUE;
    case WM_ERASEBKGND:
    case WM_PAINT:
        burst_.ParentPainted();  // and painted as usual
        return FALSE;
    }
    return FALSE;
}

void CScriptView2::SetupOutputConsole() {
    Send(SCI_SETBUFFEREDDRAW, 1);
    Send(SCI_SETMARGINTYPEN, 1, SC_MARGIN_NUMBER);
    Send(SCI_SETMARGINWIDTHN, 1, 40);
    Send(SCI_SETCODEPAGE, SC_CP_UTF8);
    Send(SCI_STYLESETFORE, STYLE_DEFAULT, 0x800000);
    Send(SCI_STYLESETBACK, STYLE_DEFAULT, 0xF0F0F0);
    Send(SCI_STYLESETSIZE, STYLE_DEFAULT, 9);
    Send(SCI_STYLESETFONT, STYLE_DEFAULT, reinterpret_cast<LPARAM>("Times New Roman"));
    Send(SCI_STYLECLEARALL);
    Send(SCI_SETCARETLINEVISIBLE, 1);
    Send(SCI_SETCARETLINEBACK, 0xE0E0E0);
    Send(SCI_SETTABWIDTH, 4);
    Send(SCI_SETCARETLINEVISIBLEALWAYS, 1);
    // Output is never edited back: no undo history, so cleared runs leave nothing behind.
    Send(SCI_SETUNDOCOLLECTION, 0);
    Send(SCI_EMPTYUNDOBUFFER);
    // Nothing listens to the console's change notifications, and each one would cost
    // the view a round trip through the window system for every appended text.
    Send(SCI_SETMODEVENTMASK, 0);
    Send(SCI_SETCOMMANDEVENTS, 0);
    if (consoleWindow)
        ClearEditorCommandKeys(consoleWindow);
}

void CScriptView2::AppendOutputText(const char *gbk) { burst_.Append(ui::GbkToUtf8(gbk)); }

void CScriptView2::ClearOutputText() { burst_.Clear(); }

std::string CScriptView2::Utf8Text() const {
    size_t n = static_cast<size_t>(Send(SCI_GETLENGTH));
    std::string text(n + 1, '\0');
    Send(SCI_GETTEXT, n + 1, reinterpret_cast<LPARAM>(&text[0]));
    text.resize(n);
    return text;
}

LRESULT HandleScriptOutput(CScriptView2 *console, WPARAM wp, LPARAM lp) {
    int action = static_cast<int>((lp >> 8) & 0xFF);
    if (!console || !console->IsWindow())
        return 1;
    // The view's control, id IDC_CONSOLE, must still be there (asked of the handle we
    // keep: a search of the view's children costs a round trip to the window system).
    HWND control = console->consoleWindow;
    if (!control || !IsWindow(control) || GetParent(control) != console->hwnd() || GetDlgCtrlID(control) != IDC_CONSOLE)
        return 0;
    // A pointer that none of our senders vouches for (another process, a script's
    // sys.SendMessage) is never read: it appends as a null text does.
    if (action == 1) {
        bool ours = IsSentText(wp);
        console->AppendOutputText(ours ? reinterpret_cast<const char *>(wp) : nullptr);
        // A thread of ours that sends one text is likely to send more: its send is
        // answered now, and its next texts are handed over while the burst lasts. (A
        // print of the GUI thread's own, made while it handles another thread's message,
        // is a direct call: that other sender is not answered here.)
        if (ours && IsConsoleOutputOfAnotherThread(wp) &&
            (InSendMessageEx(nullptr) & (ISMEX_SEND | ISMEX_REPLIED)) == ISMEX_SEND) {
            ReplyMessage(0);
            console->burst().Drain(GetAncestor(console->hwnd(), GA_ROOT));
        }
    } else if (action == 2) {
        console->ClearOutputText();
    }
    return 0;
}
