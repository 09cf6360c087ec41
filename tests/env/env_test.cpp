// Checks that the machine runs our programs the way the rest of the suite assumes:
// GBK code page, cross-thread sends, regular expressions, the editing control, Lua.
#include <gtest/gtest.h>
#include <windows.h>

#include <boost/regex.hpp>
#include <string>

#include "ILexer.h"
#include "Lexilla.h"
#include "Scintilla.h"
#include "SciLexer.h"

extern "C" {
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
}

// Probes Win32, Boost.Regex, Scintilla with Lexilla, and Lua directly, without going through the
// program's own code. The tests build what they need themselves and pass nothing to one another,
// so their order does not matter. This one names the cause when the locale is wrong; the round
// trip after it converts back through CP_ACP and so depends on the same code page.
TEST(Environment, AnsiCodePageIsGbk) {
    ASSERT_EQ(GetACP(), 936u) << "run under scripts/wine-run.sh with the zh_CN.UTF-8 locale";
}

TEST(Environment, GbkRoundTripsThroughCodePage936) {
    const std::string gbk = "\xB2\xE2\xCA\xD4\xD6\xD0\xCE\xC4";  // "测试中文" in GBK
    wchar_t wide[16] = {};
    // With MB_ERR_INVALID_CHARS a bad byte makes the call return 0 instead of being replaced.
    // Eight GBK bytes give four characters.
    int n = MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, gbk.data(), (int)gbk.size(), wide, 16);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(std::wstring(wide, n), L"\u6D4B\u8BD5\u4E2D\u6587");
    char back[16] = {};
    int m = WideCharToMultiByte(CP_ACP, 0, wide, n, back, sizeof back, nullptr, nullptr);
    EXPECT_EQ(std::string(back, m), gbk);
}

// Doubles wParam, so 21 comes back as 42. The other messages need the default handling, without
// which the window could not be created.
static LRESULT CALLBACK EchoProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_APP)
        return (LRESULT)(wp * 2);
    return DefWindowProcW(h, msg, wp, lp);
}

TEST(Environment, WindowOnOneThreadAnswersBlockingSendFromAnother) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = EchoProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VtEnvEcho";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowW(wc.lpszClassName, L"echo", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    ASSERT_TRUE(hwnd);
    DWORD owner = GetCurrentThreadId();
    struct Ctx {
        HWND hwnd;
        LRESULT answer;
    } ctx{hwnd, 0};
    HANDLE th = CreateThread(
        nullptr, 0,
        [](void *p) -> DWORD {
            auto *c = static_cast<Ctx *>(p);
            c->answer = SendMessageW(c->hwnd, WM_APP, 21, 0);
            return 0;
        },
        &ctx, 0, nullptr);
    ASSERT_TRUE(th);
    // The sender blocks until this thread handles sent messages while it waits.
    DWORD r;
    // WAIT_OBJECT_0 + 1 reports a waiting sent message, and WAIT_OBJECT_0 the end of the thread. A
    // timeout or failure also leaves the loop and is caught by the check on r.
    while ((r = MsgWaitForMultipleObjects(1, &th, FALSE, 10000, QS_SENDMESSAGE)) == WAIT_OBJECT_0 + 1) {
        MSG m;
        // Peeking delivers pending sent messages to EchoProc even with PM_NOREMOVE; without this
        // call the sender would stay blocked.
        PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
    }
    EXPECT_EQ(r, WAIT_OBJECT_0);
    CloseHandle(th);
    EXPECT_EQ(ctx.answer, 42);
    EXPECT_EQ(GetWindowThreadProcessId(hwnd, nullptr), owner);
    DestroyWindow(hwnd);
}

TEST(Environment, RegexSearchesGbkAndWideTextsIgnoringCase) {
    const std::string gbk = "\xC9\xE8\xB1\xB8 Device-42 \xD2\xD1\xC1\xAC\xBD\xD3";  // 设备 … 已连接
    boost::regex narrow("device-\\d+", boost::regex::perl | boost::regex::icase);
    boost::smatch m;
    ASSERT_TRUE(boost::regex_search(gbk, m, narrow));
    EXPECT_EQ(m.str(), "Device-42");
    std::wstring wide = L"\u8BBE\u5907 DEVICE-7 \u5DF2\u8FDE\u63A5";
    boost::wregex w(L"\u8BBE\u5907\\s+device-(\\d)", boost::regex::perl | boost::regex::icase);
    boost::wsmatch wm;
    ASSERT_TRUE(boost::regex_search(wide, wm, w));
    EXPECT_EQ(wm[1].str(), L"7");
}

TEST(Environment, EditingControlColoursLuaKeyword) {
    HINSTANCE inst = GetModuleHandleW(nullptr);
    ASSERT_TRUE(Scintilla_RegisterClasses(inst));
    HWND sci = CreateWindowExW(0, L"Scintilla", L"", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, inst, nullptr);
    ASSERT_TRUE(sci);
    Scintilla::ILexer5 *lexer = CreateLexer("lua");
    ASSERT_NE(lexer, nullptr);
    // The control takes over the lexer, so the test does not release it.
    SendMessageW(sci, SCI_SETILEXER, 0, (LPARAM)lexer);
    SendMessageW(sci, SCI_SETKEYWORDS, 0, (LPARAM) "function end local");
    SendMessageA(sci, SCI_SETTEXT, 0, (LPARAM) "local x = 1");
    // Styles the whole text at once, since the hidden window is not painted.
    SendMessageW(sci, SCI_COLOURISE, 0, -1);
    EXPECT_EQ(SendMessageW(sci, SCI_GETSTYLEAT, 0, 0), SCE_LUA_WORD);
    // Position 10 is the digit in "local x = 1".
    EXPECT_EQ(SendMessageW(sci, SCI_GETSTYLEAT, 10, 0), SCE_LUA_NUMBER);
    DestroyWindow(sci);
}

TEST(Environment, LuaChunkReturnsIntegerAndFloat) {
    lua_State *L = luaL_newstate();
    luaL_openlibs(L);
    ASSERT_EQ(luaL_dostring(L, "return 6 * 7, 7 / 2"), LUA_OK);
    // Index -2 is the first result. In Lua, * keeps integers, while / gives a float even for
    // integer operands.
    ASSERT_TRUE(lua_isinteger(L, -2));
    EXPECT_EQ(lua_tointeger(L, -2), 42);
    EXPECT_FALSE(lua_isinteger(L, -1));
    EXPECT_DOUBLE_EQ(lua_tonumber(L, -1), 3.5);
    lua_close(L);
}
