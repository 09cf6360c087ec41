// Open and Save as through the real file dialogs of the running program, driven from
// another process as a user would: the name typed into the dialog's name box, its
// button pressed, the result box answered. The file, editor text and title come out
// as they do through the prompt seam. Every modal dialog the program opens (these and
// its own) is measured where it appears.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "program_driver.h"

namespace {

const UINT kOpen = 32772, kSaveAs = 32776, kEditorId = 1123;

using driver::FindChild;
using driver::ProgramPath;
using driver::TextOf;
using driver::WaitTopLevel;

HWND NameBox(HWND dialog) {
    return FindChild(dialog, [](HWND h) {
        wchar_t cls[64] = {};
        return GetClassNameW(h, cls, 64) == 4;
    });
}

HWND ChildWithText(HWND dialog, const std::wstring &text) {
    return FindChild(dialog, [&](HWND h) {
        wchar_t t[128] = {};
        GetWindowTextW(h, t, 128);
        return text == t;
    });
}

std::string ReadBytes(const std::wstring &path) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return "<unreadable>";
    std::string bytes(1 << 16, '\0');
    DWORD got = 0;
    ReadFile(f, &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(f);
    bytes.resize(got);
    return bytes;
}

std::wstring Lower(std::wstring s) {
    for (auto &c : s)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c + 32);
    return s;
}

class RealFileDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        dir = std::wstring(temp) + L"VtDialogs " + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(dir.c_str(), nullptr);

        std::wstring line = L"\"" + ProgramPath() + L"\"";
        STARTUPINFOW si{sizeof si};
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        CloseHandle(pi.hThread);
        process = pi.hProcess;
        pid = pi.dwProcessId;
        main = WaitTopLevel(pid, L"Disconnected - ", 20000);
        ASSERT_TRUE(main);
        editor = FindChild(main, [](HWND h) { return GetDlgCtrlID(h) == static_cast<int>(kEditorId); });
        ASSERT_TRUE(editor);
    }
    void TearDown() override {
        if (process) {
            if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT)
                TerminateProcess(process, 1);
            WaitForSingleObject(process, 10000);
            CloseHandle(process);
        }
        for (const wchar_t *name : {L"Dlg Source.LUA", L"dlg saved.lua"})
            DeleteFileW((dir + L"\\" + name).c_str());
        RemoveDirectoryW(dir.c_str());
    }
    // Posts a toolbar command and waits for the file dialog it shows.
    HWND Command(UINT id, const wchar_t *dialogTitle) {
        PostMessageW(main, WM_COMMAND, id, 0);
        HWND dialog = WaitTopLevel(pid, dialogTitle);
        Sleep(200);  // let it fill its lists and name box
        return dialog;
    }
    // Types into the name box and presses the named button.
    void Choose(HWND dialog, const std::wstring &name, const wchar_t *button) {
        HWND box = NameBox(dialog);
        ASSERT_TRUE(box);
        DWORD_PTR r;
        SendMessageTimeoutW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()), SMTO_ABORTIFHUNG, 5000, &r);
        HWND press = ChildWithText(dialog, button);
        ASSERT_TRUE(press);
        PostMessageW(press, BM_CLICK, 0, 0);
    }
    bool TitleIs(const std::wstring &title) {
        return fixture::WaitFor([&] { return TextOf(main) == title; }, 10000);
    }

    std::wstring dir;
    HANDLE process = nullptr;
    DWORD pid = 0;
    HWND main = nullptr, editor = nullptr;
};

