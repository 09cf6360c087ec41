// The real program driven from another process.
#include "program_driver.h"

#include <vector>

namespace driver {

namespace {

// Starts a program as a separate process, finds its windows and operates them with synthetic input
// and window messages. Start fills in the process, thread and window handles that the other
// Program methods read, so it has to succeed before they are of use. Input goes out through
// SendInput to whatever is in front, which is why Front comes before key strokes. State comes back
// through sends with a time limit, so a program that hangs yields a failure value and not a stuck
// test.
const int kTabId = 1001, kEditorId = 1123, kConsoleId = 1122;

std::wstring ClassOf(HWND h) {
    wchar_t cls[64] = {};
    GetClassNameW(h, cls, 64);
    return cls;
}

// The visible top-level windows of a process.
std::vector<HWND> TopLevels(DWORD pid) {
    struct Search {
        DWORD pid;
        std::vector<HWND> found;
    } s{pid, {}};
    // EnumWindows runs the callback before it returns, so a pointer to the local `s` stays valid.
    // The lambda captures nothing because it has to convert to a plain function pointer.
    EnumWindows(
        [](HWND h, LPARAM p) -> BOOL {
            auto *s = reinterpret_cast<Search *>(p);
            DWORD owner = 0;
            GetWindowThreadProcessId(h, &owner);
            if (owner == s->pid && IsWindowVisible(h))
                s->found.push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// Maps a pixel to the 0..65535 range of absolute mouse input, with the last pixel at the very end:
// for an extent of 1920, 1919 gives 65535 and 960 gives 32784. An extent of 1 or less divides by
// 1, not by zero.
LONG Absolute(int v, int extent) { return static_cast<LONG>((v * 65535LL) / (extent > 1 ? extent - 1 : 1)); }

// Mouse input at a screen point. Each press carries its position too: a press at the
// cursor alone can come out where the pointer was before the move, when the system has
// not caught up yet.
void MouseAt(POINT p, DWORD flags) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dx = Absolute(p.x, GetSystemMetrics(SM_CXSCREEN));
    in.mi.dy = Absolute(p.y, GetSystemMetrics(SM_CYSCREEN));
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | flags;
    SendInput(1, &in, sizeof in);
}

}  // namespace

std::wstring ProgramPath() {
    // The build knows the program's host path; Wine shows the host's root as Z:.
    std::string unix = VT_PROGRAM_EXE;
    std::wstring path = L"Z:";
    for (char c : unix)
        path += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    return path;
}

std::wstring TextOf(HWND h) {
    DWORD_PTR n = 0;
    if (!SendMessageTimeoutW(h, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &n))
        return L"<no answer>";
    std::wstring text(n + 1, L'\0');
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutW(h, WM_GETTEXT, n + 1, reinterpret_cast<LPARAM>(&text[0]), SMTO_ABORTIFHUNG, 5000, &got))
        return L"<no answer>";
    // WM_GETTEXT reports the characters copied without the terminator, so this drops the extra
    // one, and also the rest if the text became shorter between the two sends.
    text.resize(got);
    return text;
}

HWND WaitTopLevel(DWORD pid, const std::wstring &title, DWORD timeoutMs) {
    HWND found = nullptr;
    WaitFor(
        [&] {
            for (HWND h : TopLevels(pid)) {
                wchar_t text[512] = {};
                GetWindowTextW(h, text, 512);
                // `found` is set only on a match, so it is still null after a timeout. The buffer
                // cuts titles at 511 characters, so a longer one never matches.
                if (title == text)
                    return (found = h) != nullptr;
            }
            return false;
        },
        timeoutMs);
    return found;
}

void Paste(HWND target, const std::wstring &text) {
    if (!OpenClipboard(nullptr))
        return;
    EmptyClipboard();
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    memcpy(GlobalLock(mem), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(mem);
    // Once this succeeds the system owns the block, so it is not freed here.
    SetClipboardData(CF_UNICODETEXT, mem);
    CloseClipboard();
    DWORD_PTR r = 0;
    // The clipboard is already closed at this point, since the target has to open it to paste.
    SendMessageTimeoutW(target, WM_PASTE, 0, 0, SMTO_NORMAL, 5000, &r);
}

void Keys(const std::vector<WORD> &keys) {
    std::vector<INPUT> strokes;
    auto stroke = [&](WORD vk, DWORD flags) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = vk;
        in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
        in.ki.dwFlags = flags;
        strokes.push_back(in);
    };
    for (WORD vk : keys)
        stroke(vk, 0);
    for (auto it = keys.rbegin(); it != keys.rend(); ++it)
        stroke(*it, KEYEVENTF_KEYUP);
    // One call for all strokes keeps other input from slipping in between them.
    SendInput(static_cast<UINT>(strokes.size()), strokes.data(), sizeof(INPUT));
}

void Click(POINT to) {
    POINT from{};
    GetCursorPos(&from);
    const int steps = 8;
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing makes the last step land exactly on `to`: from x 100 to 180
        // the steps are 110, 120, up to 180.
        MouseAt(POINT{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps}, 0);
        Sleep(10);
    }
    MouseAt(to, MOUSEEVENTF_LEFTDOWN);
    Sleep(30);
    MouseAt(to, MOUSEEVENTF_LEFTUP);
}

Program::~Program() { End(); }

bool Program::Start() {
    // The quotes keep a path with spaces together as one argument. CreateProcessW may write into
    // the command line, so it gets a modifiable string.
    std::wstring line = L"\"" + ProgramPath() + L"\"";
    STARTUPINFOW si{sizeof si};
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    process = pi.hProcess;
    pid = pi.dwProcessId;
    // The full title must match, so this finds the window only while no script path follows the
    // dash.
    main = WaitTopLevel(pid, L"Disconnected - ", 20000);
    if (!main)
        return false;
    thread = GetWindowThreadProcessId(main, nullptr);
    tab = GetDlgItem(main, kTabId);
    toolbar = FindChild(main, [](HWND h) { return ClassOf(h) == L"ToolbarWindow32"; });
    editor = FindChild(main, [](HWND h) { return GetDlgCtrlID(h) == kEditorId; });
    console = FindChild(main, [](HWND h) { return GetDlgCtrlID(h) == kConsoleId; });
    return tab && toolbar && editor && console && InputTaken();
}

bool Program::Front() {
    return WaitFor(
        [&] {
            if (GetForegroundWindow() == main)
                return true;
            // The system may refuse this request, so each poll repeats it and checks the actual
            // foreground window.
            SetForegroundWindow(main);
            return GetForegroundWindow() == main;
        },
        10000);
}

bool Program::InputTaken(DWORD timeoutMs) const {
    InvalidateRect(main, nullptr, FALSE);
    // Passing FALSE only queries the update region, which stays non-empty until the program itself
    // has painted.
    return WaitFor([&] { return !GetUpdateRect(main, nullptr, FALSE); }, timeoutMs);
}

bool Program::Answers(DWORD limitMs) const {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, limitMs, &result) != 0;
}

