// The app library: starting, closing and killing programs.
#include <gtest/gtest.h>

#include "support/fixture/fixture_client.h"
#include "support/lua/lua_harness.h"

namespace {

std::string Narrow(const std::wstring &w) {
    std::string out;
    for (wchar_t c : w)
        out += (char)c;  // the paths here are ASCII
    return out;
}

HWND FindByClassAndTitle(const wchar_t *cls, const wchar_t *title) {
    HWND w = nullptr;
    fixture::WaitFor([&] { return (w = FindWindowW(cls, title)) != nullptr; });
    return w;
}

// Ends the process that owns a window; the test's own clean-up.
void EndOwner(HWND w) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)) {
        TerminateProcess(p, 1);
        WaitForSingleObject(p, 5000);
        CloseHandle(p);
    }
}

DWORD OwnerOf(HWND w) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    return pid;
}

bool ProcessEnds(DWORD pid) {
    HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!p)
        return true;  // already gone
    bool ended = WaitForSingleObject(p, 5000) == WAIT_OBJECT_0;
    CloseHandle(p);
    return ended;
}

class AppTest : public ::testing::Test {
protected:
    void SetUp() override { lua.SetString("exe", Narrow(fixture::ExePath())); }
    LuaHarness lua;
};

TEST_F(AppTest, ExecuteStartsAProgramAndReturnsTheWindowsOfItsName) {
    // The call does not wait for the started program's window: on a cold start it comes
    // later, and the list holds no window of that process yet.
    EXPECT_EQ(lua.Do("ok, first = app.AppExecute(exe) return ok, type(first), #first <= 1"), "1, \"table\", true");
    HWND a = FindByClassAndTitle(FixtureMainClass, FixtureDefaultTitle);
    ASSERT_NE(a, nullptr);
    lua.SetHandle("a", a);
    if (lua.Eval("#first") == "1") {
        EXPECT_EQ(lua.Eval("math.type(first[1]), first[1] == a"), "\"float\", true");
    }

    // A second instance: the main window of the first is found by the executable's name.
    EXPECT_EQ(lua.Do("ok, both = app.AppExecute(exe) return ok, both[1] == a or both[2] == a"), "1, true");
    HWND b = nullptr;
    ASSERT_TRUE(fixture::WaitFor([&] {
        b = FindWindowExW(nullptr, nullptr, FixtureMainClass, FixtureDefaultTitle);
        if (b == a)
            b = FindWindowExW(nullptr, a, FixtureMainClass, FixtureDefaultTitle);
        return b != nullptr;
    }));
    lua.SetHandle("b", b);
    // Killing by a table ends every process in it.
    DWORD pids[2] = {OwnerOf(a), OwnerOf(b)};
    ASSERT_NE(pids[0], pids[1]);
    EXPECT_EQ(lua.Eval("app.AppKill({a, b})"), "1");
    EXPECT_TRUE(ProcessEnds(pids[0]));
    EXPECT_TRUE(ProcessEnds(pids[1]));
}

TEST_F(AppTest, ExecuteMatchesTheTextAfterTheLastBackslash) {
    // Arguments are part of the name: the program starts, but no process is called that.
    EXPECT_EQ(lua.Eval("app.AppExecute(exe .. ' --title vt-args')"), "0, nil");
    HWND started = FindByClassAndTitle(FixtureMainClass, L"vt-args");
    ASSERT_NE(started, nullptr);
    EndOwner(started);

    // A backslash in the arguments moves the cut back onto the program's name; this
    // program's only window has no child window, so no main window is found.
    EXPECT_EQ(lua.Eval("app.AppExecute(exe .. ' --bare --title x\\\\vt_fixture.exe')"), "1, {}");
    HWND bare = FindByClassAndTitle(FixtureBareClass, L"x\\vt_fixture.exe");
    ASSERT_NE(bare, nullptr);
    EndOwner(bare);

    EXPECT_EQ(lua.Eval("app.AppExecute('Z:\\\\no\\\\such\\\\program.exe')"), "0, nil");
    EXPECT_NE(lua.Eval("app.AppExecute()").find("bad argument #1 to 'AppExecute'"), std::string::npos);
}

