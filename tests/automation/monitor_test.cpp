// The text and pixel monitors in the real main dialog, watching the fixture program:
// what each mode reports for a sequence of texts, long texts (whole, and how much of
// them waits in the queue), pattern errors, restarts and closes (also from callbacks on
// the GUI thread), hits while paused, Stop while a start waits, and the colour and
// position reports of the pixel monitor.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "automation/desktop_workers.h"
#include "automation/monitor_slots.h"
#include "engine/callback_slots.h"
#include "engine/event_codes.h"
#include "engine/main_window.h"
#include "engine/message_texts.h"
#include "engine/run_workers.h"
#include "shell/app.h"
#include "gui_script.h"
#include "runctl/runctl_support.h"
#include "support/fixture/fixture_suite.h"
#include "tests/support/host/test_window.h"

using namespace gui_script;
using runctl::ConsoleHas;
using runctl::StartScript;
using Events = std::vector<std::string>;

namespace {

class Monitors : public fixture::Suite<Monitors> {
public:
    static std::wstring Args() { return L"--title beta --pos 700 80"; }

protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Suite::SetUp());
        dlg = &gui.Start();
        SetTitle(L"beta");
        SetStatic(L"static text");
    }
    void TearDown() override {
        StopAndSettle(gui);
        EXPECT_TRUE(WorkersGone(gui));
        EXPECT_EQ(LivePostedTexts(), 0);
    }
    static void SetTitle(const std::wstring &t) { fixture::SendCommand(app->main, FixtureSetTitle, Ansi(t)); }
    static void SetStatic(const std::wstring &t) { fixture::SendCommand(app->main, FixtureSetStatic, Ansi(t)); }
    // The script's prelude: the recorder and the fixture's windows.
    static std::wstring Prelude() {
        return std::wstring(kRecorder) + L"main = " + Literal(app->main) + L"\r\nstatic = " +
               Literal(app->Item(FixtureStaticId)) + L"\r\n";
    }
    std::string Console() { return gui.ConsoleText(); }
    bool Has(const std::string &text, DWORD ms = 10000) { return ConsoleHas(gui, text, ms); }
    // Waits until the console shows `count` reports of the tag.
    bool Reports(const std::string &tag, size_t count, DWORD ms = 10000) {
        return gui.PumpUntil([&] { return Tagged(Console(), tag).size() >= count; }, ms);
    }
    static std::string End(int monitor) { return "2 " + Utf8(L"信息:MONITOR[" + std::to_wstring(monitor) + L"]退出"); }

    vt_test::GuiHarness gui;
    CMainDlg *dlg = nullptr;
};

// Five modes on the title and one monitor on a static text, through a scripted sequence
// of texts. Each change is held until the TEXT_CHANGED monitor has reported it and every
// other monitor has had a few polling periods to read it.
TEST_F(Monitors, EachModeReportsExactlyItsChanges) {
    StartScript(gui, Prelude() +
                         L"function _main()\r\n"
                         L"  print('started ' .. event.TextChanged(main, TEXT_CHANGED, '', MONITOR_1, rec('changed'))"
                         L"    .. event.TextChanged(main, TEXT_COMMON, 'beta', MONITOR_2, rec('common'))"
                         L"    .. event.TextChanged(main, TEXT_DIFFERENT, 'beta', MONITOR_3, rec('different'))"
                         L"    .. event.TextChanged(main, TEXT_LIKE, '^al', MONITOR_4, rec('like'))"
                         L"    .. event.TextChanged(main, 9, 'alpha', MONITOR_5, rec('other'))"
                         L"    .. event.TextChanged(static, TEXT_CHANGED, '', MONITOR_6, rec('static')))\r\n"
                         L"  wait(1)\r\n"
                         L"  for c = MONITOR_1, MONITOR_6 do event.MonitorClose(c) end\r\n"
                         L"  return 0\r\n"
                         L"end\r\n");
    ASSERT_TRUE(Has("started 111111"));
    // 261 bytes in code page 936, reported whole.
    std::wstring longTitle = L"a" + std::wstring(130, L'中');
    struct Change {
        bool title;
        std::wstring text;
    } changes[] = {
        {true, L"alpha"}, {true, L"beta"},  {false, L"one"},   {true, L"Alpha"},    {true, L"beta"},
        {false, L"two"},  {true, L"gamma"}, {true, longTitle}, {true, L"中文标题"},
    };
    size_t titleChanges = 0, staticChanges = 0;
    for (const Change &c : changes) {
        SCOPED_TRACE(Utf8(c.text));
        (c.title ? SetTitle : SetStatic)(c.text);
        ASSERT_TRUE(c.title ? Reports("changed", ++titleChanges) : Reports("static", ++staticChanges));
        gui.PumpFor(350);
    }
    SetStep(1);
    ASSERT_TRUE(Has("Return Code =0"));

    std::string whole = "4 " + Utf8(longTitle), chinese = Utf8(L"中文标题");
    std::string console = Console();
    EXPECT_EQ(Tagged(console, "changed"),
              (Events{"4 alpha", "4 beta", "4 Alpha", "4 beta", "4 gamma", whole, "4 " + chinese, End(1)}));
    // Equal to the pattern at the start: no report until the text changes away and back.
    EXPECT_EQ(Tagged(console, "common"), (Events{"5 beta", "5 beta", End(2)}));
    EXPECT_EQ(Tagged(console, "different"),
              (Events{"6 alpha", "6 Alpha", "6 gamma", "6" + whole.substr(1), "6 " + chinese, End(3)}));
    EXPECT_EQ(Tagged(console, "like"), (Events{"7 alpha", "7 Alpha", End(4)}));  // case-insensitive
    EXPECT_EQ(Tagged(console, "other"), (Events{End(5)}));  // a mode outside 4-7 never reports a change
    EXPECT_EQ(Tagged(console, "static"), (Events{"4 one", "4 two", End(6)}));
}

