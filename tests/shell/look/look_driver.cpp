// Drives the running program from outside for screenshots of its look:
//   look_driver control   fills the editor and the console, places breakpoints and a
//                         fold, and shows the Control Panel (by the real Ctrl+E key)
//   look_driver main      shows the Main Panel again (Ctrl+E)
//   look_driver close     closes the program's window (unmodified text: no question)
// Texts go in through the clipboard and WM_PASTE, clicks as posted mouse messages,
// since pointers cannot cross into the program.
#include <windows.h>

#include <cstdio>
#include <string>

#include "Scintilla.h"

static HWND FindById(HWND parent, int id) {
    struct Search {
        int id;
        HWND found;
    } s{id, nullptr};
    EnumChildWindows(
        parent,
        [](HWND h, LPARAM p) -> BOOL {
            auto *s = reinterpret_cast<Search *>(p);
            if (GetDlgCtrlID(h) == s->id) {
                s->found = h;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&s));
    return s.found;
}

static void Paste(HWND target, const std::wstring &text) {
    if (!OpenClipboard(nullptr))
        return;
    EmptyClipboard();
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    memcpy(GlobalLock(mem), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(mem);
    SetClipboardData(CF_UNICODETEXT, mem);
    CloseClipboard();
    SendMessageW(target, WM_PASTE, 0, 0);
}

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

static const wchar_t kScript[] =
    L"-- 完整支持Lua语言 Ver5.3.3\r\n"
    L"-- 程序入口是 _main 函数\r\n"
    L"function _main()\r\n"
    L"    sys.Clear()\r\n"
    L"    local hwnd = window.FindText(\"记事本\", 0)\r\n"
    L"    if hwnd ~= 0 then\r\n"
    L"        window.Show(hwnd, SW_SHOW)\r\n"
    L"        keyboard.Press(VK_F1)\r\n"
    L"    end\r\n"
    L"    for i = 1, 10 do\r\n"
    L"        sys.Print(\"i = \" .. i .. \"\\r\\n\")\r\n"
    L"        sys.Sleep(100)\r\n"
    L"    end\r\n"
    L"    local s = string.format(\"%d\", MAIN_HWND)\r\n"
    L"    return 0  --返回给主程序结果\r\n"
    L"end\r\n"
    L"\r\n"
    L"function OnEventStopProgram()\r\n"
    L"    sys.Print([[stopped]])\r\n"
    L"end\r\n";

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
        CtrlE();
        HWND editor = FindById(main, 1123), console = FindById(main, 1122);
        Paste(editor, kScript);
        Paste(console, L"i = 1\r\ni = 2\r\n测试输出\r\n------------------------------\r\nReturn Code = 0\r\n");
        ClickMargin(editor, 1, 10);  // sys.Print
        ClickMargin(editor, 1, 14);  // return
        ClickMargin(editor, 2, 17);  // fold OnEventStopProgram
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
