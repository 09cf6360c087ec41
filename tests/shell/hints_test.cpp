// Call tips and completion lists of the script editor: characters typed into the real
// editing control, and the help texts checked against every function the script
// libraries register.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "Scintilla.h"
#include "engine/script_libraries.h"
#include "gui_harness.h"
#include "shell/editor_hints.h"
#include "ui/text.h"

using vt_test::GuiHarness;

namespace {

// What the editor was asked to show: SCI_CALLTIPSHOW and SCI_AUTOCSHOW as they reached
// the editing window, with their texts copied while they were alive.
struct Shown {
    // Either SCI_CALLTIPSHOW or SCI_AUTOCSHOW, since the hook records no other message.
    UINT msg;
    // Meaning depends on msg: the document position the tip is anchored to, or, for a list, how
    // many characters of the word are already typed.
    WPARAM wp;
    std::string text;  // UTF-8 tip, or the ASCII list
};
// Kept at namespace scope because a hook procedure takes no context pointer. Tests empty it just
// before the keystroke they want to judge, so what remains comes from that keystroke.
std::vector<Shown> shown;
// The window whose messages are recorded. While it is null, between tests, the hook's comparison
// matches no message's target.
HWND watched;

// Runs before the target window procedure handles a sent message; posted messages do not pass
// through this kind of hook. The text behind lParam belongs to the sender and need only last for
// the call, so it is copied into a std::string here.
LRESULT CALLBACK WatchEditor(int code, WPARAM wp, LPARAM lp) {
    auto *m = reinterpret_cast<CWPSTRUCT *>(lp);
    // The cast above only reinterprets the pointer. The fields of m are read after code has been
    // found to be HC_ACTION, because && stops at the first false operand.
    if (code == HC_ACTION && m->hwnd == watched && (m->message == SCI_CALLTIPSHOW || m->message == SCI_AUTOCSHOW))
        shown.push_back({m->message, m->wParam, reinterpret_cast<const char *>(m->lParam)});
    return CallNextHookEx(nullptr, code, wp, lp);
}

// Builds a new vector from the table at each call. In a range-for the temporary lives until the
// loop ends, so the entries may be held by reference inside the loop body.
std::vector<EditorHint> Table() { return {EditorHintTable, EditorHintTable + EditorHintCount}; }

// A negative offset marks a help text, and the first entry with exactly this name wins. The bytes
// returned are GBK, so callers convert them before comparing them with what the editor was sent.
// Null means the name has no tip.
const char *HelpText(const std::string &name) {
    for (const EditorHint &h : Table())
        if (h.offset < 0 && name == h.text)
            return h.content;
    return nullptr;
}

// Counterpart of HelpText for completion lists, which have offset 0. The same word can be in the
// table both ways: DOUT is a list prefix and also a function with a tip, and the offset tells the
// two entries apart.
const char *ListOf(const std::string &prefix) {
    for (const EditorHint &h : Table())
        if (h.offset == 0 && prefix == h.text)
            return h.content;
    return nullptr;
}

class Hints : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs. The hook handle is then
    // still null, and unhooking it merely fails.
    void SetUp() override {
        gui.Start();
        gui.PostHotKey('E');
        ed = gui.editor().editorWindow;
        ASSERT_TRUE(ed);
        watched = ed;
        shown.clear();
        // With no module and this thread's id, the hook sees messages sent to windows of the
        // calling thread only. The editor must therefore be created on the test's own thread. It
        // goes in after the window is known and the record is empty, so start-up messages are not
        // counted.
        hook = SetWindowsHookExW(WH_CALLWNDPROC, WatchEditor, nullptr, GetCurrentThreadId());
    }
    // The hook goes first, then the handle it compares against, so no message can be checked
    // against a window of a finished test.
    void TearDown() override {
        UnhookWindowsHookEx(hook);
        watched = nullptr;
    }
    LRESULT Send(UINT m, WPARAM w = 0, LPARAM l = 0) { return SendMessageW(ed, m, w, l); }
    // Keystrokes as the message loop delivers them: one WM_CHAR per character.
    void Type(const std::wstring &text) {
        // Posted rather than sent, so the characters wait in the queue and take the same route as
        // real typing. One UTF-16 unit makes one message.
        for (wchar_t c : text)
            PostMessageW(ed, WM_CHAR, c, 1);
        // Handles the queued characters before returning, so callers can inspect the record and
        // the control at once.
        gui.Pump();
    }
    // Starts from an empty document with nothing shown.
    void Clear() {
        // The list and the tip are closed before the text goes, and the record is emptied last.
        // Anything the clean-up itself causes to be shown is thus dropped too.
        Send(SCI_AUTOCCANCEL);
        Send(SCI_CALLTIPCANCEL);
        Send(SCI_CLEARALL);
        shown.clear();
    }
    // The words of the open completion list, read from the control in the order shown.
    std::vector<std::string> ListShown() {
        // Walks the open list with the keys a user would press, as the control passes caret
        // movement to the list while it is active. This moves the selection, so a test that cares
        // which word is selected must read it first.
        std::vector<std::string> words;
        if (!Send(SCI_AUTOCACTIVE))
            return words;
        Send(SCI_VCHOME);  // the list's first item
        // At the last word SCI_LINEDOWN leaves the selection where it is, so a repeated index ends
        // the walk. With three words the indexes read are 0, 1, 2, 2, and the fourth reading
        // breaks out. The limit of 500 stops the loop should the index keep changing.
        for (int last = -1, n = 0; n < 500; ++n) {
            int at = static_cast<int>(Send(SCI_AUTOCGETCURRENT));
            if (at == last)
                break;
            char word[128] = {};
            Send(SCI_AUTOCGETCURRENTTEXT, 0, reinterpret_cast<LPARAM>(word));
            words.push_back(word);
            last = at;
            Send(SCI_LINEDOWN);
        }
        return words;
    }
    GuiHarness gui;
    HWND ed = nullptr;
    HHOOK hook = nullptr;
};

