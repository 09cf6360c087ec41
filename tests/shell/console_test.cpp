// The output console: WM_SCRIPT_OUTPUT from other threads, the action bits, the text
// conversions, the console's focus, bursts of output and its (missing) undo history.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Scintilla.h"
#include "engine/console_output.h"
#include "engine/main_window.h"
#include "engine/message_texts.h"
#include "gui_harness.h"
#include "tests/support/host/test_window.h"
#include "tests/support/pump/pump.h"
#include "ui/controls.h"
#include "ui/sync.h"
#include "ui/text.h"
#include "ui/window.h"

using vt_test::GuiHarness;

static const char kGbkTest[] = "\xB2\xE2\xCA\xD4";           // 测试 in code page 936
static const char kUtf8Test[] = "\xE6\xB5\x8B\xE8\xAF\x95";  // 测试 in UTF-8

static LRESULT Send(HWND h, UINT msg, WPARAM wp = 0, LPARAM lp = 0) { return SendMessageW(h, msg, wp, lp); }

// The console is drawn with its last line in view and holds the focus, as it must be
// once a burst of output is over.
static bool ShowsItsEnd(GuiHarness &gui) {
    HWND c = gui.console().consoleWindow;
    if (!IsWindowVisible(c) || GetFocus() != c)
        return false;
    LRESULT first = Send(c, SCI_GETFIRSTVISIBLELINE);
    return first > 0 && first + Send(c, SCI_LINESONSCREEN) >= Send(c, SCI_GETLINECOUNT) - 1;
}

static bool RunIsOver(GuiHarness &gui, DWORD timeoutMs) {
    return gui.PumpUntil([&] { return ui::IsToolButtonEnabled(gui.dialog().toolBar, ID_TB_RUN); }, timeoutMs);
}

