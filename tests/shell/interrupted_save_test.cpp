// Saves cut short by the death of the program that saved: a child process (this
// program, started with --save) saves a big text over a file and is killed while it
// writes one of the save's files. A fresh main dialog then opens or saves that file
// through the real dialogs and boxes, as the user would after a crash: copies that hold
// nothing worth keeping go without a word, an old text the file lost is offered back,
// and the copies of a save that still runs are left alone.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui_harness.h"
#include "shell/test_files.h"
#include "shell/file_io.h"

using vt_test::Folder;
using vt_test::GuiHarness;
using vt_test::ReadBytes;
using vt_test::WriteBytes;

namespace {

const std::string kOldBytes = "-- \xD6\xD0 the old text\r\nreturn 0\r\n";  // GBK
const char kOldText[] = "-- 中 the old text\r\nreturn 0\r\n";              // the editor's UTF-8
const size_t kNewSize = 3 << 20;  // three write chunks

// The child: the save's platform write stands in for one that stops half-way through
// the file whose name ends in `blockAt`, tells the parent and waits to be killed.
std::wstring blockAt;
HANDLE reached;

bool EndsWith(const std::wstring &s, const std::wstring &end) {
    return s.size() >= end.size() && _wcsicmp(s.c_str() + s.size() - end.size(), end.c_str()) == 0;
}

BOOL WINAPI WriteThenHang(HANDLE f, LPCVOID data, DWORD n, LPDWORD wrote, LPOVERLAPPED o) {
    wchar_t name[1024] = {};
    GetFinalPathNameByHandleW(f, name, 1024, VOLUME_NAME_DOS);
    if (!EndsWith(name, blockAt))
        return WriteFile(f, data, n, wrote, o);
    WriteFile(f, data, n / 2, wrote, o);
    FlushFileBuffers(f);
    SetEvent(reached);
    Sleep(INFINITE);
    return FALSE;
}

int SaveUntilKilled(const std::wstring &file, const std::wstring &stage, const std::wstring &event) {
    blockAt = stage;
    reached = OpenEventW(EVENT_MODIFY_STATE, FALSE, event.c_str());
    SaveFileCalls.write = WriteThenHang;
    std::string text;
    while (text.size() < kNewSize)
        text += "-- the new text, which the save never finishes writing\r\n";
    ReplaceFileContents(file, text);
    return 3;  // never reached: the write hangs until the process is killed
}

// The parent's side.
// The one name in the folder with that ending, empty when there is none.
std::wstring CopyEndingIn(const Folder &dir, const wchar_t *ending) {
    for (const std::wstring &name : dir.Names())
        if (EndsWith(name, ending))
            return dir / name;
    return L"";
}

// A child that saves over `file` and hangs in the middle of writing the file whose
// name ends in `stage`; returned once it hangs there (null process if it never did).
struct Saver {
    HANDLE process = nullptr;
    Saver(const std::wstring &file, const std::wstring &stage) {
        static int n;
        std::wstring event = L"VtSaverReached" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++n);
        HANDLE reachedEvent = CreateEventW(nullptr, TRUE, FALSE, event.c_str());
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring line = L"\"" + std::wstring(self) + L"\" --save \"" + file + L"\" \"" + stage + L"\" " + event;
        STARTUPINFOW si{sizeof si};
        PROCESS_INFORMATION pi{};
        if (CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            CloseHandle(pi.hThread);
            HANDLE both[] = {reachedEvent, pi.hProcess};
            if (WaitForMultipleObjects(2, both, FALSE, 60000) == WAIT_OBJECT_0)
                process = pi.hProcess;
            else
                Kill(pi.hProcess);
        }
        CloseHandle(reachedEvent);
    }
    static void Kill(HANDLE h) {
        TerminateProcess(h, 9);
        WaitForSingleObject(h, 30000);
        CloseHandle(h);
    }
    void Kill() {
        if (process)
            Kill(process);
        process = nullptr;
    }
    ~Saver() { Kill(); }
};

const wchar_t kRestoreQuestionStart[] = L"上次保存该文件时被中断，文件可能不完整。保存前的内容在“";
const wchar_t kRestoreQuestionEnd[] = L"”中。是否恢复保存前的内容(Y/N)?";
const wchar_t kKeptStart[] = L"上次保存该文件时被中断，保存前的内容保留在“";
const wchar_t kSaved[] = L"保存成功！";

// A fresh main dialog with the real dialogs and boxes.
struct FreshProgram {
    GuiHarness gui;
    FreshProgram() {
        gui.Start();
        gui.PostHotKey('E');
        gui.UseRealDialogs(true);
    }
    ~FreshProgram() { CurrentScriptPath.clear(); }
    // Open through the real dialog; `answers` for the boxes that follow it.
    void Open(const std::wstring &file, std::vector<int> answers = {}) {
        answers.insert(answers.begin(), IDOK);
        gui.AnswerPrompts(answers);
        gui.AnswerFile(file);
        gui.ClickToolButton(ID_TB_OPEN);
    }
};

