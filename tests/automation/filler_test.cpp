// The file-open-dialog filler in the real main dialog: against the fixture program's
// open dialog and its made-up dialogs, and against the open dialog of Wine's notepad.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "automation/open_dialog_filler.h"
#include "gui_script.h"
#include "runctl/runctl_support.h"
#include "support/fixture/fixture_suite.h"

using namespace gui_script;
using runctl::ConsoleHas;
using runctl::StartScript;
using Events = std::vector<std::string>;

namespace {

std::string Notice(int code, const std::wstring &text) { return std::to_string(code) + " " + Utf8(text); }
const std::wstring kPressed = L"已按下打开按钮并正常退出", kFilled = L"无需按下打开按钮并正常退出";
std::wstring TimeOut(int ms) { return L"错误:超过设定的" + std::to_wstring(ms) + L"毫秒时间"; }

// A file with a known text, removed at the end.
struct TempFile {
    std::wstring path = fixture::TempFile(L"vt_fill", L".txt");
    explicit TempFile(const std::string &text) {
        HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(f);
    }
    ~TempFile() { DeleteFileW(path.c_str()); }
    // As a Lua string literal.
    std::wstring Literal() const {
        std::wstring out = L"'";
        for (wchar_t c : path)
            out += c == L'\\' ? std::wstring(L"\\\\") : std::wstring(1, c);
        return out + L"'";
    }
};

class Filler : public fixture::Suite<Filler> {
public:
    static std::wstring Args() { return L"--title \"vt filler test\" --pos 40 80"; }

protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Suite::SetUp());
        dlg = &gui.Start();
    }
    void TearDown() override {
        StopAndSettle(gui);
        EXPECT_TRUE(WorkersGone(gui));
        EXPECT_EQ(FillOpenDlgThreadHandle, nullptr);
    }
    bool Has(const std::string &text, DWORD ms = 15000) { return ConsoleHas(gui, text, ms); }
    std::string Console() { return gui.ConsoleText(); }
    // Runs the body of _main (which ends with wait(1)) and returns once it printed `ready`.
    void Run(const std::wstring &body) {
        StartScript(gui, std::wstring(kRecorder) + L"function _main()\r\n" + body + L"\r\nreturn 0\r\nend\r\n");
    }
    std::wstring StaticText() {
        wchar_t buf[512] = L"";
        SendMessageW(app->Item(FixtureStaticId), WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buf));
        return buf;
    }
    // A top-level window with that title once it is shown.
    static HWND WaitTitled(const wchar_t *cls, const wchar_t *title) {
        HWND found = nullptr;
        fixture::WaitFor([&] { return (found = FindWindowW(cls, title)) != nullptr; }, 15000);
        return found;
    }

    vt_test::GuiHarness gui;
    CMainDlg *dlg = nullptr;
};

// The fixture's common open dialog: the filler types the path and presses Open, or only
// types it; WaitingPreFillOpenDlg returns once the filler is done.
TEST_F(Filler, FillsTheOpenDialogWithAndWithoutPressingOpen) {
    TempFile file("filler test");
    for (int press : {1, 0}) {
        SCOPED_TRACE(press ? "pressing Open" : "filling only");
        gui.console().ClearOutputText();
        SetDlgItemTextW(app->main, FixtureStaticId, L"");
        Run(L"print('<fill ' .. window.FillOpenDlg('', " + file.Literal() + L", " + std::to_wstring(press) +
            L", 15000, rec('filler')) .. '>')\r\n"
            L"window.WaitingPreFillOpenDlg()\r\n"
            L"print('<waited ' .. window.isPreFillOpenDlgThreadStillWorking() .. '>')");
        ASSERT_TRUE(Has("<fill 1.0>"));
        ASSERT_TRUE(fixture::SendCommand(app->main, FixtureOpenDialog, ""));
        ASSERT_TRUE(Has("Return Code =0"));
        EXPECT_EQ(Tagged(Console(), "filler"), (Events{Notice(0, press ? kPressed : kFilled)}));
        EXPECT_EQ(Tagged(Console(), "waited"), (Events{"0.0"}));
        if (!press) {  // the dialog is still open with the path in its box: accept it
            HWND dialog = WaitTitled(nullptr, L"打开");
            ASSERT_NE(dialog, nullptr);
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        }
        EXPECT_TRUE(fixture::WaitFor([&] { return StaticText() == L"open: " + file.path; })) << Utf8(StaticText());
    }
}

