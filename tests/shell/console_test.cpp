// The output console: WM_SCRIPT_OUTPUT from other threads, the action bits, the text
// conversions and the console's focus.
#include <gtest/gtest.h>

#include "Scintilla.h"
#include "gui_harness.h"
#include "ui/sync.h"
#include "ui/text.h"

using vt_test::GuiHarness;

static const char kGbkTest[] = "\xB2\xE2\xCA\xD4";           // 测试 in code page 936
static const char kUtf8Test[] = "\xE6\xB5\x8B\xE8\xAF\x95";  // 测试 in UTF-8

static std::string ReadScintilla(HWND h) {
    size_t n = static_cast<size_t>(SendMessageW(h, SCI_GETLENGTH, 0, 0));
    std::string text(n + 1, '\0');
    SendMessageW(h, SCI_GETTEXT, n + 1, reinterpret_cast<LPARAM>(&text[0]));
    text.resize(n);
    return text;
}

TEST(Console, BlockingSendFromAnotherThreadAppendsGbkBeforeTheSenderGoesOn) {
    GuiHarness gui;
    gui.Start();
    SendMessageA(MainWindow, WM_SCRIPT_OUTPUT, 0, 0x200);  // the start-up attach line
    struct Job {
        HWND console;
        std::string seenAfterFirst;
        LRESULT results[2];
    } job{gui.console().consoleWindow, {}, {-1, -1}};
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void *p) -> DWORD {
            auto *j = static_cast<Job *>(p);
            std::string line = std::string("line ") + kGbkTest + "\r\n";
            j->results[0] =
                SendTextMessage(MainWindow, WM_SCRIPT_OUTPUT, line.c_str(), 0x100);
            j->seenAfterFirst = ReadScintilla(j->console);  // also a blocking send
            j->results[1] = SendTextMessage(MainWindow, WM_SCRIPT_OUTPUT, "tail", 0x100);
            return 0;
        },
        &job, 0, nullptr);
    ASSERT_TRUE(thread);
    ASSERT_EQ(ui::WaitHandlingSentMessages(thread, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(thread);
    EXPECT_EQ(job.results[0], 0);
    EXPECT_EQ(job.results[1], 0);
    EXPECT_EQ(job.seenAfterFirst, std::string("line ") + kUtf8Test + "\r\n");
    EXPECT_EQ(gui.ConsoleText(), std::string("line ") + kUtf8Test + "\r\ntail");
    EXPECT_EQ(SendMessageW(gui.console().consoleWindow, SCI_GETLINECOUNT, 0, 0), 2);

    EXPECT_EQ(SendMessageA(MainWindow, WM_SCRIPT_OUTPUT, 0, 0x200), 0);
    EXPECT_EQ(gui.ConsoleText(), "");
}

TEST(Console, OnlyBitsEightToFifteenOfLParamChooseTheAction) {
    GuiHarness gui;
    gui.Start();
    struct Case {
        LPARAM lp;
        const char *expected;  // console text after "x" is sent over "start"
    } cases[] = {
        {0x100, "startx"}, {0x1FF, "startx"}, {0x10100, "startx"},
        {0, "start"},      {0x300, "start"},  {0xFF, "start"},
        {0x200, ""},
    };
    for (const Case &c : cases) {
        SendMessageA(MainWindow, WM_SCRIPT_OUTPUT, 0, 0x200);
        SendTextMessage(MainWindow, WM_SCRIPT_OUTPUT, "start", 0x100);
        SendTextMessage(MainWindow, WM_SCRIPT_OUTPUT, "x", c.lp);
        EXPECT_EQ(gui.ConsoleText(), c.expected) << "lParam 0x" << std::hex << c.lp;
    }
}

TEST(Console, AppendsContinueTheLineTakeTheFocusAndScrollToTheEnd) {
    GuiHarness gui;
    gui.Start();
    gui.PostHotKey('E');  // the Control Panel, caret in the editor
    ASSERT_EQ(GetFocus(), gui.editor().editorWindow);

    SendMessageA(MainWindow, WM_SCRIPT_OUTPUT, 0, 0x200);  // the start-up attach line
    SetFocus(gui.editor().editorWindow);
    SendTextMessage(MainWindow, WM_SCRIPT_OUTPUT, "A", 0x100);
    SendTextMessage(MainWindow, WM_SCRIPT_OUTPUT, "B\r\n", 0x100);
    EXPECT_EQ(gui.ConsoleText(), "AB\r\n");
    EXPECT_EQ(GetFocus(), gui.console().consoleWindow);

    // Many lines: the last one is in view.
    for (int i = 0; i < 200; ++i)
        SendTextMessage(MainWindow, WM_SCRIPT_OUTPUT, "row\r\n", 0x100);
    HWND c = gui.console().consoleWindow;
    LRESULT first = SendMessageW(c, SCI_GETFIRSTVISIBLELINE, 0, 0);
    LRESULT onScreen = SendMessageW(c, SCI_LINESONSCREEN, 0, 0);
    LRESULT lines = SendMessageW(c, SCI_GETLINECOUNT, 0, 0);
    EXPECT_GT(first, 0);
    EXPECT_GE(first + onScreen, lines - 1);

    // A null or empty text appends nothing but still takes the focus.
    SetFocus(gui.editor().editorWindow);
    std::string before = gui.ConsoleText();
    SendMessageA(MainWindow, WM_SCRIPT_OUTPUT, 0, 0x100);
    SendTextMessage(MainWindow, WM_SCRIPT_OUTPUT, "", 0x100);
    EXPECT_EQ(gui.ConsoleText(), before);
    // Pointers no sender of ours vouches for are never read: a made-up number, and a
    // real text sent without registration (as another process's message would be).
    SendMessageA(MainWindow, WM_SCRIPT_OUTPUT, 0x12345678, 0x100);
    SendMessageA(MainWindow, WM_SCRIPT_OUTPUT, reinterpret_cast<WPARAM>("unvouched"), 0x100);
    EXPECT_EQ(gui.ConsoleText(), before);
    EXPECT_EQ(GetFocus(), c);
}

TEST(Console, MessageAfterTheConsoleViewIsGoneIsDropped) {
    GuiHarness gui;
    gui.Start();
    DestroyWindow(gui.dialog().frame2Splitter.Pane(1, 0));
    gui.Pump();
    EXPECT_EQ(SendTextMessage(MainWindow, WM_SCRIPT_OUTPUT, "x", 0x100), 1);
}

TEST(TextConversion, GbkAndWideToUtf8) {
    EXPECT_EQ(ui::GbkToUtf8(kGbkTest), kUtf8Test);
    EXPECT_EQ(ui::GbkToUtf8("plain"), "plain");
    EXPECT_EQ(ui::GbkToUtf8(""), "");
    EXPECT_EQ(ui::GbkToUtf8(nullptr), "");
    EXPECT_EQ(ui::GbkToUtf8("ab\0cd"), "ab");  // up to the first NUL
    EXPECT_EQ(ui::WideToUtf8(L"\u6D4B\u8BD5"), kUtf8Test);
    EXPECT_EQ(ui::WideToUtf8(L""), "");
    EXPECT_EQ(ui::WideToAnsi(L"\u6D4B\u8BD5"), kGbkTest);
    EXPECT_EQ(ui::AnsiToWide(kGbkTest), L"\u6D4B\u8BD5");
    // A lone lead byte is replaced, not dropped silently into a truncated text.
    EXPECT_FALSE(ui::GbkToUtf8("a\xB2").empty());
}
