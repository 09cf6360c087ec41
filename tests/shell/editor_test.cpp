// The script editor: Lua colouring, folding, breakpoints from real margin clicks,
// its keys and its text operations.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include "SciLexer.h"
#include "Scintilla.h"
#include "engine/runner.h"
#include "gui_harness.h"
#include "ui/sync.h"

#include <functional>
#include <map>

using vt_test::GuiHarness;

static std::vector<int> Breakpoints() {
    ui::Guard g(&BreakpointLinesLock);
    return BreakpointLines;
}

class Editor : public ::testing::Test {
protected:
    void SetUp() override {
        gui.Start();
        gui.PostHotKey('E');  // the Control Panel
        ed = gui.editor().editorWindow;
        ASSERT_TRUE(ed);
    }
    void TearDown() override {
        ui::Guard g(&BreakpointLinesLock);
        BreakpointLines.clear();
    }
    LRESULT Send(UINT m, WPARAM w = 0, LPARAM l = 0) { return SendMessageW(ed, m, w, l); }
    int StyleAt(const std::string &text, const char *word) {
        size_t at = text.find(word);
        EXPECT_NE(at, std::string::npos) << word;
        return static_cast<int>(Send(SCI_GETSTYLEAT, at));
    }
    GuiHarness gui;
    HWND ed = nullptr;
};

TEST_F(Editor, ColoursKeywordsLibraryFunctionsAndConstantsWithTheirStyles) {
    const std::string text =
        "local t = sys.Sleep(100) -- wait\r\n"
        "window.Show(MAIN_HWND, SW_HIDE)\r\n"
        "s = string.format(\"%d\", VK_F1) x = INT_GPIO_CHANGED + AIX_X\r\n";
    gui.SetEditorText(std::wstring(text.begin(), text.end()));
    Send(SCI_COLOURISE, 0, -1);
    struct Case {
        const char *word;
        int style;
        COLORREF colour;
    } cases[] = {
        {"local", SCE_LUA_WORD, 0xFF0000},
        {"sys.Sleep", SCE_LUA_WORD2, 0xAE7C5B},
        {"window.Show", SCE_LUA_WORD2, 0xAE7C5B},
        {"SW_HIDE", SCE_LUA_WORD3, 0x808000},
        {"MAIN_HWND", SCE_LUA_WORD4, 0x0080FF},
        {"VK_F1", SCE_LUA_WORD5, 0x00C8FF},
        {"string.format", SCE_LUA_WORD6, 0xC800FF},
        {"AIX_X", SCE_LUA_WORD7, 0x6400C8},
        {"INT_GPIO_CHANGED", SCE_LUA_WORD8, 0xFF8000},
        {"100", SCE_LUA_NUMBER, 0xB1912B},
        {"-- wait", SCE_LUA_COMMENTLINE, 0xAAAAAA},
        {"\"%d\"", SCE_LUA_STRING, 0x0000C8},
    };
    for (const Case &c : cases) {
        int style = StyleAt(text, c.word);
        EXPECT_EQ(style, c.style) << c.word;
        EXPECT_EQ(Send(SCI_STYLEGETFORE, style), static_cast<LRESULT>(c.colour)) << c.word;
        EXPECT_EQ(Send(SCI_STYLEGETBACK, style), 0xFFFFFF) << c.word;
    }
    char font[64] = {};
    Send(SCI_STYLEGETFONT, SCE_LUA_WORD2, reinterpret_cast<LPARAM>(font));
    EXPECT_STREQ(font, "Arial");
    EXPECT_EQ(Send(SCI_STYLEGETSIZE, SCE_LUA_WORD2), 10);
}

