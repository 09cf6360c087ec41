// The constant globals of a script state: values of the running program, Windows codes
// (integers), and the program's own event codes (floats). Each group is set in a fixed
// order; a few names are set twice with the same value.
#include "engine/constants.h"

#include <windows.h>

#include "engine/app_slots.h"
#include "engine/event_codes.h"
#include "engine/main_window.h"
#include "ui/text.h"

extern "C" {
#include "lauxlib.h"
#include "lua.h"
}

namespace {

// Fills a Lua state's globals from fixed name and value tables and from the running program's
// windows, folder and application slots. Integer tables go through SetIntegers and the event table
// is pushed as floats, while slot values go through SetSlotGlobals, which builds each global's
// name and has a callback push its value. Everything is copied when a Register function runs, so a
// script does not see a later change of a window or path. Each value pushed is popped by the
// lua_setglobal after it, which leaves the stack level as it was.
struct IntConstant {
    const char *name;
    lua_Integer value;
};

// The # operator takes the name before macro expansion and the second use is expanded: C(VK_TAB)
// becomes {"VK_TAB", 9}.
#define C(name) \
    { #name, name }

// Some names share a value, such as VK_KANA, VK_HANGEUL and VK_HANGUL, so a key code cannot be
// turned back into one certain name.
const IntConstant KeyConstants[] = {
    C(VK_LBUTTON),
    C(VK_RBUTTON),
    C(VK_CANCEL),
    C(VK_MBUTTON),
    C(VK_BACK),
    C(VK_TAB),
    C(VK_CLEAR),
    C(VK_RETURN),
    C(VK_SHIFT),
    C(VK_CONTROL),
    C(VK_MENU),
    C(VK_PAUSE),
    C(VK_CAPITAL),
    C(VK_KANA),
    C(VK_HANGEUL),
    C(VK_HANGUL),
    C(VK_JUNJA),
    C(VK_FINAL),
    C(VK_HANJA),
    C(VK_KANJI),
    C(VK_ESCAPE),
    C(VK_CONVERT),
    C(VK_NONCONVERT),
    C(VK_ACCEPT),
    C(VK_MODECHANGE),
    C(VK_SPACE),
    C(VK_PRIOR),
    C(VK_NEXT),
    C(VK_END),
    C(VK_HOME),
    C(VK_LEFT),
    C(VK_UP),
    C(VK_RIGHT),
    C(VK_DOWN),
    C(VK_SELECT),
    C(VK_PRINT),
    C(VK_EXECUTE),
    C(VK_SNAPSHOT),
    C(VK_INSERT),
    C(VK_DELETE),
    C(VK_HELP),
    C(VK_LWIN),
    C(VK_RWIN),
    C(VK_APPS),
    C(VK_SLEEP),
    C(VK_NUMPAD0),
    C(VK_NUMPAD1),
    C(VK_NUMPAD2),
    C(VK_NUMPAD3),
    C(VK_NUMPAD4),
    C(VK_NUMPAD5),
    C(VK_NUMPAD6),
    C(VK_NUMPAD7),
    C(VK_NUMPAD8),
    C(VK_NUMPAD9),
    C(VK_MULTIPLY),
    C(VK_ADD),
    C(VK_SEPARATOR),
    C(VK_SUBTRACT),
    C(VK_DECIMAL),
    C(VK_DIVIDE),
    C(VK_F1),
    C(VK_F2),
    C(VK_F3),
    C(VK_F4),
    C(VK_F5),
    C(VK_F6),
    C(VK_F7),
    C(VK_F8),
    C(VK_F9),
    C(VK_F10),
    C(VK_F11),
    C(VK_F12),
    C(VK_F13),
    C(VK_F14),
    C(VK_F15),
    C(VK_F16),
    C(VK_F17),
    C(VK_F18),
    C(VK_F19),
    C(VK_F20),
    C(VK_F21),
    C(VK_F22),
    C(VK_F23),
    C(VK_F24),
    C(VK_NUMLOCK),
    C(VK_SCROLL),
    C(VK_OEM_NEC_EQUAL),
    C(VK_OEM_FJ_JISHO),
    C(VK_OEM_FJ_MASSHOU),
    C(VK_OEM_FJ_TOUROKU),
    C(VK_OEM_FJ_LOYA),
    C(VK_OEM_FJ_ROYA),
    C(VK_LSHIFT),
    C(VK_RSHIFT),
    C(VK_LCONTROL),
    C(VK_RCONTROL),
    C(VK_LMENU),
    C(VK_RMENU),
};

// NULL is the integer 0 here, not nil, and Lua counts 0 as true: a script has to compare a value
// with NULL rather than test it alone.
const IntConstant WindowConstants[] = {
    {"NULL", 0},
    C(SW_HIDE),
    C(SW_SHOWNORMAL),
    C(SW_NORMAL),
    C(SW_SHOWMINIMIZED),
    C(SW_SHOWMAXIMIZED),
    C(SW_MAXIMIZE),
    C(SW_SHOWNOACTIVATE),
    C(SW_SHOW),
    C(SW_MINIMIZE),
    C(SW_SHOWMINNOACTIVE),
    C(SW_SHOWNA),
    C(SW_RESTORE),
    C(SW_SHOWDEFAULT),
    C(SW_FORCEMINIMIZE),
    C(SW_MAX),
    C(KEYEVENTF_KEYUP),
    {"KEYEVENTF_KEYPRESSED", 0},
    C(KEYEVENTF_EXTENDEDKEY),
    C(MB_OK),
    C(MB_OKCANCEL),
    C(MB_ABORTRETRYIGNORE),
    C(MB_YESNOCANCEL),
    C(MB_YESNO),
    C(MB_RETRYCANCEL),
    C(MB_CANCELTRYCONTINUE),
    C(MB_ICONHAND),
    C(MB_ICONQUESTION),
    C(MB_ICONEXCLAMATION),
    C(MB_ICONASTERISK),
    C(MB_APPLMODAL),
    C(MB_SYSTEMMODAL),
    C(MB_TASKMODAL),
    C(MB_NOFOCUS),
    C(MB_SETFOREGROUND),
    C(MB_SYSTEMMODAL),
    C(MB_DEFAULT_DESKTOP_ONLY),
    C(MB_TYPEMASK),
    C(MB_ICONMASK),
    C(MB_DEFMASK),
    C(MB_MODEMASK),
    C(MB_MISCMASK),
    {"MODE_ASYNC", 0},
    {"MODE_SYNC", 1},
};

// The four VK_ button names are in KeyConstants too. Both tables take them from the same macros,
// so the order of the two groups does not matter.
const IntConstant MouseConstants[] = {
    C(VK_LBUTTON),
    C(VK_RBUTTON),
    C(VK_CANCEL),
    C(VK_MBUTTON),
    C(MOUSEEVENTF_MOVE),
    C(MOUSEEVENTF_LEFTDOWN),
    C(MOUSEEVENTF_LEFTUP),
    C(MOUSEEVENTF_RIGHTDOWN),
    C(MOUSEEVENTF_RIGHTUP),
    C(MOUSEEVENTF_MIDDLEDOWN),
    C(MOUSEEVENTF_MIDDLEUP),
    C(MOUSEEVENTF_XDOWN),
    C(MOUSEEVENTF_XUP),
    C(MOUSEEVENTF_WHEEL),
    C(MOUSEEVENTF_VIRTUALDESK),
    C(MOUSEEVENTF_ABSOLUTE),
    C(WM_MOUSEMOVE),
    C(WM_LBUTTONDOWN),
    C(WM_LBUTTONUP),
    C(WM_LBUTTONDBLCLK),
    C(WM_RBUTTONDOWN),
    C(WM_RBUTTONUP),
    C(WM_RBUTTONDBLCLK),
    C(WM_MBUTTONDOWN),
    C(WM_MBUTTONUP),
    C(WM_MBUTTONDBLCLK),
    C(WM_MOUSEWHEEL),
};

#undef C

// The lua_Number field turns even whole values into floats: 11 reaches the script as 11.0, which
// still equals 11 and finds the same table key.
struct FloatConstant {
    const char *name;
    lua_Number value;
};

const FloatConstant EventConstants[] = {
    {"EVENT_FILLOPENDLG_CALLBACK", EVENT_FILLOPENDLG_CALLBACK},
    {"EVENT_MAIN_WINDOW_MOVED", EVENT_MAIN_WINDOW_MOVED},
    {"EVENT_MAIN_WINDOW_SIZED", EVENT_MAIN_WINDOW_SIZED},
    {"MONITOR_1", 11},
    {"MONITOR_2", 12},
    {"MONITOR_3", 13},
    {"MONITOR_4", 14},
    {"MONITOR_5", 15},
    {"MONITOR_6", 16},
    {"MONITOR_7", 17},
    {"MONITOR_8", 18},
    {"MONITOR_PIXEL", EVENT_MONITOR_PIXEL},
    {"EVENT_USER", EVENT_USER},
    {"TEXT_CHANGED", 4},
    {"TEXT_COMMON", 5},
    {"TEXT_DIFFERENT", 6},
    {"TEXT_LIKE", 7},
};

// Taking the array by reference keeps its length N, so a new row needs neither a count nor an end
// marker.
template <size_t N>
void SetIntegers(lua_State *L, const IntConstant (&list)[N]) {
    for (const auto &c : list) {
        lua_pushinteger(L, c.value);
        lua_setglobal(L, c.name);
    }
}

// Pushes an application slot's path in the ANSI code page. The slot's string may be
// replaced by the GUI thread at any moment, so it is read under AppSlotsLock; the lock
// is never held across a Lua call, hence the measuring and the retry.
void PushSlotPath(lua_State *L, std::wstring AppSlot::*field, int slot) {
    for (;;) {
        EnterCriticalSection(&AppSlotsLock);
        // Only the length is taken in this hold. Making the buffer below may raise a Lua error,
        // which would jump past LeaveCriticalSection and leave the lock held.
        size_t len = (AppSlots[slot].*field).size();
        LeaveCriticalSection(&AppSlotsLock);

        luaL_Buffer b;
        size_t room = len * 2 + 1;  // no UTF-16 unit takes more than two bytes of GBK
        char *out = luaL_buffinitsize(L, &b, room);
        int written = 0;
        bool same = false;
        EnterCriticalSection(&AppSlotsLock);
        const std::wstring &path = AppSlots[slot].*field;
        // Comparing lengths is enough: a different path of equal length still fits the buffer, and
        // its current text is what gets converted in this hold.
        if (path.size() == len) {
            same = true;
            if (len)
                written = ui::FromWide(ui::CodePage::Ansi, path.data(), (int)len, out, (int)room);
        }
        LeaveCriticalSection(&AppSlotsLock);
        // The buffer is finished even when the length changed, since it may keep a value of its
        // own on the Lua stack. The empty string this pushes is popped before the next try.
        luaL_pushresultsize(&b, same ? (size_t)written : 0);
        if (same)
            return;
        lua_pop(L, 1);
    }
}

// The format needs exactly one %d and a result that fits name, and push must leave exactly one
// value for lua_setglobal to take.
void SetSlotGlobals(lua_State *L, const char *format, void (*push)(lua_State *, int)) {
    for (int n = 1; n <= 4; ++n) {
        char name[32];
        wsprintfA(name, format, n);
        // Names count from 1 and slots from 0: APP1_HWND comes from AppSlots[0], APP4_HWND from
        // AppSlots[3].
        push(L, n - 1);
        lua_setglobal(L, name);
    }
}

}  // namespace

void RegisterStateConstants(lua_State *L) {
    // The handle becomes a Lua float, which holds whole numbers exactly up to 2^53.
    lua_pushnumber(L, (lua_Number)(LONG_PTR)MainWindow);
    lua_setglobal(L, "MAIN_HWND");

    // The program's folder with its trailing backslash; empty without a backslash.
    wchar_t module[MAX_PATH + 1] = {};
    // On failure the length is 0, so keep stays 0 and MAIN_PATH becomes an empty string.
    DWORD len = GetModuleFileNameW(nullptr, module, MAX_PATH);
    DWORD keep = 0;
    // Ends with keep one past the last backslash: for C:\a\b.exe it is 5, which keeps C:\a\.
    for (DWORD i = 0; i < len; ++i)
        if (module[i] == L'\\')
            keep = i + 1;
    char folder[MAX_PATH * 2 + 1];
    int written = keep ? ui::FromWide(ui::CodePage::Ansi, module, (int)keep, folder, sizeof folder - 1) : 0;
    // The length is passed explicitly, so folder needs no terminating NUL, and a failed conversion
    // gives an empty string.
    lua_pushlstring(L, folder, written > 0 ? (size_t)written : 0);
    lua_setglobal(L, "MAIN_PATH");

    // These lambdas capture nothing, which is what lets them convert to the plain function pointer
    // SetSlotGlobals takes.
    SetSlotGlobals(L, "APP%d_HWND",
                   [](lua_State *L, int slot) { lua_pushnumber(L, (lua_Number)(LONG_PTR)AppSlots[slot].appWindow); });
    SetSlotGlobals(L, "APP%d_ENABLE", [](lua_State *L, int slot) { lua_pushboolean(L, AppSlots[slot].enabled != 0); });
    SetSlotGlobals(L, "APP%d_PATH", [](lua_State *L, int slot) { PushSlotPath(L, &AppSlot::exePath, slot); });
    SetSlotGlobals(L, "APP%d_CONFIGPATH", [](lua_State *L, int slot) { PushSlotPath(L, &AppSlot::configPath, slot); });
}

void RegisterKeyConstants(lua_State *L) { SetIntegers(L, KeyConstants); }
void RegisterWindowConstants(lua_State *L) { SetIntegers(L, WindowConstants); }
void RegisterMouseConstants(lua_State *L) { SetIntegers(L, MouseConstants); }

void RegisterEventConstants(lua_State *L) {
    for (const auto &c : EventConstants) {
        lua_pushnumber(L, c.value);
        lua_setglobal(L, c.name);
    }
}
