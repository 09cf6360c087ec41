// The file commands on the real main dialog, with the file dialogs and message boxes
// answered through the prompt seam: the bytes of files through Open and Save, the
// path, title, buttons and breakpoints after each command, the save question and the
// saves that fail.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

#include "Scintilla.h"
#include "engine/runner.h"
#include "gui_harness.h"
#include "shell/test_files.h"
#include "shell/file_io.h"
#include "ui/controls.h"
#include "ui/prompt.h"
#include "ui/sync.h"
#include "ui/text.h"

using vt_test::Folder;
using vt_test::GuiHarness;
using vt_test::ReadBytes;
using vt_test::WriteBytes;

namespace {

const wchar_t kSaveQuestion[] = L"文档已经修改，是否需要保存(Y/N)?";
const wchar_t kSaved[] = L"保存成功！";
const wchar_t kSaveFailed[] = L"保存失败！";
const wchar_t kFilter[] = L"脚本文件(*.lua)|*.lua|旧版本脚本文件(*.txt)|*.txt|";

// The new-script text as the editor holds it (UTF-8).
const char kTemplate[] =
    "-- 完整支持Lua语言 Ver5.3.3  \r\n"
    "-- 系统扩展函数库有sys,window,app,usb,keyboard,mouse,event\r\n"
    "-- 程序入口是 _main 函数 \r\n"
    "-- 返回值代表脚本运行结果值返回给主程序 1(NG) 或者 0(OK) \r\n"
    "function _main() \r\n"
    "sys.Clear() -- 清屏\r\n"
    "sys.Print(\"Hello, World!\\r\\n\")\r\n"
    "sys.DebugPrint(\"Current time = \" .. os.date(\"%x %X\"))\r\n"
    "return 1  --返回给主程序结果\r\n"
    "end\r\n";

std::wstring Lower(std::wstring s) {
    for (auto &c : s)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c + 32);
    return s;
}

// A symbolic link made on the host, as a user's shell makes one: `link` names `target`
// (relative to the link's folder). The platform layer follows such links without
// showing them as links.
// Runs a host program on a path of ours: `program` `option` [`argument`] path.
void RunOnHost(const char *program, const char *option, const char *argument, const std::wstring &path) {
    using UnixName = char *(CDECL *)(LPCWSTR);
    using Spawn = LONG(CDECL *)(char *const argv[], int wait);
    auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    auto spawn = reinterpret_cast<Spawn>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"ntdll"), "__wine_unix_spawnvp")));
    ASSERT_TRUE(unixName && spawn);
    char *unixPath = unixName(path.c_str());
    ASSERT_TRUE(unixPath);
    char *argv[] = {const_cast<char *>(program), const_cast<char *>(option), const_cast<char *>(argument), nullptr,
                    nullptr};
    argv[argument ? 3 : 2] = unixPath;
    ASSERT_EQ(spawn(argv, 1), 0);
    HeapFree(GetProcessHeap(), 0, unixPath);
}

void MakeHostLink(const std::wstring &link, const char *target) { RunOnHost("/bin/ln", "-s", target, link); }

// DeleteFileW on a host link removes the file it names, not the link.
void RemoveOnHost(const std::wstring &path) { RunOnHost("/bin/rm", "-f", nullptr, path); }

// The identity of the file a path leads to (its file index), and the path it really has.
struct FileIdentity {
    unsigned long long index = 0;
    std::wstring finalPath;
};
FileIdentity Identify(const std::wstring &path) {
    FileIdentity who;
    HANDLE f = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, 7, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return who;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(f, &info))
        who.index = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    wchar_t final[1024] = {};
    GetFinalPathNameByHandleW(f, final, 1024, VOLUME_NAME_DOS);
    who.finalPath = final;
    CloseHandle(f);
    return who;
}

std::wstring Title(CMainDlg &dlg) {
    wchar_t buf[512] = {};
    GetWindowTextW(dlg.hwnd(), buf, 512);
    return buf;
}

std::vector<int> Breakpoints() {
    ui::Guard g(&BreakpointLinesLock);
    return BreakpointLines;
}

// The state of the stand-ins for a save's platform calls (below) and of a handle that
// holds a file open meanwhile.
int overwriteFailures;
HANDLE heldFile = INVALID_HANDLE_VALUE;

class ScriptFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dlg = &gui.Start();
        gui.PostHotKey('E');
    }
    void TearDown() override {
        ui::Guard g(&BreakpointLinesLock);
        BreakpointLines.clear();
        CurrentScriptPath.clear();
        SaveFileCalls = FileWriteCalls{};
        overwriteFailures = 0;
    }
    bool Modified() { return gui.editor().IsEditorModified() != 0; }
    bool FileButtonsOn() {
        for (UINT id : {ID_TB_NEW, ID_TB_OPEN, ID_TB_SAVE, ID_TB_SAVEAS})
            if (!ui::IsToolButtonEnabled(dlg->toolBar, id))
                return false;
        return true;
    }
    // Open through the toolbar, the open dialog answered with `path`.
    void Open(const std::wstring &path) {
        gui.AnswerPrompts({IDOK});
        gui.AnswerFile(path);
        gui.ClickToolButton(ID_TB_OPEN);
    }
    // Save as through the toolbar (or through Save, while Save as is still disabled
    // before the first file command), the save dialog answered with `path` and the
    // result box with OK.
    void SaveAs(const std::wstring &path, UINT button = ID_TB_SAVEAS) {
        gui.AnswerPrompts({IDOK, IDOK});
        gui.AnswerFile(path);
        gui.ClickToolButton(button);
    }
    // The texts of the message boxes asked since `from`.
    std::vector<std::wstring> Boxes(size_t from = 0) {
        std::vector<std::wstring> out;
        for (size_t i = from; i < gui.prompts().size(); ++i)
            if (gui.prompts()[i].kind == ui::Prompt::Message)
                out.push_back(gui.prompts()[i].text);
        return out;
    }
    GuiHarness gui;
    CMainDlg *dlg = nullptr;
    Folder dir;
};