// Dialogs the filler cannot fill (one without a box, one without a button, one whose
// box or button does not answer in time), and one that never comes.
TEST_F(Filler, ReportsTimeOutsAndDialogsItCannotFill) {
    struct Case {
        const wchar_t *fake;  // FixtureFakeDialog data, or null for none
        std::wstring call;
        std::string notice;
    } cases[] = {
        {nullptr, L"'no such dialog', 'x', 1, 300", Notice(1, TimeOut(300))},
        {nullptr, L"'no such dialog', 'x', 1, -5", Notice(1, TimeOut(-5))},  // one pass
        {L"Bfake without box", L"'fake without box', 'x', 1, 15000",
         Notice(4, L"错误:找不到打开文件对话框上面的文本输入框")},
        {L"Efake without button", L"'fake without button', 'typed', 1, 15000",
         Notice(5, L"错误:找不到打开文件对话框上面的\"打开\"按钮")},
        {L"Efake filled only", L"'fake filled only', 'typed', 0, 15000", Notice(0, kFilled)},
        {L"Tfake box hangs", L"'fake box hangs', 'typed', 1, 15000",
         Notice(4, L"错误:找不到打开文件对话框上面的文本输入框")},
        {L"Pfake button hangs", L"'fake button hangs', 'typed', 1, 15000",
         Notice(5, L"错误:找不到打开文件对话框上面的\"打开\"按钮")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Utf8(c.call));
        gui.console().ClearOutputText();
        Run(L"print('<fill ' .. window.FillOpenDlg(" + c.call +
            L", rec('filler')) .. '>')\r\n"
            L"window.WaitingPreFillOpenDlg()");
        ASSERT_TRUE(Has("<fill 1.0>"));
        if (c.fake) {
            ASSERT_TRUE(fixture::SendCommand(app->main, FixtureFakeDialog, Ansi(c.fake)));
        }
        ASSERT_TRUE(Has("Return Code =0"));
        EXPECT_EQ(Tagged(Console(), "filler"), (Events{c.notice}));
        if (c.fake) {
            HWND fake = WaitTitled(FixtureFakeDialogClass, c.fake + 1);
            ASSERT_NE(fake, nullptr);
            if (HWND box = GetDlgItem(fake, FixtureFakeEditId)) {  // filled before the button was looked for
                wchar_t text[64] = L"";
                SendMessageW(box, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(text));
                EXPECT_STREQ(text, L"typed");
            }
            SendMessageW(fake, WM_CLOSE, 0, 0);
        }
    }
}

// A filler's notice callback that starts the next filler: the first filler, ending after
// its notice, leaves the callback of the next one in place.
TEST_F(Filler, ACallbackThatStartsTheNextFillerKeepsItsCallback) {
    Run(L"window.FillOpenDlg('chain one', 'x', 1, 15000, function(sub, text)\r\n"
        L"  rec('one')(sub, text)\r\n"
        L"  print('<next ' .. window.FillOpenDlg('never', 'x', 1, 100, rec('two')) .. '>')\r\n"
        L"end)\r\n"
        L"wait(1)");
    ASSERT_TRUE(fixture::SendCommand(app->main, FixtureFakeDialog, Ansi(L"Bchain one")));
    ASSERT_TRUE(gui.PumpUntil([&] { return !Tagged(Console(), "two").empty(); }, 15000)) << Console();
    SetStep(1);
    ASSERT_TRUE(Has("Return Code =0"));
    std::string console = Console();
    EXPECT_EQ(Tagged(console, "one"), (Events{Notice(4, L"错误:找不到打开文件对话框上面的文本输入框")}));
    EXPECT_EQ(Tagged(console, "next"), (Events{"1.0"}));
    EXPECT_EQ(Tagged(console, "two"), (Events{Notice(1, TimeOut(100))}));
    if (HWND fake = WaitTitled(FixtureFakeDialogClass, L"chain one"))
        SendMessageW(fake, WM_CLOSE, 0, 0);
}