// A top-level window of this process painted all over in one colour, which a script
// changes with sys.SendMessage(swatch, WM_APP, colour, 0) (repainted before the send
// returns); its text is set with window.SetText.
COLORREF swatchColour = RGB(10, 20, 30);
LRESULT CALLBACK SwatchProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_APP) {
        swatchColour = static_cast<COLORREF>(wp);
        InvalidateRect(h, nullptr, FALSE);
        UpdateWindow(h);
        return 0;
    }
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT r;
        GetClientRect(h, &r);
        HBRUSH brush = CreateSolidBrush(swatchColour);
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        EndPaint(h, &ps);
        return 0;
    }
    if (msg == WM_ERASEBKGND)
        return 1;
    return DefWindowProcW(h, msg, wp, lp);
}

// A change made just before a close, on the script thread and in a callback on the GUI
// thread: the closing monitor ends its turn, so the change reaches the callback, ahead
// of the end notice and before the close returns.
TEST_F(Monitors, AChangeJustBeforeACloseIsReported) {
    HINSTANCE instance = RegisterTestWindowClass(L"VtSwatch", SwatchProc);
    HWND swatch = CreateWindowExW(WS_EX_TOPMOST, L"VtSwatch", L"start", WS_POPUP | WS_VISIBLE, 1100, 900, 40, 40,
                                  nullptr, nullptr, instance, nullptr);
    UpdateWindow(swatch);
    const std::wstring close =
        L"window.SetText(swatch, 'final') event.MonitorClose(MONITOR_1)"
        L" sys.SendMessage(swatch, 0x8000, 0xFF00, 0) event.MonitorClose(MONITOR_PIXEL)"
        L" print('<closed>')";
    struct Case {
        const char *where;
        std::wstring closing;
    } cases[] = {
        {"script thread", close},
        {"timer callback", L"event.SyncCallBack(10, function() " + close + L" end)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        gui.console().ClearOutputText();
        SendMessageW(swatch, WM_APP, RGB(10, 20, 30), 0);
        SetWindowTextW(swatch, L"start");
        StartScript(gui, Prelude() + L"swatch = " + Literal(swatch) +
                             L"\r\nfunction _main()\r\n"
                             L"  print('<started ' .. event.TextChanged(swatch, TEXT_CHANGED, '', MONITOR_1, rec('t'))"
                             L"    .. event.PixelColorChanged(swatch, 5, 5, rec('p')) .. '>')\r\n"
                             L"  " +
                             c.closing +
                             L"\r\n"
                             L"  wait(1)\r\n"
                             L"  return 0\r\n"
                             L"end\r\n");
        ASSERT_TRUE(Has("<closed>"));
        SetStep(1);
        ASSERT_TRUE(Has("Return Code =0"));
        std::string console = Console();
        EXPECT_EQ(Tagged(console, "started"), (Events{"11"}));
        EXPECT_EQ(Tagged(console, "t"), (Events{"4 final", End(1)}));
        EXPECT_EQ(Tagged(console, "p"), (Events{"0 0 255", "2 " + Utf8(L"信息:PIXEL MONITOR 退出")}));
        EXPECT_LT(console.find("<p 2 "), console.find("<closed>"));
    }
    DestroyWindow(swatch);
}

// An invalid TEXT_LIKE pattern reports its error at every change; restarting the running
// slot hands the old callback its end notice before the start returns, and the new
// start's pattern reports its own error.
TEST_F(Monitors, PatternErrorsAndARestartOfTheRunningSlot) {
    StartScript(gui, Prelude() +
                         L"function _main()\r\n"
                         L"  print('first ' .. event.TextChanged(main, TEXT_LIKE, '[', MONITOR_3, rec('A')))\r\n"
                         L"  wait(1)\r\n"
                         L"  print('second ' .. event.TextChanged(main, TEXT_LIKE, 'x(', MONITOR_3, rec('B')))\r\n"
                         L"  wait(2)\r\n"
                         L"  event.MonitorClose(MONITOR_3)\r\n"
                         L"  print('closed')\r\n"
                         L"  return 0\r\n"
                         L"end\r\n");
    ASSERT_TRUE(Has("first 1"));
    SetTitle(L"one");
    ASSERT_TRUE(Reports("A", 1));
    SetTitle(L"two");
    ASSERT_TRUE(Reports("A", 2));
    SetStep(1);
    ASSERT_TRUE(Has("second 1"));
    SetTitle(L"three");
    ASSERT_TRUE(Reports("B", 1));
    SetStep(2);
    ASSERT_TRUE(Has("Return Code =0"));

    std::string console = Console();
    std::string prefix = "7 " + Utf8(L"错误:MONITOR[3]正则表达式非法:");
    Events a = Tagged(console, "A"), b = Tagged(console, "B");
    ASSERT_EQ(a.size(), 3u) << console;
    ASSERT_EQ(b.size(), 2u) << console;
    for (const std::string &e : {a[0], a[1], b[0]}) {
        EXPECT_EQ(e.compare(0, prefix.size(), prefix), 0) << e;
        EXPECT_GT(e.size(), prefix.size()) << "no description: " << e;
    }
    EXPECT_EQ(a[0], a[1]);
    EXPECT_NE(a[0], b[0]);  // each pattern's own error
    EXPECT_EQ(a[2], End(3));
    EXPECT_EQ(b[1], End(3));
    EXPECT_LT(console.find("<A " + End(3)), console.find("second 1"));
    EXPECT_LT(console.find("<B " + End(3)), console.find("closed"));
}

// The description of a bad pattern quotes a few bytes of the pattern around the place
// of the error: a quote that begins or ends inside a two-byte character takes the whole
// character, so the notice is whole text (each lead byte with its trail byte).
TEST_F(Monitors, APatternErrorNoticeQuotesWholeCharacters) {
    StartScript(
        gui,
        Prelude() +
            L"function whole(s)\r\n"
            L"  local i = 1\r\n"
            L"  while i <= #s do\r\n"
            L"    local b = s:byte(i)\r\n"
            L"    if b >= 0x81 and b <= 0xFE then\r\n"
            L"      local t = s:byte(i + 1)\r\n"
            L"      if not t or t < 0x40 or t == 0x7F or t == 0xFF then return false end\r\n"
            L"      i = i + 2\r\n"
            L"    else i = i + 1 end\r\n"
            L"  end\r\n"
            L"  return true\r\n"
            L"end\r\n"
            L"function check(sub, text)\r\n"
            L"  local quote = (text:match(\"fragment: '(.*)'%.$\") or ''):gsub('>', '')\r\n"
            L"  print('<err ' .. sub .. ' ' .. tostring(whole(text)) .. ' ' .. quote .. '>')\r\n"
            L"end\r\n"
            L"function _main()\r\n"
            L"  print('<started ' .. event.TextChanged(main, TEXT_LIKE, 'x中中中中中中中中中中(', MONITOR_1, check)"
            L" .. event.TextChanged(main, TEXT_LIKE, '中中中中中中)中中中中中中', MONITOR_2, check)"
            L" .. '>')\r\n"
            L"  wait(1)\r\n"
            L"  event.MonitorClose(MONITOR_1) event.MonitorClose(MONITOR_2)\r\n"
            L"  return 0\r\n"
            L"end\r\n");
    ASSERT_TRUE(Has("<started 11>"));
    SetTitle(L"changed");
    ASSERT_TRUE(Reports("err", 2)) << Console();
    SetStep(1);
    ASSERT_TRUE(Has("Return Code =0"));
    // The library quotes ten bytes before the error, from inside a character, and ten
    // after it, up to inside one: each quote takes that character whole.
    Events errors = Tagged(Console(), "err");
    ASSERT_EQ(errors.size(), 4u) << Console();
    errors.resize(2);
    std::sort(errors.begin(), errors.end());
    EXPECT_EQ(errors, (Events{Utf8(L"7 true 中中中中中(HERE"), Utf8(L"7 true 中中中中中HERE)中中中中中")}));
}

// Callbacks on the GUI thread close a monitor, their own one, restart a monitor from its
// own end notice and watch the program's own window, while the pixel monitor keeps
// sending position lines: every wait handles the sends it meets, and none of them hangs
// the program.
TEST_F(Monitors, CallbacksCloseAndRestartMonitorsOnTheGuiThread) {
    StartScript(
        gui,
        Prelude() +
            L"restarted = false\r\n"
            L"function four(sub, text)\r\n"
            L"  rec('four')(sub, text)\r\n"
            L"  if sub == 2 and not restarted then\r\n"
            L"    restarted = true\r\n"
            L"    print('<again ' .. event.TextChanged(static, TEXT_CHANGED, '', MONITOR_4, rec('four')) .. '>')\r\n"
            L"  end\r\n"
            L"end\r\n"
            L"function one(sub, text)\r\n"
            L"  rec('one')(sub, text)\r\n"
            L"  if text == 'close two' then event.MonitorClose(MONITOR_2) print('<closed two>') end\r\n"
            L"  if text == 'close own' then event.MonitorClose(MONITOR_1) print('<closed own>') end\r\n"
            L"  if text == 'watch us' then\r\n"
            L"    print('<our title ' .. event.TextChanged(MAIN_HWND, TEXT_CHANGED, '', MONITOR_5, rec('us')) .. "
            L"'>')\r\n"
            L"  end\r\n"
            L"  if text == 'restart four' then event.MonitorClose(MONITOR_4) print('<closed four>') end\r\n"
            L"end\r\n"
            L"function _main()\r\n"
            L"  event.PixelColorChanged(main, 250, 160, rec('pixel'))\r\n"
            L"  event.TextChanged(static, TEXT_CHANGED, '', MONITOR_2, rec('two'))\r\n"
            L"  event.TextChanged(static, TEXT_CHANGED, '', MONITOR_4, four)\r\n"
            L"  print('started ' .. event.TextChanged(main, TEXT_CHANGED, '', MONITOR_1, one))\r\n"
            L"  wait(1)\r\n"
            L"  return 0\r\n"
            L"end\r\n");
    ASSERT_TRUE(Has("started 1"));
    ASSERT_TRUE(Has("pixel_x=250,pixel_y=160,_offset_x=0,_offset_y=0 "));
    SetStatic(L"s1");
    ASSERT_TRUE(Reports("two", 1));
    SetTitle(L"close two");
    ASSERT_TRUE(Has("<closed two>"));
    SetTitle(L"restart four");
    ASSERT_TRUE(Has("<closed four>"));
    SetStatic(L"s2");
    ASSERT_TRUE(Reports("four", 3));
    // A monitor of this program's own window, started from a callback: its first read
    // asks the GUI thread, which waits for it.
    SetTitle(L"watch us");
    ASSERT_TRUE(Has("<our title 1>"));
    SetTitle(L"close own");
    ASSERT_TRUE(Has("<closed own>"));
    SetStep(1);
    ASSERT_TRUE(Has("Return Code =0"));

    std::string console = Console();
    EXPECT_EQ(Tagged(console, "two"), (Events{"4 s1", End(2)}));  // nothing after its close
    EXPECT_LT(console.find("<two " + End(2)), console.find("<closed two>"));
    EXPECT_EQ(Tagged(console, "one"), (Events{"4 close two", "4 restart four", "4 watch us", "4 close own", End(1)}));
    EXPECT_LT(console.find("<one " + End(1)), console.find("<closed own>"));
    // The end notice's callback restarted its own slot; the new monitor saw "s2" (its
    // end at the end of the run reaches no callback).
    EXPECT_EQ(Tagged(console, "four"), (Events{"4 s1", End(4), "4 s2"}));
    EXPECT_EQ(Tagged(console, "again"), (Events{"1"}));
}

// The script thread and callbacks on the GUI thread start one slot at the same moments:
// the end notice's callback restarts the monitor each time the script restarts it, and
// later a one-shot timer's callback restarts it as well. One of two racing starts gives
// way, so the slot is left with one thread, and neither starter waits for ever.
TEST_F(Monitors, TwoStartersOfOneSlotLeaveOneThreadAndNeitherWaitsForEver) {
    StartScript(gui, Prelude() +
                         L"closing = false\r\n"
                         L"function cb(sub) if sub == 2 and not closing then "
                         L"event.TextChanged(main, TEXT_CHANGED, '', MONITOR_1, cb) end end\r\n"
                         L"function _main()\r\n"
                         L"  for i = 1, 60 do event.TextChanged(main, TEXT_CHANGED, '', MONITOR_1, cb) end\r\n"
                         L"  print('<raced>')\r\n"
                         L"  wait(1)\r\n"
                         L"  event.SyncCallBack(10, function()\r\n"
                         L"    print('<timer ' .. event.TextChanged(main, TEXT_CHANGED, '', MONITOR_1, cb) .. '>')\r\n"
                         L"  end)\r\n"
                         L"  wait(2)\r\n"
                         L"  closing = true\r\n"
                         L"  event.MonitorClose(MONITOR_1)\r\n"
                         L"  return 0\r\n"
                         L"end\r\n");
    ASSERT_TRUE(Has("<raced>", 30000));
    gui.PumpUntil([] { return LiveDesktopWorkers() == 1 && MonitorThreadHandles[0] != nullptr; });
    EXPECT_EQ(LiveDesktopWorkers(), 1);
    EXPECT_NE(MonitorThreadHandles[0], nullptr);
    SetStep(1);
    // The timer's start stops the monitor; its end notice's callback starts the next one
    // while the timer's start waits, and the timer's start gives way to it.
    ASSERT_TRUE(Has("<timer 0>"));
    gui.PumpUntil([] { return LiveDesktopWorkers() == 1; });
    EXPECT_EQ(LiveDesktopWorkers(), 1);
    SetStep(2);
    ASSERT_TRUE(Has("Return Code =0"));
}

// A window of this process whose text grows between a reader's question for its length
// and its read (the race a real title change can meet): the monitor reports the whole
// new text, never the start of it.
std::string racyText = "short", racyNext;
LRESULT CALLBACK RacyTextProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_GETTEXTLENGTH) {
        LRESULT n = static_cast<LRESULT>(racyText.size());
        if (!racyNext.empty())
            racyText.swap(racyNext), racyNext.clear();
        return n;
    }
    if (msg == WM_GETTEXT && wp > 0) {
        size_t n = std::min(static_cast<size_t>(wp) - 1, racyText.size());
        memcpy(reinterpret_cast<char *>(lp), racyText.data(), n);
        reinterpret_cast<char *>(lp)[n] = 0;
        return static_cast<LRESULT>(n);
    }
    return DefWindowProcA(h, msg, wp, lp);
}