TEST_F(ScriptFiles, OpenAndSaveAsTurnFileBytesIntoEditorTextAndBack) {
    struct Case {
        const char *name;
        std::string file;
        std::string editor;  // UTF-8
        std::string saved;
    } cases[] = {
        {"LF", "a\nb\n", "a\r\nb\r\n", "a\r\nb\r\n"},
        {"CR LF", "a\r\nb", "a\r\nb", "a\r\nb"},
        {"lone CR", "a\rb\r\nc\r", "a\rb\r\nc\r", "a\rb\r\nc\r"},
        {"CR CR LF", "a\r\r\nb", "a\r\r\nb", "a\r\r\nb"},
        {"GBK", "-- \xD6\xD0\xCE\xC4\nx = '\xB1\xED'\n", "-- 中文\r\nx = '表'\r\n",
         "-- \xD6\xD0\xCE\xC4\r\nx = '\xB1\xED'\r\n"},
        {"empty", "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring source = dir / L"Source.LUA";
        WriteBytes(source, c.file);
        size_t asked = gui.prompts().size();
        Open(source);
        EXPECT_EQ(gui.EditorText(), c.editor);
        EXPECT_EQ(CurrentScriptPath, Lower(source));
        EXPECT_EQ(Title(*dlg), L"Disconnected - " + Lower(source));
        EXPECT_FALSE(Modified());
        EXPECT_EQ(gui.editor().SendEditorMessage(SCI_CANUNDO), 0);
        EXPECT_TRUE(FileButtonsOn());

        // Save as writes also an unmodified text; opening the result and saving it
        // again gives the same bytes.
        SaveAs(dir / L"Out1.lua");
        EXPECT_EQ(ReadBytes(dir / L"Out1.lua"), c.saved);
        Open(dir / L"Out1.lua");
        SaveAs(dir / L"Out2.lua");
        EXPECT_EQ(ReadBytes(dir / L"Out2.lua"), c.saved);
        EXPECT_EQ(Title(*dlg), L"Disconnected - " + Lower(dir / L"Out2.lua"));
        EXPECT_EQ(Boxes(asked), (std::vector<std::wstring>{kSaved, kSaved}));
    }
    // The dialogs as asked: owned by the main dialog, the script filter, ".lua".
    for (const ui::Prompt &p : gui.prompts()) {
        if (p.kind == ui::Prompt::Message) {
            EXPECT_EQ(p.caption, ui::AppName());
            EXPECT_EQ(p.type, static_cast<UINT>(MB_OK));
            continue;
        }
        EXPECT_EQ(p.owner, dlg->hwnd());
        EXPECT_EQ(p.filter, kFilter);
        EXPECT_EQ(p.defaultExt, L".lua");
        EXPECT_EQ(p.flags, static_cast<DWORD>(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT));
    }
    // Nothing but the files written is left in the folder.
    std::vector<std::wstring> names = dir.Names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Source.LUA", L"out1.lua", L"out2.lua"}));
}

// The files a user has lying about, each opened and saved through the real dialogs:
// what Open shows and asks, what Save asks, and the bytes on disk before and after.
// A file the editor shows in full opens and saves without a question, byte for byte
// (line ends aside); any other asks at Open, and a Save over it asks again, so that
// nothing the editor did not show is dropped without the user's yes.
TEST_F(ScriptFiles, FilesOfEveryKindKeepTheirBytesUnlessTheUserSaysYes) {
    const std::wstring kCut = L"文件中有 NUL 或 0x1A 字节，编辑器只显示它前面的内容。\r\n";
    const std::wstring kAltered = L"文件中有不是 GBK 编码的字节，编辑器不能原样显示。\r\n";
    const std::wstring kOpenAnyway = L"保存到该文件时这些字节将丢失或被改变。是否仍然打开(Y/N)?";
    const std::wstring kSaveAnyway =
        L"该文件中有编辑器没有显示或不能原样保存的字节，保存后这些字节将丢失。是否仍然保存(Y/N)?";
    std::string utf16 = "\xFF\xFE";
    for (wchar_t c : std::wstring(L"-- a script saved as UTF-16\r\nfunction _main()\r\n  return 0\r\nend\r\n-- end"))
        utf16 += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    utf16.resize(144, ' ');
    std::string binary = std::string("MZ\x90\0", 4);
    for (int i = 4; i < 65536; ++i)
        binary.push_back(static_cast<char>(i * 131 + 7));
    struct Kind {
        const char *name;
        std::string before;
        std::wstring openQuestion;  // empty: Open asks nothing
        const char *editor;         // UTF-8 after Open (null: not checked)
        std::string after;          // after a Save (answered yes where it asks)
        // Makes the file another name or holder; returns a handle to close at the end.
        HANDLE (*arrange)(const Folder &dir, const std::wstring &file);
    } kinds[] = {
        {"GBK script", "-- \xD6\xD0\xCE\xC4\r\nx = '\xB1\xED'\r\n", L"", "-- 中文\r\nx = '表'\r\n",
         "-- \xD6\xD0\xCE\xC4\r\nx = '\xB1\xED'\r\n", nullptr},
        {"GBK, lines ending in LF", "a\nb\n", L"", "a\r\nb\r\n", "a\r\nb\r\n", nullptr},
        {"UTF-8 with a BOM", "\xEF\xBB\xBF-- x\r\nreturn 1\r\n", kAltered + kOpenAnyway,
         "\xE9\x94\x98?-- x\r\nreturn 1\r\n", "\xEF\xBB?-- x\r\nreturn 1\r\n", nullptr},
        // Its bytes happen to come back as they were: nothing to tell.
        {"UTF-8 without a BOM, Chinese", "-- \xE4\xB8\xAD\xE6\x96\x87\r\n", L"", nullptr,
         "-- \xE4\xB8\xAD\xE6\x96\x87\r\n", nullptr},
        {"UTF-8 without a BOM, a dash", "x = '\xE2\x80\x93'\r\n", kAltered + kOpenAnyway, nullptr,
         "x = '\xE2\x80?'\r\n", nullptr},
        {"UTF-16", utf16, kCut + kAltered + kOpenAnyway, "\xEF\xA3\xB5?-", "\xFF?-", nullptr},
        {"binary", binary, kCut + kAltered + kOpenAnyway, "MZ?", "MZ?", nullptr},
        {"NUL in the text", std::string("ab\r\nc\0d\r\n", 9), kCut + kOpenAnyway, "ab\r\nc", "ab\r\nc", nullptr},
        {"0x1A in the text", "ab\n\x1A" "cd\n", kCut + kOpenAnyway, "ab\r\n", "ab\r\n", nullptr},
        {"0x1A before NUL", std::string("x\x1Ay\0z", 5), kCut + kOpenAnyway, "x", "x", nullptr},
        {"GBK, second hard link", "-- \xD6\xD0\r\n", L"", "-- 中\r\n", "-- \xD6\xD0\r\n",
         [](const Folder &dir, const std::wstring &file) {
             EXPECT_TRUE(CreateHardLinkW((dir / L"other.lua").c_str(), file.c_str(), nullptr));
             return INVALID_HANDLE_VALUE;
         }},
        {"NUL, held open with sharing", std::string("x\0y", 3), kCut + kOpenAnyway, "x", "x",
         [](const Folder &, const std::wstring &file) {
             return CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                0, nullptr);
         }},
    };
    gui.UseRealDialogs(false);
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.name);
        Folder dir;
        std::wstring file = dir / L"kind.lua";
        WriteBytes(file, k.before);
        HANDLE held = k.arrange ? k.arrange(dir, file) : INVALID_HANDLE_VALUE;
        const bool asks = !k.openQuestion.empty();

        // Open, and where it asks, Cancel first: nothing changes.
        gui.SetEditorText(L"before\r\n");
        gui.editor().EmptyEditorUndoBuffer();
        CurrentScriptPath.clear();
        if (asks) {
            size_t asked = gui.prompts().size();
            gui.AnswerPrompts({IDOK, IDCANCEL});
            gui.AnswerFile(file);
            gui.ClickToolButton(ID_TB_OPEN);
            EXPECT_EQ(gui.EditorText(), "before\r\n");
            EXPECT_EQ(CurrentScriptPath, L"");
            EXPECT_EQ(Boxes(asked), std::vector<std::wstring>{k.openQuestion});
        }
        size_t asked = gui.prompts().size();
        gui.AnswerPrompts(asks ? std::vector<int>{IDOK, IDOK} : std::vector<int>{IDOK});
        gui.AnswerFile(file);
        gui.ClickToolButton(ID_TB_OPEN);
        EXPECT_EQ(Boxes(asked), asks ? std::vector<std::wstring>{k.openQuestion} : std::vector<std::wstring>{});
        if (k.editor) {
            EXPECT_EQ(gui.EditorText(), k.editor);
        }
        EXPECT_EQ(CurrentScriptPath, Lower(file));
        EXPECT_EQ(ReadBytes(file), k.before);

        // An edit that leaves the text as it was, then Save: where the file holds
        // bytes the text does not, Cancel writes nothing and keeps the text modified.
        auto touch = [&] {
            gui.editor().SendEditorMessage(SCI_APPENDTEXT, 1, reinterpret_cast<LPARAM>("!"));
            LRESULT end = gui.editor().SendEditorMessage(SCI_GETLENGTH);
            gui.editor().SendEditorMessage(SCI_DELETERANGE, end - 1, 1);
            ASSERT_TRUE(Modified());
        };
        touch();
        if (asks) {
            asked = gui.prompts().size();
            gui.AnswerPrompts({IDCANCEL});
            gui.ClickToolButton(ID_TB_SAVE);
            EXPECT_EQ(Boxes(asked), std::vector<std::wstring>{kSaveAnyway});
            EXPECT_TRUE(Modified());
            EXPECT_EQ(ReadBytes(file), k.before);
        }
        asked = gui.prompts().size();
        gui.AnswerPrompts(asks ? std::vector<int>{IDOK, IDOK} : std::vector<int>{IDOK});
        gui.ClickToolButton(ID_TB_SAVE);
        EXPECT_EQ(Boxes(asked), asks ? (std::vector<std::wstring>{kSaveAnyway, kSaved}) : std::vector<std::wstring>{kSaved});
        EXPECT_FALSE(Modified());
        EXPECT_EQ(ReadBytes(file), k.after);
        if (FileExists(dir / L"other.lua")) {
            EXPECT_EQ(ReadBytes(dir / L"other.lua"), k.after);
        }

        // The file now holds what the editor shows: the next Save asks nothing.
        touch();
        asked = gui.prompts().size();
        gui.AnswerPrompts({IDOK});
        gui.ClickToolButton(ID_TB_SAVE);
        EXPECT_EQ(Boxes(asked), std::vector<std::wstring>{kSaved});
        EXPECT_EQ(ReadBytes(file), k.after);
        if (held != INVALID_HANDLE_VALUE)
            CloseHandle(held);
        gui.ClickToolButton(ID_TB_NEW);
    }
}