// A second start while a filler waits is refused, and its callback hears why before the
// call returns; a refused start without a callback empties the callback slot; a
// cancelled filler reports nothing and makes room for a new one.
TEST_F(Filler, BusyRefusalCancelAndANewStart) {
    Run(L"print('<first ' .. window.FillOpenDlg('never', 'x', 1, 60000, rec('first')) .. '>')\r\n"
        L"print('<second ' .. window.FillOpenDlg('never', 'x', 1, 60000, rec('second')) .. '>')\r\n"
        L"print('<third ' .. window.FillOpenDlg('never', 'x', 1, 60000) .. '>')\r\n"
        L"print('<working ' .. window.isPreFillOpenDlgThreadStillWorking() .. '>')\r\n"
        L"window.FillOpenDlgCancel()\r\n"
        L"print('<cancelled ' .. window.isPreFillOpenDlgThreadStillWorking() .. '>')\r\n"
        L"print('<fourth ' .. window.FillOpenDlg('never', 'x', 1, 200, rec('fourth')) .. '>')\r\n"
        L"window.WaitingPreFillOpenDlg()\r\n"
        L"sys.Sleep(300)\r\n"
        L"print('<long ' .. window.FillOpenDlg(string.rep('t', 255), 'x', 1, 50, rec('long')) .. ' ' .. "
        L"  window.FillOpenDlg('never', string.rep('p', 255), 1, 50, rec('long')) .. '>')\r\n"
        L"print('<fits ' .. window.FillOpenDlg(string.rep('t', 254), string.rep('p', 254), 1, 50, rec('fits')) .. "
        L"'>')\r\n"
        L"window.WaitingPreFillOpenDlg()\r\n"
        L"local ok, e = pcall(window.FillOpenDlg, 'a', 'b', 1.5, 10)\r\n"
        L"print('<bad ' .. tostring(ok) .. ' ' .. e .. '>')");
    ASSERT_TRUE(Has("Return Code =0"));
    std::string console = Console();
    std::string busy = Notice(2, L"错误:上一个打开对话框线程仍在执行中");
    EXPECT_EQ(Tagged(console, "first"), (Events{"1.0"}));  // the cancelled filler never reports
    EXPECT_EQ(Tagged(console, "second"), (Events{busy, "0.0"}));
    EXPECT_EQ(Tagged(console, "third"), (Events{"0.0"}));
    EXPECT_EQ(Tagged(console, "working"), (Events{"1.0"}));
    EXPECT_EQ(Tagged(console, "cancelled"), (Events{"0.0"}));
    EXPECT_EQ(Tagged(console, "fourth"), (Events{"1.0", Notice(1, TimeOut(200))}));
    EXPECT_EQ(Tagged(console, "long"), (Events{"0.0 0.0"}));  // 255 bytes do not fit: refused
    EXPECT_EQ(Tagged(console, "fits"), (Events{"1.0", Notice(1, TimeOut(50))}));
    EXPECT_NE(console.find("<bad false"), std::string::npos) << console;
    EXPECT_NE(console.find("number has no integer representation"), std::string::npos);
}

// Pause holds the filler; its time-out keeps counting, so once released it ends with the
// time-out at its next pass, and the notice reaches the callback of the resumed run.
TEST_F(Filler, APauseLongerThanTheTimeOut) {
    Run(L"print('<fill ' .. window.FillOpenDlg('never', 'x', 1, 500, rec('late')) .. '>')\r\n"
        L"wait(1)");
    ASSERT_TRUE(Has("<fill 1.0>"));
    gui.ClickToolButton(ID_TB_PAUSE);
    gui.PumpFor(1500);
    EXPECT_TRUE(Tagged(Console(), "late").empty()) << "reported while held";
    EXPECT_NE(FillOpenDlgThreadHandle, nullptr);
    gui.ClickToolButton(ID_TB_RESUME);
    ASSERT_TRUE(gui.PumpUntil([&] { return !Tagged(Console(), "late").empty(); }, 5000));
    EXPECT_EQ(Tagged(Console(), "late"), (Events{Notice(1, TimeOut(500))}));
    SetStep(1);
    ASSERT_TRUE(Has("Return Code =0"));
}