TEST_F(Monitors, ATextThatGrowsWhileItIsReadIsReportedWhole) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = RacyTextProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = "VtRacyText";
    RegisterClassA(&wc);
    HWND racy = CreateWindowA("VtRacyText", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
    StartScript(
        gui, Prelude() + L"racy = " + Literal(racy) +
                 L"\r\nfunction _main()\r\n"
                 L"  print('<started ' .. event.TextChanged(racy, TEXT_CHANGED, '', MONITOR_1, rec('racy')) .. '>')\r\n"
                 L"  wait(1)\r\n"
                 L"  event.MonitorClose(MONITOR_1)\r\n"
                 L"  return 0\r\n"
                 L"end\r\n");
    ASSERT_TRUE(Has("<started 1>"));
    racyNext = Ansi(L"a" + std::wstring(130, L'中'));
    ASSERT_TRUE(Reports("racy", 1));
    gui.PumpFor(300);
    SetStep(1);
    ASSERT_TRUE(Has("Return Code =0"));
    EXPECT_EQ(Tagged(Console(), "racy"), (Events{"4 " + Utf8(L"a" + std::wstring(130, L'中')), End(1)}));
    DestroyWindow(racy);
}

// Texts of 600 bytes and 64 KiB in code page 936 whose byte 254 is the first of a
// two-byte character: each mode's callback gets the whole text, byte for byte.
TEST_F(Monitors, LongTextsReachTheCallbackWhole) {
    StartScript(gui,
                Prelude() +
                    L"function expected(n) return 'a' .. string.rep('中', (n - 2) // 2) .. 'z' end\r\n"
                    L"function check(tag) return function(sub, text)\r\n"
                    L"  if sub == 2 then print('<' .. tag .. ' end>') return end\r\n"
                    L"  print('<' .. tag .. ' ' .. sub .. ' ' .. #text .. ' ' .. tostring(text == expected(#text)) "
                    L".. '>')\r\n"
                    L"end end\r\n"
                    L"function _main()\r\n"
                    L"  print('<started ' .. event.TextChanged(static, TEXT_CHANGED, '', MONITOR_1, check('changed'))"
                    L"    .. event.TextChanged(static, TEXT_LIKE, '中z$', MONITOR_2, check('like')) .. '>')\r\n"
                    L"  wait(1)\r\n"
                    L"  event.MonitorClose(MONITOR_1) event.MonitorClose(MONITOR_2)\r\n"
                    L"  return 0\r\n"
                    L"end\r\n");
    ASSERT_TRUE(Has("<started 11>"));
    size_t sizes[] = {600, 65536}, changes = 0;
    for (size_t bytes : sizes) {
        SetStatic(L"a" + std::wstring((bytes - 2) / 2, L'中') + L"z");
        ASSERT_TRUE(Reports("changed", ++changes));
        ASSERT_TRUE(Reports("like", changes));
    }
    SetStep(1);
    ASSERT_TRUE(Has("Return Code =0"));
    std::string console = Console();
    EXPECT_EQ(Tagged(console, "changed"), (Events{"4 600 true", "4 65536 true", "end"}));
    EXPECT_EQ(Tagged(console, "like"), (Events{"7 600 true", "7 65536 true", "end"}));
}