TEST_F(RealFileDialogs, OpenAndSaveAsThroughTheDialogsTheProgramShows) {
    const std::wstring source = dir + L"\\Dlg Source.LUA";
    {
        HANDLE f = CreateFileW(source.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        const char bytes[] = "-- \xD6\xD0\xCE\xC4\na = 1\r\n\x1A not read\n";
        DWORD wrote;
        WriteFile(f, bytes, sizeof bytes - 1, &wrote, nullptr);
        CloseHandle(f);
    }

    // Cancelled: nothing changes.
    HWND open = Command(kOpen, L"打开");
    ASSERT_TRUE(open);
    PostMessageW(GetDlgItem(open, IDCANCEL), BM_CLICK, 0, 0);
    ASSERT_TRUE(fixture::WaitFor([&] { return !IsWindow(open); }));
    EXPECT_EQ(TextOf(main), L"Disconnected - ");
    EXPECT_EQ(TextOf(editor), L"");

    // Held by another program against sharing: the program says it could not open it,
    // and why.
    HANDLE held = CreateFileW(source.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    open = Command(kOpen, L"打开");
    ASSERT_TRUE(open);
    Choose(open, source, L"打开(&O)");
    HWND failed = WaitTopLevel(pid, L"Vantorel");
    ASSERT_TRUE(failed);
    EXPECT_TRUE(ChildWithText(failed, L"打开失败！\r\n共享冲突。"));
    PostMessageW(GetDlgItem(failed, IDOK), BM_CLICK, 0, 0);
    ASSERT_TRUE(fixture::WaitFor([&] { return !IsWindow(failed); }));
    CloseHandle(held);
    EXPECT_EQ(TextOf(main), L"Disconnected - ");

    // The 0x1A and what follows it are not shown: Open says so first.
    open = Command(kOpen, L"打开");
    ASSERT_TRUE(open);
    Choose(open, source, L"打开(&O)");
    HWND question = WaitTopLevel(pid, L"");
    ASSERT_TRUE(question);
    EXPECT_TRUE(ChildWithText(question, L"文件中有 NUL 或 0x1A 字节，编辑器只显示它前面的内容。\r\n"
                                        L"保存到该文件时这些字节将丢失或被改变。是否仍然打开(Y/N)?"));
    PostMessageW(GetDlgItem(question, IDOK), BM_CLICK, 0, 0);
    EXPECT_TRUE(TitleIs(L"Disconnected - " + Lower(source))) << TextOf(main);
    EXPECT_EQ(TextOf(editor), L"-- 中文\r\na = 1\r\n");

    // A name without extension gets ".lua"; the result box is the program's own.
    HWND save = Command(kSaveAs, L"另存为");
    ASSERT_TRUE(save);
    Choose(save, dir + L"\\Dlg Saved", L"保存(&S)");
    HWND box = WaitTopLevel(pid, L"Vantorel");
    ASSERT_TRUE(box);
    EXPECT_TRUE(ChildWithText(box, L"保存成功！"));
    PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    const std::wstring saved = Lower(dir + L"\\Dlg Saved.lua");
    EXPECT_TRUE(TitleIs(L"Disconnected - " + saved)) << TextOf(main);
    EXPECT_EQ(ReadBytes(saved), "-- \xD6\xD0\xCE\xC4\r\na = 1\r\n");

    // Unmodified: closing asks nothing and ends the program.
    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0);
}

// Every modal dialog of the program opens over the middle of the main window, whatever
// corner of the screen the main window is in.
TEST_F(RealFileDialogs, ModalDialogsOpenCentredOnTheMainWindow) {
    const UINT kSetting = 32784, kAbout = 32788;
    HWND view = FindChild(main, [](HWND h) {
        wchar_t cls[16] = {};
        GetClassNameW(h, cls, 16);
        return GetDlgCtrlID(h) == 0xE900 && std::wstring(cls) == L"#32770" && !GetDlgItem(h, kEditorId);
    });
    ASSERT_TRUE(view);
    struct Case {
        const char *name;
        std::function<void()> open;
        const wchar_t *title;
    } cases[] = {
        {"open dialog", [&] { PostMessageW(main, WM_COMMAND, kOpen, 0); }, L"打开"},
        {"save dialog", [&] { PostMessageW(main, WM_COMMAND, kSaveAs, 0); }, L"另存为"},
        {"application settings", [&] { PostMessageW(view, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(20, 20)); },
         L"设置对话框"},
        {"bridge settings", [&] { PostMessageW(main, WM_COMMAND, kSetting, 0); },
         L"Initial para setting(Non-volatile)"},
        {"about box", [&] { PostMessageW(main, WM_COMMAND, kAbout, 0); }, L"关于 Vantorel"},
    };
    const RECT places[] = {{0, 0, 900, 700}, {360, 300, 1260, 1000}};
    for (const RECT &at : places) {
        SetWindowPos(main, nullptr, at.left, at.top, at.right - at.left, at.bottom - at.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        RECT m;
        GetWindowRect(main, &m);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " with the main window at " + std::to_string(at.left));
            c.open();
            // The bridge settings tell first that there is no bridge; that box is answered.
            HWND dialog = nullptr;
            fixture::WaitFor(
                [&] {
                    if (HWND box = WaitTopLevel(pid, L"Vantorel", 0))
                        PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
                    dialog = WaitTopLevel(pid, c.title, 0);
                    return dialog != nullptr;
                },
                10000);
            ASSERT_TRUE(dialog);
            RECT d;
            GetWindowRect(dialog, &d);
            EXPECT_LE(std::abs((d.left + d.right) - (m.left + m.right)), 2) << d.left << "," << d.top;
            EXPECT_LE(std::abs((d.top + d.bottom) - (m.top + m.bottom)), 2) << d.left << "," << d.top;
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            ASSERT_TRUE(fixture::WaitFor([&] { return !IsWindow(dialog); }));
        }
    }
}

}  // namespace
