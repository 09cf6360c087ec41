// The sys library and the global functions.
//
// Every function reads and checks all its arguments first, then does its work with no
// Lua call in between, then pushes its results: a stopped script thread ends inside a
// Lua call, so nothing of ours (lock, heap block) may be alive across one. Texts are
// built in Lua buffers for the same reason.
#include "engine/sys_library.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/app_slots.h"
#include "engine/console_output.h"
#include "engine/library_waits.h"
#include "engine/main_window.h"
#include "engine/message_texts.h"
#include "engine/number_args.h"
#include "engine/number_format.h"
#include "engine/screen_capture.h"
#include "engine/state_calls.h"
#include "ui/text.h"

extern "C" {
#include "lauxlib.h"
#include "lua.h"
}

// A number argument that can name a window or a view: false for NaN, an infinity or a
// value beyond the 64-bit range (the function then does nothing).
static bool CheckIntegralInt32(lua_State *L, int arg, int *value) {
    double d = luaL_checknumber(L, arg);
    if (!FitsInt64(d))
        return false;
    *value = ScriptNumberToInt32(d);
    return true;
}

// ---- print -----------------------------------------------------------------------------

static const char *const PrintMarkers[] = {"{,}", "{-}", "{_}", "{.}", "{ }", "{~}", "{;}", "{:}"};

static const char *UnsupportedTypeWarning(int type) {
    switch (type) {
    case LUA_TLIGHTUSERDATA:
        return "\r\nWarning:Call sys.printf(...) Unsupport LUA_TLIGHTUSERDATA type.\r\n";
    case LUA_TFUNCTION:
        return "\r\nWarning:Call sys.printf(...) Unsupport LUA_TFUNCTION type.\r\n";
    case LUA_TUSERDATA:
        return "\r\nWarning:Call sys.printf(...) Unsupport LUA_TUSERDATA type.\r\n";
    case LUA_TTHREAD:
        return "\r\nWarning:Call sys.printf(...) Unsupport LUA_TTHREAD type.\r\n";
    }
    return nullptr;
}

// Appends table t's elements 1..#t, each read raw, as "{a,b,...}".
static void AddTable(lua_State *L, luaL_Buffer *b, int t) {
    lua_Integer len = luaL_len(L, t);
    luaL_addchar(b, '{');
    for (lua_Integer i = 1; i <= len; ++i) {
        if (i > 1)
            luaL_addchar(b, ',');
        // The element goes on top of the stack and from there into the buffer
        // (luaL_addvalue pops it), so the buffer never sees a foreign value above it.
        int type = lua_rawgeti(L, t, i);
        if (type == LUA_TNUMBER || type == LUA_TSTRING) {
            lua_tolstring(L, -1, nullptr);
            luaL_addvalue(b);
        } else {
            lua_pop(L, 1);
            luaL_addstring(b, type == LUA_TNIL ? "nil" : "[Unsupport type]");
        }
    }
    luaL_addchar(b, '}');
}

int SysDebugPrint(lua_State *L) {
    int n = lua_gettop(L);
    char sep[2] = "";
    if (n >= 1 && (lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER)) {
        const char *first = lua_tolstring(L, 1, nullptr);  // a number becomes its text in place
        for (const char *marker : PrintMarkers)
            if (strcmp(first, marker) == 0)
                sep[0] = marker[1];
    }

    // The warnings come first in the output; gather them in a pass of their own so that
    // only one buffer is open on the stack at a time.
    luaL_Buffer warnings;
    luaL_buffinit(L, &warnings);
    for (int i = 1; i <= n; ++i)
        if (const char *w = UnsupportedTypeWarning(lua_type(L, i)))
            luaL_addstring(&warnings, w);
    luaL_pushresult(&warnings);

    luaL_Buffer values;
    luaL_buffinit(L, &values);
    for (int i = 1; i <= n; ++i) {
        if (i == n)
            sep[0] = '\0';
        switch (lua_type(L, i)) {
        case LUA_TNIL:
            luaL_addstring(&values, "nil");
            break;
        case LUA_TBOOLEAN:
            luaL_addchar(&values, lua_toboolean(L, i) ? '1' : '0');
            break;
        case LUA_TNUMBER: {
            // Copied out of the std::string before the buffer (a Lua call) sees it.
            char text[48];
            snprintf(text, sizeof text, "%s", FormatScriptNumber((double)lua_tonumber(L, i)).c_str());
            luaL_addstring(&values, text);
            break;
        }
        case LUA_TSTRING: {
            if (i == 1 && sep[0])
                continue;  // the marker itself (a marker that is the last argument is printed)
            size_t len;
            const char *s = lua_tolstring(L, i, &len);
            luaL_addlstring(&values, s, len);
            break;
        }
        case LUA_TTABLE:
            AddTable(L, &values, i);
            break;
        default:
            continue;  // warned about above; adds nothing, not even the separator
        }
        luaL_addstring(&values, sep);
    }
    luaL_pushresult(&values);
    lua_concat(L, 2);
    SendScriptOutput(lua_tostring(L, -1));
    return 0;
}