// Splits at any run of white space, so double or trailing blanks in a stored list give no empty
// words.
std::vector<std::string> Words(const char *list) {
    std::vector<std::string> words;
    std::istringstream in(list);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// The rows show that a tip needs one character after the complete name, whichever it is, while a
// list opens on the last character of its prefix. That is why "DOUT" expects a list and "DOUT(" a
// tip.
TEST_F(Hints, TypedCharactersShowTheTipOrListThatTheirTextCompletes) {
    struct Case {
        const wchar_t *typed;
        const char *tip;   // the function whose help text is shown, or null
        const char *list;  // the prefix whose list is shown, or null
    } cases[] = {
        {L"sys.Sleep(", "sys.Sleep", nullptr},
        {L"sys.Sleep ", "sys.Sleep", nullptr},
        {L"sys.Sleepy", "sys.Sleep", nullptr},
        {L"sys.Sleep.", "sys.Sleep", nullptr},
        {L"sys.", nullptr, "sys."},
        {L"sys", nullptr, nullptr},
        {L"Sys.", nullptr, nullptr},   // case matters
        {L"leep(", nullptr, nullptr},  // shorter than any name it could end
        {L"MONKEY", nullptr, "KEY"},   // a prefix matches wherever it ends
        {L"MYAPP", nullptr, "APP"},
        {L"sys.Sleep\x4E2D", nullptr, nullptr},              // the byte before the caret is the character's
        {L"-- window.GetText(", "window.GetText", nullptr},  // comments and strings alike
        {L"s = \"usb.EEPROMRead ", "usb.EEPROMRead", nullptr},
        {L"DOUT", nullptr, "DOUT"},
        {L"DOUT(", "DOUT", nullptr},
        {L"x = window.GetRect(", "window.GetRect", nullptr},
        {L"event.", nullptr, "event."},
    };
    for (const Case &c : cases) {
        // What the last keystroke shows.
        Clear();
        std::wstring typed = c.typed;
        // Earlier characters may show something themselves: typing "sys.Sleep" opens the sys. list
        // at the dot. Everything up to the last character is therefore typed first and its record
        // thrown away, leaving only the effect of the final one.
        Type(typed.substr(0, typed.size() - 1));
        shown.clear();
        Type(typed.substr(typed.size() - 1));
        std::string label = ui::WideToUtf8(typed);
        std::vector<Shown> tips, lists;
        for (const Shown &s : shown)
            (s.msg == SCI_CALLTIPSHOW ? tips : lists).push_back(s);
        if (c.tip) {
            // ASSERT and not EXPECT, because the next lines read tips[0].
            ASSERT_EQ(tips.size(), 1u) << label;
            EXPECT_EQ(tips[0].text, ui::GbkToUtf8(HelpText(c.tip))) << label;
            // The tip must be anchored at the caret as it stands after the typed character, not at
            // the start of the name.
            EXPECT_EQ(tips[0].wp, static_cast<WPARAM>(Send(SCI_GETCURRENTPOS))) << label;
            EXPECT_TRUE(Send(SCI_CALLTIPACTIVE)) << label;
        } else {
            EXPECT_TRUE(tips.empty()) << label;
            EXPECT_FALSE(Send(SCI_CALLTIPACTIVE)) << label;
        }
        if (c.list) {
            ASSERT_EQ(lists.size(), 1u) << label;
            // The length passed is that of the prefix and not of the whole word before the caret:
            // for "MONKEY" it is 3, for "KEY".
            EXPECT_EQ(lists[0].wp, strlen(c.list)) << label;
            EXPECT_EQ(ListShown(), Words(ListOf(c.list))) << label;
        } else {
            EXPECT_TRUE(lists.empty()) << label;
        }
    }
}

// Covers the whole table where the test above takes chosen rows, so a new entry is checked without
// further work here. It also catches an entry hidden by another whose text ends the same way.
TEST_F(Hints, EveryTriggerShowsItsOwnTipOrListAndNothingElse) {
    for (const EditorHint &hint : Table()) {
        bool tip = hint.offset < 0;
        std::string name = hint.text;
        // The text before the trigger is put in place; the trigger itself is typed: the
        // character after a tip's name, or a prefix's last character.
        Clear();
        // For the tip sys.Sleep the whole name is inserted and "(" is typed. For the list sys.
        // only "sys" is inserted and "." is typed.
        std::string before = tip ? name : name.substr(0, name.size() - 1);
        // Inserting text by message is not typing and raises no character-added notification. The
        // record therefore need not be emptied again before the trigger is typed.
        Send(SCI_ADDTEXT, before.size(), reinterpret_cast<LPARAM>(before.c_str()));
        Type(tip ? L"(" : std::wstring(1, name.back()));
        if (tip) {
            ASSERT_FALSE(shown.empty()) << name;
            // Only the last message has to be the tip; a list message before it is tolerated. The
            // count below still demands exactly one tip.
            EXPECT_EQ(shown.back().msg, static_cast<UINT>(SCI_CALLTIPSHOW)) << name;
            EXPECT_EQ(shown.back().text, ui::GbkToUtf8(hint.content)) << name;
            int tips = 0;
            for (const Shown &s : shown)
                tips += s.msg == SCI_CALLTIPSHOW;
            EXPECT_EQ(tips, 1) << name;
            EXPECT_TRUE(Send(SCI_CALLTIPACTIVE)) << name;
        } else {
            ASSERT_EQ(shown.size(), 1u) << name;
            EXPECT_EQ(shown[0].msg, static_cast<UINT>(SCI_AUTOCSHOW)) << name;
            EXPECT_EQ(ListShown(), Words(hint.content)) << name;
        }
    }
}

// The other tests convert the table's text with the same function the expectation uses, so they
// would miss a wrong conversion. This one compares with a literal. The closing check reads the
// first three stored bytes: a newline and the two bytes of the first character, which would take
// three bytes in UTF-8.
TEST_F(Hints, TheTipIsTheHelpTextConvertedFromCodePage936) {
    Clear();
    Type(L"sys.Sleep");
    shown.clear();
    Type(L"(");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text,
              "\n声明:sys.Sleep(毫秒数)\n\n   说明:阻塞主线程延时函数。\n\n   参数:毫秒数\n   返回值:无。\n\n"
              "例子: sys.Sleep(1000) 延时一秒\n");
    // The stored text is GBK, not UTF-8: 声 is two bytes there.
    EXPECT_EQ(std::string(HelpText("sys.Sleep"), 3), std::string("\n\xC9\xF9"));
}

