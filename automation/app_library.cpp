// The app library: starting, closing and killing programs.
#include "automation/automation.h"
#include "automation/script_args.h"

#include <shellapi.h>
#include <tlhelp32.h>

#include <cstring>
#include <cwctype>

HWND FindMainWindowOfProcess(DWORD processId) {
    // The bound keeps a Z order that changes under the walk from cycling for ever.
    int budget = 1 << 20;
    for (HWND w = GetTopWindow(nullptr); w && budget-- > 0; w = GetWindow(w, GW_HWNDNEXT)) {
        DWORD pid = 0;
        if (GetWindowThreadProcessId(w, &pid) && pid == processId && GetTopWindow(w))
            return w;
    }
    return nullptr;
}

namespace {

void Lower(wchar_t *s) {
    for (; *s; ++s)
        *s = (wchar_t)towlower(*s);
}

// The platform's limits for the texts handed to it: a command line of 32767 characters
// (less its end), and a path. Longer texts are refused before the call: the shell's
// ShellExecuteA faults on file names of about 1000 characters under Wine.
constexpr size_t MaxCommandLine = 32766;
constexpr size_t MaxShellFile = MAX_PATH - 1;

int AppExecute(lua_State *L) {
    const char *command = luaL_checkstring(L, 1);
    if (strlen(command) > MaxCommandLine) {
        lua_pushinteger(L, 0);
        lua_pushnil(L);
        return 2;
    }
    wchar_t *name = const_cast<wchar_t *>(PushWide(L, command));
    for (wchar_t *p = name; *p; ++p)
        if (*p == L'\\')
            name = p + 1;
    Lower(name);
    enum { MaxProcesses = 1024 };
    auto *found = static_cast<DWORD *>(lua_newuserdata(L, sizeof(DWORD) * MaxProcesses));
    int count = 0;
    bool ok = WinExec(command, SW_SHOW) >= 32;
    if (ok) {
        HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        ok = snap != INVALID_HANDLE_VALUE;
        if (ok) {
            PROCESSENTRY32W pe{};
            pe.dwSize = sizeof pe;
            for (BOOL more = Process32FirstW(snap, &pe); more && count < MaxProcesses;
                 more = Process32NextW(snap, &pe)) {
                Lower(pe.szExeFile);
                if (wcscmp(pe.szExeFile, name) == 0)
                    found[count++] = pe.th32ProcessID;
            }
            CloseHandle(snap);
        }
    }
    if (!ok || count == 0) {
        lua_pushinteger(L, 0);
        lua_pushnil(L);
        return 2;
    }
    int windows = 0;
    for (int i = 0; i < count; ++i)
        if (HWND w = FindMainWindowOfProcess(found[i]))
            found[windows++] = (DWORD)(ULONG_PTR)w;
    lua_pushinteger(L, 1);
    lua_createtable(L, windows, 0);
    for (int i = 0; i < windows; ++i) {
        lua_pushnumber(L, (lua_Number)found[i]);
        lua_rawseti(L, -2, i + 1);
    }
    return 2;
}

int AppShellExecute(lua_State *L) {
    const char *file = luaL_checkstring(L, 1);
    const char *params = luaL_checkstring(L, 2);
    size_t fileLen = strlen(file), paramsLen = strlen(params);
    if (fileLen > MaxShellFile || fileLen + paramsLen + 3 > MaxCommandLine) {
        lua_pushinteger(L, 0);
        return 1;
    }
    HINSTANCE r = ShellExecuteA(nullptr, "open", file, params, nullptr, SW_SHOW);
    lua_pushinteger(L, (INT_PTR)r > 32 ? 1 : 0);
    return 1;
}

int AppClose(lua_State *L) {
    HWND h = CheckHandle(L, 1);
    lua_pushinteger(L, IsWindow(h) ? (lua_Integer)SendMessageW(h, WM_CLOSE, 0, 0) : 0);
    return 1;
}

// Ends the process of a window; false when it cannot be opened or ended.
bool KillWindowProcess(HWND h) {
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
    if (!process)
        return false;
    BOOL ok = TerminateProcess(process, 0);
    CloseHandle(process);
    return ok != 0;
}

// A handle, or a table of handles of any length: every entry that is a window has
// its process ended. Unusable arguments give 0, never an error.
int AppKill(lua_State *L) {
    if (lua_type(L, 1) == LUA_TTABLE) {
        lua_len(L, 1);
        int isnum = 0;
        lua_Integer n = lua_tointegerx(L, -1, &isnum);
        if (!isnum)
            n = 0;
        lua_pop(L, 1);
        bool allEnded = true;
        for (lua_Integer i = 1; i <= n; ++i) {
            lua_rawgeti(L, 1, i);
            HWND h = (HWND)(LONG_PTR)ToInt32(L, -1);
            lua_pop(L, 1);
            if (IsWindow(h) && !KillWindowProcess(h))
                allEnded = false;
        }
        lua_pushinteger(L, allEnded ? 1 : 0);
        return 1;
    }
    if (lua_isnumber(L, 1)) {
        HWND h = CheckHandle(L, 1);
        lua_pushinteger(L, IsWindow(h) && KillWindowProcess(h) ? 1 : 0);
        return 1;
    }
    lua_pushinteger(L, 0);
    return 1;
}

}  // namespace

extern const luaL_Reg AppLibrary[] = {
    {"AppExecute", AppExecute}, {"AppShellExecute", AppShellExecute}, {"AppClose", AppClose}, {"AppKill", AppKill},
    {nullptr, nullptr},
};