// While the window thread handles no messages, the hits of a 600 KB text wait in its
// queue, each with its copy: the monitor reads no more once those waiting hold 1 MiB,
// so two wait however often the text changes, and once they are handled the monitor
// reads again and reports the text as it is then.
TEST_F(Monitors, HitsWaitingUnhandledHoldABoundedAmountOfText) {
    StartScript(gui, Prelude() +
                         L"function _main()\r\n"
                         L"  print('<started ' .. event.TextChanged(static, TEXT_CHANGED, '', MONITOR_1,"
                         L" function(sub, text) print('<big ' .. sub .. ' ' .."
                         L" (sub == 2 and text or #text .. ' ' .. text:sub(1, 1)) .. '>') end) .. '>')\r\n"
                         L"  wait(1)\r\n"
                         L"  event.MonitorClose(MONITOR_1)\r\n"
                         L"  return 0\r\n"
                         L"end\r\n");
    ASSERT_TRUE(Has("<started 1>"));
    const size_t bytes = 600 * 1024;
    LONG most = 0;
    for (wchar_t letter : std::wstring(L"ABCDEFGH")) {
        LONG before = LivePostedTexts();
        SetStatic(std::wstring(bytes, letter));
        // Not handling messages: wait for the monitor's hit to be queued, or for a second.
        for (ULONGLONG until = GetTickCount64() + 1000; LivePostedTexts() == before && GetTickCount64() < until;)
            Sleep(10);
        most = std::max(most, LivePostedTexts());
    }
    EXPECT_EQ(most, 2);
    std::string last = "4 " + std::to_string(bytes) + " H";
    ASSERT_TRUE(gui.PumpUntil([&] {
        Events big = Tagged(Console(), "big");
        return !big.empty() && big.back() == last;
    }));
    SetStep(1);
    ASSERT_TRUE(Has("Return Code =0"));
    std::string size = std::to_string(bytes);
    EXPECT_EQ(Tagged(Console(), "big"), (Events{"4 " + size + " A", "4 " + size + " B", last, End(1)}));
}