TEST_F(Hints, TheListFollowsFurtherTypingAndInsertsTheChosenWord) {
    // The lists are not sorted; typing on still finds every word that begins with
    // what was typed.
    struct Case {
        // The first part must open the list by itself; the second is typed while it is open and
        // must keep it open.
        const wchar_t *list, *more;
        const char *selected;
    } cases[] = {
        {L"x = sys.", L"Sl", "sys.Sleep"},
        {L"window.", L"Vi", "window.Visible"},
        {L"window.", L"GetP", "window.GetPixel"},
        {L"VK_", L"F1", "VK_F1"},
        {L"VK_", L"SP", "VK_SPACE"},
        {L"MB_", L"YES", "MB_YESNOCANCEL"},  // the first such word in the order shown
    };
    for (const Case &c : cases) {
        std::string label = ui::WideToUtf8(std::wstring(c.list) + c.more);
        Clear();
        Type(c.list);
        ASSERT_TRUE(Send(SCI_AUTOCACTIVE)) << label;
        Type(c.more);
        ASSERT_TRUE(Send(SCI_AUTOCACTIVE)) << label;
        char word[64] = {};
        Send(SCI_AUTOCGETCURRENTTEXT, 0, reinterpret_cast<LPARAM>(word));
        EXPECT_STREQ(word, c.selected) << label;
    }
    // Works on the list left open by the last row of the loop, so that row has to stay the MB_ one
    // or the expected text must change with it. Completing replaces the typed "MB_YES" by the full
    // word and does not append to it.
    Send(SCI_AUTOCCOMPLETE);
    EXPECT_EQ(gui.EditorText(), "MB_YESNOCANCEL");
    // A word ending in () brings its parentheses.
    Clear();
    // The final S is typed separately, once the list for OnEvent is open, and narrows it to the
    // one word expected below.
    Type(L"OnEvent");
    Type(L"S");
    Send(SCI_AUTOCCOMPLETE);
    EXPECT_EQ(gui.EditorText(), "OnEventStopProgram()");
}