TEST(Console, BlockingSendFromAnotherThreadAppendsGbkBeforeTheSenderGoesOn) {
    GuiHarness gui;
    gui.Start();
    SendMessageA(MainWindow, WM_SCRIPT_OUTPUT, 0, 0x200);  // the start-up attach line
    struct Job {
        HWND console;
        std::string seenAfterFirst;
        LRESULT results[2];
    } job{gui.console().consoleWindow, {}, {-1, -1}};
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void *p) -> DWORD {
            auto *j = static_cast<Job *>(p);
            std::string line = std::string("line ") + kGbkTest + "\r\n";
            j->results[0] = SendTextMessage(MainWindow, WM_SCRIPT_OUTPUT, line.c_str(), 0x100);
            j->seenAfterFirst = vt_test::ScintillaText(j->console);  // also a blocking send
            j->results[1] = SendTextMessage(MainWindow, WM_SCRIPT_OUTPUT, "tail", 0x100);
            return 0;
        },
        &job, 0, nullptr);
    ASSERT_TRUE(thread);
    ASSERT_EQ(ui::WaitHandlingSentMessages(thread, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(thread);
    EXPECT_EQ(job.results[0], 0);
    EXPECT_EQ(job.results[1], 0);
    EXPECT_EQ(job.seenAfterFirst, std::string("line ") + kUtf8Test + "\r\n");
    EXPECT_EQ(gui.ConsoleText(), std::string("line ") + kUtf8Test + "\r\ntail");
    EXPECT_EQ(SendMessageW(gui.console().consoleWindow, SCI_GETLINECOUNT, 0, 0), 2);

    EXPECT_EQ(SendMessageA(MainWindow, WM_SCRIPT_OUTPUT, 0, 0x200), 0);
    EXPECT_EQ(gui.ConsoleText(), "");
}

TEST(Console, OnlyBitsEightToFifteenOfLParamChooseTheAction) {
    GuiHarness gui;
    gui.Start();
    struct Case {
        LPARAM lp;
        const char *expected;  // console text after "x" is sent over "start"
    } cases[] = {
        {0x100, "startx"}, {0x1FF, "startx"}, {0x10100, "startx"}, {0, "start"},
        {0x300, "start"},  {0xFF, "start"},   {0x200, ""},
    };
    for (const Case &c : cases) {
        SendMessageA(MainWindow, WM_SCRIPT_OUTPUT, 0, 0x200);
        SendTextMessage(MainWindow, WM_SCRIPT_OUTPUT, "start", 0x100);
        SendTextMessage(MainWindow, WM_SCRIPT_OUTPUT, "x", c.lp);
        EXPECT_EQ(gui.ConsoleText(), c.expected) << "lParam 0x" << std::hex << c.lp;
    }
}

TEST(Console, AppendsContinueTheLineTakeTheFocusAndScrollToTheEnd) {
    GuiHarness gui;
    gui.Start();
    gui.PostHotKey('E');  // the Control Panel, caret in the editor
    ASSERT_EQ(GetFocus(), gui.editor().editorWindow);

    SendMessageA(MainWindow, WM_SCRIPT_OUTPUT, 0, 0x200);  // the start-up attach line
    SetFocus(gui.editor().editorWindow);
    SendTextMessage(MainWindow, WM_SCRIPT_OUTPUT, "A", 0x100);
    SendTextMessage(MainWindow, WM_SCRIPT_OUTPUT, "B\r\n", 0x100);
    EXPECT_EQ(gui.ConsoleText(), "AB\r\n");
    EXPECT_EQ(GetFocus(), gui.console().consoleWindow);

    // Many lines: the last one comes into view once they stop.
    for (int i = 0; i < 200; ++i)
        SendTextMessage(MainWindow, WM_SCRIPT_OUTPUT, "row\r\n", 0x100);
    HWND c = gui.console().consoleWindow;
    EXPECT_TRUE(gui.PumpUntil([&] { return ShowsItsEnd(gui); }));

    // A null or empty text appends nothing but still takes the focus.
    SetFocus(gui.editor().editorWindow);
    std::string before = gui.ConsoleText();
    SendMessageA(MainWindow, WM_SCRIPT_OUTPUT, 0, 0x100);
    SendTextMessage(MainWindow, WM_SCRIPT_OUTPUT, "", 0x100);
    EXPECT_EQ(gui.ConsoleText(), before);
    // Pointers no sender of ours vouches for are never read: a made-up number, and a
    // real text sent without registration (as another process's message would be).
    SendMessageA(MainWindow, WM_SCRIPT_OUTPUT, 0x12345678, 0x100);
    SendMessageA(MainWindow, WM_SCRIPT_OUTPUT, reinterpret_cast<WPARAM>("unvouched"), 0x100);
    EXPECT_EQ(gui.ConsoleText(), before);
    EXPECT_EQ(GetFocus(), c);
}

// The pixels of a window as they are on the screen: its client area, or with `frame`
// the whole window (border and scroll bars).
static std::vector<DWORD> Pixels(HWND h, bool frame) {
    RECT rc{};
    if (frame)
        GetWindowRect(h, &rc);
    else
        GetClientRect(h, &rc);
    int w = rc.right - rc.left, ht = rc.bottom - rc.top;
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -ht, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *bits = nullptr;
    HDC screen = frame ? GetWindowDC(h) : GetDC(h);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, ht, screen, 0, 0, SRCCOPY);
    GdiFlush();
    std::vector<DWORD> pixels(static_cast<const DWORD *>(bits), static_cast<const DWORD *>(bits) + size_t(w) * ht);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(h, screen);
    return pixels;
}

// What a repaint of everything would show, compared with what the screen shows now.
static bool DrawnAsAWholeRepaintWould(HWND h, bool frame) {
    std::vector<DWORD> now = Pixels(h, frame);
    RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | (frame ? RDW_FRAME : 0));
    return Pixels(h, frame) == now;
}