// Reports that arrive while the run is paused are dropped, and the monitor's previous
// text moves on, so Resume does not bring them back.
TEST_F(Monitors, HitsWhilePausedAreDropped) {
    StartScript(gui, Prelude() +
                         L"function _main()\r\n"
                         L"  print('started ' .. event.TextChanged(main, TEXT_CHANGED, '', MONITOR_1, rec('one')))\r\n"
                         L"  wait(1)\r\n"
                         L"  event.MonitorClose(MONITOR_1)\r\n"
                         L"  return 0\r\n"
                         L"end\r\n");
    ASSERT_TRUE(Has("started 1"));
    SetTitle(L"before");
    ASSERT_TRUE(Reports("one", 1));
    gui.ClickToolButton(ID_TB_PAUSE);
    gui.ClearSpy();
    SetTitle(L"while paused");
    // The report reached the dialog (and was dropped there).
    auto isHit = [](const vt_test::SeenMessage &m) { return m.lp == ((EVENT_MONITOR_1 << 8) | 4); };
    ASSERT_TRUE(gui.PumpUntil([&] { return gui.SeenCount(WM_SCRIPT_EVENT, isHit) >= 1; }));
    gui.ClickToolButton(ID_TB_RESUME);
    gui.PumpFor(300);
    SetTitle(L"after");
    ASSERT_TRUE(Reports("one", 2));
    SetStep(1);
    ASSERT_TRUE(Has("Return Code =0"));
    EXPECT_EQ(Tagged(Console(), "one"), (Events{"4 before", "4 after", End(1)}));
}

