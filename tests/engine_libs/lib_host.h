// A stand-in for the main window and a script thread for the library tests: the host
// records what the libraries send to the main window (console texts, user-flag and
// redraw messages) and dispatches the one-shot timer's events as the main dialog does.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

struct lua_State;

struct FlagMessage {
    bool hasCaption;
    std::string caption;
    LPARAM lParam;
};

struct TimerEvent {
    int code;
    int sub;
    DWORD tick;
};

class LibHost {
public:
    LibHost();   // creates the window on the calling thread and makes it MainWindow
    ~LibHost();  // restores MainWindow to null

    HWND hwnd() const { return window; }
    // Console texts appended since the last Reset, concatenated, and one per message.
    std::string Console() const;
    std::vector<std::string> texts;
    int clears = 0;
    std::vector<FlagMessage> flags;
    std::vector<LPARAM> redraws;
    std::vector<TimerEvent> events;
    // The state whose callbacks WM_SCRIPT_EVENT runs (null: events are dropped).
    lua_State *dispatchState = nullptr;
    void Reset();

    // Handles messages until pred holds or ms have passed; returns pred().
    bool PumpUntil(const std::function<bool()> &pred, DWORD ms);
    void PumpFor(DWORD ms);

    static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);

private:
    HWND window = nullptr;
};

// A state with the globals, constants and libraries a run gets (sys and event from
// this engine; the other tables empty).
lua_State *NewLibState();
// Ends the state as the teardown does: slots emptied, timer cancelled, state closed.
void CloseLibState(lua_State *L);

// Runs code as one chunk in L on a thread of its own while the calling (GUI) thread
// keeps handling messages; returns the error text, empty on success.
std::string RunOnScriptThread(lua_State *L, const std::string &code);
