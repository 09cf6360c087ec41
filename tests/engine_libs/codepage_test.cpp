// The system's fixed Chinese texts reach scripts and the console as code page 936
// bytes whatever the system's code page: this program runs under another one.
#include <gtest/gtest.h>

#include "automation/automation.h"
#include "engine_libs/filler_exit_texts.h"
#include "engine_libs/lib_fixture.h"

namespace {

using FixedTexts = LibTest;

TEST_F(FixedTexts, AreGbkBytesUnderAnotherCodePage) {
    ASSERT_NE(GetACP(), 936u) << "run with VT_LC_ALL=C (see CMakeLists)";
    const int codes[] = {0, 1, 2, 3, 4, 5, 6};
    std::string expected = FillerExitTextList(codes);
    EXPECT_EQ(Output("local s = '' for c = 0, 6 do s = s .. event.StringOfFillOpendlgCallBackExitCode(c) .. '|' end"
                     " print(s)"),
              expected);
    std::string console = host.Run("function _main() return 1 end");
    EXPECT_NE(console.find("Return Code =1(\xBA\xC4\xCA\xB1 "), std::string::npos);
    EXPECT_EQ(console.substr(console.size() - 7), "\xBA\xC1\xC3\xEB)\r\n");
}

// The monitors' notices and the child-window search's pattern error, as a script and the
// console get them.
TEST_F(FixedTexts, MonitorNoticesAreGbkBytesUnderAnotherCodePage) {
    ASSERT_NE(GetACP(), 936u);
    InstallAutomationLibraries();
    std::string h = std::to_string(reinterpret_cast<UINT_PTR>(host.window()));
    std::string console = Output(
        "local notices = {}\n"
        "local function note(sub, text) notices[#notices + 1] = text end\n"
        "event.TextChanged(" +
        h +
        ", TEXT_CHANGED, '', MONITOR_1, note)\n"
        "event.MonitorClose(MONITOR_1)\n"
        "event.PixelColorChanged(" +
        h +
        ", 0, 0, note)\n"
        "event.MonitorClose(MONITOR_PIXEL)\n"
        "event.TextChanged(" +
        h +
        ", TEXT_LIKE, '(', MONITOR_3, note)\n"
        "window.SetText(" +
        h +
        ", 'a text to match')\n"
        "for i = 1, 100 do if #notices >= 3 then break end sys.Sleep(20) end\n"
        "event.MonitorClose(MONITOR_3)\n"
        "print(table.concat(notices, '|'))\n"
        "window.EnumControl(window.GetDesktopHwnd(), '(', '')");
    for (
        const char *gbk : {
            "\xD0\xC5\xCF\xA2:MONITOR[1]\xCD\xCB\xB3\xF6",  // 信息:MONITOR[1]退出
            "\xB4\xED\xCE\xF3:MONITOR[3]\xD5\xFD\xD4\xF2\xB1\xED\xB4\xEF\xCA\xBD\xB7\xC7\xB7\xA8:",  // 错误:MONITOR[3]正则表达式非法:
            "\xD0\xC5\xCF\xA2:PIXEL MONITOR \xCD\xCB\xB3\xF6",                        // 信息:PIXEL MONITOR 退出
            "\r\n\xB4\xED\xCE\xF3\xB5\xC4\xD5\xFD\xD4\xF2\xB1\xED\xB4\xEF\xCA\xBD:",  // 错误的正则表达式:
        })
        EXPECT_NE(console.find(gbk), std::string::npos) << ::testing::PrintToString(console);
    SetWindowTextW(host.window(), L"test host");
    PumpFor(500);
}

}  // namespace
