// Every script of examples/, and the sample script that the screenshot driver pastes,
// runs as it stands in the real program: loaded into the editor, started with Run,
// and its console output checked.
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "engine/script_libraries.h"
#include "gui_harness.h"
#include "ui/controls.h"

using vt_test::GuiHarness;

namespace {

// A file of the source tree, as the program's Windows side sees it.
std::wstring SourcePath(const char *relative) {
    std::string unix = std::string(VT_SOURCE_DIR) + "/" + relative;
    std::wstring path = L"Z:";
    for (char c : unix)
        path += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    return path;
}

// Script files are code page 936; the driver's sample is UTF-8.
std::wstring ReadText(const char *relative, UINT codePage) {
    std::ifstream in(SourcePath(relative).c_str(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string text = bytes.str();
    std::wstring wide(text.size(), L'\0');
    int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &wide[0],
                                static_cast<int>(wide.size()));
    wide.resize(n > 0 ? n : 0);
    // The editor holds CRLF line ends, as a script opened from a file has them.
    std::wstring crlf;
    for (wchar_t c : wide) {
        if (c == L'\n')
            crlf += L'\r';
        crlf += c;
    }
    return crlf;
}

std::vector<DWORD> NotepadProcesses() {
    std::vector<DWORD> ids;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W pe{sizeof pe};
    for (BOOL more = Process32FirstW(snap, &pe); more; more = Process32NextW(snap, &pe))
        if (_wcsicmp(pe.szExeFile, L"notepad.exe") == 0)
            ids.push_back(pe.th32ProcessID);
    CloseHandle(snap);
    return ids;
}

class Examples : public ::testing::Test {
protected:
    void SetUp() override {
        gui.Start();
        gui.PostHotKey('E');
        before = NotepadProcesses();
    }
    void TearDown() override {
        // A failed run must not leave its Notepad behind for the next test.
        for (DWORD id : NotepadProcesses())
            if (std::find(before.begin(), before.end(), id) == before.end())
                if (HANDLE p = OpenProcess(PROCESS_TERMINATE, FALSE, id)) {
                    TerminateProcess(p, 0);
                    CloseHandle(p);
                }
    }
    // Runs the text with the toolbar's Run; `during` is called while it runs, until it
    // returns true. Returns the console once the run has ended.
    std::string Run(const std::wstring &text, const std::function<bool()> &during = nullptr) {
        gui.SetEditorText(text);
        // A run empties the console first: the marker's going shows that the click
        // started one, also when a short script has ended before the click's pump is done.
        const char marker[] = "[before the run]";
        gui.console().AppendOutputText(marker);
        EXPECT_TRUE(gui.PumpUntil([&] { return Has(gui.ConsoleText(), marker); }));
        gui.ClickToolButton(ID_TB_RUN);
        HWND toolbar = gui.dialog().toolBar;
        bool duringDone = !during;
        bool ended = gui.PumpUntil(
            [&] {
                if (!duringDone)
                    duringDone = during();
                return ui::IsToolButtonEnabled(toolbar, ID_TB_RUN) && !Has(gui.ConsoleText(), marker);
            },
            60000);
        EXPECT_TRUE(ended) << gui.ConsoleText();
        return gui.ConsoleText();
    }
    std::string RunFile(const char *relative, const std::function<bool()> &during = nullptr) {
        return Run(ReadText(relative, 936), during);
    }
    bool Has(const std::string &console, const std::string &text) { return console.find(text) != std::string::npos; }
    GuiHarness gui;
    std::vector<DWORD> before;
};

#define EXPECT_HAS(console, text) EXPECT_TRUE(Has(console, text)) << (console)

TEST_F(Examples, NotepadTakesATypedLineAndIsEnded) {
    std::string console = RunFile("examples/notepad.lua");
    EXPECT_HAS(console, "typed: Hello from a script\r\n");
    EXPECT_HAS(console, "Return Code =0");
    EXPECT_EQ(NotepadProcesses(), before);
}

TEST_F(Examples, TimerTicksUntilUserFlagIsPressed) {
    std::string console = RunFile("examples/timer_and_flag.lua", [&] {
        if (!Has(gui.ConsoleText(), "tick 2\r\n"))
            return false;
        gui.ClickToolButton(ID_TB_USERFLAG);
        return true;
    });
    EXPECT_HAS(console, "tick 1\r\ntick 2\r\n");
    EXPECT_HAS(console, "UserFlag pressed, sys.RunFlag() is now false\r\n");
    size_t at = console.find("done after ");
    ASSERT_NE(at, std::string::npos) << console;
    int ticks = atoi(console.c_str() + at + 11);
    EXPECT_GE(ticks, 2);
    EXPECT_LT(ticks, 20);  // the press ended it, not the count
    EXPECT_HAS(console, "Return Code =" + std::to_string(ticks));
}

TEST_F(Examples, WatchTitleSeesEveryChangeAndTheMonitorsEnd) {
    std::string console = RunFile("examples/watch_title.lua");
    EXPECT_HAS(console, "title: Step 1\r\ntitle: Step 2\r\ntitle: Step 3\r\nmonitor ended\r\n");
    EXPECT_HAS(console, "changes seen: 3\r\n");
    EXPECT_HAS(console, "Return Code =3");
    EXPECT_EQ(NotepadProcesses(), before);
}

TEST_F(Examples, EepromReportsAMissingBridgeOrReadsAndWritesThePresentOne) {
    std::string console = RunFile("examples/eeprom.lua");
    if (Has(console, "No bridge is connected")) {
        EXPECT_HAS(console, "Return Code =1");
    } else {
        EXPECT_HAS(console, "bytes 0-3 after the write: 12 34 56 78\r\n");
        EXPECT_HAS(console, "Return Code =0");
    }
    EXPECT_FALSE(Has(console, "Line ")) << console;  // no script error
}

// The 1-based line of the script file that holds `needle`.
int LineOf(const std::wstring &script, const wchar_t *needle) {
    size_t at = script.find(needle);
    EXPECT_NE(at, std::wstring::npos) << "not in the script";
    return 1 + static_cast<int>(std::count(script.begin(), script.begin() + std::min(at, script.size()), L'\n'));
}

TEST_F(Examples, ErrorsAreCaughtWithTheirLinesAndCallChain) {
    std::wstring script = ReadText("examples/errors.lua", 936);
    std::string raise = "Line " + std::to_string(LineOf(script, L"error(\"division by zero\")")) + ": ";
    std::string index = "Line " + std::to_string(LineOf(script, L"return readings[1]")) + ": ";
    std::string console = Run(script);
    EXPECT_HAS(console, "pcall caught: " + raise + "division by zero\r\n");
    EXPECT_HAS(console, "xpcall caught: " + raise + "division by zero\r\nstack traceback:\r\n");
    EXPECT_HAS(console, raise + "in function 'Divide'\r\n");
    EXPECT_HAS(console, "in function 'Average'\r\n");
    // The callback's error reaches the console only through its own pcall.
    EXPECT_HAS(console, "timer callback failed: " + index + "attempt to index a nil value (local 'readings')\r\n");
    EXPECT_HAS(console, "Return Code =0");
}

TEST_F(Examples, SaveFileTypesLinesAndSavesThemThroughTheSaveDialog) {
    std::string console = RunFile("examples/save_file.lua");
    EXPECT_HAS(console, "typed 3 lines\r\n");
    EXPECT_HAS(console, "saved and read back: Saved by a script. | Second line, with (1+2)*3 = 9! | Third line\r\n");
    EXPECT_HAS(console, "Return Code =0");
    EXPECT_EQ(NotepadProcesses(), before);  // closed, not left asking
}

TEST_F(Examples, TheReadmesFirstScriptRuns) {
    std::wstring readme = ReadText("README.md", CP_UTF8);
    size_t start = readme.find(L"```lua\r\n");
    ASSERT_NE(start, std::wstring::npos);
    start += 8;
    size_t end = readme.find(L"```", start);
    ASSERT_NE(end, std::wstring::npos);
    std::string console = Run(readme.substr(start, end - start));
    EXPECT_HAS(console, "hello from a script\r\n");
    EXPECT_HAS(console, "Return Code =0");
}

TEST_F(Examples, ScreenshotSampleRunsWithAndWithoutNotepad) {
    std::wstring sample = ReadText("tests/shell/look/sample.lua", CP_UTF8);
    std::string console = Run(sample);
    EXPECT_HAS(console, "i = 1\r\n");
    EXPECT_HAS(console, "i = 10\r\n");
    EXPECT_HAS(console, "Return Code =0");

    // With Notepad open, the branch that finds it runs too: Notepad comes to the front.
    STARTUPINFOW si{sizeof si};
    PROCESS_INFORMATION pi{};
    wchar_t line[] = L"notepad.exe";
    ASSERT_TRUE(CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    WaitForInputIdle(pi.hProcess, 15000);
    CloseHandle(pi.hThread);
    SetForegroundWindow(gui.dialog().hwnd());
    gui.Pump();
    DWORD front = 0;
    GetWindowThreadProcessId(GetForegroundWindow(), &front);
    EXPECT_NE(front, pi.dwProcessId);
    console = Run(sample);
    EXPECT_HAS(console, "Return Code =0");
    GetWindowThreadProcessId(GetForegroundWindow(), &front);
    EXPECT_EQ(front, pi.dwProcessId);
    TerminateProcess(pi.hProcess, 0);
    CloseHandle(pi.hProcess);
}

}  // namespace