// A lone text after a quiet moment is drawn before its send returns, with only what it
// changed: the screen must show exactly what a whole repaint shows, its end in view; the
// scroll bar follows later (at most every half second).
TEST(Console, ALoneTextIsDrawnAtOnceAsAWholeRepaintWouldDrawIt) {
    GuiHarness gui;
    gui.Start();
    gui.PostHotKey('E');  // the console in view
    HWND c = gui.console().consoleWindow;
    std::string rows;
    for (int i = 0; i < 12; ++i)  // a few screens: each new line moves the thumb
        rows += "row " + std::to_string(i) + "\r\n";
    SendTextMessage(MainWindow, WM_SCRIPT_OUTPUT, rows.c_str(), 0x100);
    SendMessageW(c, SCI_GOTOPOS, 0, 0);  // the caret (and its line) out of the view's end
    SendTextMessage(MainWindow, WM_SCRIPT_OUTPUT, "tail", 0x100);
    gui.PumpUntil(
        [&] { return ShowsItsEnd(gui) && !gui.console().burst().held() && !gui.console().burst().scrollBarOwed(); });
    ASSERT_TRUE(ShowsItsEnd(gui));
    ASSERT_TRUE(DrawnAsAWholeRepaintWould(c, true));

    // A new line, a text that continues the last line, several lines at once.
    const char *texts[] = {"\r\n pixel_x=250,pixel_y=160", " more", "\r\nA\r\nB\r\nC", "\nD\r\n", "E"};
    for (const char *text : texts) {
        gui.PumpFor(100);  // quiet: no burst on
        LRESULT lines = Send(c, SCI_GETLINECOUNT);
        SendTextMessage(MainWindow, WM_SCRIPT_OUTPUT, text, 0x100);
        EXPECT_GT(Send(c, SCI_GETLINECOUNT) + 1, lines) << text;
        EXPECT_TRUE(ShowsItsEnd(gui)) << text;
        EXPECT_FALSE(gui.console().burst().held()) << text;
        EXPECT_TRUE(DrawnAsAWholeRepaintWould(c, false)) << text;
    }
    // The scroll bar catches up: as the control sets it, and drawn so.
    EXPECT_TRUE(gui.PumpUntil([&] { return !gui.console().burst().scrollBarOwed(); }));
    SCROLLINFO si{sizeof si, SIF_ALL};
    GetScrollInfo(c, SB_VERT, &si);
    EXPECT_EQ(si.nPos, Send(c, SCI_GETFIRSTVISIBLELINE));
    EXPECT_EQ(si.nMax + 1, Send(c, SCI_GETLINECOUNT));
    EXPECT_TRUE(DrawnAsAWholeRepaintWould(c, true));
}

// Output without line ends (progress dots, values in a row) makes one line of hundreds
// of kilobytes. The control lays a line out whole, every character measured, whenever it
// draws any of it after a change, and walks all of it on every paint: the console must
// not draw that line again for each text, nor blink its caret on it, as what the screen
// shows of it (its start) stays the same. Counted: the console's paints over the long
// line's text while it grows, in a burst and one text at a time.
static WNDPROC LongLineProc;
static int LongLinePaints;
static LRESULT LongLineCountUpTo;  // paints count while the console is no longer than this
static LRESULT CALLBACK CountLongLinePaints(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    auto ask = [&](UINT m, WPARAM w = 0) { return CallWindowProcW(LongLineProc, h, m, w, 0); };
    RECT due{};
    if (msg == WM_PAINT && GetUpdateRect(h, &due, FALSE) && ask(SCI_LINELENGTH, 0) > 20000 &&
        ask(SCI_GETLENGTH) <= LongLineCountUpTo) {
        LONG textLeft = 0;
        for (WPARAM margin = 0; margin < 5; ++margin)
            textLeft += static_cast<LONG>(ask(SCI_GETMARGINWIDTHN, margin));
        LONG top = static_cast<LONG>(-ask(SCI_GETFIRSTVISIBLELINE) * ask(SCI_TEXTHEIGHT, 0));
        RECT lineText{textLeft, top, 1 << 20, top + static_cast<LONG>(ask(SCI_TEXTHEIGHT, 0))}, both;
        if (IntersectRect(&both, &due, &lineText))
            ++LongLinePaints;
    }
    return CallWindowProcW(LongLineProc, h, msg, wp, lp);
}