bool Program::InMenu() const {
    GUITHREADINFO info{sizeof info};
    if (GetGUIThreadInfo(thread, &info) && (info.flags & (GUI_INMENUMODE | GUI_POPUPMENUMODE | GUI_SYSTEMMENUMODE)))
        return true;
    // Menus are also recognised by their popup windows, which have the system class #32768.
    for (HWND h : TopLevels(pid))
        if (ClassOf(h) == L"#32768")
            return true;
    return false;
}

bool Program::CloseMenus() {
    // Sends at most four Escapes, waiting after each so that the next InMenu sees its effect.
    for (int i = 0; i < 4 && InMenu(); ++i) {
        Press({VK_ESCAPE});
        InputTaken();
    }
    return !InMenu();
}

int Program::Page() const {
    DWORD_PTR page = 0;
    // This message carries no pointers, so it works across processes. A tab control with no
    // selection also answers -1.
    if (!SendMessageTimeoutW(tab, 0x130B /* TCM_GETCURSEL */, 0, 0, SMTO_NORMAL, 5000, &page))
        return -1;
    return static_cast<int>(page);
}

bool Program::ButtonEnabled(UINT command) const {
    DWORD_PTR enabled = 0;
    return SendMessageTimeoutW(toolbar, 0x0409 /* TB_ISBUTTONENABLED */, command, 0, SMTO_NORMAL, 5000, &enabled) &&
           enabled;
}

// A zero wait only polls: WAIT_TIMEOUT means the process has not ended.
bool Program::Running() const { return process && WaitForSingleObject(process, 0) == WAIT_TIMEOUT; }

bool Program::Ends(DWORD timeoutMs) const {
    return process && WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0;
}

HWND Program::Box(const std::wstring &text) const {
    for (HWND h : TopLevels(pid))
        if (h != main && ClassOf(h) == L"#32770" && FindChild(h, [&](HWND c) { return TextOf(c) == text; }))
            return h;
    return nullptr;
}

void Program::End() { fixture::EndProcess(process); }

}  // namespace driver
