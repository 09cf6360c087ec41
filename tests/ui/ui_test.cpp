// Our Win32 layer: the static splitter's layout and dragging, the pre-translate walk,
// modal and modeless dialogs in our own loop, the prompt seam and the wait that keeps
// answering sent messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "ui/notify.h"

#include "ui/prompt.h"
#include "ui/splitter.h"
#include "ui/sync.h"
#include "ui/text.h"
#include "ui/window.h"

namespace {

// Exercises the layer on real windows that the tests create, drive with sent or posted messages
// and destroy again. Small window classes and timer callbacks report through variables of the file
// (walk, trusted, shownAt), which a test clears before each case. Where the test thread is held in
// a modal loop or a wait, a timer or a second thread does the acting. PaneRect turns a pane's
// screen rectangle into its parent's client coordinates, in which the splitter tests count.
RECT PaneRect(HWND pane) {
    RECT rc;
    GetWindowRect(pane, &rc);
    MapWindowPoints(nullptr, GetParent(pane), reinterpret_cast<POINT *>(&rc), 2);
    return rc;
}

// A top-level frame holding a splitter whose panes are plain static windows.
struct SplitterFixture {
    ui::FrameWindow *frame = new ui::FrameWindow;
    ui::StaticSplitter splitter;
    SplitterFixture(int rows, int cols, int width, int height) {
        ui::CustomWindow::RegisterWindowClass(L"VtUiTestFrame", 0, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        RECT rc{0, 0, width, height};
        // A plain WS_POPUP frame has no caption or border, so its client area is exactly width by
        // height and the expected pane sizes can be counted from those.
        AdjustWindowRect(&rc, WS_POPUP, FALSE);
        frame->Create(L"VtUiTestFrame", L"", WS_POPUP, 0, rc, nullptr, 0);
        splitter.CreateStatic(frame->hwnd(), rows, cols);
        // Nothing hands the panes to the splitter: their parent and the id from PaneId are what
        // tie them to a cell. They start at 10 by 10, so other sizes come from the layout.
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                CreateWindowW(L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, splitter.hwnd(),
                              reinterpret_cast<HMENU>(static_cast<UINT_PTR>(ui::StaticSplitter::PaneId(r, c))), nullptr,
                              nullptr);
        ShowWindow(frame->hwnd(), SW_SHOWNA);
    }
    ~SplitterFixture() { DestroyWindow(frame->hwnd()); }
};

}  // namespace

TEST(StaticSplitter, RowsTakeTheirIdealWithinMinimumAndRoomAndTheLastTakesTheRest) {
    const int bar = ui::StaticSplitter::BarSize;
    struct Case {
        // Rows of 100 and 50 with two bars leave the last row 300 - 150 - 2 * BarSize. A first row
        // of 280 leaves the second 20 less one bar, and an ideal of 400 is cut to the 300 there
        // are.
        int ideal0, ideal1, min1;
        int expect0, expect1, expect2;  // heights in a 300-pixel splitter with 3 rows
    } cases[] = {
        {100, 50, 10, 100, 50, 300 - 150 - 2 * bar},
        {100, 5, 30, 100, 30, 300 - 130 - 2 * bar},  // below its minimum: the minimum
        {280, 50, 10, 280, 300 - 280 - bar, 0},      // no room left for the later rows
        {400, 50, 10, 300, 0, 0},
    };
    for (const Case &c : cases) {
        SplitterFixture f(3, 1, 200, 300);
        f.splitter.SetRowInfo(0, c.ideal0, 10);
        f.splitter.SetRowInfo(1, c.ideal1, c.min1);
        f.splitter.RecalcLayout();
        int heights[3];
        for (int r = 0; r < 3; ++r) {
            RECT rc = PaneRect(f.splitter.Pane(r, 0));
            heights[r] = rc.bottom - rc.top;
            EXPECT_EQ(rc.right - rc.left, 200);
        }
        EXPECT_EQ(heights[0], c.expect0) << c.ideal0;
        EXPECT_EQ(heights[1], c.expect1) << c.ideal0;
        EXPECT_EQ(heights[2], c.expect2) << c.ideal0;
        // When the first row fills the splitter, the next pane starts at the bottom edge, 300, and
        // not one bar beyond it.
        EXPECT_EQ(PaneRect(f.splitter.Pane(1, 0)).top, std::min(300, heights[0] + bar));
    }
}

TEST(StaticSplitter, FollowsItsFrameAndDraggingABarMovesIt) {
    SplitterFixture f(2, 2, 400, 300);
    f.splitter.SetRowInfo(0, 100, 10);
    f.splitter.SetColumnInfo(0, 150, 10);
    // No RecalcLayout follows, so the checks below hold only if the splitter takes the new size
    // from its frame by itself.
    SetWindowPos(f.frame->hwnd(), nullptr, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT br = PaneRect(f.splitter.Pane(1, 1));
    RECT client;
    GetClientRect(f.frame->hwnd(), &client);
    EXPECT_EQ(br.right, client.right);
    EXPECT_EQ(br.bottom, client.bottom);
    EXPECT_EQ(PaneRect(f.splitter.Pane(0, 1)).left, 150 + ui::StaticSplitter::BarSize);

    // Press on the horizontal bar, move 40 pixels down, release.
    HWND s = f.splitter.hwnd();
    // The first row is 100 high, so y 102 lies 2 pixels into the bar, and x 300 is clear of the
    // column bar at 150. The expected height is the pointer's final 140, not 100 plus the 38
    // pixels moved. Sent messages are handled before the call returns, so no pumping is needed.
    SendMessageW(s, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 102));
    SendMessageW(s, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(300, 140));
    SendMessageW(s, WM_LBUTTONUP, 0, MAKELPARAM(300, 140));
    int ideal, minimum;
    f.splitter.GetRowInfo(0, ideal, minimum);
    EXPECT_EQ(ideal, 140);
    EXPECT_EQ(PaneRect(f.splitter.Pane(0, 0)).bottom, 140);
    // Dragging the row bar must leave the column's ideal alone.
    f.splitter.GetColumnInfo(0, ideal, minimum);
    EXPECT_EQ(ideal, 150);
}

// ---- The pre-translate walk ----------------------------------------------------------

namespace {

// Names in the order in which the windows were asked about a key; the test empties it before each
// case.
std::vector<std::string> walk;

// Notes each key offered to it before translation and claims the one it was made with; a Recorder
// made with 0 claims none of the keys posted here. keysHandled counts separately the keys that
// reach the window procedure, which tells a claimed key from a dispatched one.
class Recorder : public ui::CustomWindow {
public:
    Recorder(const char *name, UINT consumes) : name_(name), consumes_(consumes) {}
    bool PreTranslateMessage(MSG &msg) override {
        if (msg.message != WM_KEYDOWN)
            return false;
        walk.push_back(name_);
        return msg.wParam == consumes_;
    }
    int keysHandled = 0;

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override {
        if (msg == WM_KEYDOWN)
            ++keysHandled;
        return Default(msg, wp, lp);
    }

private:
    const char *name_;
    UINT consumes_;
};

}  // namespace

TEST(MessageLoop, PreTranslateWalksFromTheTargetUpToItsTopLevelWindow) {
    ui::CustomWindow::RegisterWindowClass(L"VtUiTestRecorder", 0, nullptr);
    Recorder top("top", 'T'), middle("middle", 'M'), leaf("leaf", 0), other("other", 0);
    RECT rc{0, 0, 100, 100};
    top.Create(L"VtUiTestRecorder", L"", WS_POPUP, 0, rc, nullptr, 0);
    middle.Create(L"VtUiTestRecorder", L"", WS_CHILD, 0, rc, top.hwnd(), 1);
    leaf.Create(L"VtUiTestRecorder", L"", WS_CHILD, 0, rc, middle.hwnd(), 2);
    other.Create(L"VtUiTestRecorder", L"", WS_POPUP, 0, rc, top.hwnd(), 0);  // owned, not a child

    // 'A' is claimed by nobody, so all three are asked and the leaf handles it. 'M' stops at
    // middle, and top is not asked. 'T' goes the whole way and is claimed at the end, so the leaf
    // gets nothing. For the owned window the same 'T' shows that the walk does not go on to the
    // owner, which would have claimed it.
    struct Case {
        HWND target;
        UINT key;
        std::vector<std::string> walked;
        int leafHandled;
    } cases[] = {
        {leaf.hwnd(), 'A', {"leaf", "middle", "top"}, 1},
        {leaf.hwnd(), 'M', {"leaf", "middle"}, 0},
        {leaf.hwnd(), 'T', {"leaf", "middle", "top"}, 0},
        {other.hwnd(), 'T', {"other"}, 0},  // the walk stops at a top-level window
    };
    for (const Case &c : cases) {
        walk.clear();
        leaf.keysHandled = 0;
        // The key has to be posted: a sent message goes straight to the window procedure and never
        // passes the pre-translate walk.
        PostMessageW(c.target, WM_KEYDOWN, c.key, 0);
        ui::PumpPending();
        EXPECT_EQ(walk, c.walked) << static_cast<char>(c.key);
        EXPECT_EQ(leaf.keysHandled, c.leafHandled) << static_cast<char>(c.key);
    }
    DestroyWindow(other.hwnd());
    DestroyWindow(top.hwnd());
    // Destroying top destroyed its children too, so the lookup must no longer find the leaf.
    EXPECT_EQ(ui::Window::FromHandle(leaf.hwnd()), nullptr);
}

TEST(MessageLoop, WaitHandlingSentMessagesAnswersSendsFromTheThreadItWaitsFor) {
    ui::CustomWindow::RegisterWindowClass(L"VtUiTestRecorder", 0, nullptr);
    Recorder target("t", 0);
    target.Create(L"VtUiTestRecorder", L"", WS_POPUP, 0, RECT{0, 0, 10, 10}, nullptr, 0);
    HWND h = target.hwnd();
    // The thread procedure cannot capture anything, so the window handle travels as the thread's
    // parameter.
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void *p) -> DWORD {
            SendMessageW(static_cast<HWND>(p), WM_KEYDOWN, 'Z', 0);  // blocks until handled
            return 0;
        },
        h, 0, nullptr);
    // The sender stays blocked until this thread takes its message. A plain wait on the thread
    // would therefore last its full time, with both sides waiting for each other.
    EXPECT_EQ(ui::WaitHandlingSentMessages(thread, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(target.keysHandled, 1);
    CloseHandle(thread);

    // An event that nobody signals shows that the wait also gives up at its limit.
    ui::Event never;
    EXPECT_EQ(ui::WaitHandlingSentMessages(never.handle(), 50), static_cast<DWORD>(WAIT_TIMEOUT));
    DestroyWindow(h);
}

// ---- Notifications ---------------------------------------------------------------------

namespace {

// A parent that notes whether each WM_NOTIFY it gets reads as a trusted one, and a
// child that notifies it (a real header on its stack) whenever it gets WM_APP.
std::vector<bool> trusted;

class NotifyParent : public ui::CustomWindow {
protected:
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override {
        // One entry for each notification, so comparing the whole vector also checks that exactly
        // one arrived.
        if (msg == WM_NOTIFY)
            trusted.push_back(ui::TrustedNotifyHeader(hwnd_, lp) != nullptr);
        return Default(msg, wp, lp);
    }
};

class NotifyingChild : public ui::CustomWindow {
protected:
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override {
        if (msg == WM_APP) {
            // The header names the child's real control id. It may live on the stack because
            // SendMessageW returns only after the parent has handled it.
            NMHDR hdr{hwnd_, static_cast<UINT_PTR>(GetDlgCtrlID(hwnd_)), 1};
            return SendMessageW(GetParent(hwnd_), WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
        }
        return Default(msg, wp, lp);
    }
};

// Runs `work` on a thread of its own while this thread answers what it sends.
void OnAnotherThread(std::function<void()> work) {
    // The thread gets the address of this function's own parameter, so the function must not
    // return before the thread has run the work.
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void *p) -> DWORD {
            (*static_cast<std::function<void()> *>(p))();
            return 0;
        },
        &work, 0, nullptr);
    EXPECT_EQ(ui::WaitHandlingSentMessages(thread, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(thread);
}

}  // namespace

TEST(Notify, AHeaderIsTrustedWhenItIsReadableAndNamesAChildOfOursOnThisThread) {
    ui::CustomWindow::RegisterWindowClass(L"VtUiTestNotifyParent", 0, nullptr);
    ui::CustomWindow::RegisterWindowClass(L"VtUiTestNotifyChild", 0, nullptr);
    NotifyParent parent;
    NotifyingChild child;
    RECT rc{0, 0, 50, 50};
    HWND p = parent.Create(L"VtUiTestNotifyParent", L"", WS_POPUP, 0, rc, nullptr, 0);
    // Id 7 is what a header must carry along with this handle to count as the child's own.
    HWND c = child.Create(L"VtUiTestNotifyChild", L"", WS_CHILD, 0, rc, p, 7);
    HWND stranger = CreateWindowW(L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // A child of ours made by another thread: it belongs to that thread.
    HWND foreign = nullptr;
    // made tells the test that the foreign child exists; done tells its thread that it may destroy
    // it.
    HANDLE made = CreateEventW(nullptr, TRUE, FALSE, nullptr), done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    struct Foreign {
        HWND parent, *out;
        HANDLE made, done;
    } f{p, &foreign, made, done};
    // A window belongs to the thread that created it and goes when that thread ends, so the thread
    // stays alive until the cases are through.
    HANDLE owner = CreateThread(
        nullptr, 0,
        [](void *q) -> DWORD {
            auto *f = static_cast<Foreign *>(q);
            *f->out = CreateWindowW(L"STATIC", L"", WS_CHILD, 0, 0, 5, 5, f->parent, reinterpret_cast<HMENU>(8),
                                    nullptr, nullptr);
            SetEvent(f->made);
            ui::WaitHandlingSentMessages(f->done, 10000);
            DestroyWindow(*f->out);
            return 0;
        },
        &f, 0, nullptr);
    // Creating a child window sends WM_PARENTNOTIFY to its parent, which lives on this thread. The
    // wait has to answer that, or the creation could not finish.
    ui::WaitHandlingSentMessages(made, 10000);
    ASSERT_TRUE(foreign);

    // Two pages, the second one not readable: a header that runs into it.
    auto *pages = static_cast<char *>(VirtualAlloc(nullptr, 8192, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD was;
    VirtualProtect(pages + 4096, 4096, PAGE_NOACCESS, &was);
    // The header starts 8 bytes before the page border, and an NMHDR is longer than that (12 bytes
    // in a 32-bit program, 24 in a 64-bit one). Its first field can be read, the rest cannot, so
    // looking at the first bytes alone would not be enough.
    auto *edge = reinterpret_cast<NMHDR *>(pages + 4096 - 8);

    // wrongId differs from good only in the id, 9 for 7. otherThread has the right parent and the
    // right id, 8, so only the owning thread can rule it out.
    NMHDR good{c, 7, 1}, wrongId{c, 9, 1}, notAChild{stranger, 0, 1}, otherThread{foreign, 8, 1};
    struct Case {
        const char *name;
        LPARAM lp;
        bool trusted;
    } cases[] = {
        {"a header of our child", reinterpret_cast<LPARAM>(&good), true},
        {"null", 0, false},
        {"not mapped", 0x12345, false},
        {"running into an unreadable page", reinterpret_cast<LPARAM>(edge), false},
        {"the child's handle with another id", reinterpret_cast<LPARAM>(&wrongId), false},
        {"a window that is not our child", reinterpret_cast<LPARAM>(&notAChild), false},
        {"a child of another thread", reinterpret_cast<LPARAM>(&otherThread), false},
    };
    for (const Case &k : cases) {
        trusted.clear();
        SendMessageW(p, WM_NOTIFY, 0, k.lp);
        EXPECT_EQ(trusted, std::vector<bool>{k.trusted}) << k.name;
    }

    // Our child notifies while it handles what another thread sent it: the
    // notification is its own, whatever the platform says of the send around it.
    trusted.clear();
    // The other thread's send is delivered here, inside the wait, so the child builds its header
    // and notifies on the parent's own thread.
    OnAnotherThread([c] { SendMessageW(c, WM_APP, 0, 0); });
    EXPECT_EQ(trusted, std::vector<bool>{true});

    // Signalled before the wait, or the owner thread would sit out its own limit. The parent is
    // destroyed last, as it is still needed while that thread destroys its child.
    SetEvent(done);
    ui::WaitHandlingSentMessages(owner, 10000);
    CloseHandle(owner);
    CloseHandle(made);
    CloseHandle(done);
    VirtualFree(pages, 0, MEM_RELEASE);
    DestroyWindow(stranger);
    DestroyWindow(p);
}

// ---- Dialogs ---------------------------------------------------------------------------

namespace {

// Ends itself on WM_APP with wParam as the result, so a timer or another window can close it from
// outside with a value the test picks.
class TestDialog : public ui::Dialog {
public:
    TestDialog() : Dialog(200) {}
    int inits = 0;

protected:
    INT_PTR DialogProc(UINT msg, WPARAM wp, LPARAM lp) override {
        if (msg == WM_INITDIALOG)
            ++inits;
        if (msg == WM_APP) {
            EndDialog(static_cast<INT_PTR>(wp));
            return TRUE;
        }
        return Dialog::DialogProc(msg, wp, lp);
    }
};

}  // namespace

TEST(Dialog, ModalRunsOurLoopWithTheOwnerDisabledAndReturnsTheResult) {
    ui::CustomWindow::RegisterWindowClass(L"VtUiTestRecorder", 0, nullptr);
    Recorder owner("owner", 0);
    owner.Create(L"VtUiTestRecorder", L"", WS_POPUP | WS_VISIBLE, 0, RECT{0, 0, 50, 50}, nullptr, 0);

    // The timer callback cannot capture, so it reports through statics. They are set anew here
    // because they keep their values if the test runs again in the same process.
    static bool ownerDisabledMeanwhile;
    static HWND dialogSeen;
    ownerDisabledMeanwhile = false;
    dialogSeen = nullptr;
    static HWND ownerHandle;
    ownerHandle = owner.hwnd();
    // A timer in the modal loop finds the dialog and ends it with result 42.
    UINT_PTR timer = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) {
        HWND d = FindWindowW(L"#32770", L"ui test");
        // The timer keeps firing every 20 ms; once the dialog has been seen, later ticks must not
        // post a second end.
        if (!d || dialogSeen)
            return;
        dialogSeen = d;
        // Has to be read while the dialog is up, since the owner is expected to be enabled again
        // after DoModal.
        ownerDisabledMeanwhile = !IsWindowEnabled(ownerHandle);
        PostMessageW(d, WM_APP, 42, 0);
    });
    TestDialog dlg;
    EXPECT_EQ(dlg.DoModal(owner.hwnd()), 42);
    KillTimer(nullptr, timer);
    EXPECT_TRUE(dialogSeen);
    EXPECT_TRUE(ownerDisabledMeanwhile);
    EXPECT_TRUE(IsWindowEnabled(owner.hwnd()));
    EXPECT_FALSE(IsWindow(dialogSeen));
    EXPECT_EQ(dlg.inits, 1);
    DestroyWindow(owner.hwnd());
}

namespace {

// A dialog that may place itself while it initialises.
class PlacedDialog : public TestDialog {
public:
    POINT placeAt{-1, -1};  // -1: it leaves its place to DoModal

protected:
    INT_PTR DialogProc(UINT msg, WPARAM wp, LPARAM lp) override {
        // Moves the window before the base class handles WM_INITDIALOG, so DoModal must notice
        // that the place is already taken and not centre the dialog over it.
        if (msg == WM_INITDIALOG && placeAt.x >= 0)
            SetWindowPos(hwnd_, nullptr, placeAt.x, placeAt.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        return TestDialog::DialogProc(msg, wp, lp);
    }
};

// Screen rectangle of the dialog as the timer callback saw it; the callback cannot capture a
// local.
RECT shownAt;

}  // namespace

TEST(Dialog, AModalDialogOpensCentredOnItsOwnerInsideTheWorkArea) {
    ui::CustomWindow::RegisterWindowClass(L"VtUiTestRecorder", 0, nullptr);
    RECT area;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    // The middle owner's centre is (500, 400). The owner half off the screen has its centre at
    // (-100, -100); centring there would put the dialog's corner outside a work area that starts
    // at 0, so the area's own corner is expected.
    struct Case {
        const char *name;
        RECT owner;
        POINT placeAt;
        // Where the dialog's centre (or, clamped, its top-left corner) is expected.
        bool centred;
        POINT corner;
    } cases[] = {
        {"owner in the middle", {200, 150, 800, 650}, {-1, -1}, true, {}},
        {"owner half off the screen", {-500, -400, 300, 200}, {-1, -1}, false, {area.left, area.top}},
        {"the dialog placed itself", {200, 150, 800, 650}, {7, 9}, false, {7, 9}},
    };
    for (const Case &c : cases) {
        Recorder owner("owner", 0);
        owner.Create(L"VtUiTestRecorder", L"", WS_POPUP | WS_VISIBLE, 0, c.owner, nullptr, 0);
        shownAt = RECT{};
        UINT_PTR timer = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) {
            HWND d = FindWindowW(L"#32770", L"ui test");
            // Measured only once visible, because before that the window may exist without having
            // its final place.
            if (d && IsWindowVisible(d)) {
                GetWindowRect(d, &shownAt);
                PostMessageW(d, WM_APP, 1, 0);
            }
        });
        PlacedDialog dlg;
        dlg.placeAt = c.placeAt;
        EXPECT_EQ(dlg.DoModal(owner.hwnd()), 1) << c.name;
        KillTimer(nullptr, timer);
        if (c.centred) {
            // Compares sums of opposite edges, twice the centre, to avoid halves. A dialog 301
            // wide on the owner from 200 to 800 may run from 349 to 650: 999 against 1000, hence
            // the tolerance of 1.
            EXPECT_LE(std::abs((shownAt.left + shownAt.right) - (c.owner.left + c.owner.right)), 1) << c.name;
            EXPECT_LE(std::abs((shownAt.top + shownAt.bottom) - (c.owner.top + c.owner.bottom)), 1) << c.name;
        } else {
            EXPECT_EQ(shownAt.left, c.corner.x) << c.name;
            EXPECT_EQ(shownAt.top, c.corner.y) << c.name;
        }
        DestroyWindow(owner.hwnd());
    }
}

TEST(Dialog, ModelessEndDestroysTheWindowAndEnterReachesTheDefaultButton) {
    TestDialog dlg;
    HWND h = dlg.CreateModeless(nullptr);
    ASSERT_TRUE(h);
    ShowWindow(h, SW_SHOW);
    // The focus has to be in a control of the dialog, as Enter is posted to the edit box and not
    // to the dialog itself.
    HWND edit = GetDlgItem(h, 300);
    SetFocus(edit);
    // Enter in the edit box: the dialog manager turns it into IDOK, whose default
    // handling ends the dialog.
    PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
    ui::PumpPending();
    // The object outlives its window, so the end and the result can still be read when the handle
    // is already dead.
    EXPECT_TRUE(dlg.ended());
    EXPECT_EQ(dlg.result(), IDOK);
    EXPECT_FALSE(IsWindow(h));
}

TEST(Prompt, TheSeamAnswersInsteadOfTheRealDialogs) {
    std::vector<ui::Prompt> asked;
    // The handler refers to a local of this test, so it must be removed again before the test
    // returns.
    ui::SetPromptHandler([&](ui::Prompt &p) {
        // Copied before the path is filled in, which is why the recorded open prompt still shows
        // "start" below.
        asked.push_back(p);
        if (p.kind == ui::Prompt::OpenFile) {
            p.path = L"c:\\s\\a.lua";
            return IDOK;
        }
        return p.kind == ui::Prompt::Message ? IDCANCEL : IDCANCEL;
    });
    EXPECT_EQ(ui::AskMessage(nullptr, L"q?", L"", MB_OKCANCEL), IDCANCEL);
    std::wstring path = L"start";
    EXPECT_TRUE(ui::AskOpenFile(nullptr, L"Lua|*.lua|", L"lua", OFN_HIDEREADONLY, path));
    // IDOK hands the handler's path back to the caller; the cancelled save below must leave its
    // string as it was.
    EXPECT_EQ(path, L"c:\\s\\a.lua");
    std::wstring keep = L"keep";
    EXPECT_FALSE(ui::AskSaveFile(nullptr, L"Lua|*.lua|", L"lua", OFN_OVERWRITEPROMPT, keep));
    EXPECT_EQ(keep, L"keep");
    ui::SetPromptHandler(nullptr);
    // Stops the test on a wrong count, since the lines below index the three entries.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].text, L"q?");
    EXPECT_EQ(asked[0].type, static_cast<UINT>(MB_OKCANCEL));
    EXPECT_EQ(asked[1].path, L"start");
    EXPECT_EQ(asked[2].flags, static_cast<DWORD>(OFN_OVERWRITEPROMPT));
    EXPECT_EQ(ui::AppName(), L"ui_test");
}

// The real box: a caption of its own titles it, an empty one leaves the title bar empty,
// and none gives the system's default title.
TEST(Prompt, ABoxWithoutACaptionCarriesTheSystemsTitle) {
    struct Watch {
        DWORD thread;
        std::wstring title;
    };
    // Reads the title of the box that the given thread shows, then answers it.
    auto answerBox = [](void *p) -> DWORD {
        auto *w = static_cast<Watch *>(p);
        // Looks every 10 ms for up to 10 seconds. The unsigned difference stays right when the
        // tick count wraps around.
        for (DWORD start = GetTickCount(); GetTickCount() - start < 10000; Sleep(10)) {
            HWND box = nullptr;
            EnumThreadWindows(
                w->thread,
                [](HWND h, LPARAM found) {
                    wchar_t cls[16] = {};
                    GetClassNameW(h, cls, 16);
                    // Message boxes use the system dialog class #32770. Windows of other classes
                    // and hidden ones are passed over by returning TRUE, which continues the
                    // enumeration.
                    if (wcscmp(cls, L"#32770") != 0 || !IsWindowVisible(h))
                        return TRUE;
                    *reinterpret_cast<HWND *>(found) = h;
                    return FALSE;
                },
                reinterpret_cast<LPARAM>(&box));
            if (box) {
                wchar_t title[128] = {};
                GetWindowTextW(box, title, 128);
                w->title = title;
                // Posted, so this thread does not wait on the box; the command has the effect of
                // pressing OK. The title is read first, as the box is gone afterwards.
                PostMessageW(box, WM_COMMAND, IDOK, 0);
                return 0;
            }
        }
        return 1;
    };
    auto titleOf = [&](auto ask) {
        // The marker stays in place if no box turns up, which keeps that case apart from a box
        // whose title is empty.
        Watch w{GetCurrentThreadId(), L"(no box)"};
        HANDLE t = CreateThread(nullptr, 0, answerBox, &w, 0, nullptr);
        EXPECT_EQ(ask(), IDOK);
        // The title may be read only after the thread has ended, because the thread writes into w,
        // a local of this lambda.
        WaitForSingleObject(t, INFINITE);
        CloseHandle(t);
        return w.title;
    };
    EXPECT_EQ(titleOf([] { return ui::AskMessage(nullptr, L"own", L"Mine", MB_OK); }), L"Mine");
    EXPECT_EQ(titleOf([] { return ui::AskMessage(nullptr, L"empty", L"", MB_OK); }), L"");
    std::wstring fallback = titleOf([] { return ui::AskMessage(nullptr, L"none", nullptr, MB_ICONWARNING | MB_OK); });
    // The default title depends on the system's language, so the test asks only that there is one
    // and that it came from a real box.
    EXPECT_NE(fallback, L"");
    EXPECT_NE(fallback, L"(no box)");
}

// A lead byte that nothing can follow becomes one replacement character of its own and
// leaves the ASCII byte after it: a "--" after a stray lead byte stays a comment, a line
// end after one stays a line end. Valid text converts as it always did.
TEST(TextConversion, AStrayLeadByteLeavesTheAsciiByteAfterIt) {
    // A second byte in GBK lies between 0x40 and 0xFE, 0x7F excepted, so neither '-' (0x2D) nor
    // DEL can complete a pair, while 0x40 can. Of EF BB BF the first two pair up as U+9518, and BF
    // is left stray before the dash.
    struct Case {
        const char *name;
        const char *ansi;
        std::wstring wide;
    } cases[] = {
        {"lead byte, dashes", "\xBF--x", L"?--x"},
        {"byte-order mark of UTF-8", "\xEF\xBB\xBF-- x", L"\x9518?-- x"},
        {"lead byte, DEL", "\x81\x7F", L"?\x7F"},
        {"lead byte at the end", "a\x81", L"a?"},
        {"two characters", "\xD6\xD0\xCE\xC4", L"\x4E2D\x6587"},
        {"lowest second byte", "\x81\x40", L"\x4E02"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The ANSI conversion is held to the same results as the one that names GBK.
        EXPECT_EQ(ui::AnsiToWide(c.ansi), c.wide);
        EXPECT_EQ(ui::ToWide(ui::CodePage::Gbk, c.ansi), c.wide);
    }
    // CR (0x0D) is below 0x40 too, so the line end survives whole.
    EXPECT_EQ(ui::GbkToUtf8("\xBF\r\n"), "?\r\n");
}