TEST_F(Editor, FoldsByTheFoldMarginAndByCtrlLAndCtrlM) {
    gui.SetEditorText(
        L"function a()\r\n  x = 1\r\nend\r\nfunction b()\r\n  if x then\r\n    y = 2\r\n  end\r\nend\r\n");
    Send(SCI_COLOURISE, 0, -1);
    EXPECT_TRUE(Send(SCI_GETFOLDLEVEL, 0) & SC_FOLDLEVELHEADERFLAG);
    EXPECT_FALSE(Send(SCI_GETFOLDLEVEL, 1) & SC_FOLDLEVELHEADERFLAG);

    gui.ClickEditorMargin(2, 1);  // a line that is no fold point: nothing folds
    EXPECT_TRUE(Send(SCI_GETFOLDEXPANDED, 0));
    EXPECT_TRUE(Send(SCI_GETLINEVISIBLE, 1));
    gui.ClickEditorMargin(2, 0);  // fold a()
    EXPECT_FALSE(Send(SCI_GETFOLDEXPANDED, 0));
    EXPECT_FALSE(Send(SCI_GETLINEVISIBLE, 1));
    EXPECT_TRUE(Send(SCI_GETLINEVISIBLE, 3));
    gui.ClickEditorMargin(2, 0);  // unfold a()
    EXPECT_TRUE(Send(SCI_GETLINEVISIBLE, 1));

    const std::string text = gui.EditorText();
    gui.PostKey(ed, 'L', true);
    EXPECT_FALSE(Send(SCI_GETFOLDEXPANDED, 0));
    EXPECT_FALSE(Send(SCI_GETFOLDEXPANDED, 3));
    EXPECT_FALSE(Send(SCI_GETLINEVISIBLE, 5));
    gui.PostKey(ed, 'M', true);
    EXPECT_TRUE(Send(SCI_GETFOLDEXPANDED, 3));
    EXPECT_TRUE(Send(SCI_GETLINEVISIBLE, 5));
    // The keys went on to the editing control, which neither cuts a line for Ctrl+L
    // nor takes the control characters they make as text.
    EXPECT_EQ(gui.EditorText(), text);
}

TEST_F(Editor, MarginClicksToggleBreakpointsOnLinesWithText) {
    gui.SetEditorText(L"a = 1\r\n\r\n \t \r\n-- note\r\nb = 2\r\n");
    gui.ClickEditorMargin(1, 0);
    gui.ClickEditorMargin(1, 1);  // empty line
    gui.ClickEditorMargin(1, 2);  // blanks only
    gui.ClickEditorMargin(1, 3);  // a comment takes a breakpoint
    EXPECT_EQ(Breakpoints(), (std::vector<int>{1, 4}));
    EXPECT_EQ(Send(SCI_MARKERGET, 0), 1 << MARKER_BREAKPOINT);
    EXPECT_EQ(Send(SCI_MARKERGET, 1), 0);

    gui.ClickEditorMargin(1, 0);  // off again
    EXPECT_EQ(Breakpoints(), (std::vector<int>{4}));
    EXPECT_EQ(Send(SCI_MARKERGET, 0), 0);
    gui.ClickEditorMargin(1, 0);
    EXPECT_EQ(Breakpoints(), (std::vector<int>{1, 4}));

    // Clicking in the text itself places nothing.
    gui.ClickEditorMargin(3, 4);
    EXPECT_EQ(Breakpoints(), (std::vector<int>{1, 4}));
}

TEST_F(Editor, BreakpointsFollowTheirMarkersWhenLinesAreInsertedOrDeleted) {
    gui.SetEditorText(L"a = 1\r\nb = 2\r\nc = 3\r\n");
    gui.ClickEditorMargin(1, 2);
    ASSERT_EQ(Breakpoints(), (std::vector<int>{3}));

    Send(SCI_INSERTTEXT, 0, reinterpret_cast<LPARAM>("x = 0\r\ny = 0\r\n"));  // two lines above
    EXPECT_EQ(Send(SCI_MARKERGET, 4), 1 << MARKER_BREAKPOINT);
    EXPECT_EQ(Breakpoints(), (std::vector<int>{5}));

    // Removing the moved marker removes its breakpoint; nothing stale stays behind.
    gui.ClickEditorMargin(1, 4);
    EXPECT_EQ(Breakpoints(), std::vector<int>{});

    gui.ClickEditorMargin(1, 4);
    Send(SCI_SETSEL, 0, Send(SCI_POSITIONFROMLINE, 2));  // delete the first two lines
    Send(SCI_REPLACESEL, 0, reinterpret_cast<LPARAM>(""));
    EXPECT_EQ(Breakpoints(), (std::vector<int>{3}));
    EXPECT_EQ(gui.editor().BreakpointMarkerLines(), (std::vector<int>{3}));
}