// Save as over the file whose bytes the editor did not show asks as Save does, after
// the dialog's own question; Save as to another file asks nothing.
TEST_F(ScriptFiles, SaveAsOverAFileWithHiddenBytesAsksFirst) {
    const std::wstring kSaveAnyway =
        L"该文件中有编辑器没有显示或不能原样保存的字节，保存后这些字节将丢失。是否仍然保存(Y/N)?";
    gui.UseRealDialogs(false);
    std::wstring file = dir / L"zero.lua";
    WriteBytes(file, std::string("x\0y", 3));
    // Another name of the same file (a second hard link) is the same file.
    ASSERT_TRUE(CreateHardLinkW((dir / L"alias.lua").c_str(), file.c_str(), nullptr));
    gui.AnswerPrompts({IDOK});
    Open(file);
    size_t asked = gui.prompts().size();
    gui.AnswerPrompts({IDOK, IDCANCEL});
    gui.AnswerFile(dir / L"alias.lua");
    gui.ClickToolButton(ID_TB_SAVEAS);
    EXPECT_EQ(Boxes(asked), std::vector<std::wstring>{kSaveAnyway});
    EXPECT_EQ(ReadBytes(file), std::string("x\0y", 3));

    asked = gui.prompts().size();
    SaveAs(dir / L"copy.lua");
    EXPECT_EQ(Boxes(asked), std::vector<std::wstring>{kSaved});
    EXPECT_EQ(ReadBytes(dir / L"copy.lua"), "x");
    EXPECT_EQ(ReadBytes(file), std::string("x\0y", 3));
    DeleteFileW((dir / L"alias.lua").c_str());
}

TEST_F(ScriptFiles, CharactersTheCodePageLacksAreSavedAsItsDefaultCharacter) {
    gui.SetEditorText(L"x = '中\x0E01\xD83D\xDE00'\r\n");
    SaveAs(dir / L"lacking.lua", ID_TB_SAVE);
    // Thai and an emoji are not in code page 936: never UTF-8 or UTF-16 in the file.
    EXPECT_EQ(ReadBytes(dir / L"lacking.lua"),
              "x = '\xD6\xD0"
              "???"
              "'\r\n");
}

TEST_F(ScriptFiles, SaveWritesToTheLowerCasedPathWithoutAskingAndCtrlSSaves) {
    std::wstring file = dir / L"Mixed.LUA";
    WriteBytes(file, "old\n");
    Open(file);
    EXPECT_EQ(CurrentScriptPath, Lower(file));

    // Unmodified: Save does nothing at all.
    size_t asked = gui.prompts().size();
    gui.ClickToolButton(ID_TB_SAVE);
    EXPECT_EQ(gui.prompts().size(), asked);

    gui.SetEditorText(L"new\r\n");
    gui.AnswerPrompts({IDOK});
    gui.PostKey(gui.editor().editorWindow, 'S', true);
    EXPECT_EQ(Boxes(asked), std::vector<std::wstring>{kSaved});
    EXPECT_EQ(ReadBytes(file), "new\r\n");
    EXPECT_EQ(dir.Names(), std::vector<std::wstring>{L"Mixed.LUA"});
    EXPECT_FALSE(Modified());
}