// A window of this process whose thread stops answering messages: reading its text from
// a monitor blocks until it answers again.
class DeafWindow {
public:
    DeafWindow() {
        go_ = CreateEventW(nullptr, TRUE, TRUE, nullptr);
        made_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
        WaitForSingleObject(made_, 10000);
    }
    ~DeafWindow() {
        quit_ = true;
        SetEvent(go_);
        PostMessageW(window_, WM_NULL, 0, 0);
        WaitForSingleObject(thread_, 10000);
        CloseHandle(thread_);
        CloseHandle(go_);
        CloseHandle(made_);
    }
    HWND window() const { return window_; }
    // The window's thread stops handling messages at its next one, until Answer.
    void Deafen() {
        ResetEvent(go_);
        PostMessageW(window_, WM_NULL, 0, 0);
    }
    void Answer() { SetEvent(go_); }

private:
    static DWORD WINAPI Run(void *p) {
        auto *self = static_cast<DeafWindow *>(p);
        self->window_ =
            CreateWindowExW(0, L"Static", L"deaf", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        SetEvent(self->made_);
        MSG m;
        while (!self->quit_ && GetMessageW(&m, nullptr, 0, 0) > 0) {
            WaitForSingleObject(self->go_, INFINITE);
            DispatchMessageW(&m);
        }
        DestroyWindow(self->window_);
        return 0;
    }
    HANDLE go_, made_, thread_;
    HWND window_ = nullptr;
    volatile bool quit_ = false;
};

// Stop while the script thread waits inside event.TextChanged, both for a running
// monitor's end and for a new monitor's first read: the script thread ends, no monitor
// is left running and no callback slot is written.
TEST_F(Monitors, StopDuringAStartLeavesNoMonitorRunning) {
    for (bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "waiting for the old monitor's end" : "waiting for the first read");
        DeafWindow deaf;
        gui.console().ClearOutputText();
        if (!restart)
            deaf.Deafen();  // the new monitor's first read blocks
        StartScript(
            gui,
            Prelude() + L"deaf = " + Literal(deaf.window()) + L"\r\nrestart = " + (restart ? L"true" : L"false") +
                L"\r\nfunction _main()\r\n"
                L"  if restart then\r\n"
                L"    print('<old ' .. event.TextChanged(deaf, TEXT_CHANGED, '', MONITOR_1, rec('old')) .. '>')\r\n"
                L"    wait(1)\r\n"
                L"  end\r\n"
                L"  print('<starting>')\r\n"
                L"  print('<started ' .. event.TextChanged(deaf, TEXT_CHANGED, '', MONITOR_1, rec('new')) .. '>')\r\n"
                L"  return 0\r\n"
                L"end\r\n");
        if (restart) {
            ASSERT_TRUE(Has("<old 1>"));
            deaf.Deafen();
            gui.PumpFor(300);  // the old monitor's next read blocks: the restart waits for its end
            SetStep(1);
        }
        ASSERT_TRUE(Has("<starting>"));
        gui.PumpFor(300);
        HANDLE script = runctl::DuplicateScriptThread(*dlg);
        gui.ClickToolButton(ID_TB_STOP);
        EXPECT_TRUE(runctl::ThreadEnds(gui, script, 5000));  // released by Stop, before the window answers
        CloseHandle(script);
        deaf.Answer();
        EXPECT_TRUE(WorkersGone(gui));
        EXPECT_FALSE(MonitorRunFlags[0]);
        EXPECT_EQ(EventCallbackInSlot(EVENT_MONITOR_1), -1);
        gui.PumpFor(200);
        EXPECT_EQ(Console().find("<started"), std::string::npos) << Console();
        EXPECT_TRUE(Tagged(Console(), "new").empty());
    }
}