TEST(Console, ALongLineWithoutLineEndsIsNotDrawnAgainForEachText) {
    GuiHarness gui;
    gui.Start();
    gui.StopSpying();     // the spy's hooks would make every message of the burst slow
    gui.PostHotKey('E');  // the console in view
    HWND c = gui.console().consoleWindow;
    // 200 KB at once, ten pieces one at a time, another burst; then the script waits.
    const int burst = 4000, lone = 10, last = 100, pieces = burst + lone + last;
    gui.SetEditorText(L"local function piece(i) return ('%06d,'):format(i) .. ('x'):rep(43) end\r\n"
                      L"function _main()\r\n"
                      L"  for i = 1, 4000 do print(piece(i)) end\r\n"
                      L"  sys.Sleep(300)\r\n"
                      L"  for i = 4001, 4010 do sys.Sleep(100) print(piece(i)) end\r\n"
                      L"  for i = 4011, 4110 do print(piece(i)) end\r\n"
                      L"  sys.Sleep(60000)\r\n"
                      L"end");
    std::string expected;
    char number[16];
    for (int i = 1; i <= pieces; ++i) {
        snprintf(number, sizeof number, "%06d,", i);
        expected += number + std::string(43, 'x');
    }
    LongLineCountUpTo = static_cast<LRESULT>(expected.size());
    LongLinePaints = 0;
    LongLineProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(c, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountLongLinePaints)));
    gui.ClickToolButton(ID_TB_RUN);
    bool printed = gui.PumpUntil(
        [&] { return Send(c, SCI_GETLENGTH) == LongLineCountUpTo && !gui.console().burst().held(); }, 120000);
    SetWindowLongPtrW(c, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LongLineProc));
    ASSERT_TRUE(printed);

    EXPECT_EQ(gui.ConsoleText(), expected);
    // Once it has run past the right edge, the line is drawn when a frame first finds it
    // there, and once more when its caret stops blinking.
    EXPECT_LE(LongLinePaints, 2);
    // The screen shows what a whole repaint shows, also once the control draws its own
    // changes again after the burst: a selection made by hand is drawn as it comes.
    SendMessageW(c, SCI_SETSEL, 3, 30);
    gui.Pump();
    EXPECT_TRUE(DrawnAsAWholeRepaintWould(c, false));
    // A new line after the long one is drawn, the long one moved up or left as it is.
    SendTextMessage(MainWindow, WM_SCRIPT_OUTPUT, "\r\nnext\r\n", 0x100);
    EXPECT_EQ(gui.ConsoleText(), expected + "\r\nnext\r\n");
    EXPECT_TRUE(DrawnAsAWholeRepaintWould(c, false));
    gui.ClickToolButton(ID_TB_STOP);
}

TEST(Console, MessageAfterTheConsoleViewIsGoneIsDropped) {
    GuiHarness gui;
    gui.Start();
    DestroyWindow(gui.dialog().frame2Splitter.Pane(1, 0));
    gui.Pump();
    EXPECT_EQ(SendTextMessage(MainWindow, WM_SCRIPT_OUTPUT, "x", 0x100), 1);
}

TEST(TextConversion, GbkAndWideToUtf8) {
    EXPECT_EQ(ui::GbkToUtf8(kGbkTest), kUtf8Test);
    EXPECT_EQ(ui::GbkToUtf8("plain"), "plain");
    EXPECT_EQ(ui::GbkToUtf8(""), "");
    EXPECT_EQ(ui::GbkToUtf8(nullptr), "");
    EXPECT_EQ(ui::GbkToUtf8("ab\0cd"), "ab");  // up to the first NUL
    EXPECT_EQ(ui::WideToUtf8(L"\u6D4B\u8BD5"), kUtf8Test);
    EXPECT_EQ(ui::WideToUtf8(L""), "");
    EXPECT_EQ(ui::WideToAnsi(L"\u6D4B\u8BD5"), kGbkTest);
    EXPECT_EQ(ui::AnsiToWide(kGbkTest), L"\u6D4B\u8BD5");
    // A lone lead byte is replaced, not dropped silently into a truncated text.
    EXPECT_FALSE(ui::GbkToUtf8("a\xB2").empty());
}