TEST(InterruptedSave, WhatAKilledSaveLeftIsClearedOrOfferedBack) {
    struct Case {
        const char *name;
        bool hardLink;          // the file has a second name: written in place
        bool heldOpen;          // another program holds it open with sharing: in place
        const wchar_t *stage;   // where the save is killed
        const wchar_t *copy;    // what it leaves beside the file
        bool fileCut;           // the file itself was cut
        int answer;             // the answer to the restore question, where it is asked
    } cases[] = {
        {"ordinary save, killed writing the new text", false, false, L".vtsave-new", L".vtsave-new", false, 0},
        {"second hard link, killed copying the old text", true, false, L".vtsave-part", L".vtsave-part", false, 0},
        {"second hard link, killed writing the file; restored", true, false, L"\\kept.lua", L".vtsave-old", true,
         IDOK},
        {"held open with sharing, killed writing the file; restored", false, true, L"\\kept.lua", L".vtsave-old", true,
         IDOK},
        {"second hard link, killed writing the file; kept as it is", true, false, L"\\kept.lua", L".vtsave-old", true,
         IDCANCEL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Folder dir;
        const std::wstring file = dir / L"kept.lua";
        WriteBytes(file, kOldBytes);
        if (c.hardLink) {
            ASSERT_TRUE(CreateHardLinkW((dir / L"other.lua").c_str(), file.c_str(), nullptr));
        }
        HANDLE held = c.heldOpen ? CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                               OPEN_EXISTING, 0, nullptr)
                                 : INVALID_HANDLE_VALUE;
        {
            Saver saver(file, c.stage);
            ASSERT_TRUE(saver.process);
        }
        // What the killed save left: the file old or cut, one copy beside it.
        const std::string left = ReadBytes(file);
        if (c.fileCut) {
            EXPECT_NE(left, kOldBytes);
            EXPECT_LT(left.size(), kNewSize);
        } else {
            EXPECT_EQ(left, kOldBytes);
        }
        const std::wstring copy = CopyEndingIn(dir, c.copy);
        ASSERT_FALSE(copy.empty());
        EXPECT_EQ(dir.Names().size(), c.hardLink ? 3u : 2u);

        FreshProgram program;
        program.Open(file, c.answer ? std::vector<int>{c.answer} : std::vector<int>{});
        std::vector<std::wstring> shown = program.gui.shownBoxes();
        if (!c.answer) {
            // Nothing worth keeping: gone without a word, the file as it was.
            EXPECT_TRUE(shown.empty());
            EXPECT_TRUE(CopyEndingIn(dir, c.copy).empty());
            EXPECT_EQ(program.gui.EditorText(), kOldText);
        } else {
            EXPECT_EQ(shown, std::vector<std::wstring>{kRestoreQuestionStart + copy + kRestoreQuestionEnd});
        }
        if (c.answer == IDOK) {
            EXPECT_EQ(ReadBytes(file), kOldBytes);
            if (c.hardLink) {
                EXPECT_EQ(ReadBytes(dir / L"other.lua"), kOldBytes);
            }
            EXPECT_TRUE(CopyEndingIn(dir, c.copy).empty());
            EXPECT_EQ(program.gui.EditorText(), kOldText);
        }
        if (c.answer == IDCANCEL) {
            // The file stays as the save left it and the old text where it is; this
            // program does not ask again, and a Save tells nothing new either.
            EXPECT_EQ(ReadBytes(file), left);
            EXPECT_EQ(ReadBytes(copy), kOldBytes);
            program.Open(file);
            EXPECT_EQ(program.gui.shownBoxes().size(), 1u);
            // Another program told of it at Save: the copy stays, the file is saved.
            FreshProgram other;
            other.gui.SetEditorText(L"-- saved after the crash\r\n");
            other.gui.AnswerPrompts({IDOK, IDOK, IDOK});
            other.gui.AnswerFile(file);
            other.gui.ClickToolButton(ID_TB_SAVE);  // no file yet: Save as
            std::vector<std::wstring> told = other.gui.shownBoxes();
            ASSERT_EQ(told.size(), 2u);
            EXPECT_EQ(told[0], kKeptStart + copy + L"”中。");
            EXPECT_EQ(told[1], kSaved);
            EXPECT_EQ(ReadBytes(file), "-- saved after the crash\r\n");
            EXPECT_EQ(ReadBytes(copy), kOldBytes);
        }
        if (held != INVALID_HANDLE_VALUE)
            CloseHandle(held);
    }
}

TEST(InterruptedSave, TheCopiesOfASaveThatStillRunsAreLeftAlone) {
    Folder dir;
    const std::wstring file = dir / L"kept.lua";
    WriteBytes(file, kOldBytes);
    ASSERT_TRUE(CreateHardLinkW((dir / L"other.lua").c_str(), file.c_str(), nullptr));
    Saver saver(file, L"\\kept.lua");
    ASSERT_TRUE(saver.process);
    const std::wstring copy = CopyEndingIn(dir, L".vtsave-old");
    ASSERT_FALSE(copy.empty());
    {
        FreshProgram program;
        program.Open(file);
        EXPECT_TRUE(program.gui.shownBoxes().empty());
        EXPECT_EQ(ReadBytes(copy), kOldBytes);
    }
    // Once the saver is dead its copy is what a killed save left.
    saver.Kill();
    FreshProgram program;
    program.Open(file, {IDOK});
    EXPECT_EQ(program.gui.shownBoxes(), std::vector<std::wstring>{kRestoreQuestionStart + copy + kRestoreQuestionEnd});
    EXPECT_EQ(ReadBytes(file), kOldBytes);
    EXPECT_EQ(dir.Names(), (std::vector<std::wstring>{L"kept.lua", L"other.lua"}));
}

}  // namespace

int main(int argc, char **argv) {
    int n = 0;
    wchar_t **args = CommandLineToArgvW(GetCommandLineW(), &n);
    if (n == 5 && wcscmp(args[1], L"--save") == 0)
        return SaveUntilKilled(args[2], args[3], args[4]);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
