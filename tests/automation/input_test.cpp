// The keyboard and mouse libraries, checked against the fixture's input recorder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "support/fixture/fixture_suite.h"
#include "support/lua/lua_harness.h"

namespace {

using Events = std::vector<std::string>;

// Only what our own calls injected: the X server adds moves of its own ("hw").
Events Injected(const std::vector<fixture::RecordEntry> &all, const char *prefix = "") {
    Events out;
    for (auto &e : all)
        if (e.event.compare(0, strlen(prefix), prefix) == 0 &&
            (e.event.rfind(" inj") != std::string::npos || e.event.compare(0, 4, "msg ") == 0))
            out.push_back(e.event);
    return out;
}

class InputTest : public fixture::Suite<InputTest> {
public:
    static std::wstring Args() { return L"--pos 100 100 --record \"" + recorder_->Path() + L"\""; }

protected:
    static void SetUpTestSuite() {
        recorder_ = new fixture::Recorder;
        Suite::SetUpTestSuite();
    }
    static void TearDownTestSuite() {
        Suite::TearDownTestSuite();
        delete recorder_;
    }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Suite::SetUp());
        lua.SetHandle("main", app->main);
        // Keys go to the fixture's edit box, where they do no harm.
        SetForegroundWindow(app->main);
        fixture::WaitFor([] { return GetForegroundWindow() == app->main; });
        recorder_->Mark();
    }
    Events Keys(size_t count) { return Injected(recorder_->Wait(count), "key "); }

    static fixture::Recorder *recorder_;
    LuaHarness lua;
};
fixture::Recorder *InputTest::recorder_;

TEST_F(InputTest, TextTypesEachByteWithShiftForCapitals) {
    struct Case {
        const char *text;
        Events keys;
    } cases[] = {
        {"Ab1",
         {"key down A0 inj", "key down 41 inj", "key up 41 inj", "key up A0 inj", "key down 42 inj", "key up 42 inj",
          "key down 31 inj", "key up 31 inj"}},
        // Punctuation is sent as the key code of its byte: '.' is the Delete key.
        {"., ",
         {"key down 2E inj", "key up 2E inj", "key down 2C inj", "key up 2C inj", "key down 20 inj", "key up 20 inj"}},
        // Bytes of a GBK character are no letters; a zero byte is typed too.
        {"\xD6\xD0", {"key down D6 inj", "key up D6 inj", "key down D0 inj", "key up D0 inj"}},
        {"z\\0Z",
         {"key down 5A inj", "key up 5A inj", "key down 00 inj", "key up 00 inj", "key down A0 inj", "key down 5A inj",
          "key up 5A inj", "key up A0 inj"}},
    };
    for (auto &c : cases) {
        recorder_->Mark();
        lua.SetString("text", c.text);
        // The zero byte is written as a Lua escape.
        std::string call =
            strchr(c.text, '\\') ? "keyboard.Text('" + std::string(c.text) + "', 0)" : "keyboard.Text(text, 0)";
        EXPECT_EQ(lua.Eval(call), "");
        EXPECT_EQ(Keys(c.keys.size()), c.keys) << c.text;
    }
    recorder_->Mark();
    EXPECT_EQ(lua.Eval("keyboard.Text('', 1000)"), "");
    EXPECT_EQ(Keys(0), Events{});
    EXPECT_NE(lua.Eval("keyboard.Text({}, 0)").find("bad argument #1 to 'Text'"), std::string::npos);
    EXPECT_NE(lua.Eval("keyboard.Text('a')").find("bad argument #2 to 'Text'"), std::string::npos);
}

TEST_F(InputTest, TextPausesAfterEachByte) {
    DWORD start = GetTickCount();
    EXPECT_EQ(lua.Eval("keyboard.Text('ab', 150)"), "");
    DWORD elapsed = GetTickCount() - start;
    EXPECT_GE(elapsed, 280u);  // two pauses; lower bound only
    auto all = recorder_->Wait(4);
    std::vector<fixture::RecordEntry> keys;
    std::copy_if(all.begin(), all.end(), std::back_inserter(keys),
                 [](const fixture::RecordEntry &e) { return e.event.compare(0, 4, "key ") == 0; });
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[1].event, "key up 41 inj");
    EXPECT_EQ(keys[2].event, "key down 42 inj");
    EXPECT_GE(keys[2].time - keys[1].time, 130u);  // the pause lies between the bytes

    // A negative delay means no pause (not a wait of weeks).
    start = GetTickCount();
    EXPECT_EQ(lua.Eval("keyboard.Text('a', -1)"), "");
    EXPECT_LT(GetTickCount() - start, 5000u);
}