TEST_F(ScriptFiles, SaveWithoutAFileAsksForOneAndANewScriptHasNone) {
    gui.SetEditorText(L"x = 1");
    gui.AnswerPrompts({IDCANCEL});
    gui.ClickToolButton(ID_TB_SAVE);
    ASSERT_EQ(gui.prompts().size(), 1u);
    EXPECT_EQ(gui.prompts()[0].kind, ui::Prompt::SaveFile);
    EXPECT_TRUE(Modified());
    EXPECT_EQ(Title(*dlg), L"Disconnected - ");

    SaveAs(dir / L"first.lua", ID_TB_SAVE);
    ASSERT_EQ(CurrentScriptPath, Lower(dir / L"first.lua"));
    gui.ClickToolButton(ID_TB_NEW);  // unmodified: no question
    EXPECT_EQ(gui.EditorText(), kTemplate);
    EXPECT_EQ(gui.editor().GetEditorText().size(), 288u);
    EXPECT_EQ(CurrentScriptPath, L"");
    EXPECT_EQ(Title(*dlg), L"Disconnected - ");
    EXPECT_FALSE(Modified());

    // The edited template has no file yet: Save asks for one again.
    gui.SetEditorText(L"y = 2");
    size_t asked = gui.prompts().size();
    gui.AnswerPrompts({IDCANCEL});
    gui.ClickToolButton(ID_TB_SAVE);
    ASSERT_EQ(gui.prompts().size(), asked + 1);
    EXPECT_EQ(gui.prompts()[asked].kind, ui::Prompt::SaveFile);
}

TEST(ScriptFileQuestion, NewAndOpenGoOnOnlyWhenTheModifiedTextWasGivenUpOrSaved) {
    struct Case {
        const char *name;
        UINT command;
        std::vector<int> answers;  // the question, then the save dialog, the box, the open dialog
        bool replaced;             // the editor shows the template or the opened file
        bool savedFirst;
    } cases[] = {
        {"New, Cancel: changes given up", ID_TB_NEW, {IDCANCEL}, true, false},
        {"New, OK, Save as cancelled", ID_TB_NEW, {IDOK, IDCANCEL}, false, false},
        {"New, OK, saved", ID_TB_NEW, {IDOK, IDOK, IDOK}, true, true},
        {"Open, Cancel", ID_TB_OPEN, {IDCANCEL, IDOK}, true, false},
        {"Open, OK, Save as cancelled", ID_TB_OPEN, {IDOK, IDCANCEL}, false, false},
        {"Open, OK, saved", ID_TB_OPEN, {IDOK, IDOK, IDOK, IDOK}, true, true},
    };
    Folder dir;
    WriteBytes(dir / L"other.lua", "other\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GuiHarness gui;
        CMainDlg &dlg = gui.Start();
        gui.SetEditorText(L"edited\r\n");
        std::wstring saveTo = dir / L"saved.lua";
        DeleteFileW(saveTo.c_str());
        if (c.savedFirst)
            gui.AnswerFile(saveTo);
        if (c.command == ID_TB_OPEN && c.replaced)
            gui.AnswerFile(dir / L"other.lua");
        gui.AnswerPrompts(c.answers);
        gui.ClickToolButton(c.command);
        ASSERT_GE(gui.prompts().size(), 1u);
        EXPECT_EQ(gui.prompts()[0].text, kSaveQuestion);
        EXPECT_EQ(gui.prompts()[0].caption, L"");
        EXPECT_EQ(gui.prompts()[0].type, static_cast<UINT>(MB_OKCANCEL | MB_ICONQUESTION));
        EXPECT_EQ(gui.prompts()[0].owner, dlg.hwnd());
        EXPECT_EQ(gui.prompts().size(), c.answers.size());
        EXPECT_EQ(ReadBytes(saveTo), c.savedFirst ? "edited\r\n" : "<unreadable>");
        if (!c.replaced) {
            EXPECT_EQ(gui.EditorText(), "edited\r\n");
            EXPECT_NE(gui.editor().IsEditorModified(), 0);
        } else {
            EXPECT_EQ(gui.EditorText(), c.command == ID_TB_NEW ? kTemplate : "other\r\n");
            EXPECT_EQ(gui.editor().IsEditorModified(), 0);
            EXPECT_EQ(Title(dlg), L"Disconnected - " + (c.command == ID_TB_NEW ? L"" : Lower(dir / L"other.lua")));
        }
        CurrentScriptPath.clear();
    }
}