int SysDebugClear(lua_State *) {
    ClearScriptOutput();
    return 0;
}

// ---- globals -------------------------------------------------------------------------

int GlobalRGB(lua_State *L) {
    // The low byte of the 32-bit truncation is the low byte of the truncated number.
    lua_Integer r = CheckNumberInt32(L, 1) & 0xFF;
    lua_Integer g = CheckNumberInt32(L, 2) & 0xFF;
    lua_Integer b = CheckNumberInt32(L, 3) & 0xFF;
    lua_pushnumber(L, (lua_Number)(r + g * 256 + b * 65536));
    return 1;
}

int GlobalRECT(lua_State *L) {
    int v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = CheckNumberInt32(L, i + 1);
    lua_createtable(L, 0, 4);
    for (int i = 0; i < 4; ++i) {
        lua_pushinteger(L, v[i]);
        lua_rawseti(L, -2, i);
    }
    return 1;
}

// ---- sys -------------------------------------------------------------------------------

// Sleeps without spinning, ending early when the run is stopped: on a run's script
// thread once Stop (or os.exit) comes, so that a stopped script in a long (or endless,
// -1) sleep reaches its gate and ends instead of living on; in a callback on the GUI
// thread once Stop interrupts the callback, while the program keeps answering. A pause
// does not shorten the sleep: the script thread stops when it is over.
int SysSleep(lua_State *L) {
    DWORD ms = (DWORD)CheckNumberInt32(L, 1);
    if (ms == 0)
        Sleep(0);
    else
        LibraryWait(L, 0, nullptr, ms);
    return 0;
}

// The message box that a callback opens on the GUI thread is made known to the call, so
// that Stop ends it: the box's first dialog window, caught as it is created.
static thread_local HWND *OpeningBox = nullptr;

