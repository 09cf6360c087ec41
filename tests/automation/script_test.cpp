// Whole scripts that use the desktop libraries, run by the engine's runner on a script
// thread with the test host standing in for the main window.
#include <gtest/gtest.h>

#include "automation/automation.h"
#include "automation/view_split.h"
#include "engine/engine_libraries.h"
#include "tests/support/host/test_host.h"

namespace {

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallEngineLibraries();
        InstallAutomationLibraries();
    }
    TestHost host;
};

TEST_F(ScriptTest, NotepadTakesATypedLineAndIsEndedWithoutSaving) {
    std::string console = host.Run(R"(
function _main()
    local ok, wins = app.AppExecute("notepad.exe")
    if ok ~= 1 or #wins ~= 1 then print("notepad not found") return 1 end
    local np = wins[1]
    local found, edit = window.FindText(np, 0, "Edit", "")
    if found ~= 1.0 then print("no edit box") return 2 end
    window.SetForeground(np)
    sys.Sleep(300)
    keyboard.Text("Hello world 42", 0)
    local n, text
    for i = 1, 100 do
        n, text = window.GetText(edit)
        if text == "Hello world 42" then break end
        sys.Sleep(50)
    end
    print("typed: " .. text .. " " .. n)
    -- Ending the process asks nothing and writes nothing.
    print("killed: " .. app.AppKill(np) .. " " .. window.Visible(np))
    return 0
end
)");
    EXPECT_NE(console.find("typed: Hello world 42 14.0"), std::string::npos) << console;
    EXPECT_NE(console.find("killed: 1 0"), std::string::npos) << console;
    EXPECT_NE(console.find("Return Code =0"), std::string::npos) << console;
}

// The host's own handling, with every WM_SIZE noted in between.
WNDPROC hostProc;
volatile LONG sizes;
BYTE seenRow, seenColumn;
LRESULT CALLBACK NoteSize(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_SIZE && wp == 0 && lp == 0) {
        seenRow = ViewSplitRowPercent;
        seenColumn = ViewSplitColumnPercent;
        InterlockedIncrement(&sizes);
    }
    return CallWindowProcW(hostProc, h, msg, wp, lp);
}

TEST_F(ScriptTest, SetViewFromTheScriptThreadWaitsForTheMainWindowsLayout) {
    hostProc = (WNDPROC)SetWindowLongPtrW(host.window(), GWLP_WNDPROC, (LONG_PTR)NoteSize);
    sizes = 0;
    // The count the script prints is taken after SetView returned: the send waited.
    std::string console = host.Run(R"(
function _main()
    window.SetView(25, 75)
    print("after: " .. select("#", window.SetView(101, 0)))
    return 0
end
)");
    SetWindowLongPtrW(host.window(), GWLP_WNDPROC, (LONG_PTR)hostProc);
    EXPECT_NE(console.find("after: 0"), std::string::npos) << console;
    EXPECT_EQ(sizes, 1);
    EXPECT_EQ(seenRow, 25);
    EXPECT_EQ(seenColumn, 75);
    ViewSplitRowPercent = ViewSplitColumnPercent = 50;
}

// The error ends _main on its line: nothing after it runs, and the return code is the
// one of a failed _main.
TEST_F(ScriptTest, ArgumentErrorsStopTheRunWithTheirPosition) {
    std::string console = host.Run("function _main()\n  window.GetRect({})\n  print('after')\n  return 5\nend");
    EXPECT_EQ(console.find("\r\nLine 2: bad argument #1 to 'GetRect' (number expected, got table)"), 0u) << console;
    EXPECT_EQ(console.find("after"), std::string::npos) << console;
    EXPECT_NE(console.find("Return Code =0("), std::string::npos) << console;
}

}  // namespace
