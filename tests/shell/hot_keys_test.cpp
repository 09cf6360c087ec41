// Ctrl+E and Ctrl+R with two of our programs running at once, each in front in turn, and
// with a third program in front: real key strokes through the system, and which program
// switched its pages or started its run. The first program holds the keys' registration.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "fixture_client.h"
#include "shell/ids.h"

namespace {

LRESULT Ask(HWND h, UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
    DWORD_PTR r = 0;
    SendMessageTimeoutW(h, msg, wp, lp, SMTO_ABORTIFHUNG, 5000, &r);
    return static_cast<LRESULT>(r);
}

std::wstring TextOf(HWND h) {
    std::wstring text(static_cast<size_t>(Ask(h, WM_GETTEXTLENGTH)) + 1, L'\0');
    text.resize(static_cast<size_t>(Ask(h, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]))));
    return text;
}

// One running Vantorel.exe, driven from outside as another program would.
struct Program {
    const char *name;
    HANDLE process = nullptr;
    DWORD pid = 0;
    HWND main = nullptr, tab = nullptr, toolBar = nullptr, editor = nullptr, console = nullptr;

    bool Start() {
        if (!fixture::Launch(fixture::HostPath(VT_PROGRAM_EXE), L"", process, pid))
            return false;
        // Its title is set as the last step of its start-up.
        fixture::WaitFor([&] { return (main = MainWindow()) && TextOf(main) == L"Disconnected - "; }, 20000);
        if (!main)
            return false;
        tab = GetDlgItem(main, IDC_MAIN_TAB);
        toolBar = Descendant(AFX_IDW_TOOLBAR);
        editor = Descendant(IDC_EDITOR);
        console = Descendant(IDC_CONSOLE);
        return tab && toolBar && editor && console;
    }
    HWND MainWindow() const {
        struct Search {
            DWORD pid;
            HWND found;
        } s{pid, nullptr};
        EnumWindows(
            [](HWND h, LPARAM p) -> BOOL {
                auto *s = reinterpret_cast<Search *>(p);
                DWORD owner = 0;
                GetWindowThreadProcessId(h, &owner);
                if (owner == s->pid && IsWindowVisible(h) && GetDlgItem(h, IDC_MAIN_TAB)) {
                    s->found = h;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&s));
        return s.found;
    }
    HWND Descendant(int id) const { return fixture::ChildWithId(main, id); }
    // Puts a script into the editor: the control reads its text from the program's own
    // memory, so the bytes are written there first.
    bool SetScript(const std::string &utf8) {
        void *remote = VirtualAllocEx(process, nullptr, utf8.size() + 1, MEM_COMMIT, PAGE_READWRITE);
        bool ok = remote && WriteProcessMemory(process, remote, utf8.c_str(), utf8.size() + 1, nullptr);
        if (ok)
            Ask(editor, 2181 /* SCI_SETTEXT */, 0, reinterpret_cast<LPARAM>(remote));
        if (remote)
            VirtualFreeEx(process, remote, 0, MEM_RELEASE);
        return ok;
    }
    bool Running() const { return !Ask(toolBar, TB_ISBUTTONENABLED, ID_TB_RUN); }
    int Page() const { return static_cast<int>(Ask(tab, TCM_GETCURSEL)); }
    void StopRun() {
        PostMessageW(main, WM_COMMAND, ID_TB_STOP, 0);
        fixture::WaitFor([&] { return !Running(); });
    }
    void End() {
        if (!process)
            return;
        TerminateProcess(process, 0);
        WaitForSingleObject(process, 10000);
        CloseHandle(process);
        process = nullptr;
    }
    ~Program() { End(); }
};

bool BringToFront(HWND window) {
    SetForegroundWindow(window);
    return fixture::WaitFor([&] { return GetForegroundWindow() == window; });
}

// Ctrl and the key pressed and released, as a hand does.
void PressCtrl(WORD vk) {
    INPUT keys[4] = {};
    const WORD order[4] = {VK_CONTROL, vk, vk, VK_CONTROL};
    for (int i = 0; i < 4; ++i) {
        keys[i].type = INPUT_KEYBOARD;
        keys[i].ki.wVk = order[i];
        keys[i].ki.dwFlags = i < 2 ? 0 : KEYEVENTF_KEYUP;
    }
    SendInput(4, keys, sizeof(INPUT));
}

const char kScript[] = "function _main() print('ran') sys.Sleep(600000) return 0 end";

}  // namespace

TEST(HotKeys, EachKeyActsOnOurWindowInFrontAndOnTheHolderWhenAnotherProgramIsInFront) {
    Program first{"first"}, second{"second"};
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(second.Start());
    fixture::Process other;
    ASSERT_TRUE(other.Start(L""));

    // The second program could not register the keys, and says so once.
    const std::wstring notice =
        L"Hot keys Ctrl+E, Ctrl+R are held by another program: they act here only while this window is in front.";
    std::wstring said = TextOf(second.console);
    EXPECT_NE(said.find(notice), std::wstring::npos) << said.c_str();
    EXPECT_EQ(said.find(notice), said.rfind(notice));
    EXPECT_EQ(TextOf(first.console).find(L"Hot key"), std::wstring::npos);

    ASSERT_TRUE(first.SetScript(kScript));
    ASSERT_TRUE(second.SetScript(kScript));
    struct Case {
        HWND front;
        WORD key;
        Program *acts, *stays;
    } cases[] = {
        {first.main, 'R', &first, &second},   {second.main, 'R', &second, &first},
        {other.main, 'R', &first, &second},   {first.main, 'E', &first, &second},
        {second.main, 'E', &second, &first},  {other.main, 'E', &first, &second},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.front == other.main ? "another program" : c.acts->name) + " in front, Ctrl+" +
                     static_cast<char>(c.key));
        ASSERT_TRUE(BringToFront(c.front));
        int pages[2] = {c.acts->Page(), c.stays->Page()};
        PressCtrl(c.key);
        if (c.key == 'R') {
            EXPECT_TRUE(fixture::WaitFor([&] { return c.acts->Running() && TextOf(c.acts->console) == L"ran"; }));
            EXPECT_FALSE(c.stays->Running());
            c.acts->StopRun();
        } else {
            EXPECT_TRUE(fixture::WaitFor([&] { return c.acts->Page() == 1 - pages[0]; }));
            EXPECT_EQ(c.stays->Page(), pages[1]);
        }
    }

    // With the holder gone, the second program still acts on the keys while in front:
    // they now reach it as key strokes.
    first.End();
    ASSERT_TRUE(BringToFront(second.main));
    PressCtrl('R');
    EXPECT_TRUE(fixture::WaitFor([&] { return second.Running(); }));
    second.StopRun();
    int page = second.Page();
    PressCtrl('E');
    EXPECT_TRUE(fixture::WaitFor([&] { return second.Page() == 1 - page; }));
}
