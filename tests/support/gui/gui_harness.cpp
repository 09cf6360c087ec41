// The GUI test harness.
#include "gui_harness.h"

#include <gtest/gtest.h>

#include "Scintilla.h"
#include "shell/app.h"
#include "tests/support/host/test_host.h"
#include "tests/support/pump/pump.h"
#include "ui/controls.h"
#include "ui/text.h"
#include "ui/window.h"

namespace vt_test {

static std::vector<SeenMessage> seen;
static HWND spied = nullptr;

static LRESULT CALLBACK SentHook(int code, WPARAM wp, LPARAM lp) {
    auto *m = reinterpret_cast<CWPSTRUCT *>(lp);
    if (code == HC_ACTION && spied && m->hwnd == spied)
        seen.push_back({m->message, m->wParam, m->lParam, false});
    return CallNextHookEx(nullptr, code, wp, lp);
}

static LRESULT CALLBACK PostedHook(int code, WPARAM wp, LPARAM lp) {
    auto *m = reinterpret_cast<MSG *>(lp);
    if (code == HC_ACTION && wp == PM_REMOVE && spied && m->hwnd == spied)
        seen.push_back({m->message, m->wParam, m->lParam, true});
    return CallNextHookEx(nullptr, code, wp, lp);
}

GuiHarness::GuiHarness() {
    static bool once = [] {
        ui::InitCommonControlsAll();
        PrepareScriptEngine();
        InstallScriptAreas();
        return true;
    }();
    (void)once;
    ui::SetPromptHandler([this](ui::Prompt &p) {
        prompts_.push_back(p);
        if (answers_.empty()) {
            ADD_FAILURE() << "unexpected prompt: " << ui::WideToUtf8(p.text);
            return IDCANCEL;
        }
        int answer = answers_.front();
        answers_.erase(answers_.begin());
        if (p.kind != ui::Prompt::Message && answer == IDOK) {
            if (files_.empty()) {
                ADD_FAILURE() << "file dialog answered OK with no path queued";
                return IDCANCEL;
            }
            p.path = files_.front();
            files_.erase(files_.begin());
            prompts_.back().path = p.path;
        }
        return answer;
    });
    DWORD thread = GetCurrentThreadId();
    sentHook_ = SetWindowsHookExW(WH_CALLWNDPROC, SentHook, nullptr, thread);
    postedHook_ = SetWindowsHookExW(WH_GETMESSAGE, PostedHook, nullptr, thread);
}

GuiHarness::~GuiHarness() {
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
    sentHook_ = postedHook_ = nullptr;
}

CMainDlg &GuiHarness::Start() {
    dialog_ = new CMainDlg;
    HWND h = dialog_->CreateModeless(nullptr);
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
    return ::PumpUntil(done, timeoutMs, PaceDrain);
}

void GuiHarness::PumpFor(DWORD ms) { ::PumpFor(ms, PaceDrain); }

void GuiHarness::SetEditorText(const std::wstring &text) {
    editor().ReplaceEditorText(text);
    Pump();
}

std::string ScintillaText(HWND h) {
    size_t n = static_cast<size_t>(SendMessageW(h, SCI_GETLENGTH, 0, 0));
    std::string text(n + 1, '\0');
    SendMessageW(h, SCI_GETTEXT, n + 1, reinterpret_cast<LPARAM>(&text[0]));
    text.resize(n);
    return text;
}

std::string GuiHarness::EditorText() { return ScintillaText(editor().editorWindow); }

std::string GuiHarness::ConsoleText() { return ScintillaText(console().consoleWindow); }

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
    PostMessageW(target, WM_KEYUP, vk, 1 | (scan << 16) | (1u << 30) | (1u << 31));
    Pump();
    if (ctrl) {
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

const std::vector<SeenMessage> &GuiHarness::Spy() const { return seen; }

void GuiHarness::ClearSpy() { seen.clear(); }

int GuiHarness::SeenCount(UINT msg, std::function<bool(const SeenMessage &)> match) const {
    int n = 0;
    for (const SeenMessage &m : seen)
        if (m.msg == msg && (!match || match(m)))
            ++n;
    return n;
}

}  // namespace vt_test
