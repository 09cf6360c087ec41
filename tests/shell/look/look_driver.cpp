// Drives the running program from outside for screenshots of its look:
//   look_driver control SAMPLE
//                         fills the editor with the sample script SAMPLE (a UTF-8
//                         file; a test runs the same file) and the console, places
//                         breakpoints and a fold, and shows the Control Panel (by the
//                         real Ctrl+E key)
//   look_driver main      shows the Main Panel again (Ctrl+E)
//   look_driver close     closes the program's window (unmodified text: no question)
// Texts go in through the clipboard and WM_PASTE, clicks as posted mouse messages,
// since pointers cannot cross into the program.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "Scintilla.h"
#include "fixture_client.h"
#include "program_driver.h"

static void ClickMargin(HWND editor, int margin, int line) {
    int x = 0;
    for (int m = 0; m < margin; ++m)
        x += static_cast<int>(SendMessageW(editor, SCI_GETMARGINWIDTHN, m, 0));
    x += static_cast<int>(SendMessageW(editor, SCI_GETMARGINWIDTHN, margin, 0)) / 2;
    LRESULT pos = SendMessageW(editor, SCI_POSITIONFROMLINE, line, 0);
    int y = static_cast<int>(SendMessageW(editor, SCI_POINTYFROMPOSITION, 0, pos)) + 6;
    PostMessageW(editor, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageW(editor, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    Sleep(600);  // past the double-click time, so the next click is a click of its own
}

static void CtrlE() {
    keybd_event(VK_CONTROL, 0, 0, 0);
    keybd_event('E', 0, 0, 0);
    keybd_event('E', 0, KEYEVENTF_KEYUP, 0);
    keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
    Sleep(800);
}

// The sample as the editor holds it: UTF-16 with CRLF line ends.
static std::wstring ReadSample(const wchar_t *path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string utf8 = bytes.str();
    std::wstring wide(utf8.size(), L'\0');
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0],
                                static_cast<int>(wide.size()));
    wide.resize(n > 0 ? n : 0);
    std::wstring text;
    for (wchar_t c : wide) {
        if (c == L'\n')
            text += L'\r';
        if (c != L'\r')
            text += c;
    }
    return text;
}

// The 0-based line of the first line that holds `part`.
static int LineWith(const std::wstring &text, const wchar_t *part) {
    size_t at = text.find(part);
    if (at == std::wstring::npos)
        return -1;
    int line = 0;
    for (size_t i = 0; i < at; ++i)
        line += text[i] == L'\n';
    return line;
}

int wmain(int argc, wchar_t **argv) {
    std::wstring step = argc > 1 ? argv[1] : L"";
    HWND main = nullptr;
    for (int i = 0; i < 100 && !main; ++i, Sleep(100))
        main = FindWindowW(L"#32770", L"Disconnected - ");
    if (!main) {
        std::fprintf(stderr, "look_driver: the main window is not there\n");
        return 1;
    }
    if (step == L"control") {
        std::wstring script = argc > 2 ? ReadSample(argv[2]) : L"";
        if (script.empty()) {
            std::fprintf(stderr, "look_driver: no sample script\n");
            return 1;
        }
        CtrlE();
        HWND editor = fixture::ChildWithId(main, 1123), console = fixture::ChildWithId(main, 1122);
        driver::Paste(editor, script);
        driver::Paste(console, L"i = 1\r\ni = 2\r\n测试输出\r\n------------------------------\r\nReturn Code = 0\r\n");
        ClickMargin(editor, 1, LineWith(script, L"sys.Print(\"i = "));
        ClickMargin(editor, 1, LineWith(script, L"return 0"));
        ClickMargin(editor, 2, LineWith(script, L"function OnEventStopProgram"));
        SendMessageW(editor, SCI_GOTOLINE, 4, 0);
        SetForegroundWindow(main);
        SetFocus(editor);
    } else if (step == L"main") {
        CtrlE();
    } else if (step == L"close") {
        PostMessageW(main, WM_CLOSE, 0, 0);
    }
    return 0;
}
