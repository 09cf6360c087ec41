// The host window and script thread of the library tests.
#include "engine_libs/lib_host.h"

#include "engine/constants.h"
#include "engine/engine_libraries.h"
#include "engine/script_libraries.h"
#include "engine/shared.h"
#include "engine/sys_library.h"

extern "C" {
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
}

// Stands in for the main window: a window that is never shown records what the libraries send it,
// while Lua code runs on another thread. Proc finds its host through CurrentHost, so one host at a
// time can record. NewLibState builds a state, RunOnScriptThread runs code in it and CloseLibState
// ends it. The GUI thread has to keep pumping, because a message sent from the script thread is
// answered only while the window's own thread handles messages.
static LibHost *CurrentHost = nullptr;

LibHost::LibHost() {
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"VtLibHost";
        RegisterClassW(&wc);
        registered = true;
    }
    CurrentHost = this;
    window = CreateWindowW(L"VtLibHost", L"lib host", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
    MainWindow = window;
}

LibHost::~LibHost() {
    MainWindow = nullptr;
    DestroyWindow(window);
    CurrentHost = nullptr;
}

std::string LibHost::Console() const {
    std::string all;
    for (auto &t : texts)
        all += t;
    return all;
}

// Leaves dispatchState as it is, so callbacks still run after a reset.
void LibHost::Reset() {
    texts.clear();
    clears = 0;
    flags.clear();
    redraws.clear();
    events.clear();
}

LRESULT CALLBACK LibHost::Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    LibHost *host = CurrentHost;
    if (!host)
        return DefWindowProcW(h, msg, wp, lp);
    switch (msg) {
    case WM_SCRIPT_OUTPUT:
        // The second byte of lp selects the kind of output. The text is copied here, so the
        // sender's buffer need not outlive the message; a null wp still adds an empty entry.
        if (((lp >> 8) & 0xFF) == OUTPUT_APPEND)
            host->texts.push_back(wp ? (const char *)wp : "");
        else if (((lp >> 8) & 0xFF) == OUTPUT_CLEAR)
            ++host->clears;
        return 0;
    case WM_USERFLAG_SET:
        host->flags.push_back({wp != 0, wp ? (const char *)wp : "", lp});
        // As the main dialog does: a non-zero flag shows "go" (state 0).
        UserFlagState = ((lp >> 8) & 0xFF) ? 0 : 1;
        return 0;
    case WM_VIEW_REDRAW:
        host->redraws.push_back(lp);
        return 0;
    case WM_SCRIPT_EVENT: {
        int code = (int)((lp >> 8) & 0xFF), sub = (int)(lp & 0xFF);
        host->events.push_back({code, sub, GetTickCount()});
        lua_State *L = host->dispatchState;
        // The event is already recorded here, even if no callback follows. An lp of 0x0302 gives
        // code 3 and sub 2; a slot of -1 has no callback.
        if (!L || code == 0 || code == 255 || EventCallbackTable[code] == -1)
            return 0;
        int top = lua_gettop(L);
        lua_checkstack(L, 3);
        lua_rawgeti(L, LUA_REGISTRYINDEX, EventCallbackTable[code]);
        lua_pushinteger(L, sub);
        lua_pcall(L, 1, 0, 0);
        // Drops the error message that a failing callback leaves, so the stack has the same height
        // after each event.
        lua_settop(L, top);
        return 0;
    }
    }
    return DefWindowProcW(h, msg, wp, lp);
}

bool LibHost::PumpUntil(const std::function<bool()> &pred, DWORD ms) {
    DWORD start = GetTickCount();
    while (!pred()) {
        DWORD spent = GetTickCount() - start;
        if (spent >= ms)
            return pred();
        // Waits at most 20 ms at a time, so pred is checked again even when no message comes. With
        // ms 50 and 45 spent, it waits 5.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - spent < 20 ? ms - spent : 20, QS_ALLINPUT);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }
    return true;
}

void LibHost::PumpFor(DWORD ms) {
    PumpUntil([] { return false; }, ms);
}

lua_State *NewLibState() {
    InstallEngineLibraries();
    lua_State *L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushnumber(L, 0);
    lua_setglobal(L, "APP1_STRING");
    RegisterStateConstants(L);
    RegisterKeyConstants(L);
    RegisterWindowConstants(L);
    RegisterMouseConstants(L);
    RegisterEventConstants(L);
    const struct {
        const char *name;
        lua_CFunction f;
    } globals[] = {{"RGB", GlobalRGB},   {"RECT", GlobalRECT},     {"prt", SysDebugPrint},
                   {"print", SysDebugPrint}, {"clear", SysDebugClear}, {"cls", SysDebugClear}};
    for (auto &g : globals) {
        lua_pushcfunction(L, g.f);
        lua_setglobal(L, g.name);
    }
    for (int i = 0; i < LIB_COUNT; ++i) {
        lua_newtable(L);
        if (ScriptLibraryFunctions[i])
            luaL_setfuncs(L, ScriptLibraryFunctions[i], 0);
        lua_setglobal(L, ScriptLibraryNames[i]);
    }
    return L;
}

void CloseLibState(lua_State *L) {
    // The slots hold registry references into L, so they are emptied before lua_close; a late
    // event then finds no callback to run in a closed state.
    ClearEventCallbackTable();
    if (CancelSyncCallBackTimerHook)
        CancelSyncCallBackTimerHook();
    lua_close(L);
}

namespace {
struct ChunkRun {
    lua_State *L;
    const std::string *code;
    std::string error;
};

DWORD WINAPI ChunkThread(void *p) {
    auto *run = (ChunkRun *)p;
    lua_State *L = run->L;
    // A failed load and a failed call both leave one error value on top. One that is neither
    // string nor number gives a null e.
    if (luaL_loadstring(L, run->code->c_str()) != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK) {
        const char *e = lua_tostring(L, -1);
        run->error = e ? e : "(error object)";
        lua_pop(L, 1);
    }
    return 0;
}
}  // namespace

std::string RunOnScriptThread(lua_State *L, const std::string &code) {
    // The thread works on this local and on the caller's code string, so the function waits
    // without a time limit and reads the error only after the thread has ended.
    ChunkRun run{L, &code, {}};
    HANDLE thread = CreateThread(nullptr, 0, ChunkThread, &run, 0, nullptr);
    for (;;) {
        DWORD r = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0)
            break;
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }
    CloseHandle(thread);
    return run.error;
}