TEST_F(InputTest, PressSendsOneEventWithTheLowByteAndFlags) {
    EXPECT_EQ(lua.Do("keyboard.Press(0x141, 0) keyboard.Press(65, 2) keyboard.Press(0x2D, 1) keyboard.Press(0x2D, 3)"),
              "");
    EXPECT_EQ(Keys(4), (Events{"key down 41 inj", "key up 41 inj", "key down 2D inj ext", "key up 2D inj ext"}));
    EXPECT_NE(lua.Eval("keyboard.Press('x', 0)").find("bad argument #1 to 'Press'"), std::string::npos);
}

TEST_F(InputTest, MoveAndClickAtTheCursor) {
    // A point over an empty part of the fixture's client area, reached by an injected
    // absolute move. (A warp of the X pointer by SetCursorPos comes back as a move of
    // the hardware whenever the window's thread next reads its X events, which can be
    // after the moves below, and then puts the cursor back.)
    const POINT target = {100 + 120, 100 + 260};
    int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    recorder_->Mark();
    mouse_event(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, target.x * 65535 / (width - 1),
                target.y * 65535 / (height - 1), 0, 0);
    Events placed = Injected(recorder_->Wait(1));
    POINT at{};
    ASSERT_EQ(placed.size(), 1u);
    ASSERT_EQ(sscanf(placed[0].c_str(), "mouse move %ld %ld inj", &at.x, &at.y), 2) << placed[0];
    ASSERT_LE(abs(at.x - target.x) + abs(at.y - target.y), 2) << placed[0];
    recorder_->Mark();
    // Small steps: larger ones are scaled by the system's mouse acceleration.
    EXPECT_EQ(lua.Eval("mouse.Move(5, -3)"), "");
    std::string moved = "mouse move " + std::to_string(at.x + 5) + " " + std::to_string(at.y - 3) + " inj";
    EXPECT_EQ(Injected(recorder_->Wait(1)), Events{moved});
    // The cursor is where the move put it: the click below lands there. (Under Wine,
    // GetCursorPos asks the X server, which an injected move does not warp.)

    recorder_->Mark();
    EXPECT_EQ(lua.Eval("mouse.Click(1, 2, 3)"), "");  // extra arguments are ignored
    auto all = recorder_->Wait(4);
    std::string xy = std::to_string(at.x + 5) + " " + std::to_string(at.y - 3);
    EXPECT_EQ(Injected(all, "mouse "), (Events{"mouse ldown " + xy + " inj", "mouse lup " + xy + " inj"}));
    // The click reached the window under the cursor as ordinary input.
    POINT client = {at.x + 5, at.y - 3};
    ScreenToClient(app->main, &client);
    std::string cxy = std::to_string(client.x) + " " + std::to_string(client.y);
    EXPECT_EQ(Injected(all, "msg "), (Events{"msg ldown posted " + cxy, "msg lup posted " + cxy}));
    EXPECT_NE(lua.Eval("mouse.Move(1)").find("bad argument #2 to 'Move'"), std::string::npos);
}

TEST_F(InputTest, WindowClickSendsOrPostsByMode) {
    // Sent clicks are handled before the call returns: the record is there at once.
    EXPECT_EQ(lua.Eval("mouse.WindowClick(main, 1)"), "");
    EXPECT_EQ(Injected(recorder_->Since()), (Events{"msg ldown sent 0 0", "msg lup sent 0 0"}));
    recorder_->Mark();

    for (const char *call : {"mouse.WindowClick(main, 0)", "mouse.WindowClick(main)"}) {
        EXPECT_EQ(lua.Eval(call), "");
        EXPECT_EQ(Injected(recorder_->Wait(2)), (Events{"msg ldown posted 0 0", "msg lup posted 0 0"})) << call;
        recorder_->Mark();
    }
    // Unknown modes, other argument counts and non-windows do nothing.
    HWND dead = CreateWindowExW(0, L"Static", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    DestroyWindow(dead);
    lua.SetHandle("dead", dead);
    for (const char *call : {"mouse.WindowClick(main, 2)", "mouse.WindowClick(main, 0/0)",
                             "mouse.WindowClick(main, 1, 1)", "mouse.WindowClick()", "mouse.WindowClick(dead, 1)",
                             "mouse.WindowClick(dead)", "mouse.WindowClick(0/0, 1)", "mouse.WindowClick(1/0)"})
        EXPECT_EQ(lua.Eval(call), "") << call;
    EXPECT_EQ(Injected(recorder_->Wait(1, 500)), Events{});
}

}  // namespace
