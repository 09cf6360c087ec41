// Closing the real program while a run never gives the GUI thread back (an endless
// callback), or never ends by itself (an endless _main, one long library call): the
// user closes it as users do (the caption's close button, Alt+F4, File/Exit) and answers
// the question about the unsaved text with a click; the run ends and the process with
// it, and nothing of the text goes without the question.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "program_driver.h"

namespace {

using driver::Program;

const wchar_t kCloseQuestion[] = L"文档已经修改，是否需要不保存退出程序(Y/N)?";
const UINT kSciSetSavePoint = 2014;
const UINT ID_TB_STOP_COMMAND = 32783;

// A bound far above what closing takes (a fraction of a second, or the end of the
// program's wait for a script thread stuck in a library call) and far below the freezes
// it guards against (a run that never ends, a search of fifty seconds).
const DWORD kExitBoundMs = 10000;

const wchar_t kEndlessCallback[] =
    L"function _main()\r\n"
    L"  event.SyncCallBack(50, function() print('looping\\r\\n') while true do end end)\r\n"
    L"  while true do sys.Sleep(10) end\r\n"
    L"end\r\n";
const wchar_t kEndlessMain[] = L"function _main() print('looping\\r\\n') while true do end end\r\n";
#define VT_LONG_SEARCH L"string.find(string.rep('a', 26), string.rep('a?', 26) .. string.rep('a', 26) .. 'b')"
const wchar_t kLongCallInMain[] = L"function _main() print('looping\\r\\n') " VT_LONG_SEARCH L" end\r\n";
const wchar_t kLongCallInCallback[] =
    L"function _main()\r\n"
    L"  event.SyncCallBack(50, function() print('looping\\r\\n') " VT_LONG_SEARCH L" end)\r\n"
    L"  while true do sys.Sleep(10) end\r\n"
    L"end\r\n";

enum class Route { CloseButton, AltF4, FileExit };

const char *Name(Route r) {
    switch (r) {
    case Route::CloseButton:
        return "the close button";
    case Route::AltF4:
        return "Alt+F4";
    case Route::FileExit:
        return "File/Exit";
    }
    return "?";
}

// Where the main window's caption and menu bar are, as the window system lays them out.
struct Frame {
    POINT closeButton, fileMenu;
};

Frame FrameOf(HWND main) {
    RECT w;
    GetWindowRect(main, &w);
    const int border = GetSystemMetrics(SM_CXSIZEFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER);
    const int top = w.top + GetSystemMetrics(SM_CYSIZEFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER);
    const int caption = GetSystemMetrics(SM_CYCAPTION);
    Frame f;
    f.closeButton = POINT{w.right - border - GetSystemMetrics(SM_CXSIZE) / 2 - 1, top + caption / 2};
    f.fileMenu = POINT{w.left + border + 12, top + caption + GetSystemMetrics(SM_CYMENU) / 2};
    return f;
}

LRESULT HitTest(HWND main, POINT at) {
    DWORD_PTR hit = 0;
    SendMessageTimeoutW(main, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y), SMTO_NORMAL, 5000, &hit);
    return static_cast<LRESULT>(hit);
}

// The popup menu the program shows, or null.
HWND PopupMenuOf(DWORD pid) {
    HWND found = nullptr;
    driver::WaitFor(
        [&] {
            found = nullptr;
            for (HWND h = FindWindowExW(nullptr, nullptr, L"#32768", nullptr); h && !found;
                 h = FindWindowExW(nullptr, h, L"#32768", nullptr)) {
                DWORD owner = 0;
                GetWindowThreadProcessId(h, &owner);
                if (owner == pid && IsWindowVisible(h))
                    found = h;
            }
            return found != nullptr;
        },
        10000);
    return found;
}

