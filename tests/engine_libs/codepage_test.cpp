// The system's fixed Chinese texts reach scripts and the console as code page 936
// bytes whatever the system's code page: this program runs under another one.
#include <gtest/gtest.h>

#include "engine_libs/lib_fixture.h"

namespace {

using FixedTexts = LibTest;

TEST_F(FixedTexts, AreGbkBytesUnderAnotherCodePage) {
    ASSERT_NE(GetACP(), 936u) << "run with VT_LC_ALL=C (see CMakeLists)";
    const char *exitTexts[] = {
        "\xD5\xFD\xB3\xA3\xCD\xCB\xB3\xF6",
        "\xB3\xAC\xCA\xB1",
        "\xC9\xCF\xD2\xBB\xB8\xF6\xCF\xDF\xB3\xCC\xC8\xD4\xC8\xBB\xD4\xDA\xD4\xCB\xD0\xD0",
        "\xCE\xDE\xD0\xA7\xB5\xC4\xB4\xF2\xBF\xAA\xCE\xC4\xBC\xFE\xB6\xD4\xBB\xB0\xBF\xF2\xBE\xE4\xB1\xFA",
        "\xCE\xDE\xD0\xA7\xB5\xC4\xCE\xC4\xB1\xBE\xB1\xE0\xBC\xAD\xBF\xF2",
        "\xCE\xDE\xD0\xA7\xB5\xC4\xB0\xB4\xC5\xA5",
        "\xCE\xB4\xD6\xAA\xB4\xED\xCE\xF3",
    };
    std::string expected;
    for (const char *t : exitTexts)
        expected += std::string(t) + "|";
    EXPECT_EQ(Output("local s = '' for c = 0, 6 do s = s .. event.StringOfFillOpendlgCallBackExitCode(c) .. '|' end"
                     " print(s)"),
              expected);
    std::string console = host.Run("function _main() return 1 end");
    EXPECT_NE(console.find("Return Code =1(\xBA\xC4\xCA\xB1 "), std::string::npos);
    EXPECT_EQ(console.substr(console.size() - 7), "\xBA\xC1\xC3\xEB)\r\n");
}

}  // namespace