// Prints of a script: every line reaches the console, in order, the console is drawn
// while they come, and once they stop it shows the last line and holds the focus.
TEST(Console, AHundredThousandPrintsArriveWholeInOrderAndEndInView) {
    GuiHarness gui;
    gui.Start();
    gui.StopSpying();     // the spy's hooks would make every message of the burst slow
    gui.PostHotKey('E');  // the Control Panel, caret in the editor
    HWND c = gui.console().consoleWindow;
    // The console's length at each of its paints.
    static std::vector<LRESULT> paintedAt;
    static WNDPROC original;
    paintedAt.clear();
    original = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        c, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
            if (msg == WM_PAINT)
                paintedAt.push_back(Send(h, SCI_GETLENGTH));
            return CallWindowProcW(original, h, msg, wp, lp);
        })));

    const int n = 100000;
    gui.SetEditorText(L"function _main() for i = 1, " + std::to_wstring(n) +
                      L" do print('line ' .. i .. '\\r\\n') end return 0 end");
    gui.ClickToolButton(ID_TB_RUN);
    ASSERT_TRUE(RunIsOver(gui, 120000));
    EXPECT_TRUE(gui.PumpUntil([&] { return ShowsItsEnd(gui); }, 10000));
    SetWindowLongPtrW(c, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));

    std::string text = gui.ConsoleText();
    size_t pos = 0;
    char expected[32];
    for (int i = 1; i <= n; ++i) {
        int len = snprintf(expected, sizeof expected, "line %d\r\n", i);
        ASSERT_EQ(text.compare(pos, len, expected), 0) << "line " << i;
        pos += len;
    }
    EXPECT_EQ(text.find("Return Code =0", pos), pos + 68);  // after a line end, the separator, a line end
    LRESULT printed = static_cast<LRESULT>(pos);
    EXPECT_TRUE(std::any_of(paintedAt.begin(), paintedAt.end(), [&](LRESULT at) { return at > 0 && at < printed; }))
        << "the console was not drawn while the burst lasted";
}

// Lines that other threads send through the console output of a run (the hand-over
// while the GUI thread drains a burst, messages otherwise).
struct Printer {
    char tag;
    int lines;
    size_t sent = 0;
    bool returnedEarly = false;  // a send returned before its text was in the console
    std::atomic<bool> stop{false};
};

// The console's length after its latest append, seen from inside its window procedure.
static std::atomic<LRESULT> InConsole{0};
static WNDPROC ConsoleProc;
static LRESULT CALLBACK WatchAppends(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT r = CallWindowProcW(ConsoleProc, h, msg, wp, lp);
    if (msg == SCI_APPENDTEXT || msg == SCI_CLEARALL)
        InConsole = CallWindowProcW(ConsoleProc, h, SCI_GETLENGTH, 0, 0);
    return r;
}

static DWORD WINAPI PrintLines(void *p) {
    auto *printer = static_cast<Printer *>(p);
    char line[32];
    for (int i = 1; i <= printer->lines && !printer->stop; ++i) {
        printer->sent += snprintf(line, sizeof line, "%c%d\r\n", printer->tag, i);
        SendScriptOutput(line);
        if (static_cast<size_t>(InConsole.load()) < printer->sent)
            printer->returnedEarly = true;
    }
    return 0;
}

// The numbers of the tag's lines, in the order they stand in the text.
static std::vector<int> NumbersOf(const std::string &text, char tag) {
    std::vector<int> numbers;
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find("\r\n", pos);
        if (end == std::string::npos)
            break;
        if (text[pos] == tag)
            numbers.push_back(atoi(text.c_str() + pos + 1));
        pos = end + 2;
    }
    return numbers;
}

class ConsoleThreads : public ::testing::Test {
protected:
    void SetUp() override {
        gui.Start();
        gui.StopSpying();                 // the spy's hooks would make every message of a burst slow
        ScriptOutputWindow = MainWindow;  // as a run sets it
        SendMessageA(MainWindow, WM_SCRIPT_OUTPUT, 0, 0x200);  // the start-up attach line
        HWND c = gui.console().consoleWindow;
        ConsoleProc =
            reinterpret_cast<WNDPROC>(SetWindowLongPtrW(c, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WatchAppends)));
        InConsole = 0;
    }
    void TearDown() override {
        SetWindowLongPtrW(gui.console().consoleWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ConsoleProc));
    }
    GuiHarness gui;
};