TEST_F(ScriptFiles, OpenCancelledOrOfAFileThatCannotBeReadChangesNothing) {
    gui.SetEditorText(L"keep\r\n");
    gui.editor().EmptyEditorUndoBuffer();
    gui.ClickEditorMargin(1, 0);
    ASSERT_EQ(Breakpoints(), std::vector<int>{1});
    gui.AnswerPrompts({IDCANCEL});
    gui.ClickToolButton(ID_TB_OPEN);
    EXPECT_EQ(gui.prompts().size(), 1u);
    // A file that cannot be read is named as such, with the system's reason.
    WriteBytes(dir / L"held.lua", "held\r\n");
    HANDLE held = CreateFileW((dir / L"held.lua").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    struct Case {
        std::wstring path;
        const wchar_t *box;
    } cases[] = {
        {dir / L"missing.lua", L"打开失败！\r\n找不到文件。"},
        {dir.path, L"打开失败！\r\n访问被拒绝。"},  // a folder
        {dir / L"held.lua", L"打开失败！\r\n共享冲突。"},  // held by another program against sharing
    };
    for (const Case &c : cases) {
        size_t asked = gui.prompts().size();
        gui.AnswerPrompts({IDOK, IDOK});
        gui.AnswerFile(c.path);
        gui.ClickToolButton(ID_TB_OPEN);
        EXPECT_EQ(Boxes(asked), std::vector<std::wstring>{c.box});
        EXPECT_EQ(gui.prompts().back().caption, ui::AppName());
        EXPECT_EQ(gui.prompts().back().type, static_cast<UINT>(MB_OK));
    }
    CloseHandle(held);
    EXPECT_EQ(gui.EditorText(), "keep\r\n");
    EXPECT_EQ(CurrentScriptPath, L"");
    EXPECT_EQ(Title(*dlg), L"Disconnected - ");
    EXPECT_EQ(Breakpoints(), std::vector<int>{1});
    EXPECT_FALSE(ui::IsToolButtonEnabled(dlg->toolBar, ID_TB_SAVEAS));
}

TEST_F(ScriptFiles, OpenAndNewEmptyTheBreakpointsSaveAndSaveAsKeepThem) {
    WriteBytes(dir / L"a.lua", "x = 1\ny = 2\n");
    Open(dir / L"a.lua");
    gui.ClickEditorMargin(1, 0);
    gui.ClickEditorMargin(1, 1);
    ASSERT_EQ(Breakpoints(), (std::vector<int>{1, 2}));
    SaveAs(dir / L"b.lua");
    gui.editor().SendEditorMessage(SCI_APPENDTEXT, 7, reinterpret_cast<LPARAM>("-- more"));
    gui.AnswerPrompts({IDOK});
    gui.ClickToolButton(ID_TB_SAVE);
    EXPECT_EQ(ReadBytes(dir / L"b.lua"), "x = 1\r\ny = 2\r\n-- more");
    EXPECT_EQ(Breakpoints(), (std::vector<int>{1, 2}));

    // The markers go with the old text: none comes back as a breakpoint at Run.
    Open(dir / L"a.lua");
    EXPECT_TRUE(Breakpoints().empty());
    EXPECT_EQ(gui.editor().SendEditorMessage(SCI_MARKERNEXT, 0, 1 << MARKER_BREAKPOINT), -1);
    gui.editor().SyncBreakpointLines();  // as Run does
    EXPECT_TRUE(Breakpoints().empty());

    // Also when the new text has as many lines as the old, so that no line count
    // changes.
    WriteBytes(dir / L"one.lua", "x = 1");
    Open(dir / L"one.lua");
    gui.ClickEditorMargin(1, 0);
    ASSERT_EQ(Breakpoints(), std::vector<int>{1});
    Open(dir / L"one.lua");
    EXPECT_TRUE(Breakpoints().empty());

    gui.ClickEditorMargin(1, 0);
    ASSERT_EQ(Breakpoints(), std::vector<int>{1});
    gui.ClickToolButton(ID_TB_NEW);
    EXPECT_TRUE(Breakpoints().empty());
    EXPECT_EQ(gui.editor().SendEditorMessage(SCI_MARKERNEXT, 0, 1 << MARKER_BREAKPOINT), -1);
}

// Stand-ins for the platform calls of a save, each failing its step.
BOOL WINAPI WriteHalfThenDiskFull(HANDLE f, LPCVOID data, DWORD n, LPDWORD wrote, LPOVERLAPPED o) {
    if (n > 1) {
        WriteFile(f, data, n / 2, wrote, o);
        return TRUE;  // a short write: the rest comes next
    }
    *wrote = 0;
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}
BOOL WINAPI FlushFails(HANDLE) {
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}
BOOL WINAPI CloseFails(HANDLE h) {
    CloseHandle(h);
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}
BOOL WINAPI ReplaceFails(LPCWSTR, LPCWSTR, DWORD) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}
// Fails the next `overwriteFailures` writes into a file that already holds bytes (the
// file itself written in place, or its old text put back), after writing half of what
// it was given; writes into new, empty files go through.
BOOL WINAPI OverwriteFails(HANDLE f, LPCVOID data, DWORD n, LPDWORD wrote, LPOVERLAPPED o) {
    LARGE_INTEGER size{};
    if (overwriteFailures == 0 || !GetFileSizeEx(f, &size) || size.QuadPart == 0)
        return WriteFile(f, data, n, wrote, o);
    --overwriteFailures;
    WriteFile(f, data, n / 2, wrote, o);
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

TEST_F(ScriptFiles, AFailedSaveKeepsTheOldFileAndTheTextModified) {
    struct Case {
        const char *name;
        void (*arrange)(const std::wstring &file);
    } cases[] = {
        {"read-only file", [](const std::wstring &f) { SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_READONLY); }},
        {"write fails", [](const std::wstring &) { SaveFileCalls.write = WriteHalfThenDiskFull; }},
        {"flush fails", [](const std::wstring &) { SaveFileCalls.flush = FlushFails; }},
        {"close fails", [](const std::wstring &) { SaveFileCalls.close = CloseFails; }},
        {"replace refused, then the write in place fails",
         [](const std::wstring &) {
             SaveFileCalls.move = ReplaceFails;
             SaveFileCalls.write = OverwriteFails;
             overwriteFailures = 1;
         }},
        {"held by another handle against writing",
         [](const std::wstring &f) {
             heldFile = CreateFileW(f.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
         }},
    };
    const std::string old = "old text\r\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring file = dir / L"kept.lua";
        SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        WriteBytes(file, old);
        Open(file);
        gui.SetEditorText(L"a longer new text that would replace the old one\r\n");
        c.arrange(file);
        size_t asked = gui.prompts().size();
        gui.AnswerPrompts({IDOK});
        gui.ClickToolButton(ID_TB_SAVE);
        SaveFileCalls = FileWriteCalls{};
        if (heldFile != INVALID_HANDLE_VALUE)
            CloseHandle(heldFile);
        heldFile = INVALID_HANDLE_VALUE;
        ASSERT_EQ(Boxes(asked), std::vector<std::wstring>{kSaveFailed});
        EXPECT_EQ(gui.prompts().back().caption, ui::AppName());
        EXPECT_TRUE(Modified());
        EXPECT_EQ(ReadBytes(file), old);
        EXPECT_EQ(dir.Names(), std::vector<std::wstring>{L"kept.lua"});

        // The next Save asks nothing new and succeeds once the fault is gone.
        SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        gui.AnswerPrompts({IDOK});
        gui.ClickToolButton(ID_TB_SAVE);
        EXPECT_EQ(gui.prompts().back().text, kSaved);
        EXPECT_EQ(ReadBytes(file), "a longer new text that would replace the old one\r\n");
    }
}