// window.WaitingPreFillOpenDlg from callbacks on the GUI thread: inside the filler's own
// time-out notice (the filler still counts as running there, and waits for the callback)
// it returns at once; in another callback it waits while the filler's notice is handled.
TEST_F(Filler, WaitingFromCallbacksDoesNotHang) {
    Run(L"window.FillOpenDlg('never', 'x', 1, 100, function(sub, text)\r\n"
        L"  rec('own')(sub, text)\r\n"
        L"  window.WaitingPreFillOpenDlg()\r\n"
        L"  print('<inside ' .. window.isPreFillOpenDlgThreadStillWorking() .. '>')\r\n"
        L"end)\r\n"
        L"window.WaitingPreFillOpenDlg()\r\n"
        L"window.FillOpenDlg('never', 'x', 1, 400, rec('other'))\r\n"
        L"event.SyncCallBack(20, function()\r\n"
        L"  window.WaitingPreFillOpenDlg()\r\n"
        L"  print('<timer ' .. window.isPreFillOpenDlgThreadStillWorking() .. '>')\r\n"
        L"end)\r\n"
        L"wait(1)");
    ASSERT_TRUE(Has("<timer 0.0>"));
    SetStep(1);
    ASSERT_TRUE(Has("Return Code =0"));
    std::string console = Console();
    EXPECT_EQ(Tagged(console, "own"), (Events{Notice(1, TimeOut(100))}));
    EXPECT_EQ(Tagged(console, "inside"), (Events{"1.0"}));
    EXPECT_EQ(Tagged(console, "other"), (Events{Notice(1, TimeOut(400))}));
    EXPECT_LT(console.find("<other "), console.find("<timer "));
}

// Wine's notepad under the Chinese locale: the script starts it, starts the filler with
// a file's path and presses Ctrl+O; notepad then holds the file's text, and a text
// monitor on its title reports the file's name.
TEST_F(Filler, FillsNotepadsOpenDialog) {
    TempFile file("opened by the filler 42");
    std::wstring name = file.path.substr(file.path.rfind(L'\\') + 1);
    Run(L"local ok, wins = app.AppExecute('notepad.exe')\r\n"
        L"if ok ~= 1 or #wins ~= 1 then print('<np none>') return 1 end\r\n"
        L"local np = wins[1]\r\n"
        L"local found, edit = window.FindText(np, 0, 'Edit', '')\r\n"
        L"print('<monitor ' .. event.TextChanged(np, TEXT_LIKE, '" +
        name +
        L"', MONITOR_1, rec('title')) .. '>')\r\n"
        L"print('<fill ' .. window.FillOpenDlg('', " +
        file.Literal() +
        L", 1, 20000, rec('filler')) .. '>')\r\n"
        L"window.SetForeground(np)\r\n"
        L"sys.Sleep(300)\r\n"
        L"keyboard.Press(VK_CONTROL, 0) keyboard.Press(0x4F, 0)\r\n"
        L"keyboard.Press(0x4F, KEYEVENTF_KEYUP) keyboard.Press(VK_CONTROL, KEYEVENTF_KEYUP)\r\n"
        L"window.WaitingPreFillOpenDlg()\r\n"
        L"local n, text = 0, ''\r\n"
        L"for i = 1, 200 do n, text = window.GetText(edit) if text ~= '' then break end sys.Sleep(50) end\r\n"
        L"print('<text ' .. text .. '>')\r\n"
        L"wait(1)\r\n"
        L"event.MonitorClose(MONITOR_1)\r\n"
        L"app.AppKill(np)");
    ASSERT_TRUE(Has("<text ", 30000)) << Console();
    bool titled = gui.PumpUntil([&] { return !Tagged(Console(), "title").empty(); }, 15000);
    SetStep(1);
    ASSERT_TRUE(Has("Return Code =0"));
    std::string console = Console();
    EXPECT_EQ(Tagged(console, "filler"), (Events{Notice(0, kPressed)}));
    EXPECT_EQ(Tagged(console, "text"), (Events{"opened by the filler 42"}));
    ASSERT_TRUE(titled) << console;
    Events title = Tagged(console, "title");
    EXPECT_EQ(title.front().compare(0, 2 + name.size(), "7 " + Utf8(name)), 0) << title.front();
}

}  // namespace
