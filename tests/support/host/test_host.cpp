// The host window of engine and library tests.
#include "tests/support/host/test_host.h"

#include "engine/event_codes.h"
#include "engine/main_window.h"
#include "engine/message_texts.h"
#include "engine/runner.h"
#include "engine/script_locks.h"
#include "engine/script_state.h"
#include "engine/state_calls.h"
#include "tests/support/host/test_window.h"

extern "C" {
#include "lua.h"
}

// Runs scripts on threads of their own while a window on the test thread records what the engine
// sends it. Start passes a heap copy of the text to a script thread and wraps request and handle
// in a HostRun; Run pumps until that ends and returns what Proc has gathered in the console. A
// HostRun should go before its host, whose destructor puts the former MainWindow back and destroys
// the window.
void PrepareScriptEngine() {
    static bool once = [] {
        InitScriptGlobals();
        CreateScriptLocks();
        return true;
    }();
    (void)once;
}

// The source keeps no thread, so its destructor neither stops the run nor closes the handle a
// second time.
HostRun::HostRun(HostRun &&other) noexcept : request_(other.request_), thread_(other.thread_) {
    other.request_ = nullptr;
    other.thread_ = nullptr;
}

bool HostRun::Ended() const { return !thread_ || WaitForSingleObject(thread_, 0) == WAIT_OBJECT_0; }

bool HostRun::Wait(DWORD timeoutMs) {
    // The thread handle doubles as the wake object, so the wait ends with the thread and not at
    // the next idle limit.
    return !thread_ || PumpUntil([this] { return Ended(); }, timeoutMs, PaceBounded, thread_);
}

HostRun::~HostRun() {
    if (thread_) {
        if (!Ended()) {
            // The stop request comes first; the pumping after it answers sends in which the script
            // thread may be blocked.
            SetScriptRunRequest(request_, RUN_STOP);
            Wait(10000);
        }
        CloseHandle(thread_);
    }
    ReleaseScriptRunRequest(request_);
}

TestHost::TestHost() {
    PrepareScriptEngine();
    HINSTANCE instance = RegisterTestWindowClass(L"VantorelTestHost", Proc);
    window_ = CreateWindowExW(0, L"VantorelTestHost", L"test host", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                              nullptr, instance, this);
    previousMain_ = MainWindow;
    MainWindow = window_;
}

TestHost::~TestHost() {
    MainWindow = previousMain_;
    DestroyWindow(window_);
}

static DWORD WINAPI HostScriptThread(void *param) {
    auto *text = static_cast<std::string *>(param);
    std::string script = std::move(*text);
    delete text;
    RunScript(std::move(script));
    return 0;
}

HostRun TestHost::Start(const std::string &script) {
    ScriptRunRequest *request = CreateScriptRunRequest();
    // The copy is needed because Start returns at once and the caller's string may be gone before
    // the thread reads it.
    HANDLE thread = StartScriptThread(request, HostScriptThread, new std::string(script));
    return HostRun(request, thread);
}

std::string TestHost::Run(const std::string &script, DWORD timeoutMs) {
    HostRun run = Start(script);
    run.Wait(timeoutMs);
    return console;
}

void TestHost::OnEvent(WPARAM wParam, LPARAM lParam) {
    // Code and sub share the low 16 bits: 0x0302 gives code 3, sub 2.
    int code = (lParam >> 8) & 0xFF, sub = lParam & 0xFF;
    const char *text =
        code == EVENT_FILLOPENDLG_CALLBACK && IsSentText(wParam) ? reinterpret_cast<const char *>(wParam) : nullptr;
    events.push_back({code, sub, text ? text : ""});
    HandleScriptEventMessage(wParam, lParam, dispatchEvents);
}

LRESULT CALLBACK TestHost::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE)
        SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams));
    // Null until WM_NCCREATE has stored the host, so earlier messages get default handling.
    auto *host = reinterpret_cast<TestHost *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!host || msg < WM_USER)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_SCRIPT_OUTPUT:
        if (((lParam >> 8) & 0xFF) == OUTPUT_CLEAR) {
            host->console.clear();
            ++host->clears;
        } else if (wParam) {
            host->console += reinterpret_cast<const char *>(wParam);
        }
        return 0;
    case WM_SCRIPT_BREAK:
        host->breakLines.push_back(static_cast<LONG>(CurrentScriptLine));
        if (host->onBreak)
            host->onBreak();
        return 0;
    case WM_SCRIPT_EVENT:
        host->OnEvent(wParam, lParam);
        return 0;
    default:
        if (host->onMessage)
            host->onMessage(msg, wParam, lParam);
        return 0;
    }
}