// Each text is in the console when its send returns; two threads at once lose nothing
// and keep their own order.
TEST_F(ConsoleThreads, EachTextIsInTheConsoleWhenItsSendReturnsAndThreadsKeepTheirOrder) {
    Printer alone{'a', 3000};
    HANDLE t = CreateThread(nullptr, 0, PrintLines, &alone, 0, nullptr);
    ASSERT_EQ(ui::WaitHandlingSentMessages(t, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(t);
    EXPECT_FALSE(alone.returnedEarly);
    EXPECT_EQ(gui.ConsoleText().size(), alone.sent);

    SendMessageW(MainWindow, WM_SCRIPT_OUTPUT, 0, OUTPUT_CLEAR << 8);
    Printer a{'a', 20000}, b{'b', 20000};
    HANDLE threads[] = {CreateThread(nullptr, 0, PrintLines, &a, 0, nullptr),
                        CreateThread(nullptr, 0, PrintLines, &b, 0, nullptr)};
    for (HANDLE h : threads) {
        ASSERT_EQ(ui::WaitHandlingSentMessages(h, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
        CloseHandle(h);
    }
    std::string text = gui.ConsoleText();
    EXPECT_EQ(text.size(), a.sent + b.sent);
    for (char tag : {'a', 'b'}) {
        std::vector<int> numbers = NumbersOf(text, tag);
        ASSERT_EQ(numbers.size(), 20000u) << tag;
        for (int i = 0; i < 20000; ++i)
            ASSERT_EQ(numbers[i], i + 1) << tag;
    }
}

// While it takes a burst of output, the GUI thread answers other threads' sends, and a
// handler that waits for the printing thread is not stuck: the printer is never left
// queued behind a handler (its texts come as messages meanwhile).
static Printer *Stopped;
static HANDLE WaitedFor;
static LRESULT CALLBACK WaitingWindow(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg != WM_APP)
        return DefWindowProcW(h, msg, wp, lp);
    Stopped->stop = true;
    return ui::WaitHandlingSentMessages(WaitedFor, 20000);
}

TEST_F(ConsoleThreads, AHandlerThatWaitsForThePrintingThreadDuringItsBurstIsNotStuck) {
    HINSTANCE instance = RegisterTestWindowClass(L"ConsoleTestWaiter", WaitingWindow);
    HWND waiter = CreateWindowW(L"ConsoleTestWaiter", L"", 0, 0, 0, 1, 1, nullptr, nullptr, instance, nullptr);

    Printer printer{'p', 10000000};  // until the handler stops it
    Stopped = &printer;
    HANDLE t = CreateThread(nullptr, 0, PrintLines, &printer, 0, nullptr);
    DuplicateHandle(GetCurrentProcess(), t, GetCurrentProcess(), &WaitedFor, SYNCHRONIZE, FALSE, 0);
    ASSERT_TRUE(PumpUntil([&] { return InConsole > 100000; }, 30000, PaceOneByOne));
    struct Asker {
        HWND waiter;
        LRESULT answer = -1;
    } asker{waiter};
    HANDLE a = CreateThread(
        nullptr, 0,
        [](void *p) -> DWORD {
            auto *asker = static_cast<Asker *>(p);
            asker->answer = SendMessageW(asker->waiter, WM_APP, 0, 0);
            return 0;
        },
        &asker, 0, nullptr);
    ASSERT_EQ(ui::WaitHandlingSentMessages(a, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(asker.answer, static_cast<LRESULT>(WAIT_OBJECT_0));
    printer.stop = true;
    ASSERT_EQ(ui::WaitHandlingSentMessages(t, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(gui.ConsoleText().size(), printer.sent);
    CloseHandle(a);
    CloseHandle(t);
    CloseHandle(WaitedFor);
    DestroyWindow(waiter);
}

// A print on the GUI thread while it handles another thread's message (an event
// callback's print) is a direct call: that message's sender keeps waiting until its
// handler has returned.
static std::atomic<bool> HandlerDone{false};
static LRESULT CALLBACK PrintingWindow(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg != WM_APP)
        return DefWindowProcW(h, msg, wp, lp);
    SendScriptOutput("from the handler\r\n");
    Sleep(50);
    HandlerDone = true;
    return 7;
}

TEST_F(ConsoleThreads, APrintInsideTheHandlingOfAnotherThreadsMessageLeavesItsSenderWaiting) {
    HINSTANCE instance = RegisterTestWindowClass(L"ConsoleTestPrinter", PrintingWindow);
    struct Sender {
        HWND target;
        LRESULT answer = 0;
        bool handlerDoneWhenAnswered = false;
    } sender{CreateWindowW(L"ConsoleTestPrinter", L"", 0, 0, 0, 1, 1, nullptr, nullptr, instance, nullptr)};
    HANDLE t = CreateThread(
        nullptr, 0,
        [](void *p) -> DWORD {
            auto *sender = static_cast<Sender *>(p);
            sender->answer = SendMessageW(sender->target, WM_APP, 0, 0);
            sender->handlerDoneWhenAnswered = HandlerDone;
            return 0;
        },
        &sender, 0, nullptr);
    ASSERT_EQ(ui::WaitHandlingSentMessages(t, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(t);
    EXPECT_EQ(sender.answer, 7);
    EXPECT_TRUE(sender.handlerDoneWhenAnswered);
    EXPECT_EQ(gui.ConsoleText(), "from the handler\r\n");
    DestroyWindow(sender.target);
}

// Pause, Resume and Stop reach a script that prints in a tight loop.
TEST(Console, PauseResumeAndStopReachAScriptThatKeepsPrinting) {
    GuiHarness gui;
    gui.Start();
    gui.StopSpying();
    HWND c = gui.console().consoleWindow;
    auto length = [&] { return Send(c, SCI_GETLENGTH); };
    auto enabled = [&](UINT id) { return ui::IsToolButtonEnabled(gui.dialog().toolBar, id); };
    auto stands = [&] {  // the console stops growing
        gui.PumpFor(100);
        LRESULT before = length();
        gui.PumpFor(200);
        return length() == before;
    };
    gui.SetEditorText(L"function _main() local i = 0 while true do i = i + 1 print('line ' .. i .. '\\r\\n') end end");
    gui.ClickToolButton(ID_TB_RUN);
    ASSERT_TRUE(PumpUntil([&] { return length() > 20000; }, 10000, PaceOneByOne));

    gui.ClickToolButton(ID_TB_PAUSE);
    EXPECT_TRUE(enabled(ID_TB_RESUME));
    EXPECT_TRUE(stands());
    LRESULT paused = length();
    // Resumed, the burst goes on: the command is posted as the button sends it, since
    // the harness's click pumps until the queue is empty.
    PostMessageW(gui.dialog().hwnd(), WM_COMMAND, MAKEWPARAM(ID_TB_RESUME, 0), 0);
    EXPECT_TRUE(PumpUntil([&] { return length() > paused + 20000; }, 10000, PaceOneByOne));
    gui.ClickToolButton(ID_TB_STOP);
    EXPECT_TRUE(enabled(ID_TB_RUN));
    EXPECT_TRUE(stands());
    EXPECT_TRUE(gui.PumpUntil([&] { return !gui.console().burst().held(); }));
}

// Output is never edited back: appends and clears leave no undo history, so a cleared
// run's text cannot come back and its memory is given up.
TEST(Console, TheConsoleKeepsNoUndoHistory) {
    GuiHarness gui;
    gui.Start();
    HWND c = gui.console().consoleWindow;
    SendTextMessage(MainWindow, WM_SCRIPT_OUTPUT, "first run\r\n", 0x100);
    EXPECT_EQ(Send(c, SCI_CANUNDO), 0);
    SendMessageA(MainWindow, WM_SCRIPT_OUTPUT, 0, 0x200);
    SendTextMessage(MainWindow, WM_SCRIPT_OUTPUT, "second run\r\n", 0x100);
    SendMessageA(MainWindow, WM_SCRIPT_OUTPUT, 0, 0x200);
    EXPECT_EQ(Send(c, SCI_CANUNDO), 0);
    Send(c, SCI_UNDO);
    EXPECT_EQ(gui.ConsoleText(), "");
}