TEST_F(AppTest, ShellExecuteOpensADocumentAndFailsOnAMissingOne) {
    // Wine's prefix associates .ini documents with its notepad.
    std::wstring doc = fixture::TempFile(L"vt_shell", L".ini");
    HANDLE f = CreateFileW(doc.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written;
    WriteFile(f, "[shell]\r\n", 9, &written, nullptr);
    CloseHandle(f);
    lua.SetString("doc", Narrow(doc));
    EXPECT_EQ(lua.Eval("app.AppShellExecute(doc, '')"), "1");
    // The associated program shows the document's name in its title.
    std::wstring name = doc.substr(doc.rfind(L'\\') + 1);
    HWND opened = nullptr;
    EXPECT_TRUE(fixture::WaitFor(
        [&] {
            for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
                wchar_t title[512] = L"";
                GetWindowTextW(w, title, 512);
                if (wcsstr(title, name.c_str()))
                    return (opened = w) != nullptr;
            }
            return false;
        },
        15000));
    if (opened)
        EndOwner(opened);
    DeleteFileW(doc.c_str());

    EXPECT_EQ(lua.Eval("app.AppShellExecute(doc, '')"), "0");  // gone now
    EXPECT_NE(lua.Eval("app.AppShellExecute(doc)").find("bad argument #2 to 'AppShellExecute'"), std::string::npos);
}

// Texts beyond the platform's limits are refused before the call with the failure
// result (the shell faults under Wine on file names of about 1000 characters).
TEST_F(AppTest, TextsBeyondThePlatformsLimitsAreRefused) {
    struct Case {
        const char *call, *result;
    } cases[] = {
        {"app.AppShellExecute(string.rep('a', 1000), '')", "0"},
        {"app.AppShellExecute(string.rep('a', 40000), '')", "0"},
        {"app.AppShellExecute('notepad.exe', string.rep('a', 40000))", "0"},
        {"app.AppExecute(string.rep('a', 40000))", "0, nil"},
        {"window.FindText(0, 0, string.rep('c', 300), '')", "0.0, 0.0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lua.Eval(c.call), c.result) << c.call;
}

TEST_F(AppTest, CloseSendsWmCloseAndReturnsItsAnswer) {
    fixture::Process plain, stubborn;
    ASSERT_TRUE(plain.Start(L""));
    ASSERT_TRUE(stubborn.Start(L"--refuse-close 7"));
    lua.SetHandle("plain", plain.main);
    lua.SetHandle("stubborn", stubborn.main);
    EXPECT_EQ(lua.Eval("app.AppClose(plain)"), "0");
    EXPECT_EQ(WaitForSingleObject(plain.process, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(lua.Eval("app.AppClose(stubborn)"), "7");
    EXPECT_TRUE(stubborn.Running());
    EXPECT_EQ(lua.Eval("app.AppClose(plain)"), "0");  // no window any more: nothing sent
}

TEST_F(AppTest, KillEndsTheProcessesOfWindows) {
    fixture::Process one, two;
    ASSERT_TRUE(one.Start(L""));
    ASSERT_TRUE(two.Start(L""));
    lua.SetHandle("one", one.main);
    lua.SetHandle("two", two.main);

    struct Case {
        const char *call, *expected;
    } cases[] = {
        {"app.AppKill(nil)", "0"},
        {"app.AppKill()", "0"},
        {"app.AppKill('abc')", "0"},
        {"app.AppKill(true)", "0"},
        {"app.AppKill({})", "1"},
        {"app.AppKill({0, 'x', 1.5})", "1"},
        // A number text is read as a handle. Wine takes a handle without its upper half
        // as the window of that slot, whatever its upper half: 123 can name a window of
        // the fixtures, while no window has a handle below 32.
        {"app.AppKill('12')", "0"},
    };
    for (auto &c : cases)
        EXPECT_EQ(lua.Eval(c.call), c.expected) << c.call;
    EXPECT_TRUE(one.Running());

    EXPECT_EQ(lua.Eval("app.AppKill(one)"), "1");
    EXPECT_EQ(WaitForSingleObject(one.process, 5000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(one.process, &code);
    EXPECT_EQ(code, 0u);
    // Its window is gone: under Wine the server may destroy a dead process's windows a
    // moment after the process object is signalled.
    EXPECT_TRUE(fixture::WaitFor([&] { return !IsWindow(one.main); }));
    EXPECT_EQ(lua.Eval("app.AppKill(one)"), "0");

    // Every entry counts, however long the table: here the window is entry 256.
    EXPECT_EQ(lua.Do("local t = {} for i = 1, 255 do t[i] = 0 end t[256] = two return app.AppKill(t)"), "1");
    EXPECT_EQ(WaitForSingleObject(two.process, 5000), WAIT_OBJECT_0);
}

}  // namespace