// ---- The help texts against the registered libraries --------------------------------------

// Each function's forms: the number of arguments (-1: any) and of results, as the
// libraries take and give them.
struct Form {
    int args, results;
    // Orders by arguments first and results second, so {2, 1} comes before {2, 2}. The order has
    // no meaning beyond letting two sets of forms be sorted and compared.
    bool operator<(const Form &o) const { return args != o.args ? args < o.args : results < o.results; }
    bool operator==(const Form &o) const { return args == o.args && results == o.results; }
};
// Kept by hand as the reference for the help texts. Each tip in the table needs an entry, and so
// does each registered function except window.GetDesktopHwnd. Repeats count: app.AppKill lists {1,
// 1} twice because its help text must declare two such forms. The order within an entry is free.
const std::map<std::string, std::vector<Form>> kForms = {
    {"sys.Sleep", {{1, 0}}},
    {"sys.DebugPrint", {{-1, 0}}},
    {"sys.Print", {{-1, 0}}},
    {"sys.DebugClear", {{0, 0}}},
    {"sys.Clear", {{0, 0}}},
    {"sys.MsgBox", {{3, 1}}},
    {"sys.MessageBox", {{3, 1}}},
    {"sys.SendMessage", {{4, 1}}},
    {"sys.Beep", {{2, 1}}},
    {"sys.DrawViewText", {{3, 0}}},
    {"sys.RunFlag", {{0, 1}, {1, 0}, {2, 0}, {3, 0}}},
    {"sys.SaveScreen", {{1, 0}}},
    {"keyboard.Press", {{2, 0}}},
    {"keyboard.Text", {{2, 0}}},
    {"mouse.Click", {{0, 0}}},
    {"mouse.Move", {{2, 0}}},
    {"mouse.WindowClick", {{1, 0}, {2, 0}}},
    {"window.FindText", {{4, 2}}},
    {"window.EnumControl", {{3, 2}}},
    {"window.SetText", {{2, 1}}},
    {"window.GetText", {{1, 2}}},
    {"window.SetForeground", {{1, 1}}},
    {"window.SetBackground", {{1, 1}}},
    {"window.Show", {{2, 1}}},
    {"window.isPreFillOpenDlgThreadStillWorking", {{0, 1}}},
    {"window.WaitingPreFillOpenDlg", {{0, 0}}},
    {"window.FillOpenDlgCancel", {{0, 0}}},
    {"window.FillOpenDlg", {{4, 1}, {5, 1}}},
    {"window.FitView", {{2, 1}}},
    {"window.SetView", {{2, 0}}},
    {"window.GetPixel", {{3, 4}}},
    {"window.GetRect", {{1, 5}}},
    {"window.Visible", {{1, 2}, {2, 1}}},
    {"window.Enable", {{1, 1}, {2, 1}}},
    {"window.Size", {{1, 5}, {2, 2}, {2, 1}, {5, 1}}},
    {"window.DrawText", {{2, 1}}},
    {"app.AppExecute", {{1, 2}}},
    {"app.AppShellExecute", {{2, 1}}},
    {"app.AppClose", {{1, 1}}},
    {"app.AppKill", {{1, 1}, {1, 1}}},
    {"DOUT", {{0, 1}, {1, 1}}},
    {"DIN", {{0, 1}, {1, 1}}},
    {"usb.OpenByIndex", {{0, 2}, {1, 2}}},
    {"usb.Close", {{0, 1}, {1, 1}}},
    {"usb.isDeviceConnected", {{0, 1}}},
    {"usb.Reset", {{0, 1}}},
    {"usb.GetLibraryVersion", {{0, 1}}},
    {"usb.GetConnectedDevices", {{0, 2}}},
    {"usb.GetFactorySerialNumber", {{0, 2}}},
    {"usb.I2cCancelCurrentTransfer", {{0, 1}}},
    {"usb.I2cRead", {{3, 2}}},
    {"usb.I2cWrite", {{3, 1}}},
    {"usb.SetAdvancedCommParams", {{2, 1}}},
    {"usb.SetSpeed", {{1, 1}}},
    {"usb.SmbusWriteByte", {{5, 1}}},
    {"usb.SmbusReadByte", {{4, 2}}},
    {"usb.SmbusWriteWord", {{5, 1}}},
    {"usb.SmbusReadWord", {{4, 2}}},
    {"usb.SmbusBlockWrite", {{5, 1}}},
    {"usb.SmbusBlockRead", {{5, 2}}},
    {"usb.SmbusSendByte", {{4, 1}}},
    {"usb.SmbusReceiveByte", {{3, 2}}},
    {"usb.GetHwFwRevisions", {{0, 2}}},
    {"usb.GetLastError", {{0, 1}}},
    {"usb.ErrorCode2String", {{1, 1}}},
    {"usb.SetResetPinStatus", {{1, 1}, {2, 1}}},
    {"usb.GetResetPinStatus", {{0, 2}}},
    {"usb.GetInterruptPinFlag", {{0, 2}}},
    {"usb.GetInterruptEdgeSetting", {{0, 2}}},
    {"usb.SetInterruptEdgeSetting", {{1, 1}}},
    {"usb.ClearInterruptPinFlag", {{0, 1}}},
    {"usb.EEPROMRead", {{2, 2}, {3, 2}}},
    {"usb.EEPROMWrite", {{2, 1}, {3, 1}}},
    {"event.StringOfFillOpendlgCallBackExitCode", {{1, 1}}},
    {"event.StringOfInterruptCode", {{1, 1}}},
    {"event.MonitorClose", {{1, 1}}},
    {"event.TextChanged", {{5, 1}}},
    {"event.PixelColorChanged", {{4, 1}, {5, 1}}},
    {"event.Notify", {{1, 0}}},
    {"event.Unassign", {{1, 0}}},
    {"event.SyncCallBack", {{2, 1}}},
    {"event.Assign", {{2, 0}}},
};