static LRESULT CALLBACK CatchMessageBox(int code, WPARAM wp, LPARAM lp) {
    if (code == HCBT_CREATEWND && OpeningBox && !*OpeningBox) {
        wchar_t cls[16] = L"";
        GetClassNameW(reinterpret_cast<HWND>(wp), cls, 16);
        if (wcscmp(cls, L"#32770") == 0) {
            *OpeningBox = reinterpret_cast<HWND>(wp);
            BeginCallDialog(*OpeningBox);
        }
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}

static int ShowMessageBox(const wchar_t *text, const wchar_t *caption, UINT type) {
    if (!InStateCall())
        return MessageBoxW(nullptr, text, caption, type);
    HWND box = nullptr;
    HWND *outer = OpeningBox;
    OpeningBox = &box;
    HHOOK hook = SetWindowsHookExW(WH_CBT, CatchMessageBox, nullptr, GetCurrentThreadId());
    int pressed = MessageBoxW(nullptr, text, caption, type);
    if (hook)
        UnhookWindowsHookEx(hook);
    OpeningBox = outer;
    if (box)
        EndCallDialog(box);
    return pressed;
}

int SysMsgBox(lua_State *L) {
    size_t textLen, captionLen;
    const char *text = luaL_checklstring(L, 1, &textLen);
    const char *caption = luaL_checklstring(L, 2, &captionLen);
    UINT type = (UINT)CheckNumberInt32(L, 3);
    int pressed;
    {
        std::wstring wideText = ui::ToWide(ui::CodePage::ThreadAnsi, text, (int)strlen(text));
        std::wstring wideCaption = ui::ToWide(ui::CodePage::ThreadAnsi, caption, (int)strlen(caption));
        pressed = ShowMessageBox(wideText.c_str(), wideCaption.c_str(), type);
    }
    lua_pushinteger(L, pressed);
    return 1;
}

int SysSendMessage(lua_State *L) {
    int handle = 0;
    bool valid = CheckIntegralInt32(L, 1, &handle);
    HWND hwnd = valid ? (HWND)(LONG_PTR)handle : nullptr;
    UINT msg = (UINT)CheckNumberInt32(L, 2);
    WPARAM wParam = (WPARAM)(DWORD)CheckNumberInt32(L, 3);
    LPARAM lParam = (LPARAM)(LONG)CheckNumberInt32(L, 4);
    if (!IsWindow(hwnd)) {
        lua_pushnil(L);
        return 1;
    }
    LRESULT result = SendMessageW(hwnd, msg, wParam, lParam);
    lua_pushnumber(L, (lua_Number)result);
    return 1;
}

int SysBeep(lua_State *L) {
    DWORD frequency = (DWORD)CheckNumberInt32(L, 1);
    DWORD duration = (DWORD)CheckNumberInt32(L, 2);
    BOOL ok = Beep(frequency, duration);
    lua_pushnumber(L, (lua_Number)ok);
    return 1;
}

int SysDrawViewText(lua_State *L) {
    int index = -1;
    CheckIntegralInt32(L, 1, &index);
    size_t len;
    const char *text = luaL_checklstring(L, 2, &len);
    COLORREF colour = (COLORREF)CheckNumberInt32(L, 3);
    if (index < 0 || index > 3)
        return 0;
    {
        std::wstring wide = ui::ToWide(ui::CodePage::ThreadAnsi, text, (int)strlen(text));
        EnterCriticalSection(&AppSlotsLock);
        AppSlots[index].overlayText.swap(wide);
        LeaveCriticalSection(&AppSlotsLock);
    }
    AppSlots[index].overlayColor = colour;
    if (HWND target = MainWindow)
        PostMessageW(target, WM_VIEW_REDRAW, 0, index);
    return 0;
}

int SysRunFlag(lua_State *L) {
    int n = lua_gettop(L);
    if (n == 0) {
        lua_pushboolean(L, UserFlagState == 0);
        return 1;
    }
    if (n >= 4) {
        lua_pushboolean(L, 0);
        return 1;
    }
    lua_Integer flag = luaL_checkinteger(L, 1);
    lua_Integer enable = n >= 2 ? luaL_checkinteger(L, 2) : 1;
    const char *caption = n >= 3 ? luaL_checkstring(L, 3) : nullptr;
    LPARAM lParam = (LPARAM)(((flag & 0xFF) << 8) | (enable & 0xFF));
    RegisterSentText(caption);  // the main window reads only texts it can vouch for
    SendToScriptWindow(WM_USERFLAG_SET, (WPARAM)caption, lParam);
    UnregisterSentText(caption);
    return 0;
}

int SysSaveScreen(lua_State *L) {
    const char *path = luaL_checkstring(L, 1);
    SaveScreenToBmp(path);
    return 0;
}

const luaL_Reg SysLibraryFunctions[] = {
    {"Sleep", SysSleep},       {"DebugPrint", SysDebugPrint},
    {"Print", SysDebugPrint},  {"DebugClear", SysDebugClear},
    {"Clear", SysDebugClear},  {"MsgBox", SysMsgBox},
    {"MessageBox", SysMsgBox}, {"SendMessage", SysSendMessage},
    {"Beep", SysBeep},         {"DrawViewText", SysDrawViewText},
    {"RunFlag", SysRunFlag},   {"SaveScreen", SysSaveScreen},
    {nullptr, nullptr},
};
