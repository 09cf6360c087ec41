// The console's number format and the rewriting of error positions.
#include <gtest/gtest.h>

#include "engine/number_format.h"
#include "engine/runner.h"

TEST(NumberFormat, GeneralNotationWithSixDigitsAndThreeDigitExponent) {
    struct Case {
        double value;
        const char *text;
    } cases[] = {
        {0, "0"},
        {-0.0, "-0"},
        {2.5, "2.5"},
        {5, "5"},
        {-7, "-7"},
        {123456, "123456"},
        {999999, "999999"},
        {999999.5, "1e+006"},  // rounding moves it into exponent notation
        {1234567, "1.23457e+006"},
        {-1234567, "-1.23457e+006"},
        {0.1, "0.1"},
        {1.0 / 3, "0.333333"},
        {0.0001, "0.0001"},
        {0.00012345678, "0.000123457"},
        {0.00001, "1e-005"},
        {0.000099999996, "0.0001"},  // rounds up to the fixed range
        {1e100, "1e+100"},
        {1.7976931348623157e308, "1.79769e+308"},
        {4.9e-324, "4.94066e-324"},
        {2147483648.0, "2.14748e+009"},
        {100, "100"},
        {1e15, "1e+015"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatScriptNumber(c.value), c.text) << c.value;
}

TEST(NumberFormat, NonFiniteValues) {
    EXPECT_EQ(FormatScriptNumber(1.0 / 0.0), "inf");
    EXPECT_EQ(FormatScriptNumber(-1.0 / 0.0), "-inf");
    EXPECT_EQ(FormatScriptNumber(0.0 / 0.0), "nan");
}

TEST(RewriteErrorPosition, ReplacesTheChunkNameThroughItsColon) {
    struct Case {
        const char *message, *rewritten;
    } cases[] = {
        {"[string \"x = = 1\"]:1: unexpected symbol near '='", "Line 1: unexpected symbol near '='"},
        {"[string \"local a...\"]:12: boom", "Line 12: boom"},
        {"attempt to call a nil value", "attempt to call a nil value"},  // no position
        {"only [ here", "only [ here"},
        {"only ] here", "only ] here"},
        // The first "]" inside the chunk name: the rest of the name stays.
        {"[string \"t = a[1]...\"]:3: e", "Line ..\"]:3: e"},
        // Erasing stops at the end of the message.
        {"[x]", "Line "},
        // The count is the position of "]" plus two, not the length of the bracket.
        {"ab[c]:d", "Line ab"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RewriteErrorPosition(c.message), c.rewritten) << c.message;
}