// Runs `work` on a thread of its own, as another program or a script's thread would
// send to the editor, while the program's loop runs.
static void FromAnotherThread(GuiHarness &gui, std::function<void()> work) {
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void *p) -> DWORD {
            (*static_cast<std::function<void()> *>(p))();
            return 0;
        },
        &work, 0, nullptr);
    EXPECT_TRUE(gui.PumpUntil([&] { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }, 10000));
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

TEST_F(Editor, TextCharactersAndMarkersSentFromAnotherThreadReachTheBreakpointsAndTips) {
    gui.SetEditorText(L"a = 1\r\nb = 2\r\nc = 3\r\n");
    gui.ClickEditorMargin(1, 2);
    ASSERT_EQ(Breakpoints(), (std::vector<int>{3}));
    static const char inserted[] = "x = 0\r\ny = 0\r\n";
    struct Case {
        const char *name;
        void (*send)(HWND editor);
        std::vector<int> breakpoints;
    } cases[] = {
        {"lines inserted above",
         [](HWND e) { SendMessageW(e, SCI_INSERTTEXT, 0, reinterpret_cast<LPARAM>(inserted)); },
         {5}},
        {"a breakpoint marker added", [](HWND e) { SendMessageW(e, SCI_MARKERADD, 0, MARKER_BREAKPOINT); }, {1, 5}},
        {"the breakpoint markers deleted",
         [](HWND e) { SendMessageW(e, SCI_MARKERDELETEALL, MARKER_BREAKPOINT, 0); },
         {}},
        {"a marker added again", [](HWND e) { SendMessageW(e, SCI_MARKERADD, 3, MARKER_BREAKPOINT); }, {4}},
        // As a script's window.SetText on the editor: the lines go, and their markers.
        {"the whole text set", [](HWND e) { SetWindowTextW(e, L"p = 1"); }, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FromAnotherThread(gui, [&] { c.send(ed); });
        EXPECT_EQ(gui.editor().BreakpointMarkerLines(), c.breakpoints);
        EXPECT_EQ(Breakpoints(), c.breakpoints);
    }

    // Characters another thread sends are typed characters: the call tip follows.
    gui.SetEditorText(L"");
    FromAnotherThread(gui, [&] {
        for (char c : std::string("sys.Sleep("))
            SendMessageW(ed, WM_CHAR, static_cast<WPARAM>(c), 1);
    });
    EXPECT_EQ(gui.EditorText(), "sys.Sleep(");
    EXPECT_TRUE(Send(SCI_CALLTIPACTIVE));
}

TEST_F(Editor, EscapeIsSwallowedAndClearedCtrlKeysDoNothing) {
    gui.SetEditorText(L"abc\r\nabc\r\n");
    // Two selections: the editing control's own Escape would drop the second one.
    Send(SCI_SETSELECTION, 0, 1);
    Send(SCI_ADDSELECTION, 5, 6);
    ASSERT_EQ(Send(SCI_GETSELECTIONS), 2);
    gui.PostKey(ed, VK_ESCAPE);
    EXPECT_EQ(Send(SCI_GETSELECTIONS), 2);
    EXPECT_FALSE(gui.Ended());

    Send(SCI_SETEMPTYSELECTION, 0);
    gui.PostKey(ed, 'D', true);  // duplicate line: unbound
    gui.PostKey(ed, 'T', true);  // transpose lines: unbound
    EXPECT_EQ(Send(SCI_GETLINECOUNT), 3);
    gui.PostKey(ed, 'A', true);  // select all stays bound
    EXPECT_EQ(Send(SCI_GETSELECTIONEND), Send(SCI_GETLENGTH));
}

TEST_F(Editor, TextOperationsRoundTripThroughTheAnsiCodePage) {
    CScriptView1 &v = gui.editor();
    v.ReplaceEditorText(L"-- \u6D4B\u8BD5\r\nprint(1)\r\n");
    EXPECT_EQ(gui.EditorText(), "-- \xE6\xB5\x8B\xE8\xAF\x95\r\nprint(1)\r\n");
    EXPECT_EQ(v.GetEditorTextA(), "-- \xB2\xE2\xCA\xD4\r\nprint(1)\r\n");
    EXPECT_EQ(v.GetEditorText(), L"-- \u6D4B\u8BD5\r\nprint(1)\r\n");
    EXPECT_EQ(Send(SCI_GETCURRENTPOS), 0);
    EXPECT_NE(v.IsEditorModified(), 0);
    v.EmptyEditorUndoBuffer();
    EXPECT_EQ(v.IsEditorModified(), 0);
    EXPECT_EQ(Send(SCI_CANUNDO), 0);

    // A character the code page lacks comes back as its default character.
    v.SetEditorText(L"x\u0E01y");
    EXPECT_EQ(v.GetEditorText(), L"x?y");

    // Both end the text at its first NUL.
    v.SetEditorText(std::wstring(L"ab\0cd", 5));
    EXPECT_EQ(gui.EditorText(), "ab");
    v.ReplaceEditorText(std::wstring(L"\0x", 2));
    EXPECT_EQ(gui.EditorText(), "");

    v.ReplaceEditorText(L"1\r\n2\r\n3\r\n4\r\n");
    v.ScriptEditorGotoLine(3);
    EXPECT_EQ(Send(SCI_LINEFROMPOSITION, Send(SCI_GETCURRENTPOS)), 2);
    EXPECT_EQ(GetDlgCtrlID(ed), IDC_EDITOR);
}

// Counts the key-downs that reach a window's own procedure.
static LRESULT CALLBACK CountKeys(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR counter) {
    if (msg == WM_KEYDOWN)
        ++reinterpret_cast<std::map<WPARAM, int> *>(counter)->operator[](wp);
    return DefSubclassProc(h, msg, wp, lp);
}

TEST_F(Editor, CtrlNOSAreTakenByTheEditorViewAndPassTheConsoleBy) {
    HWND console = gui.console().consoleWindow;
    std::map<WPARAM, int> atEditor, atConsole;
    SetWindowSubclass(ed, CountKeys, 1, reinterpret_cast<DWORD_PTR>(&atEditor));
    SetWindowSubclass(console, CountKeys, 1, reinterpret_cast<DWORD_PTR>(&atConsole));
    gui.AnswerPrompts({IDCANCEL});  // Ctrl+O's open dialog
    for (UINT key : {'N', 'O', 'S', 'L'}) {
        gui.PostKey(ed, key, true);
        gui.PostKey(console, key, true);
    }
    gui.PostKey(ed, 'N');  // without Ctrl: an ordinary key
    EXPECT_EQ(atEditor['N'], 1);
    EXPECT_EQ(atEditor['O'], 0);
    EXPECT_EQ(atEditor['S'], 0);
    EXPECT_EQ(atEditor['L'], 1);  // folds, then goes on
    for (UINT key : {'N', 'O', 'S', 'L'})
        EXPECT_EQ(atConsole[key], 1) << static_cast<char>(key);
    // New loaded its template, Open asked for a file, Save found nothing modified.
    EXPECT_NE(gui.EditorText().find("function _main() \r\n"), std::string::npos);
    ASSERT_EQ(gui.prompts().size(), 1u);
    EXPECT_EQ(gui.prompts()[0].kind, ui::Prompt::OpenFile);
    RemoveWindowSubclass(ed, CountKeys, 1);
    RemoveWindowSubclass(console, CountKeys, 1);
}