TEST_F(ScriptFiles, SaveWritesTheFileThatALinkOrAnotherNameLeadsTo) {
    struct Case {
        const char *name;
        void (*make)(const Folder &dir);  // makes `name.lua` lead to Real\target.lua
    } cases[] = {
        {"symbolic link made on the host",
         [](const Folder &dir) { MakeHostLink(dir / L"name.lua", "Real/target.lua"); }},
        {"second hard link",
         [](const Folder &dir) {
             ASSERT_TRUE(CreateHardLinkW((dir / L"name.lua").c_str(), (dir / L"Real\\target.lua").c_str(), nullptr));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Folder dir;
        Folder real(dir / L"Real");
        WriteBytes(real / L"target.lua", "old\r\n");
        c.make(dir);
        const FileIdentity before = Identify(dir / L"name.lua");
        ASSERT_EQ(before.index, Identify(real / L"target.lua").index);

        Open(dir / L"name.lua");
        ASSERT_EQ(gui.EditorText(), "old\r\n");
        gui.SetEditorText(L"new\r\n");
        size_t asked = gui.prompts().size();
        gui.AnswerPrompts({IDOK});
        gui.ClickToolButton(ID_TB_SAVE);
        EXPECT_EQ(Boxes(asked), std::vector<std::wstring>{kSaved});
        EXPECT_FALSE(Modified());
        // Both names still lead to the one file, which holds the new text.
        EXPECT_EQ(Identify(dir / L"name.lua").index, Identify(real / L"target.lua").index);
        EXPECT_EQ(Identify(dir / L"name.lua").finalPath, before.finalPath);
        EXPECT_EQ(ReadBytes(real / L"target.lua"), "new\r\n");
        EXPECT_EQ(ReadBytes(dir / L"name.lua"), "new\r\n");
        EXPECT_EQ(real.Names(), std::vector<std::wstring>{L"target.lua"});
        std::vector<std::wstring> names = dir.Names();
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::wstring>{L"Real", L"name.lua"}));
        RemoveOnHost(dir / L"name.lua");  // the link itself, before its target goes
        CurrentScriptPath.clear();
    }
}

