// The GUI test harness.
#include "gui_harness.h"

#include <gtest/gtest.h>

#include <memory>

#include "Scintilla.h"
#include "fixture_client.h"
#include "shell/app.h"
#include "tests/support/host/test_host.h"
#include "tests/support/pump/pump.h"
#include "ui/controls.h"
#include "ui/text.h"
#include "ui/window.h"

namespace vt_test {

// The hook procedures are plain callbacks with no pointer to a harness, so what they record and
// which window they watch live at file level. Every harness therefore shares one record and one
// watched window. While spied is null both hooks record nothing and only pass the call on.
static std::vector<SeenMessage> seen;
static HWND spied = nullptr;

// Runs before the window procedure gets a sent message. Only the watched window itself counts, not
// its children. wParam and lParam are kept as raw values, so a pointer in them may no longer be
// valid when a test reads the entry.
static LRESULT CALLBACK SentHook(int code, WPARAM wp, LPARAM lp) {
    auto *m = reinterpret_cast<CWPSTRUCT *>(lp);
    if (code == HC_ACTION && spied && m->hwnd == spied)
        seen.push_back({m->message, m->wParam, m->lParam, false});
    return CallNextHookEx(nullptr, code, wp, lp);
}

// This hook also runs when a message is merely peeked at and left in the queue. Counting only
// PM_REMOVE keeps such a message from being recorded twice.
static LRESULT CALLBACK PostedHook(int code, WPARAM wp, LPARAM lp) {
    auto *m = reinterpret_cast<MSG *>(lp);
    if (code == HC_ACTION && wp == PM_REMOVE && spied && m->hwnd == spied)
        seen.push_back({m->message, m->wParam, m->lParam, true});
    return CallNextHookEx(nullptr, code, wp, lp);
}

GuiHarness::GuiHarness() {
    // The static initializer runs once per process, so later harnesses skip this setup.
    static bool once = [] {
        ui::InitCommonControlsAll();
        PrepareScriptEngine();
        InstallScriptAreas();
        return true;
    }();
    (void)once;
    // The handler captures this, so the destructor has to take it out before the harness is gone.
    ui::SetPromptHandler([this](ui::Prompt &p) { return Answer(p); });
    DWORD thread = GetCurrentThreadId();
    sentHook_ = SetWindowsHookExW(WH_CALLWNDPROC, SentHook, nullptr, thread);
    postedHook_ = SetWindowsHookExW(WH_GETMESSAGE, PostedHook, nullptr, thread);
}

// The answering thread ends first, because it may still write into shown_. The prompt handler
// stays until the dialog is deleted, so a prompt raised during that still reaches Answer. The
// record is cleared after the delete, which drops the messages of the destruction, and the last
// drain empties the queue.
GuiHarness::~GuiHarness() {
    EndAnswerer();
    delete dialog_;
    dialog_ = nullptr;
    spied = nullptr;
    seen.clear();
    if (sentHook_)
        UnhookWindowsHookEx(sentHook_);
    if (postedHook_)
        UnhookWindowsHookEx(postedHook_);
    ui::SetPromptHandler(nullptr);
    HandleQueued();
}

void GuiHarness::StopSpying() {
    if (sentHook_)
        UnhookWindowsHookEx(sentHook_);
    if (postedHook_)
        UnhookWindowsHookEx(postedHook_);
    // Nulling the handles keeps the destructor from unhooking a second time. What was already
    // recorded stays readable.
    sentHook_ = postedHook_ = nullptr;
}

CMainDlg &GuiHarness::Start() {
    dialog_ = new CMainDlg;
    HWND h = dialog_->CreateModeless(nullptr);
    // The window handle is known only once creation returns, so the record begins with the
    // messages of showing and first painting.
    spied = h;
    seen.clear();
    ShowWindow(h, SW_SHOW);
    UpdateWindow(h);
    Pump();
    return *dialog_;
}

bool GuiHarness::Ended() const { return dialog_ && dialog_->ended(); }

void GuiHarness::Pump() { HandleQueued(); }

bool GuiHarness::PumpUntil(const std::function<bool()> &done, DWORD timeoutMs) {
    // The leading :: picks the free function; without it the member of the same name would be
    // found.
    return ::PumpUntil(done, timeoutMs, PaceDrain);
}

void GuiHarness::PumpFor(DWORD ms) { ::PumpFor(ms, PaceDrain); }

void GuiHarness::SetEditorText(const std::wstring &text) {
    editor().ReplaceEditorText(text);
    Pump();
}

std::string ScintillaText(HWND h) {
    size_t n = static_cast<size_t>(SendMessageW(h, SCI_GETLENGTH, 0, 0));
    // One byte more than the text, for the terminating NUL that Scintilla writes; the resize below
    // cuts it off again. The length is in bytes, not characters.
    std::string text(n + 1, '\0');
    SendMessageW(h, SCI_GETTEXT, n + 1, reinterpret_cast<LPARAM>(&text[0]));
    text.resize(n);
    return text;
}

std::string GuiHarness::EditorText() { return ScintillaText(editor().editorWindow); }

std::string GuiHarness::ConsoleText() { return ScintillaText(console().consoleWindow); }

// Posts in client coordinates instead of sending, so the click passes through the message loop
// like real input. Nothing happens until the caller pumps.
static void PostClick(HWND h, int x, int y) {
    LPARAM at = MAKELPARAM(x, y);
    PostMessageW(h, WM_MOUSEMOVE, 0, at);
    PostMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(h, WM_LBUTTONUP, 0, at);
}

void GuiHarness::ClickToolButton(UINT command) {
    RECT rc = ui::ToolButtonRect(dialog_->toolBar, command);
    PostClick(dialog_->toolBar, (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    Pump();
}

void GuiHarness::MenuCommand(UINT command) {
    PostMessageW(dialog_->hwnd(), WM_COMMAND, MAKEWPARAM(command, 0), 0);
    Pump();
}

// A posted key message does not change the key state that GetKeyState reports, so Ctrl is marked
// as down by hand. It must stay down until Pump has dispatched the key, since the handler looks at
// it then.
void GuiHarness::PostKey(HWND target, UINT vk, bool ctrl) {
    BYTE keys[256];
    GetKeyboardState(keys);
    BYTE saved = keys[VK_CONTROL];
    if (ctrl) {
        keys[VK_CONTROL] = 0x80;
        SetKeyboardState(keys);
    }
    UINT scan = MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
    PostMessageW(target, WM_KEYDOWN, vk, 1 | (scan << 16));
    // Bits 0-15 hold the repeat count and bits 16-23 the scan code. On a release, bit 30 says the
    // key was down before and bit 31 that it is going up.
    PostMessageW(target, WM_KEYUP, vk, 1 | (scan << 16) | (1u << 30) | (1u << 31));
    Pump();
    if (ctrl) {
        // The state is read again so that only Ctrl is put back and other changes made during the
        // pump survive.
        GetKeyboardState(keys);
        keys[VK_CONTROL] = saved;
        SetKeyboardState(keys);
    }
}

void GuiHarness::PostHotKey(UINT vk, UINT modifiers) {
    UINT id = vk == 'R' ? ID_HOTKEY_RUN : ID_HOTKEY_MAIN;
    PostMessageW(dialog_->hwnd(), WM_HOTKEY, id, MAKELPARAM(modifiers, vk));
    Pump();
}

// Aims at the middle of the margin and of the line. With margins 40 and 16 wide, margin 1 gives x
// = 40 + 16 / 2 = 48; a line whose top is at 32 with height 16 gives y = 40. The line has to be
// scrolled into view, because y is relative to the window.
void GuiHarness::ClickEditorMargin(int margin, int line) {
    HWND ed = editor().editorWindow;
    int x = 0;
    for (int m = 0; m < margin; ++m)
        x += static_cast<int>(SendMessageW(ed, SCI_GETMARGINWIDTHN, m, 0));
    x += static_cast<int>(SendMessageW(ed, SCI_GETMARGINWIDTHN, margin, 0)) / 2;
    LRESULT pos = SendMessageW(ed, SCI_POSITIONFROMLINE, line, 0);
    int y = static_cast<int>(SendMessageW(ed, SCI_POINTYFROMPOSITION, 0, pos)) +
            static_cast<int>(SendMessageW(ed, SCI_TEXTHEIGHT, line, 0)) / 2;
    PostClick(ed, x, y);
    Pump();
}

void GuiHarness::AnswerPrompts(std::vector<int> answers) {
    answers_.insert(answers_.end(), answers.begin(), answers.end());
}

void GuiHarness::AnswerFile(const std::wstring &path) { files_.push_back(path); }

// Takes queued answers in order. With none queued, the test fails and the prompt is cancelled, so
// nothing waits for a user.
int GuiHarness::Answer(ui::Prompt &p) {
    EndAnswerer();
    prompts_.push_back(p);
    if (answers_.empty()) {
        ADD_FAILURE() << "unexpected prompt: " << ui::WideToUtf8(p.text);
        return IDCANCEL;
    }
    int answer = answers_.front();
    answers_.erase(answers_.begin());
    // Only an OK to a file prompt uses up a path; a cancelled one leaves the queue alone. The
    // prompt was stored before its path was known, so the stored copy is updated too.
    if (p.kind != ui::Prompt::Message && answer == IDOK) {
        if (files_.empty()) {
            ADD_FAILURE() << "file dialog answered OK with no path queued";
            return IDCANCEL;
        }
        p.path = files_.front();
        files_.erase(files_.begin());
        prompts_.back().path = p.path;
    }
    if (p.kind == ui::Prompt::Message ? realBoxes_ : realFiles_) {
        // The thread starts before the dialog exists and polls for it, as the caller shows the
        // dialog only after this return.
        AnswerForReal(p, answer);
        return ui::ShowRealPrompt;
    }
    return answer;
}

void GuiHarness::UseRealDialogs(bool boxes) {
    realFiles_ = true;
    realBoxes_ = boxes;
}

namespace {

// What the answering thread is to do with the one dialog shown now.
struct RealAnswer {
    DWORD pid;
    HWND owner;
    ui::Prompt::Kind kind;
    std::wstring path;  // files: typed into the name box
    int answer;
    std::wstring *shown;  // boxes: the text shown, written before the box goes
};

std::wstring WindowText(HWND h) {
    wchar_t text[2048] = {};
    DWORD_PTR got = 0;
    // The time limit keeps this thread from hanging on a busy window. On a time-out the text stays
    // empty, and text beyond 2047 characters is cut.
    SendMessageTimeoutW(h, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000, &got);
    return text;
}

// A visible dialog of this process owned by `owner`: the file dialog, or the box that
// has the message text's static (id 0xFFFF).
HWND FindShownDialog(const RealAnswer &a) {
    struct Search {
        const RealAnswer *a;
        HWND found;
    } s{&a, nullptr};
    EnumWindows(
        [](HWND h, LPARAM lp) -> BOOL {
            auto *s = reinterpret_cast<Search *>(lp);
            DWORD pid = 0;
            GetWindowThreadProcessId(h, &pid);
            wchar_t cls[16] = {};
            GetClassNameW(h, cls, 16);
            if (pid != s->a->pid || !IsWindowVisible(h) || wcscmp(cls, L"#32770") != 0 ||
                GetWindow(h, GW_OWNER) != s->a->owner)
                return TRUE;
            bool box = GetDlgItem(h, 0xFFFF) != nullptr;
            // Accepts a dialog with the text static for a message, or one without it for a file
            // prompt.
            if (box == (s->a->kind == ui::Prompt::Message)) {
                s->found = h;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&s));
    return s.found;
}

bool Gone(HWND h, DWORD ms) {
    // The unsigned difference stays right when the tick count wraps. A hidden window counts as
    // gone.
    for (DWORD start = GetTickCount(); GetTickCount() - start < ms; Sleep(20))
        if (!IsWindow(h) || !IsWindowVisible(h))
            return true;
    return false;
}

// Answers one real dialog as a user would; gives up after 20 s (the test then fails on
// what did not happen, and the dialog stays for the harness's end).
DWORD WINAPI AnswerRealDialog(void *param) {
    // The thread owns the request from here and frees it on every return.
    std::unique_ptr<RealAnswer> a(static_cast<RealAnswer *>(param));
    for (DWORD start = GetTickCount(); GetTickCount() - start < 20000; Sleep(20)) {
        HWND dialog = FindShownDialog(*a);
        if (!dialog)
            continue;
        if (a->kind == ui::Prompt::Message) {
            *a->shown = WindowText(GetDlgItem(dialog, 0xFFFF));
            // Posted, so this thread does not block while the click is handled. The text is read
            // beforehand, as the box is destroyed afterwards.
            PostMessageW(GetDlgItem(dialog, a->answer), BM_CLICK, 0, 0);
            Gone(dialog, 5000);
            return 0;
        }
        if (a->answer != IDOK) {
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            Gone(dialog, 5000);
            return 0;
        }
        // The name box and the button; typed again until the dialog takes the name
        // (it may still be filling its lists when it first shows).
        HWND box = fixture::FindChild(dialog, [](HWND h) {
            wchar_t cls[64] = {};
            // GetClassNameW returns the length of the name: "Edit" gives 4 and passes, "ComboBox"
            // gives 8 and does not.
            return GetClassNameW(h, cls, 64) == 4 && IsWindowVisible(h);
        });
        HWND button = GetDlgItem(dialog, IDOK);
        if (!box || !button)
            continue;
        DWORD_PTR r = 0;
        SendMessageTimeoutW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(a->path.c_str()), SMTO_ABORTIFHUNG, 2000, &r);
        // The button is pressed only once the box reads back the full path; otherwise the next
        // round types it again.
        if (WindowText(box) != a->path)
            continue;
        PostMessageW(button, BM_CLICK, 0, 0);
        if (Gone(dialog, 2000))
            return 0;
        // Save as over a file that is there: the dialog's own question, answered Yes.
        RealAnswer question{a->pid, dialog, ui::Prompt::Message, L"", IDYES, nullptr};
        // The question is owned by the file dialog, not by the prompt's owner, so the search uses
        // that dialog as owner.
        if (HWND replace = FindShownDialog(question)) {
            PostMessageW(GetDlgItem(replace, IDYES), BM_CLICK, 0, 0);
            if (Gone(dialog, 5000))
                return 0;
        }
    }
    return 1;
}

}  // namespace

void GuiHarness::AnswerForReal(const ui::Prompt &p, int answer) {
    auto *a = new RealAnswer{GetCurrentProcessId(), p.owner, p.kind, p.path, answer, nullptr};
    if (p.kind == ui::Prompt::Message) {
        shown_.emplace_back();
        // The thread writes through this pointer, so the element must not move or go until
        // EndAnswerer has returned.
        a->shown = &shown_.back();
    }
    answerer_ = CreateThread(nullptr, 0, AnswerRealDialog, a, 0, nullptr);
}

void GuiHarness::EndAnswerer() {
    if (!answerer_)
        return;
    // The wait is longer than the thread's 20 s search.
    WaitForSingleObject(answerer_, 30000);
    CloseHandle(answerer_);
    answerer_ = nullptr;
}

std::vector<std::wstring> GuiHarness::shownBoxes() {
    // The thread may still be writing the last text, so it is ended before the copy.
    EndAnswerer();
    return std::vector<std::wstring>(shown_.begin(), shown_.end());
}

// Returns the live record, which grows with further pumping and is emptied by ClearSpy.
const std::vector<SeenMessage> &GuiHarness::Spy() const { return seen; }

void GuiHarness::ClearSpy() { seen.clear(); }

// An empty match counts every message with this number, sent or posted.
int GuiHarness::SeenCount(UINT msg, std::function<bool(const SeenMessage &)> match) const {
    int n = 0;
    for (const SeenMessage &m : seen)
        if (m.msg == msg && (!match || match(m)))
            ++n;
    return n;
}

}  // namespace vt_test