// The sections of a help text (UTF-8), found by their labels.
struct HelpSections {
    std::vector<std::string> declarations;  // the call forms, labels removed
    // Each line is stored with a newline, so a label with nothing after it still leaves a
    // non-empty string. An empty string therefore means that the label is missing.
    std::string description, parameters, results, example;
    // Becomes true at the first English label and stays so; declaration lines do not affect it.
    bool english = false;
};

// Empty parts between separators are kept, but none is added after a trailing separator: "a,,b,"
// gives "a", "" and "b". An empty string gives no parts.
std::vector<std::string> Split(const std::string &s, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep))
        parts.push_back(part);
    return parts;
}

// Removes blanks only; tabs and line ends stay.
std::string Trim(std::string s) {
    while (!s.empty() && s.front() == ' ')
        s.erase(s.begin());
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// Reads the text line by line with one piece of state, the section being filled. A label line
// switches the section, and lines without a label are added to the current one. Lines before the
// first label are either declarations or dropped, as the empty first line is.
HelpSections ParseHelp(const std::string &utf8) {
    HelpSections h;
    std::string *section = nullptr;
    for (const std::string &line : Split(utf8, '\n')) {
        struct Label {
            const char *text;
            std::string HelpSections::*section;
            bool english;
        } labels[] = {
            {"   说明:", &HelpSections::description, false},       {"   参数:", &HelpSections::parameters, false},
            {"   返回值:", &HelpSections::results, false},         {"例子:", &HelpSections::example, false},
            {"   Description:", &HelpSections::description, true}, {"   Parameters:", &HelpSections::parameters, true},
            {"   Returns:", &HelpSections::results, true},         {"Example:", &HelpSections::example, true},
        };
        bool labelled = false;
        for (const Label &l : labels)
            if (line.rfind(l.text, 0) == 0) {
                // Points into h through the member pointer in the label row, so the following
                // lines go to the same string without another lookup.
                section = &(h.*l.section);
                *section += line.substr(strlen(l.text)) + "\n";
                h.english = h.english || l.english;
                labelled = true;
            }
        if (labelled)
            continue;
        // "声明:sys.Sleep(毫秒数)" is cut at its first colon, leaving "sys.Sleep(毫秒数)". A line without
        // a colon gets an empty label and so matches neither form of declaration.
        size_t colon = line.find(':');
        std::string label = colon == std::string::npos ? "" : line.substr(0, colon);
        // Declarations are accepted only until the first section starts. After that, a line
        // beginning with the same words is ordinary text of its section.
        if (!section && (label.rfind("声明", 0) == 0 || label.rfind("Type ", 0) == 0)) {
            h.declarations.push_back(line.substr(colon + 1));
            continue;
        }
        if (section)
            *section += line + "\n";
    }
    return h;
}

// One declaration "r1,r2 = lib.Name(a,b)": the name, the arguments and the results.
struct Call {
    std::string name;
    std::vector<std::string> args, results;
};

// For "a,b = lib.F(x, y)" the results are a and b, the name is lib.F and the arguments are x and
// y. The name is not trimmed, so a blank before the bracket makes the caller's name check fail.
Call ParseCall(const std::string &declaration) {
    Call c;
    std::string call = declaration;
    // The blanks around the equals sign are part of the match. Without them the whole left side
    // would end up in the name.
    size_t eq = declaration.find(" = ");
    if (eq != std::string::npos) {
        for (const std::string &r : Split(declaration.substr(0, eq), ','))
            c.results.push_back(Trim(r));
        call = declaration.substr(eq + 3);
    }
    // Searched in what follows the equals sign, from the first opening to the last closing
    // bracket. The test close > open + 1 leaves the argument list empty for "()".
    size_t open = call.find('('), close = call.rfind(')');
    c.name = call.substr(0, open);
    if (open != std::string::npos && close != std::string::npos && close > open + 1)
        for (const std::string &a : Split(call.substr(open + 1, close - open - 1), ','))
            c.args.push_back(Trim(a));
    return c;
}

// The part before the first dot must equal a library name in full, not merely begin like one.
// Function tables end at an entry whose name is null, and a library without a table is passed
// over. A name without a dot, such as DOUT, gives false.
bool Registered(const std::string &full) {
    size_t dot = full.find('.');
    if (dot == std::string::npos)
        return false;
    for (int lib = 0; lib < LIB_COUNT; ++lib)
        if (full.compare(0, dot, ScriptLibraryNames[lib]) == 0 && ScriptLibraryFunctions[lib])
            for (const luaL_Reg *r = ScriptLibraryFunctions[lib]; r->name; ++r)
                if (full.substr(dot + 1) == r->name)
                    return true;
    return false;
}

// Tells a tip whose library has no function table in this run from one that names a missing
// function. Only the latter is an error for the test below.
bool LibraryRegistered(const std::string &full) {
    for (int lib = 0; lib < LIB_COUNT; ++lib)
        if (full.rfind(std::string(ScriptLibraryNames[lib]) + ".", 0) == 0)
            return ScriptLibraryFunctions[lib] != nullptr;
    return false;
}

TEST(HelpTexts, EveryRegisteredFunctionHasOneHelpTextAndEveryTipNamesARegisteredFunction) {
    GuiHarness gui;  // installs every area's script libraries
    int functions = 0;
    for (int lib = 0; lib < LIB_COUNT; ++lib) {
        if (!ScriptLibraryFunctions[lib])
            continue;
        for (const luaL_Reg *r = ScriptLibraryFunctions[lib]; r->name; ++r) {
            std::string full = std::string(ScriptLibraryNames[lib]) + "." + r->name;
            ++functions;
            int tips = 0;
            for (const EditorHint &h : Table())
                tips += h.offset < 0 && full == h.text;
            // The desktop's handle is the one function without a tip.
            EXPECT_EQ(tips, full == "window.GetDesktopHwnd" ? 0 : 1) << full << " has no help text";
            EXPECT_EQ(kForms.count(full), full == "window.GetDesktopHwnd" ? 0u : 1u) << full;
        }
    }
    // A floor of 50, so the loop above cannot pass merely because few or no libraries were
    // installed.
    EXPECT_GE(functions, 12 + 2 + 3 + 20 + 4 + 9);
    int tips = 0;
    for (const EditorHint &h : Table()) {
        if (h.offset >= 0)
            continue;
        ++tips;
        std::string name = h.text;
        if (name != "DOUT" && name != "DIN" && LibraryRegistered(name)) {
            EXPECT_TRUE(Registered(name)) << name << " names no registered function";
        }
    }
    // An exact count: adding or removing a help text means changing this number along with kForms.
    EXPECT_EQ(tips, 82);
}

// Needs no GuiHarness, as it compares only the hint table with kForms and calls no library.
TEST(HelpTexts, EachTextDeclaresItsFunctionsFormsAndDescribesEveryArgumentAndResult) {
    int english = 0;
    for (const EditorHint &hint : Table()) {
        if (hint.offset >= 0)
            continue;
        std::string name = hint.text;
        SCOPED_TRACE(name);
        std::string utf8 = ui::GbkToUtf8(hint.content);
        ASSERT_FALSE(utf8.empty());
        EXPECT_EQ(utf8.front(), '\n');  // the tip's first line is empty
        EXPECT_EQ(utf8.find('\r'), std::string::npos);
        HelpSections text = ParseHelp(utf8);
        // Must stop the test here, because kForms.at(name) below would throw for an unknown name.
        ASSERT_TRUE(kForms.count(name));
        std::vector<Form> forms;
        for (const std::string &d : text.declarations) {
            Call call = ParseCall(d);
            EXPECT_EQ(call.name, name) << d;
            // A last argument of "..." makes the form {-1, results}, as sys.Print has it, whatever
            // other arguments are named before it.
            bool variadic = !call.args.empty() && call.args.back() == "...";
            forms.push_back(
                {variadic ? -1 : static_cast<int>(call.args.size()), static_cast<int>(call.results.size())});
            // Looks for the argument's name anywhere in the parameters section, so the name must
            // be spelled there exactly as in the declaration.
            for (const std::string &a : call.args)
                if (a != "...") {
                    EXPECT_NE(text.parameters.find(a), std::string::npos) << "argument " << a << " not described";
                }
            for (const std::string &r : call.results)
                EXPECT_NE(text.results.find(r), std::string::npos) << "result " << r << " not described";
        }
        std::vector<Form> expected = kForms.at(name);
        // Both sides are sorted, so a help text may give its forms in any order. Equal forms stay
        // separate elements, and a missing second declaration still shows.
        std::sort(forms.begin(), forms.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(forms.size(), expected.size());
        EXPECT_TRUE(forms == expected) << "the declarations differ from the function's forms";
        EXPECT_FALSE(text.description.empty());
        EXPECT_FALSE(text.parameters.empty());
        EXPECT_FALSE(text.results.empty());
        bool noExample = name == "event.StringOfFillOpendlgCallBackExitCode" || name == "event.StringOfInterruptCode";
        EXPECT_EQ(text.example.empty(), noExample);
        // The SMBus functions to the EEPROM ones carry English section labels.
        bool shouldBeEnglish = false;
        // Adding a name here raises the expected total of 19 after the loop, which adds one for
        // each text with English labels.
        for (const char *e :
             {"usb.SmbusWriteByte", "usb.SmbusReadByte", "usb.SmbusWriteWord", "usb.SmbusReadWord",
              "usb.SmbusBlockWrite", "usb.SmbusBlockRead", "usb.SmbusSendByte", "usb.SmbusReceiveByte",
              "usb.GetHwFwRevisions", "usb.GetLastError", "usb.ErrorCode2String", "usb.SetResetPinStatus",
              "usb.GetResetPinStatus", "usb.GetInterruptPinFlag", "usb.GetInterruptEdgeSetting",
              "usb.SetInterruptEdgeSetting", "usb.ClearInterruptPinFlag", "usb.EEPROMRead", "usb.EEPROMWrite"})
            shouldBeEnglish = shouldBeEnglish || name == e;
        EXPECT_EQ(text.english, shouldBeEnglish);
        english += text.english;
    }
    EXPECT_EQ(english, 19);
}

TEST(HelpTexts, LibraryListsOfferTheRegisteredFunctions) {
    GuiHarness gui;
    // Two functions have a tip but are left out of their library's list.
    const std::set<std::string> notListed = {"sys.MessageBox", "window.GetRect"};
    for (int lib = 0; lib < LIB_COUNT; ++lib) {
        if (!ScriptLibraryFunctions[lib])
            continue;
        std::string prefix = std::string(ScriptLibraryNames[lib]) + ".";
        SCOPED_TRACE(prefix);
        // Each library with a function table must have a list under its name and a dot; without
        // one there is nothing to compare.
        const char *list = ListOf(prefix);
        ASSERT_TRUE(list);
        std::set<std::string> words;
        // The set would silently swallow a word listed twice, so the result of each insertion is
        // checked.
        for (const std::string &w : Words(list))
            EXPECT_TRUE(words.insert(w).second) << w << " twice";
        std::set<std::string> registered;
        for (const luaL_Reg *r = ScriptLibraryFunctions[lib]; r->name; ++r)
            if (!notListed.count(prefix + r->name))
                registered.insert(prefix + r->name);
        // Compares both ways, ignoring order: an unregistered word in the list fails just as a
        // missing function does. The names in notListed are absent from the expected set, so
        // putting one into the list means removing it there.
        EXPECT_EQ(words, registered);
    }
}

}  // namespace