// Every monitor a run started has ended once the run is over.
TEST_F(Monitors, AfterARunEverySlotIsClearAndItsThreadHasEnded) {
    StartScript(
        gui,
        Prelude() +
            L"function _main()\r\n"
            L"  local n = event.PixelColorChanged(main, 250, 160, rec('pixel'))\r\n"
            L"  for c = MONITOR_1, MONITOR_8 do n = n + event.TextChanged(main, TEXT_CHANGED, '', c, rec('m')) end\r\n"
            L"  print('<running ' .. n .. '>')\r\n"
            L"  return 0\r\n"
            L"end\r\n");
    ASSERT_TRUE(Has("Return Code =0"));
    EXPECT_EQ(Tagged(Console(), "running"), (Events{"9"}));
    EXPECT_TRUE(WorkersGone(gui, 3000));
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(MonitorThreadHandles[i], nullptr) << i;
        EXPECT_FALSE(MonitorRunFlags[i]) << i;
    }
}

// Codes outside a start's range, windows that are not windows, and argument errors.
TEST_F(Monitors, RefusedStartsAndArgumentErrors) {
    HWND dead = CreateWindowExW(0, L"Static", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    DestroyWindow(dead);
    StartScript(
        gui,
        Prelude() + L"dead = " + Literal(dead) +
            L"\r\nfunction show(s, f) local ok, a, b, c = pcall(f) print('<' .. s .. ' ' .. tostring(ok) .. ' ' .. "
            L"tostring(a) .. ' ' .. tostring(b) .. ' ' .. tostring(c) .. '>') end\r\n"
            L"function _main()\r\n"
            L"  show('code19', function() return event.TextChanged(main, TEXT_CHANGED, '', 19, print) end)\r\n"
            L"  show('code10', function() return event.TextChanged(main, TEXT_CHANGED, '', 10, print) end)\r\n"
            L"  show('dead', function() return event.TextChanged(dead, TEXT_CHANGED, '', MONITOR_1, print) end)\r\n"
            L"  show('mode', function() return event.TextChanged(main, 4.5, '', MONITOR_1, print) end)\r\n"
            L"  show('deadpixel', function() return event.PixelColorChanged(dead, 1, 1, print) end)\r\n"
            L"  show('three', function() return event.PixelColorChanged(1, 2, 'x') end)\r\n"
            L"  show('x', function() return event.PixelColorChanged(main, 1.5, 2, print) end)\r\n"
            L"  show('close20', function() return event.MonitorClose(20) end)\r\n"
            L"  show('closeidle', function() return select('#', event.MonitorClose(MONITOR_PIXEL)) end)\r\n"
            L"  return 0\r\n"
            L"end\r\n");
    ASSERT_TRUE(Has("Return Code =0"));
    std::string console = Console();
    EXPECT_EQ(Tagged(console, "code19"), (Events{"true 0 nil nil"}));
    EXPECT_EQ(Tagged(console, "code10"), (Events{"true 0 nil nil"}));
    EXPECT_EQ(Tagged(console, "dead"), (Events{"true 0 nil nil"}));
    EXPECT_NE(console.find("<mode false"), std::string::npos);
    EXPECT_NE(console.find("number has no integer representation"), std::string::npos);
    EXPECT_EQ(Tagged(console, "deadpixel"), (Events{"true 0 nil nil"}));
    EXPECT_EQ(Tagged(console, "three"), (Events{"true 1 2 x"}));  // returned as given
    EXPECT_NE(console.find("<x false"), std::string::npos);
    EXPECT_EQ(Tagged(console, "close20"), (Events{"true 0 nil nil"}));
    EXPECT_EQ(Tagged(console, "closeidle"), (Events{"true 0 nil nil"}));
    EXPECT_EQ(console.find("pixel_x"), std::string::npos);  // no position line without a monitor
}

// Colour changes of the fixture's colour area reach the callback as red, blue, green;
// position lines come at every read; a tracking window that moves shifts the point
// against its movement; the end notice comes as sub-code 2 with its text.
TEST_F(Monitors, PixelMonitorReportsColoursAndFollowsItsTrackingWindow) {
    RECT home{};
    GetWindowRect(app->main, &home);
    int x = FixtureColourX + 10, y = FixtureColourY + 10;
    std::wstring point = std::to_wstring(x) + L", " + std::to_wstring(y);
    StartScript(gui, Prelude() +
                         L"function _main()\r\n"
                         L"  print('<started ' .. event.PixelColorChanged(main, " +
                         point +
                         L", rec('px')) .. '>')\r\n"
                         L"  wait(1)\r\n"
                         L"  print('<tracking ' .. event.PixelColorChanged(main, main, " +
                         point +
                         L", rec('track')) .. '>')\r\n"
                         L"  wait(2)\r\n"
                         L"  event.MonitorClose(MONITOR_PIXEL)\r\n"
                         L"  return 0\r\n"
                         L"end\r\n");
    ASSERT_TRUE(Has("<started 1>"));
    std::string line = "pixel_x=" + std::to_string(x) + ",pixel_y=" + std::to_string(y);
    ASSERT_TRUE(Has("\r\n " + line + ",_offset_x=0,_offset_y=0 "));
    fixture::SendCommand(app->main, FixtureSetColour, "10 20 30");
    ASSERT_TRUE(Reports("px", 1));
    fixture::SendCommand(app->main, FixtureSetColour, "0 255 0");
    ASSERT_TRUE(Reports("px", 2));
    SetStep(1);
    ASSERT_TRUE(Has("<tracking 1>"));
    SetWindowPos(app->main, nullptr, home.left + 30, home.top + 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(Has(line + ",_offset_x=-30,_offset_y=-5 "));
    ASSERT_TRUE(Reports("track", 1));
    SetStep(2);
    ASSERT_TRUE(Has("Return Code =0"));
    SetWindowPos(app->main, nullptr, home.left, home.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    fixture::SendCommand(app->main, FixtureSetColour, "32 128 192");

    std::string console = Console();
    std::string end = "2 " + Utf8(L"信息:PIXEL MONITOR 退出");
    EXPECT_EQ(Tagged(console, "px"), (Events{"10 30 20", "0 0 255", end}));
    // 30 pixels left of the colour area's left edge: the dialog face.
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    std::string faceReport =
        std::to_string(GetRValue(face)) + " " + std::to_string(GetBValue(face)) + " " + std::to_string(GetGValue(face));
    EXPECT_EQ(Tagged(console, "track"), (Events{faceReport, end}));
}

// The end of the program, in a process of its own (the workers stay closed afterwards):
// once the main dialog has gone, the monitors and the filler of the run it ended are
// ended and waited for, before the locks and events they use are deleted, and the texts
// of hits the dialog never handled are freed.
TEST(ProgramEnd, NoMonitorOrFillerOutlivesTheMainDialog) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --end-of-program";
    STARTUPINFOW si{sizeof si};
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    CloseHandle(pi.hThread);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(code, 0u) << "workers left after the end: " << code;
}

// The child side: a run with all nine monitors and a waiting filler, ended by the end of
// its dialog while eight hits wait unhandled; the exit code is the number of workers
// left once the program's end path has returned (100 when new ones could still start,
// 200 and more when copies of hit texts were left).
int EndOfProgram() {
    fixture::Process app;
    if (!app.Start(L"--title end --pos 700 80"))
        return 98;
    {
        vt_test::GuiHarness gui;
        gui.Start();
        StartScript(gui,
                    L"main = " + Literal(app.main) +
                        L"\r\nfunction _main()\r\n"
                        L"  event.PixelColorChanged(main, 250, 160, print)\r\n"
                        L"  for c = MONITOR_1, MONITOR_8 do event.TextChanged(main, TEXT_CHANGED, '', c, print) end\r\n"
                        L"  window.FillOpenDlg('never', 'x', 1, 60000, print)\r\n"
                        L"  print('<running>')\r\n"
                        L"  while true do sys.Sleep(100) end\r\n"
                        L"end\r\n");
        if (!ConsoleHas(gui, "<running>"))
            return 97;
        // Hits that the dialog never handles: their messages go with the dialog.
        fixture::SendCommand(app.main, FixtureSetTitle, "changed");
        for (ULONGLONG until = GetTickCount64() + 10000; LivePostedTexts() < 8;)
            if (GetTickCount64() > until)
                return 96;
            else
                Sleep(10);
    }  // the dialog ends, and with it the run
    EndRunAfterMainDialog();
    LONG left = LiveDesktopWorkers();
    if (left)
        return static_cast<int>(left);
    if (LONG texts = LivePostedTexts())
        return 200 + static_cast<int>(texts);  // copies that nothing will ever free
    return EnterDesktopWorker() ? 100 : 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 2 && std::string(argv[1]) == "--end-of-program")
        return EndOfProgram();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
