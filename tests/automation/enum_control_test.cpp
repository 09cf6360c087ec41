// window.EnumControl against the fixture program: every descendant in depth-first
// order with its columns and their subtypes, class and text patterns, and invalid
// patterns reported once per call on the console (the test host's).
#include <gtest/gtest.h>

#include "support/fixture/fixture_suite.h"
#include "support/lua/lua_harness.h"
#include "tests/support/host/test_host.h"

namespace {

std::string Gbk(const wchar_t *text) {
    char buf[256] = {};
    WideCharToMultiByte(936, 0, text, -1, buf, sizeof buf, nullptr, nullptr);
    return buf;
}

class EnumControl : public fixture::Suite<EnumControl> {
public:
    static std::wstring Args() { return L"--title \"vt enum test\" --pos 60 500"; }

protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Suite::SetUp());
        lua.SetHandle("main", app->main);
        lua.SetHandle("panel", app->Item(FixturePanelId));
        lua.SetHandle("colour", app->Item(FixtureColourId));
        lua.Do(
            "function column(t, name) if t == nil then return 'nil' end local out = {} "
            "for i, v in ipairs(t[name]) do out[i] = tostring(v) end return table.concat(out, ',') end");
    }
    // One column of a call's result as "a,b,c" ("nil" for no table).
    std::string Column(const std::string &call, const char *name) {
        std::string quoted = lua.Eval("column(select(2, " + call + "), '" + name + "')");
        return quoted.size() >= 2 ? quoted.substr(1, quoted.size() - 2) : quoted;
    }
    std::string Handles(std::initializer_list<HWND> hs) {
        std::string out;
        for (HWND h : hs)
            out += (out.empty() ? "" : ",") + H(h);
        return out;
    }

    TestHost host;  // the main window: receives the console lines
    LuaHarness lua;
};

TEST_F(EnumControl, EveryDescendantInDepthFirstOrderWithItsColumns) {
    HWND panel = app->Item(FixturePanelId);
    HWND nestedStatic = GetDlgItem(panel, FixtureNestedStaticId),
         nestedButton = GetDlgItem(panel, FixtureNestedButtonId);
    const std::string all = "window.EnumControl(main, '', '')";
    EXPECT_EQ(Column(all, "Hwnd"),
              Handles({app->Item(FixtureEditId), app->Item(FixtureStaticId), app->Item(FixtureButtonId), panel,
                       nestedStatic, nestedButton, app->Item(FixtureColourId)}));
    EXPECT_EQ(Column(all, "Sub"), "0.0,0.0,0.0,0.0,1.0,1.0,0.0");
    EXPECT_EQ(Column(all, "Class"), "Edit,Static,Button,VtFixturePanel,Static,Button,VtFixtureColour");
    // Another process's edit control keeps no caption: its text reads empty.
    EXPECT_EQ(Column(all, "Text"), ",static text,Press me,,nested text,Nested button,");
    // GetWindowTextLengthA may answer more than the text's length (this Wine answers
    // twice the characters for another process's window); never less.
    EXPECT_EQ(lua.Eval("(function() local r = select(2, " + all +
                       ") for i, n in ipairs(r.TextLength) do "
                       "if math.type(n) ~= 'float' or n < #r.Text[i] then return i end end return 0 end)()"),
              "0");
    EXPECT_EQ(lua.Eval("math.type(select(1, " + all + "))"), "\"integer\"");
    EXPECT_EQ(lua.Eval("#select(2, " + all + ").Hwnd"), "7");
    // The fields in the order they were set, each a column indexed from 1.
    EXPECT_EQ(lua.Eval("(function() local k = {} for name in pairs(select(2, " + all +
                       ")) do k[#k + 1] = name end table.sort(k) return table.concat(k, ' ') end)()"),
              "\"Class Hwnd Sub Text TextLength\"");

    // From a child: its own children, depth counted from them.
    EXPECT_EQ(Column("window.EnumControl(panel, '', '')", "Sub"), "0.0,0.0");
    EXPECT_EQ(Column("window.EnumControl(panel, '', '')", "Hwnd"), Handles({nestedStatic, nestedButton}));
}

TEST_F(EnumControl, ClassAndTextPatterns) {
    HWND panel = app->Item(FixturePanelId);
    struct Case {
        const char *classPattern, *textPattern;
        std::string handles;
    } cases[] = {
        {"^.{4}$", "", Handles({app->Item(FixtureEditId)})},
        {"Button", "", Handles({app->Item(FixtureButtonId), GetDlgItem(panel, FixtureNestedButtonId)})},
        {"button", "", "nil"},  // case-sensitive
        {"Button", "^Nested", Handles({GetDlgItem(panel, FixtureNestedButtonId)})},
        {"", "text$", Handles({app->Item(FixtureStaticId), GetDlgItem(panel, FixtureNestedStaticId)})},
        {"^VtFixture", "", Handles({panel, app->Item(FixtureColourId)})},
        {"Static", "no such text", "nil"},
    };
    for (const Case &c : cases) {
        std::string call = std::string("window.EnumControl(main, '") + c.classPattern + "', '" + c.textPattern + "')";
        EXPECT_EQ(Column(call, "Hwnd"), c.handles) << call;
    }
    EXPECT_EQ(lua.Eval("window.EnumControl(0, '', '')"), "1, nil");
    EXPECT_EQ(lua.Eval("window.EnumControl(colour, '', '')"), "1, nil");  // no children
    EXPECT_EQ(lua.Eval("window.EnumControl(-1, '', '')"), "1, nil");      // not a window
    EXPECT_NE(lua.Eval("window.EnumControl(main, {}, '')").find("bad argument #2 to 'EnumControl'"), std::string::npos);
    EXPECT_TRUE(host.console.empty()) << host.console;
}

TEST_F(EnumControl, AnInvalidPatternIsReportedOncePerCall) {
    std::string line = "\r\n" + Gbk(L"错误的正则表达式:");
    EXPECT_EQ(lua.Eval("window.EnumControl(main, '(', '')"), "1, nil");
    ASSERT_EQ(host.console.compare(0, line.size(), line), 0) << host.console;
    std::string first = host.console;
    EXPECT_GT(first.size(), line.size());                         // with the library's description
    EXPECT_EQ(first.find(line, line.size()), std::string::npos);  // once, not once per window
    EXPECT_EQ(lua.Eval("window.EnumControl(main, '(', '')"), "1, nil");
    EXPECT_EQ(host.console, first + first);  // a second call writes it again

    // An invalid text pattern counts only where a class matched: the windows concerned
    // are skipped, the rest is the result.
    host.console.clear();
    EXPECT_EQ(lua.Eval("window.EnumControl(main, 'no such class', '[')"), "1, nil");
    EXPECT_TRUE(host.console.empty());
    EXPECT_EQ(lua.Eval("window.EnumControl(main, 'Static', '[')"), "1, nil");
    EXPECT_EQ(host.console.compare(0, line.size(), line), 0);
}

}  // namespace