TEST_F(ScriptFiles, SaveWritesAFileThatIsHeldOpenWithSharingInPlace) {
    struct Case {
        const char *name;
        DWORD share;
    } cases[] = {
        {"read, write and delete shared", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
        {"read and write shared", FILE_SHARE_READ | FILE_SHARE_WRITE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring file = dir / L"held.lua";
        WriteBytes(file, "old text\r\n");
        Open(file);
        // Another program's handle: the platform refuses to replace the file under it.
        HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        gui.SetEditorText(L"new\r\n");
        size_t asked = gui.prompts().size();
        gui.AnswerPrompts({IDOK});
        gui.ClickToolButton(ID_TB_SAVE);
        EXPECT_EQ(Boxes(asked), std::vector<std::wstring>{kSaved});
        EXPECT_FALSE(Modified());
        // The holder reads the new text through its own handle: the same file, cut to
        // the new length.
        char got[64] = {};
        DWORD n = 0;
        SetFilePointer(held, 0, nullptr, FILE_BEGIN);
        ReadFile(held, got, sizeof got, &n, nullptr);
        EXPECT_EQ(std::string(got, n), "new\r\n");
        CloseHandle(held);
        EXPECT_EQ(dir.Names(), std::vector<std::wstring>{L"held.lua"});
    }
}

TEST_F(ScriptFiles, AFailedWriteInPlaceNeverLosesTheOldText) {
    struct Case {
        const char *name;
        int failures;   // 1: the new text fails; 2: putting the old one back fails too
        bool hardLink;  // written in place for its second name, else because it is held open
    } cases[] = {
        {"second hard link, the new text fails", 1, true},
        {"held open, the new text fails", 1, false},
        {"held open, putting the old text back fails too", 2, false},
    };
    const std::string old = "old text that is longer than half of the new one\r\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Folder dir;
        std::wstring file = dir / L"kept.lua";
        WriteBytes(file, old);
        HANDLE held = INVALID_HANDLE_VALUE;
        if (c.hardLink)
            ASSERT_TRUE(CreateHardLinkW((dir / L"other.lua").c_str(), file.c_str(), nullptr));
        else
            held = CreateFileW(file.c_str(), GENERIC_READ, 7, nullptr, OPEN_EXISTING, 0, nullptr);
        Open(file);
        gui.SetEditorText(L"a new text that the disk takes only half of\r\n");
        SaveFileCalls.write = OverwriteFails;
        overwriteFailures = c.failures;
        size_t asked = gui.prompts().size();
        gui.AnswerPrompts({IDOK});
        gui.ClickToolButton(ID_TB_SAVE);
        SaveFileCalls = FileWriteCalls{};
        if (held != INVALID_HANDLE_VALUE)
            CloseHandle(held);
        EXPECT_EQ(Boxes(asked), std::vector<std::wstring>{kSaveFailed});
        EXPECT_TRUE(Modified());
        std::vector<std::wstring> names = dir.Names();
        std::sort(names.begin(), names.end());
        if (c.failures == 1) {
            EXPECT_EQ(ReadBytes(file), old);
            if (c.hardLink) {
                EXPECT_EQ(ReadBytes(dir / L"other.lua"), old);
            }
            EXPECT_EQ(names.size(), c.hardLink ? 2u : 1u);
        } else {
            // Whatever the file holds now, its old text is whole in a file beside it.
            ASSERT_EQ(names.size(), 2u);
            std::wstring beside = names[0] == L"kept.lua" ? names[1] : names[0];
            EXPECT_EQ(ReadBytes(dir / beside), old);
        }
        gui.editor().EmptyEditorUndoBuffer();  // the next Open asks nothing
        CurrentScriptPath.clear();
    }
}

TEST_F(ScriptFiles, SaveAsIntoAMissingFolderFailsAndKeepsTheTitle) {
    gui.SetEditorText(L"x = 1\r\n");
    std::wstring target = dir / L"No Such Folder\\x.lua";
    SaveAs(target, ID_TB_SAVE);
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{kSaveFailed});
    EXPECT_TRUE(Modified());
    EXPECT_EQ(CurrentScriptPath, Lower(target));
    EXPECT_EQ(Title(*dlg), L"Disconnected - ");
    EXPECT_FALSE(ui::IsToolButtonEnabled(dlg->toolBar, ID_TB_SAVEAS));
    EXPECT_TRUE(dir.Names().empty());

    // New then saves nothing and keeps the text, since the save failed.
    gui.AnswerPrompts({IDOK, IDOK, IDOK});  // the question, Save as (same path), the box
    gui.AnswerFile(target);
    gui.ClickToolButton(ID_TB_NEW);
    EXPECT_EQ(gui.EditorText(), "x = 1\r\n");
}

TEST(FileExists, FindsFilesAndFoldersButNotAnEmptyPath) {
    Folder dir;
    WriteBytes(dir / L"f.lua", "");
    EXPECT_TRUE(FileExists(dir / L"f.lua"));
    EXPECT_TRUE(FileExists(dir / L"F.LUA"));
    EXPECT_TRUE(FileExists(dir.path));
    EXPECT_FALSE(FileExists(dir / L"g.lua"));
    EXPECT_FALSE(FileExists(L""));
}

}  // namespace