POINT Centre(HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Reports a failed step of a session; false stops the session there.
bool Step(bool ok, const char *what) {
    if (!ok)
        ADD_FAILURE() << what;
    return ok;
}

// One program closed during a run.
class Session {
public:
    // Starts the program with the script in the editor (modified, or saved as far as the
    // editor knows) and runs it until it prints "looping".
    bool StartLooping(const wchar_t *script, bool modified) {
        if (!Step(app.Start(), "the program did not start") || !Step(app.Front(), "the program is not in front"))
            return false;
        frame = FrameOf(app.main);
        if (!Step(HitTest(app.main, frame.closeButton) == HTCLOSE, "the close button is not where expected") ||
            !Step(HitTest(app.main, frame.fileMenu) == HTMENU, "the menu bar is not where expected"))
            return false;
        app.PasteIntoEditor(script);
        if (!modified) {
            DWORD_PTR r = 0;
            SendMessageTimeoutW(app.editor, kSciSetSavePoint, 0, 0, SMTO_NORMAL, 5000, &r);
        }
        text = app.EditorText();
        app.Press({VK_CONTROL, 'R'});
        return Step(driver::WaitFor([&] { return app.ConsoleText().find(L"looping") != std::wstring::npos; }, 10000),
                    "the script did not start looping");
    }
    bool Close(Route route) {
        if (!Step(app.Front(), "the program is not in front"))
            return false;
        switch (route) {
        case Route::CloseButton:
            driver::Click(frame.closeButton);
            break;
        case Route::AltF4:
            app.Press({VK_MENU, VK_F4});
            break;
        case Route::FileExit: {
            driver::Click(frame.fileMenu);
            HWND popup = PopupMenuOf(app.pid);
            if (!Step(popup != nullptr, "the File menu did not open"))
                return false;
            RECT r;
            GetWindowRect(popup, &r);
            driver::Click(POINT{(r.left + r.right) / 2, r.top + (r.bottom - r.top) * 3 / 4});  // Exit, below Save
            break;
        }
        }
        return true;
    }
    // The question about the unsaved text, answered with a click on its button.
    bool Answer(int button) {
        HWND box = nullptr;
        if (!Step(driver::WaitFor([&] { return (box = app.Box(kCloseQuestion)) != nullptr; }, 10000),
                  "no question about the unsaved text"))
            return false;
        HWND press = GetDlgItem(box, button);
        if (!Step(press != nullptr, "the question has no such button"))
            return false;
        driver::Click(Centre(press));
        return true;
    }
    // Closes as the route goes and answers OK when there is a question; the process must
    // end within the bound after the user's last act.
    void CloseAndConfirm(Route route, bool question, const std::string &name) {
        if (!Close(route) || (question && !Answer(IDOK)))
            return;
        DWORD confirmed = GetTickCount();
        bool ended = app.Ends(kExitBoundMs);
        printf("[ close   ] %s: %s %lu ms after the last act\n", name.c_str(),
               ended ? "the process ended" : "the process still runs", GetTickCount() - confirmed);
        EXPECT_TRUE(ended) << "the program is still there";
    }

    Program app;
    Frame frame{};
    std::wstring text;
};

struct Case {
    const char *situation;
    const wchar_t *script;
    Route route;
    bool modified;
};

void CloseDuring(const Case &c) {
    std::string name = std::string(c.situation) + ", closed by " + Name(c.route) +
                       (c.modified ? ", question answered OK" : ", no question");
    SCOPED_TRACE(name);
    Session s;
    if (s.StartLooping(c.script, c.modified))
        s.CloseAndConfirm(c.route, c.modified, name);
}

TEST(Closing, EndsTheRunAndTheProgramWhateverTheRunIsDoing) {
    const Case cases[] = {
        {"an endless callback", kEndlessCallback, Route::CloseButton, true},
        {"an endless callback", kEndlessCallback, Route::AltF4, false},
        {"an endless callback", kEndlessCallback, Route::FileExit, true},
        {"an endless _main", kEndlessMain, Route::CloseButton, false},
        {"an endless _main", kEndlessMain, Route::AltF4, true},
        {"a long library call in _main", kLongCallInMain, Route::FileExit, true},
        {"a long library call in a callback", kLongCallInCallback, Route::CloseButton, true},
    };
    for (const Case &c : cases)
        CloseDuring(c);
}

// Cancel keeps everything: the program answering, the text, the run with its endless
// callback (Stop still offered); the next close ends them.
TEST(Closing, CancelKeepsTheProgramTheTextAndTheRun) {
    Session s;
    ASSERT_TRUE(s.StartLooping(kEndlessCallback, true));
    ASSERT_TRUE(s.Close(Route::CloseButton));
    ASSERT_TRUE(s.Answer(IDCANCEL));
    EXPECT_TRUE(driver::WaitFor([&] { return !s.app.Box(kCloseQuestion); }, 10000));
    EXPECT_TRUE(s.app.Answers());
    EXPECT_TRUE(s.app.Running());
    EXPECT_EQ(s.app.EditorText(), s.text);
    EXPECT_TRUE(s.app.ButtonEnabled(ID_TB_STOP_COMMAND));
    s.CloseAndConfirm(Route::AltF4, true, "an endless callback, Cancel, then Alt+F4 and OK");
}

}  // namespace
