// The host window of engine and library tests: a hidden window that stands in for the
// main window.
//
//   TestHost host;                                   // on the test thread
//   std::string console = host.Run("function _main() return 5 end");
//
// - It becomes MainWindow while it lives. It readies the engine (PrepareScriptEngine).
// - It records WM_SCRIPT_OUTPUT as the console shows it (GBK bytes exactly as sent;
//   OUTPUT_CLEAR empties it), WM_SCRIPT_BREAK (with CurrentScriptLine at that moment)
//   and WM_SCRIPT_EVENT.
// - It hands WM_SCRIPT_EVENT to the engine's dispatch, as the main window does
//   (HandleScriptEventMessage: texts vouched for, the slot of this state only, the timer's
//   current message only, one protected call under ScriptLock and the state lock); the
//   host counts as Running while dispatchEvents is set.
// - Run/Start run a script with RunScript on a script thread started by
//   StartScriptThread, while the test thread handles messages (tests/support/pump).
// Libraries are not installed by the host: a test installs the lists it needs into
// ScriptLibraryFunctions (or calls InstallEngineLibraries) before it runs a script.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/run_gate.h"
#include "tests/support/pump/pump.h"

struct lua_State;

// The script locks and the engine's globals (CreateScriptLocks, InitScriptGlobals), made
// by the first harness of a process that runs script code; later calls do nothing.
void PrepareScriptEngine();

// A run on its own script thread.
class HostRun {
public:
    HostRun(ScriptRunRequest *request, HANDLE thread) : request_(request), thread_(thread) {}
    HostRun(HostRun &&other) noexcept;
    HostRun(const HostRun &) = delete;
    ~HostRun();  // a run still going is stopped and waited for
    // Handles messages until the script thread has ended; false on time-out.
    bool Wait(DWORD timeoutMs = 60000);
    bool Ended() const;
    void Request(ScriptRunCommand command) { SetScriptRunRequest(request_, command); }
    ScriptRunRequest *request() const { return request_; }
    HANDLE thread() const { return thread_; }

private:
    ScriptRunRequest *request_;
    HANDLE thread_;
};

class TestHost {
public:
    struct Event {
        int code, sub;
        std::string text;  // the text of a filler's event (a sent text), else empty
    };

    TestHost();
    ~TestHost();
    TestHost(const TestHost &) = delete;
    HWND window() const { return window_; }

    // Runs the script to its end and returns the console text.
    std::string Run(const std::string &script, DWORD timeoutMs = 60000);
    // Starts the script on a script thread and returns at once.
    HostRun Start(const std::string &script);

    std::string console;           // the console as shown
    int clears = 0;                // OUTPUT_CLEAR messages received
    std::vector<LONG> breakLines;  // CurrentScriptLine at each WM_SCRIPT_BREAK
    std::vector<Event> events;     // every WM_SCRIPT_EVENT, dispatched or not
    bool dispatchEvents = true;
    std::function<void()> onBreak;                        // runs inside WM_SCRIPT_BREAK (for instance a pause)
    std::function<void(UINT, WPARAM, LPARAM)> onMessage;  // any other message from WM_USER on

private:
    static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
    void OnEvent(WPARAM wParam, LPARAM lParam);
    HWND window_ = nullptr;
    HWND previousMain_ = nullptr;
};
